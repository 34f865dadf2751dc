// Registry files (".reg"): every getter on every section, and the game rules read from the file.
#include "FuzzTarget.h"
#include "runtime/GameRules.h"
#include "core/resources/FileRegistry.h"
#include "writers/RegCompiler.h"

namespace {

// Puts the same bytes through two readers: a registry opened in memory, whose values are asked for
// by every getter used here, and the game rules, which load from a scratch file. The key names
// match those in the compiled seed, so its values are found by name and also requested as types
// they were not stored as. The second path runs even when the first refuses the data.
const char* const kKeys[] = {"Number", "Ratio", "Title", "Numbers", "Ratios", "Names", "GuardStayTime", "Attack"};

void ReadEverything(const CFileRegistry& registry)
{
    CStringArray sections;
    registry.GetSectionNames(sections);
    // Added by hand so that the getters run at least once, even when the file lists no sections.
    sections.push_back("Logic");
    for (const std::string& section : sections) {
        // Asks with a null key, unlike the getters below, which all pass a name.
        registry.FindData(section, nullptr, ERegType::Int);
        for (const char* key : kKeys) {
            registry.GetInt(section, key, 0);
            registry.GetFloat(section, key, 0.0f);
            registry.GetString(section, key, "none");
            char buffer[16];
            // Set again for each key to the full 16 bytes; the 35-character default cannot fit
            // whole.
            int length = sizeof buffer;
            registry.GetStringBuf(section, key, buffer, length, "default text longer than the buffer");
            std::vector<int> ints;
            registry.GetIntArray(section, key, ints);
            std::vector<float> floats;
            registry.GetFloatArray(section, key, floats);
            CStringArray strings;
            registry.GetStringList(section, key, strings);
        }
    }
}

void Run(const uint8_t* data, size_t size)
{
    CFileRegistry registry;
    if (registry.OpenFromMemory(data, size))
        ReadEverything(registry);

    // The path is made once and kept between runs; each run writes its own input there before the
    // rules load it.
    static const std::string path = FuzzScratchFile("rules.reg");
    WriteFuzzScratchFile(path, data, size);
    CGameRules rules;
    rules.Load(path);
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.Add("ai", seeds.GameFile("config/ai.reg"));
    std::vector<uint8_t> bytes;
    std::string error;
    CompileRegSource("[Values]\n"
                     "int Number = -7\n"
                     "float Ratio = 0.25\n"
                     "string Title = \"Brantovelle\"\n"
                     "int[] Numbers = 1, 2, 3\n"
                     "float[] Ratios = 1.0, 0.5\n"
                     "string[] Names = \"a\", \"bc\"\n"
                     "[Empty]\n",
                     "seed", bytes, error);
    seeds.Add("every-type", bytes);
    std::vector<uint8_t> empty;
    CompileRegSource("", "seed", empty, error);
    seeds.Add("empty", empty);
    std::vector<uint8_t> nested;
    // The doubled backslashes are single ones in the source text, giving sections one, two and
    // three levels deep.
    CompileRegSource("[A]\nint X = 1\n[A\\B]\nstring Y = \"\"\n[A\\B\\C]\nint[] Z = 0\n", "seed", nested, error);
    seeds.Add("nested-keys", nested);
}

const CFuzzTarget target("RegistryFile", Run, Seeds);

} // namespace
