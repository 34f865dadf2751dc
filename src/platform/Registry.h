// The settings store standing in for the Windows registry under HKEY_CURRENT_USER. Each key path
// (for example "Software\Quelm Interactive\Brantovelle") is one text file in
// $XDG_CONFIG_HOME/brantovelle/ (else ~/.config/brantovelle/), keeping each value's type. The file
// is read when the key is opened and rewritten whole (temporary file, then rename) when it closes.
// A damaged, truncated or huge file is read as far as it makes sense; bad lines are skipped.
// As in the registry, subkey and value names are compared without regard to letter case.
//
// The file, one line each:
//   [General Settings]                 a subkey
//   "FullScreen"=dword:00000001        REG_DWORD, eight hex digits
//   "Font CharSet"="english"           REG_SZ; \\, \" and \xHH escape bytes
//   "Brightness"=hex:00,00,80,3f       REG_BINARY, the bytes in hex
// Lines starting with '#' or ';' and empty lines are ignored.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform {

struct RegistryValue {
    uint32_t type = 0; // REG_SZ, REG_DWORD or REG_BINARY (WinDefs.h)
    std::vector<uint8_t> data; // REG_SZ: the text without terminator; REG_DWORD: 4 bytes little-endian

    bool operator==(const RegistryValue&) const = default;
};

class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey(); // closes (writes back when changed)
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // Creates or opens the key (closing one open before); false when its folder cannot be made.
    bool Open(const std::string& keyPath);
    // Writes the file when something changed; false when it could not be written.
    bool Close();
    bool IsOpen() const { return open_; }

    // Values live in subkeys of the open key (the sections of the settings). Only REG_SZ, REG_DWORD
    // (exactly 4 bytes) and REG_BINARY are kept; anything else, or a closed key, gives false.
    bool SetValue(const std::string& subkey, const std::string& name, const RegistryValue& value);
    // False when the subkey or value does not exist.
    bool QueryValue(const std::string& subkey, const std::string& name, RegistryValue& out) const;
    bool HasSubkey(const std::string& subkey) const;

    // The file that holds this key path.
    static std::string FilePathFor(const std::string& keyPath);

private:
    struct NoCaseLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using Values = std::vector<std::pair<std::string, RegistryValue>>;

    void Read();
    std::string Write() const;
    const RegistryValue* Find(const std::string& subkey, const std::string& name) const;

    bool open_ = false;
    bool dirty_ = false;
    std::string file_;
    // subkey -> (name -> value); names keep their order of first writing for a readable file.
    std::map<std::string, Values, NoCaseLess> subkeys_;
};

} // namespace platform
