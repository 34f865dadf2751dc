/*
 * Runs the script tool as a child process through the shell and checks its standard output and
 * exit code: 0 after a run or the help text, 1 for a script that does not compile or cannot be
 * read, 2 for a bad option value.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sys/wait.h>

#include "support/TempDir.h"

namespace {

// Runs the tool and answers what it printed and its exit code.
std::string RunTool(const std::string& arguments, int& code)
{
    std::string command = std::string(BRANTOVELLE_SCRIPTRUN) + " " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        out += buffer;
    int status = pipe != nullptr ? pclose(pipe) : -1;
    // A wait status is not the exit code itself; -1 marks a pipe that did not open.
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

} // namespace

TEST(ScriptRunTool, PrintsEachTicksConsoleLinesOrTheCompileError)
{
    TempDir dir;
    std::string good = dir.Write("good.scr", "WorldScript( ConsoleString( \"start\" ) Sleep( 2 )\r\n"
                                             "  ConsoleFloat( Add( 1, 0.5 ) ) )\r\n");
    std::string bad = dir.Write("bad.scr", "GlobalVars( x : float )\n\nWorldScript( x 1 )\n");
    int code = -1;
    // Tick 1 prints start, Sleep( 2 ) holds the script until tick 3, and tick 4 adds nothing.
    EXPECT_EQ(RunTool("--ticks 4 --seed 7 " + good, code), "1: start\n3: 1.5\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(RunTool(bad, code), "2 3 Wrong lexeme 1\n");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(RunTool(dir.File("missing.scr"), code), "17 0 Unable to read file \"" + dir.File("missing.scr") + "\"\n");
    EXPECT_EQ(code, 1);
    EXPECT_NE(RunTool("--help", code).find("usage: scriptrun"), std::string::npos);
    EXPECT_EQ(code, 0);
    RunTool("--ticks x " + good, code);
    EXPECT_EQ(code, 2);
}
