// scriptrun: compiles a script file and runs it tick by tick, printing what its console commands
// write, or the compile error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "core/math/IsaacRandom.h"
#include "script/Script.h"

namespace {

const char kUsage[] =
    "usage: scriptrun [--ticks N] [--seed S] <script file>\n"
    "\n"
    "Compiles the script file as the game compiles a file of its \"Scripts\\\" folder, starts its\n"
    "world script and runs the script machine for N server ticks (default 10). Each line that the\n"
    "script writes to the console is printed as \"tick: text\". A script that does not compile\n"
    "prints its error as \"code line message\" and ends with exit code 1. Commands that act on the\n"
    "world have no world here: they print that they are not available.\n"
    "\n"
    "  --ticks N  server ticks to run (0 only compiles)\n"
    "  --seed S   seed of the random generator (default: from the system)\n";

// Accepts a whole decimal number of 0 or more: empty text fails because nothing was consumed,
// "10x" because characters are left over. The value is overwritten even on failure.
bool ParseCount(const char* text, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == 0 && value >= 0;
}

} // namespace

int main(int argc, char** argv)
{
    long ticks = 10;
    // Means that no seed was given; ParseCount refuses negative numbers, so the command line
    // cannot produce it.
    long seed = -1;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // An option without a following value does not match here and falls through to the usage
        // text, as does a second file name.
        if ((std::strcmp(argv[i], "--ticks") == 0 || std::strcmp(argv[i], "--seed") == 0) && i + 1 < argc) {
            // The third character tells the two options apart: 't' in "--ticks", 's' in "--seed".
            long& target = argv[i][2] == 't' ? ticks : seed;
            if (!ParseCount(argv[++i], target)) {
                std::fprintf(stderr, "scriptrun: %s needs a number of 0 or more\n", argv[i - 1]);
                return 2;
            }
        } else if (path == nullptr && argv[i][0] != '-') {
            path = argv[i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (path == nullptr) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The generator is set up before the script is loaded and run. A given seed fills only the
    // first word, cut to 32 bits, so equal seeds start from equal words.
    if (seed >= 0) {
        CIsaacRandom::Words words{};
        words[0] = static_cast<uint32_t>(seed);
        GetIsaacRandom().InitSeeded(words);
    } else {
        GetIsaacRandom().Init();
    }

    CScript script;
    std::ostringstream output;
    script.SetOutput(&output);
    if (!script.LoadFile(path)) {
        std::printf("%i %i %s\n", script.GetErrorCode(), script.GetErrorLine(), script.GetErrorText().c_str());
        return 1;
    }
    for (long tick = 1; tick <= ticks; ++tick) {
        // Emptying the stream before each run files every line under the tick that wrote it;
        // whatever was written while loading is dropped at the first tick.
        output.str("");
        script.Run();
        std::istringstream lines(output.str());
        for (std::string line; std::getline(lines, line);)
            std::printf("%li: %s\n", tick, line.c_str());
    }
    return 0;
}
