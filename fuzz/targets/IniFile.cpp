// INI files: every section named in the file, its keys, their values and lists.
#include "FuzzTarget.h"
#include "core/resources/IniFile.h"

namespace {

// The names between '[' and ']' at the starts of lines, at most a few.
CStringArray SectionNames(const std::string& text)
{
    // These two names are tried whatever the text holds. They count towards the limit of 16, so at
    // most 14 names come from the input.
    CStringArray names{"Movies", "missing"};
    // The search goes on just after the last '[', not after its ']', so "[a[b]" gives both "a[b"
    // and "b".
    for (size_t open = text.find('['); open != std::string::npos && names.size() < 16; open = text.find('[', open + 1)) {
        size_t close = text.find(']', open);
        if (close == std::string::npos)
            break;
        names.push_back(text.substr(open + 1, close - open - 1));
    }
    return names;
}

void Run(const uint8_t* data, size_t size)
{
    static const std::string path = FuzzScratchFile("file.ini");
    WriteFuzzScratchFile(path, data, size);
    CIniFile ini;
    ini.SetFileName(path);
    for (const std::string& section : SectionNames(std::string(data, data + size))) {
        CStringArray keys;
        ini.ReadSectionKeys(section, keys);
        // The empty key makes the three getters run at least once for each section, even when no
        // keys were found in it.
        keys.push_back("");
        for (const std::string& key : keys) {
            ini.GetString(section, key, "default");
            CStringArray list;
            ini.GetList(section, key, ',', list);
            std::vector<int> ints;
            ini.GetIntList(section, key, ints);
        }
    }
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.Add("movie", seeds.GameFile("config/movie.ini"));
    seeds.Add("empty", FuzzBytes());
    // Both line endings, an empty name and a last '[' that is never closed: SectionNames takes
    // "a", "b" and "" from it, then stops.
    seeds.Add("sections-only", "[a]\n[b]\r\n[]\n[c\n");
    seeds.Add("shapes", "; comment\r\n[ Spaced ]\r\nkey = \"quoted value\"\r\nlist=1, -2 ,3x, ,4\r\nline without equals\n"
                        "[other]\nKEY='single'\n");
}

const CFuzzTarget target("IniFile", Run, Seeds);

} // namespace
