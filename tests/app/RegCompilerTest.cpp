/*
 * Checks how a typed text source becomes a CRegDocument and then bytes. ParseRegSource is fed
 * small sources, good and bad, and CompileReg and CompileRegSource are given content beyond the
 * format's limits. Failures return false and put a message in the error string; those from source
 * text start with the source name and line.
 */
#include "writers/RegCompiler.h"

#include <gtest/gtest.h>

namespace {

TEST(RegCompiler, ParsesTypedKeysNamesWithBlanksAndTextBlocks)
{
    // Blanks around a section name are dropped, those inside a key name are kept, and Find ignores
    // case while the name stays as written. An array may be empty. A comma inside quotes does not
    // split a value, and an escaped backslash yields one. In a text block, the line breaks next to
    // the opening and closing quotes are not part of the text, and # starts no comment.
    CRegDocument document;
    std::string error;
    ASSERT_TRUE(ParseRegSource("# comment\n\r\n[ RPG ]\r\nfloat HP Val 1 = 25\n  int[] Empty =  \n"
                               "string[] Names = \"a, b\" ,\"c\\\\\"\nstring Block = \"\"\"\n\n  # kept\n\"\"\"\n",
                               "ai.txt", document, error))
        << error;
    const CRegSection* rpg = document.Find("rpg");
    ASSERT_NE(rpg, nullptr);
    EXPECT_EQ(rpg->name, "RPG");
    ASSERT_NE(rpg->Find("hp val 1"), nullptr);
    EXPECT_EQ(rpg->Find("HP Val 1")->value.floats, std::vector<float>{25.0f});
    EXPECT_EQ(rpg->Find("Empty")->value.type, ERegType::IntArray);
    EXPECT_TRUE(rpg->Find("Empty")->value.ints.empty());
    EXPECT_EQ(rpg->Find("Names")->value.strings, (CStringArray{"a, b", "c\\"}));
    EXPECT_EQ(rpg->Find("Block")->value.strings, CStringArray{"\n  # kept"});
}

TEST(RegCompiler, BadSourcesNameTheLineAndTheFault)
{
    // Names that differ only in case count as duplicates. 2147483648 is one above the largest
    // 32-bit integer, and 1.5 is refused rather than cut to 1. An unclosed text block is reported
    // at the line that opens it, not at the end of the source.
    struct Case {
        const char* source;
        const char* error;
    } cases[] = {
        {"int a = 1\n", "ai.txt:1: a key before the first section"},
        {"[S]\nlong a = 1\n", "ai.txt:2: unknown type \"long\" (int, float, string, int[], float[], string[])"},
        {"[S]\nint a 1\n", "ai.txt:2: a key line is \"type name = value\""},
        {"[S]\nint  = 1\n", "ai.txt:2: empty key name"},
        {"[S]\nint a = 1\nint A = 2\n", "ai.txt:3: key \"A\" appears twice in section \"S\""},
        {"[S]\n[s]\n", "ai.txt:2: section \"s\" appears twice"},
        {"[S] x\n", "ai.txt:1: a section line is \"[name]\""},
        {"[]\n", "ai.txt:1: empty section name"},
        {"[S]\nint a = 2147483648\n", "ai.txt:2: \"2147483648\" is not a 32-bit integer"},
        {"[S]\nint a = 1.5\n", "ai.txt:2: \"1.5\" is not a 32-bit integer"},
        {"[S]\nfloat a = 1e99\n", "ai.txt:2: \"1e99\" is not a float"},
        {"[S]\nfloat a = 1, 2\n", "ai.txt:2: a single value is expected"},
        {"[S]\nint a =\n", "ai.txt:2: a single value is expected"},
        {"[S]\nint[] a = 1,\n", "ai.txt:2: missing value"},
        {"[S]\nstring a = plain\n", "ai.txt:2: a text is written in double quotes"},
        {"[S]\nstring a = \"open\n", "ai.txt:2: a text is not closed by a double quote"},
        {"[S]\nstring a = \"a\\q\"\n", "ai.txt:2: unknown escape \\q"},
        {"[S]\nstring[] a = \"a\" \"b\"\n", "ai.txt:2: values are separated by commas"},
        {"[S]\nstring a = \"\"\"\ntext\n", "ai.txt:2: the text block is not closed by a line of \"\"\""},
    };
    for (const Case& c : cases) {
        // A fresh document for each case keeps sections from a failed parse out of the next one,
        // where they could count as duplicates.
        CRegDocument document;
        std::string error;
        EXPECT_FALSE(ParseRegSource(c.source, "ai.txt", document, error)) << c.source;
        EXPECT_EQ(error, c.error) << c.source;
    }
}

TEST(RegCompiler, RefusesWhatTheFormatCannotHold)
{
    std::vector<uint8_t> bytes;
    std::string error;
    // 65536 characters are one more than the longest text allowed.
    EXPECT_FALSE(CompileRegSource("[S]\nstring a = \"" + std::string(65536, 'x') + "\"\n", "big", bytes, error));
    EXPECT_EQ(error, "big:2: a text longer than 65535 bytes");

    // Built by hand, as a source would need 65536 different names to get past the parser's
    // duplicate check. The keys stay blank, since their number alone must be enough for the
    // refusal.
    CRegDocument document;
    document.sections.push_back({"S", {}, 1});
    document.sections[0].keys.resize(65536);
    EXPECT_FALSE(CompileReg(document, bytes, error));
    EXPECT_NE(error.find("too many keys"), std::string::npos);
}

} // namespace
