// The settings store standing in for the Windows registry under HKEY_CURRENT_USER. Each key path
// (for example "Software\Quelm Interactive\Brantovelle") is one text file in
// $XDG_CONFIG_HOME/brantovelle/ (else ~/.config/brantovelle/), keeping each value's type. The file
// is read when the key is opened and rewritten whole (temporary file, then rename) when it closes.
// A damaged, truncated or huge file is read as far as it makes sense; bad lines are skipped.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform {

struct RegistryValue {
    uint32_t type = 0; // REG_SZ, REG_DWORD or REG_BINARY (WinDefs.h)
    std::vector<uint8_t> data; // REG_SZ: the text without terminator; REG_DWORD: 4 bytes little-endian
};

class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey(); // closes (writes back when changed)
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // Creates or opens the key; false when its folder cannot be made.
    bool Open(const std::string& keyPath);
    // Writes the file when something changed; false when it could not be written.
    bool Close();
    bool IsOpen() const { return open_; }

    // Values live in subkeys of the open key (the sections of the settings).
    bool SetValue(const std::string& subkey, const std::string& name, const RegistryValue& value);
    // False when the subkey or value does not exist.
    bool QueryValue(const std::string& subkey, const std::string& name, RegistryValue& out) const;
    bool HasSubkey(const std::string& subkey) const;

    // The file that holds this key path.
    static std::string FilePathFor(const std::string& keyPath);

private:
    bool open_ = false;
    bool dirty_ = false;
    std::string file_;
    // subkey -> (name -> value); names keep their order of first writing for a readable file.
    std::map<std::string, std::vector<std::pair<std::string, RegistryValue>>> subkeys_;
};

} // namespace platform
