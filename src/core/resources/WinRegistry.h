// Typed values under one key of the settings store (the Windows registry under HKEY_CURRENT_USER).
// Every failure gives 0 or the caller's default; nothing is shown or logged.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Registry.h"

class CWinRegistry {
public:
    // The root is always the current user's; only the key path matters.
    int Open(const std::string& keyPath);
    // Writes the key back when it changed; 0 when that failed.
    int Close();

    int SetStringInt(const std::string& subkey, const std::string& name, const std::string& text);
    int SetDWordInt(const std::string& subkey, const std::string& name, uint32_t value);
    int SetBinInt(const std::string& subkey, const std::string& name, float value);

    std::string GetStringInt(const std::string& subkey, const std::string& name, const std::string& def) const;
    uint32_t GetDWordInt(const std::string& subkey, const std::string& name, uint32_t def) const;
    float GetBinInt(const std::string& subkey, const std::string& name, float def) const;

private:
    platform::RegistryKey m_key;
};
