// The settings store: a key's file read as the settings load reads it, and its values queried.
#include <cstdlib>
#include <filesystem>

#include "FuzzTarget.h"
#include "runtime/Settings.h"
#include "platform/Registry.h"
#include "platform/WinDefs.h"

namespace {

// Input bytes and seeds pass through one file, the one the registry layer derives from this key
// path, so what is written there comes back both through CSettings and through a RegistryKey
// opened on the same key. KeyFile works the path out once, and it has to run before any load or
// save because it also moves the configuration folder into the scratch area.
const char kKeyPath[] = "Software\\Fuzz\\Brantovelle";

// The key's file in a configuration folder of this process.
const std::string& KeyFile()
{
    static const std::string file = [] {
        // Set before the path is asked for, so that the file lands in the scratch folder; the 1
        // replaces a value inherited from the environment.
        setenv("XDG_CONFIG_HOME", FuzzScratchFile("config").c_str(), 1);
        std::string path = platform::RegistryKey::FilePathFor(kKeyPath);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        return path;
    }();
    return file;
}

void Run(const uint8_t* data, size_t size)
{
    WriteFuzzScratchFile(KeyFile(), data, size);
    CSettings settings;
    settings.Load(kKeyPath);

    platform::RegistryKey key;
    if (key.Open(kKeyPath)) {
        platform::RegistryValue value;
        key.QueryValue("General Settings", "Brightness", value);
        key.QueryValue("Game Specific Settings", "Font CharSet", value);
        key.HasSubkey("Camera Settings");
    }
}

void Seeds(CFuzzSeeds& seeds)
{
    // Called for its side effect: the Save below must already see the scratch folder.
    KeyFile();
    CSettings settings;
    // A quote, a backslash and a control byte are characters that a text format has to escape to
    // read them back unchanged.
    settings.fontCharSet = "quote \" backslash \\ byte \x01";
    settings.brightness = 0.5f;
    settings.Save(kKeyPath);
    seeds.Add("settings", CFuzzSeeds::ReadFile(KeyFile()));
    CSettings defaults;
    defaults.Save(kKeyPath);
    seeds.Add("defaults", CFuzzSeeds::ReadFile(KeyFile()));
    seeds.Add("empty", FuzzBytes());
}

const CFuzzTarget target("SettingsStore", Run, Seeds);

} // namespace
