// Texts that no script writer would write: the compiler refuses or compiles them, and the machine
// runs what compiled, without reading past a buffer or taking the game down.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ScriptTestSupport.h"

namespace {

const char* const kPieces[] = {
    "(", ")", ",", ":", "=", " ", "\n", "\t", "\"", "\"s p\"", "/*", "*/", "//", "#define M ", "#define N M\n",
    "M", "N", "1", "-", ".", "2.5", "x", "g", "o", "i", "float", "string", "object", "group", "if", "then",
    "WorldScript", "Script", "DeclareScript", "GlobalVars", "S", "For", "ForIf", "Every", "Any", "Sum", "Sleep",
    "WaitSegment", "SleepUntil", "KillScript", "ConsoleFloat", "ConsoleString", "Add", "Div", "Not", "Random",
    "GroupAdd", "GroupSize", "AddObject", "HP", "GetLeader", "KillUnit", "\x01", "\xff",
};

std::string RandomText(std::mt19937& random)
{
    std::string text;
    if (random() % 2)
        text = "GlobalVars( x : float, s : string, o : object, g : group, i : object )\nDeclareScript S( x : float )\n";
    int pieces = static_cast<int>(random() % 60);
    for (int k = 0; k < pieces; ++k) {
        text += kPieces[random() % (sizeof kPieces / sizeof kPieces[0])];
        if (random() % 3)
            text += ' ';
    }
    return text;
}

} // namespace

TEST_F(ScriptTest, RandomTextsCompileOrFailWithANumberedError)
{
    std::mt19937 random(20261214);
    int compiled = 0;
    for (int n = 0; n < 3000; ++n) {
        std::string text = RandomText(random);
        CScript fresh;
        fresh.SetOutput(&output);
        if (fresh.Load(text, 1)) {
            ++compiled;
            // Run-time faults end their thread with a line, never the game: a fatal report here
            // fails the test.
            for (int tick = 0; tick < 3; ++tick)
                fresh.Run();
        } else {
            EXPECT_GE(fresh.GetErrorCode(), 1) << text;
            EXPECT_LE(fresh.GetErrorCode(), kScriptLimitError) << text;
        }
    }
    EXPECT_GT(compiled, 0);
}

TEST_F(ScriptTest, DeepNestingIsRefusedBeforeItExhaustsTheStack)
{
    std::string loops = "GlobalVars( i : object, g : group ) WorldScript( ";
    for (int k = 0; k < 1000; ++k)
        loops += "For( i, g ) ( ";
    EXPECT_EQ(script.Load(loops, 1), 0);
    EXPECT_EQ(script.GetErrorCode(), kScriptLimitError);

    std::string calls = "Script S() ( if ( ";
    for (int k = 0; k < 100000; ++k)
        calls += "Not( ";
    EXPECT_EQ(script.Load(calls, 1), 0);
    EXPECT_EQ(script.GetErrorCode(), kScriptLimitError);

    // Just inside the limit: compiles and runs.
    std::string deep = "GlobalVars( r : float ) WorldScript( r = ";
    for (int k = 0; k < ScriptLimits::kNesting - 2; ++k)
        deep += "Add( 1, ";
    deep += "0" + std::string(static_cast<size_t>(ScriptLimits::kNesting - 2) * 2, ' ');
    for (int k = 0; k < ScriptLimits::kNesting - 2; ++k)
        deep += ")";
    Compile(deep + " )");
    Tick();
    EXPECT_EQ(script.globals.floats[0], static_cast<float>(ScriptLimits::kNesting - 2));
}

TEST_F(ScriptTest, HugeAndBrokenLexemesAreBounded)
{
    // An unterminated string running over many lines, a lexeme of a megabyte, bytes of every value.
    std::string bytes;
    for (int c = 1; c < 256; ++c)
        bytes += static_cast<char>(c);
    for (const std::string& text : std::vector<std::string>{"WorldScript( ConsoleString( \"open\n\n ) )", std::string(1 << 20, 'q'),
                                    "WorldScript( ConsoleString( \"" + std::string(100000, 's') + "\" ) )", bytes,
                                    std::string("WorldScript( \0 )", 16)}) {
        CScript fresh;
        EXPECT_EQ(fresh.Load(text, 1), 0);
        EXPECT_GE(fresh.GetErrorCode(), 1);
    }
}
