/*
 * Checks the steps that turn script text into lexemes: the keyword table, the classification of a
 * single word, the splitting of a whole text and the replacement of macros. Lex and Texts run only
 * the tokenizer and Preprocessed only the macro step, each on a new script, so macros are never
 * expanded in the tokenizer tests. These helpers expect success; tests of refused texts call the
 * script themselves and look at its error code and line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/KeywordTable.h"
#include "script/Script.h"
#include "script/ScriptLexer.h"

namespace {

// Copies of the lexeme fields that the tests compare, which outlast the script and the list local
// to Lex.
struct Lexed {
    std::string text;
    int32_t id;
    int line;
};

std::vector<Lexed> Lex(const std::string& text)
{
    CScript script;
    std::vector<SScriptLexeme> lexemes;
    EXPECT_EQ(script.Tokenize(text, lexemes), 1) << script.GetErrorText();
    std::vector<Lexed> out;
    for (const SScriptLexeme& lexeme : lexemes)
        out.push_back({lexeme.text, lexeme.id, lexeme.line});
    return out;
}

std::vector<std::string> Texts(const std::string& text)
{
    std::vector<std::string> out;
    for (const Lexed& lexeme : Lex(text))
        out.push_back(lexeme.text);
    return out;
}

// Preprocess rewrites its argument in place, so it works on a copy of the source.
std::string Preprocessed(const std::string& source)
{
    CScript script;
    std::string text = source;
    EXPECT_EQ(script.Preprocess(text), 1) << script.GetErrorText();
    return text;
}

} // namespace

// Walks the table up to the entry whose text is null. The totals are exact, so adding or removing
// a keyword means changing them here; 225 - 69 - 145 leaves 11 entries that are neither function
// nor command.
TEST(ScriptKeywords, TableHasEveryIdOnceAndItsSignatures)
{
    int count = 0, functions = 0, commands = 0;
    // Indexed by id, so each id in the table has to stay below 256.
    std::vector<bool> seen(256);
    for (const SScriptKeyword* k = g_ScriptKeywords; k->text != nullptr; ++k, ++count) {
        EXPECT_FALSE(seen[static_cast<size_t>(k->id)]) << k->text;
        seen[static_cast<size_t>(k->id)] = true;
        EXPECT_FALSE(k->function != nullptr && k->command != nullptr) << k->text;
        functions += k->function != nullptr;
        commands += k->command != nullptr;
    }
    EXPECT_EQ(count, 225);
    EXPECT_EQ(functions, 69);
    EXPECT_EQ(commands, 145);
    // An id without an entry gives null here, while GetKeywordText answers with a fixed text, as
    // the last check shows for 8.
    for (int unused : {8, 21, 32, 120, 122, 123, 129})
        EXPECT_EQ(FindScriptKeyword(unused), nullptr) << unused;
    // The result type is part of the lookup: Every has a signature when a float is wanted and null
    // when an object is.
    EXPECT_STREQ(FindFunctionSignature(ScriptWord::Every, SCRIPT_FLOAT), "Ogf");
    EXPECT_EQ(FindFunctionSignature(ScriptWord::Every, SCRIPT_OBJECT), nullptr);
    EXPECT_STREQ(FindFunctionSignature(228, SCRIPT_OBJECT), ""); // GetLeader
    EXPECT_STREQ(GetKeywordText(109), "(");
    EXPECT_STREQ(GetKeywordText(8), "Unknown command");
}

TEST(ScriptLexer, ClassifiesWordsByLongestKeywordWithoutRegardToCase)
{
    struct Case {
        const char* word;
        int32_t id;
        // How many characters at the end of the word are left over: Address is read as Add and
        // leaves the 4 of "ress", and 1.2.3 stops before the second point and leaves 2.
        int rest;
    } cases[] = {
        {"GetObjectByName", 133, 0}, {"GetObject", 78, 0}, {"Address", ScriptWord::Add, 4},
        {"ifx", ScriptWord::If, 1},  {"IF", ScriptWord::If, 0}, {"Worldscript", ScriptWord::WorldScript, 0},
        {"sleepuntilidle", 185, 0},  {"x", ScriptWord::Name, 0}, {"#On!x", ScriptWord::Name, 0},
        {"12abc", ScriptWord::Number, 3}, {"1.2.3", ScriptWord::Number, 2}, {"-", ScriptWord::Number, 0},
        {".5.", ScriptWord::Number, 1},   {"\"a b\"c", ScriptWord::String, 1}, {"\"Add", ScriptWord::Add, 0},
        {"\"abc", ScriptWord::Name, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value that no case expects, so a call that leaves rest unset fails.
        int rest = -1;
        std::string word = c.word;
        EXPECT_EQ(CScript::ClassifyLexeme(word.data(), word.size(), rest), c.id) << c.word;
        EXPECT_EQ(rest, c.rest) << c.word;
    }
}

// What one lexeme leaves over is scanned again as the next, so 1.2.3 becomes 1.2 and .3, and
// Address becomes Add and ress. A minus stays with the digits after it.
TEST(ScriptLexer, SplitsRunsAtSeparatorsAndKeywordEnds)
{
    EXPECT_EQ(Texts("f(a,b)"), (std::vector<std::string>{"f", "(", "a", ",", "b", ")"}));
    EXPECT_EQ(Texts("(-5"), (std::vector<std::string>{"(", "-5"}));
    EXPECT_EQ(Texts("1.2.3 12abc"), (std::vector<std::string>{"1.2", ".3", "12", "abc"}));
    EXPECT_EQ(Texts("Address x=y:z"), (std::vector<std::string>{"Add", "ress", "x", "=", "y", ":", "z"}));
    // A plain space belongs to a string, a tab ends it; the unterminated rest is a word.
    EXPECT_EQ(Texts("\"a (b, c)\" \"d\te\""), (std::vector<std::string>{"\"a (b, c)\"", "\"d", "e\""}));
    // A string cannot run past the end of its line; without its closing quote the piece is a name
    // that keeps the opening quote in its text.
    EXPECT_EQ(Lex("\"abc\n")[0].id, ScriptWord::Name);
    EXPECT_EQ(Lex("\"abc\n")[0].text, "\"abc");
}

TEST(ScriptLexer, CountsLinesThroughCommentsAndSkipsThem)
{
    std::vector<Lexed> lexed = Lex("a // b c\n/* x\n\" */ \" \n */ d\n\ne /*x*/ still */ f");
    ASSERT_EQ(lexed.size(), 4u);
    EXPECT_EQ(lexed[0].text, "a");
    EXPECT_EQ(lexed[0].line, 1);
    // The "*/" between double quotes does not end the comment.
    EXPECT_EQ(lexed[1].text, "d");
    EXPECT_EQ(lexed[1].line, 4);
    EXPECT_EQ(lexed[2].text, "e");
    EXPECT_EQ(lexed[2].line, 6);
    // A comment closed within its own word goes on to the next "*/".
    EXPECT_EQ(lexed[3].text, "f");
}

TEST(ScriptLexer, UnclosedCommentIsErrorOneWhereTheTextEnds)
{
    CScript script;
    std::vector<SScriptLexeme> lexemes;
    EXPECT_EQ(script.Tokenize("a\n/* open\n\n", lexemes), 0);
    EXPECT_EQ(script.GetErrorCode(), 1);
    EXPECT_EQ(script.GetErrorLine(), 4);
    EXPECT_EQ(script.GetErrorText(), "End of file before '*/'");
    EXPECT_EQ(script.Tokenize("/*", lexemes), 0);
    // The closing mark follows a double quote that is never closed, so it does not count and the
    // comment stays open.
    EXPECT_EQ(script.Tokenize("/*\"*/", lexemes), 0);
}

TEST(ScriptLexer, LongRunsAreCutAt255Characters)
{
    // A name of 300 characters gives its first 255; the rest of the run is skipped.
    std::vector<Lexed> lexed = Lex(std::string(300, 'x') + " y");
    ASSERT_EQ(lexed.size(), 2u);
    EXPECT_EQ(lexed[0].text.size(), 255u);
    EXPECT_EQ(lexed[1].text, "y");
    // A keyword at the start of a long run: the scan goes on right after it.
    lexed = Lex("Add" + std::string(297, 'x'));
    ASSERT_EQ(lexed.size(), 2u);
    EXPECT_EQ(lexed[0].id, ScriptWord::Add);
    // The limit counts from the start of the run: Add takes 3 of the 255 characters, the name gets
    // the other 252, and the last 45 of the 300 are skipped.
    EXPECT_EQ(lexed[1].text.size(), 255u - 3u + 0u);
    // A string longer than 253 characters is no string lexeme.
    lexed = Lex("\"" + std::string(260, 's') + "\"");
    ASSERT_FALSE(lexed.empty());
    // With its two quotes a string of 253 characters fills the 255 of a lexeme; this one would
    // need 262. Only the kind is checked, not how the run is split instead.
    EXPECT_NE(lexed[0].id, ScriptWord::String);
}

// These are forms that the lexer accepts as numbers, so a lone sign or point must have a value
// too, which is 0. EXPECT_EQ allows no tolerance: 0.1 has to give the same float as the compiler's
// literal.
TEST(ScriptLexer, NumberValues)
{
    EXPECT_EQ(ScriptNumberValue("-"), 0.0f);
    EXPECT_EQ(ScriptNumberValue("."), 0.0f);
    EXPECT_EQ(ScriptNumberValue("1."), 1.0f);
    EXPECT_EQ(ScriptNumberValue("-.5"), -0.5f);
    EXPECT_EQ(ScriptNumberValue("0.1"), 0.1f);
}

// Replacement ignores word bounds and quotes, so the A of Add and the A inside a string change
// too. A define line leaves an empty line behind, which keeps later line numbers right, and a
// missing final line end is added. AB becomes 2 and not 1B in whichever order the two macros are
// defined. Rescanning turns aabb into aab and then aa.
TEST(ScriptPreprocessor, ReplacesMacrosAsPlainTextLongestFirst)
{
    EXPECT_EQ(Preprocessed("#define A 1\nAdd(A, 2)"), "\n1dd(1, 2)\n");
    EXPECT_EQ(Preprocessed("#define A 1\n#define AB 2\nAB A"), "\n\n2 1\n");
    EXPECT_EQ(Preprocessed("#define AB 2\n#define A 1\nAB A \"A\""), "\n\n2 1 \"1\"\n");
    // Only a line that begins with "#define" exactly defines a macro; a macro applies after its line.
    EXPECT_EQ(Preprocessed("A\n#DEFINE A 1\n #define A 1\nA"), "A\n#DEFINE A 1\n #define A 1\nA\n");
    // Spaces before the value are dropped, but those after it belong to it.
    EXPECT_EQ(Preprocessed("#define X  a value  \nX"), "\na value  \n");
    // A replacement that forms a new occurrence is replaced again.
    EXPECT_EQ(Preprocessed("#define ab a\naabb"), "\naa\n");
    EXPECT_EQ(Preprocessed(""), "\n");
    EXPECT_EQ(Preprocessed("a\n"), "a\n");
}

TEST(ScriptPreprocessor, RefusesMacrosThatNeverEnd)
{
    struct Case {
        std::string text;
        // The line the error must name: the define itself when the macro contains its own name or
        // has none, but the line of use when only the expansion grows too large.
        int line;
    } cases[] = {
        {"x\n#define A xAx\nA", 2},
        {"#define\n", 1},
        // Each macro doubles the line: the expansion would never fit in memory.
        {[] {
             std::string text;
             for (int i = 0; i < 40; ++i)
                 text += "#define M" + std::string(40 - i, 'q') + " M" + std::string(39 - i, 'q') + " M" +
                         std::string(39 - i, 'q') + "\n";
             return text + "M" + std::string(40, 'q') + "\n";
         }(),
         41},
    };
    for (const Case& c : cases) {
        CScript script;
        EXPECT_EQ(script.Load(c.text, 1), 0);
        EXPECT_EQ(script.GetErrorCode(), kScriptLimitError);
        EXPECT_EQ(script.GetErrorLine(), c.line) << script.GetErrorText();
    }
}
