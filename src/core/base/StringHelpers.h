// String helpers shared by the whole program. Texts are in the game's code page (CodePage.h): where
// a text is cut into words or pieces, a lead byte and its trail byte are one character.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using CStringArray = std::vector<std::string>;

// Trims blanks, tabs, carriage returns, line feeds, vertical tabs and form feeds at both ends.
std::string TrimWhiteSpace(const std::string& text);

// Cuts the text at every separator; each piece is trimmed; empty pieces are kept, so n separators
// give n + 1 pieces and an empty text one empty piece.
int SplitString(const std::string& text, CStringArray& out, char separator);
// The same, but pieces with no characters at all are dropped (a piece of blanks stays, trimmed).
int SplitStringNoEmpty(const std::string& text, CStringArray& out, char separator);
// Splits a command line into words: blanks separate words outside double quotes; the quotes stay
// part of the word; an unclosed quote keeps the rest of the line in the last word.
int SplitWords(const std::string& text, CStringArray& out);
int JoinStrings(std::string& out, const CStringArray& parts, char separator);
int ReplaceChar(std::string& text, char from, char to);
void RemoveCR(std::string& text);

// Reads a uint32 byte count n and n bytes at the position, up to the first zero byte among them,
// and moves the position past them. False (position unchanged) when the block is cut short or n is
// not below maxLength.
constexpr uint32_t kCountedStringBuffer = 4104;
bool ReadCountedString(std::string& out, const uint8_t*& position, const uint8_t* end,
                       uint32_t maxLength = kCountedStringBuffer);

// Walks a text piece by piece between occurrences of a separator string. It keeps its own copies
// of both, so temporaries may be passed.
class CTextTokenizer {
public:
    CTextTokenizer(std::string text, std::string separator)
        : m_text(std::move(text)), m_separator(std::move(separator))
    {
    }
    const std::string* First();
    const std::string* Next();

private:
    size_t FindSeparator(size_t pos) const;

    int m_position = 0; // -1 once the text is used up
    std::string m_text;
    std::string m_separator;
    std::string m_piece;
};

// Decimal numbers as the game's text files hold them: leading blanks are skipped, reading stops at
// the first character that does not fit, and text that is no number reads as 0. Only decimal
// digits, a sign, a point and an exponent are taken (no "inf", "nan" or hexadecimal); values past
// the type's range are clamped to it.
int32_t ParseDecimalInt(const std::string& text);
float ParseDecimalFloat(const std::string& text);
