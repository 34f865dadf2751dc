/*
 * Exercises the text helpers: splitting, joining, replacing, counted strings read from a byte
 * block, a tokenizer and decimal parsing. Most cases pair a short input with its exact result, and
 * several outputs start with old contents to show that they are replaced. The double-byte test
 * changes the global text code page, which affects how separators are recognised, and sets it to 0
 * again before its last check.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/base/CodePage.h"
#include "core/base/StringHelpers.h"

namespace {

CStringArray Split(const std::string& text, char separator, bool keepEmpty)
{
    // The old element would survive in the result if a split appended to its output instead of
    // replacing it.
    CStringArray out{"stale"};
    if (keepEmpty)
        SplitString(text, out, separator);
    else
        SplitStringNoEmpty(text, out, separator);
    return out;
}

TEST(StringHelpers, SplitKeepsOrDropsEmptyPieces)
{
    EXPECT_EQ((CStringArray{"a", "", "b"}), Split("a,,b", ',', true));
    EXPECT_EQ((CStringArray{"a", "b"}), Split("a,,b", ',', false));
    EXPECT_EQ((CStringArray{"a", "", "b"}), Split(" a , \t , b ", ',', true));
    // Emptiness is judged before trimming: the blank piece is not empty yet, so it is kept and
    // then trimmed to nothing.
    EXPECT_EQ((CStringArray{"a", "", "b"}), Split("a,  ,b", ',', false)); // blanks only: stays, trimmed
    EXPECT_EQ((CStringArray{""}), Split("", ',', true));
    EXPECT_EQ((CStringArray{}), Split("", ',', false));
    EXPECT_EQ((CStringArray{"", "", ""}), Split(",,", ',', true));
}

TEST(StringHelpers, SplitWordsHonoursQuotes)
{
    // Blanks inside quotes do not split, and the quotes stay in the word. An unclosed quote runs
    // to the end of the text, trailing blank included, and a tab does not separate words.
    struct Case {
        std::string text;
        CStringArray words;
    } cases[] = {
        {"word \"a b\"c", {"word", "\"a b\"c"}},
        {"   lead  and trail   ", {"lead", "and", "trail"}},
        {"open \"quote and rest ", {"open", "\"quote and rest "}},
        {"tab\tis ordinary", {"tab\tis", "ordinary"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        CStringArray out;
        SplitWords(c.text, out);
        EXPECT_EQ(c.words, out) << c.text;
    }
}

TEST(StringHelpers, JoinAndReplace)
{
    std::string joined = "stale";
    JoinStrings(joined, {"one"}, ',');
    EXPECT_EQ("one", joined);
    JoinStrings(joined, {"a", "b", ""}, ';');
    // The empty last element still gets its separator in front, hence the trailing semicolon.
    EXPECT_EQ("a;b;", joined);
    JoinStrings(joined, {}, ',');
    EXPECT_EQ("", joined);

    std::string path = "a/b/c";
    ReplaceChar(path, '/', '\\');
    EXPECT_EQ("a\\b\\c", path);
    std::string crlf = "a\r\nb\r";
    RemoveCR(crlf);
    EXPECT_EQ("a\nb", crlf);
}

TEST(StringHelpers, CountedStringsStayInsideTheirBlock)
{
    // Each string is a four-byte count, low byte first, followed by that many bytes: 3 with a,
    // zero, z; then 0; then 5 with a single byte behind it.
    std::vector<uint8_t> block = {3, 0, 0, 0, 'a', 0, 'z', 0, 0, 0, 0, 5, 0, 0, 0, 'x'};
    const uint8_t* pos = block.data();
    const uint8_t* end = block.data() + block.size();
    std::string s;
    ASSERT_TRUE(ReadCountedString(s, pos, end));
    EXPECT_EQ("a", s); // up to the first zero byte
    // The first read moved on by the full 4 + 3 bytes although its text is only one character,
    // otherwise this count would start at the z.
    ASSERT_TRUE(ReadCountedString(s, pos, end));
    EXPECT_EQ("", s);
    const uint8_t* before = pos;
    EXPECT_FALSE(ReadCountedString(s, pos, end)); // count 5 but one byte left
    // A failed read leaves the position where it was.
    EXPECT_EQ(before, pos);

    std::vector<uint8_t> huge = {0x08, 0x10, 0, 0}; // 4104: not below the buffer
    // All 4104 bytes are present, so the refusal comes from the size limit and not from a short
    // block.
    huge.resize(4 + 4104, 'q');
    pos = huge.data();
    EXPECT_FALSE(ReadCountedString(s, pos, huge.data() + huge.size()));
    EXPECT_FALSE(ReadCountedString(s, pos, huge.data() + 3)); // count cut short
}

TEST(StringHelpers, TokenizerGivesNoEmptyLastPiece)
{
    std::string text = "one||two||";
    std::string separator = "||";
    CTextTokenizer tokens(text, separator);
    std::vector<std::string> pieces;
    // First and Next return null when no piece is left, which ends the loop. The separator at the
    // end of the text does not produce an empty third piece.
    for (const std::string* piece = tokens.First(); piece; piece = tokens.Next())
        pieces.push_back(*piece);
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), pieces);

    std::string empty;
    CTextTokenizer none(empty, separator);
    EXPECT_EQ(nullptr, none.First());

    std::string tail = "a||b";
    CTextTokenizer rest(tail, separator);
    rest.First();
    EXPECT_EQ("b", *rest.Next());
    EXPECT_EQ(nullptr, rest.Next());
}

TEST(StringHelpers, TokenizerKeepsItsOwnCopies)
{
    // Both arguments are temporaries that die at the end of this statement, so the later calls
    // work only on copies held by the tokenizer.
    CTextTokenizer tokens(std::string("left, right"), std::string(", "));
    EXPECT_EQ("left", *tokens.First());
    EXPECT_EQ("right", *tokens.Next());
    EXPECT_EQ(nullptr, tokens.Next());
}

// With a double-byte code page a lead byte takes the next byte with it, whatever that byte is.
TEST(StringHelpers, DoubleByteCharactersAreNeverSeparators)
{
    SetTextCodePage(CodePageOfCharSet("japanese"));
    CStringArray words;
    SplitWords("a\x81 b \x81\"c", words);
    // The blank after the first 0x81 and the quote after the second are trail bytes, so one does
    // not split and the other does not open a quoted part.
    EXPECT_EQ((CStringArray{"a\x81 b", "\x81\"c"}), words);
    CTextTokenizer tokens(std::string("\x83|x|y"), std::string("|"));
    EXPECT_EQ("\x83|x", *tokens.First()); // the trail byte of 0x83 0x7C is not a separator
    EXPECT_EQ("y", *tokens.Next());
    SetTextCodePage(0);
    // With code page 0 the byte 0x81 stands alone, and the blank after it separates again.
    SplitWords("a\x81 b", words);
    EXPECT_EQ((CStringArray{"a\x81", "b"}), words);
}

TEST(StringHelpers, DecimalNumbersStopAtTheFirstCharacterThatDoesNotFit)
{
    struct Case {
        const char* text;
        int32_t integer;
        float real;
    };
    // Parsing skips leading blanks and stops where the number ends: 1.5e2 is 1 as an integer but
    // 150 as a float, and 0x10 ends at the x. Values out of range are clamped, to the int32_t
    // limits or to the largest finite float, as 1e400 shows. Text without a leading number,
    // including inf and nan, gives 0.
    for (const Case& c : {Case{"12", 12, 12.0f}, Case{"  -7x", -7, -7.0f}, Case{"+3.5", 3, 3.5f},
                          Case{"1.5e2", 1, 150.0f}, Case{"2e", 2, 2.0f}, Case{".25", 0, 0.25f},
                          Case{"abc", 0, 0.0f}, Case{"", 0, 0.0f}, Case{"inf", 0, 0.0f}, Case{"nan", 0, 0.0f},
                          Case{"0x10", 0, 0.0f}, Case{"99999999999", INT32_MAX, 99999999999.0f},
                          Case{"-99999999999", INT32_MIN, -99999999999.0f}, Case{"1e400", 1, 3.40282347e38f}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.integer, ParseDecimalInt(c.text));
        EXPECT_FLOAT_EQ(c.real, ParseDecimalFloat(c.text));
    }
}

} // namespace
