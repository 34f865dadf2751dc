// The code page of the game's texts, process-wide: which bytes lead a double-byte character, so
// that a lead byte and its trail byte count as one character everywhere texts are cut (the text
// manager, word splitting, tokenizers). The text manager sets it from the "Font CharSet" setting
// when it starts; until then texts are single-byte.
#pragma once
#include <cstdint>
#include <string>

// The double-byte code page that goes with a "Font CharSet" name; 0 for single-byte ones.
int CodePageOfCharSet(const std::string& charSet);
void SetTextCodePage(int codePage);
int GetTextCodePage();
bool IsLeadByte(uint8_t byte);
// Bytes of the character that starts at pos of the text (2 for a lead byte with its trail byte).
size_t CharLengthAt(const std::string& text, size_t pos);
