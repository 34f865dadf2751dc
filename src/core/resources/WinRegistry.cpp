/*
 * Stores and fetches strings, 32-bit integers and floats as registry values under the key opened
 * last. Setters turn a value into bytes and hand them to the key; getters accept a stored value
 * only if its type, and for numbers its length of four bytes, is what the matching setter writes.
 * Without an open key, setters answer 0 and getters the default.
 */
#include "core/resources/WinRegistry.h"

#include <cstring>

#include "platform/WinDefs.h"

int CWinRegistry::Open(const std::string& keyPath)
{
    // One object holds one key, so the previous one is closed first; the answer tells only about
    // the new key.
    Close();
    return m_key.Open(keyPath) ? 1 : 0;
}

int CWinRegistry::Close()
{
    // Closing with no key open counts as success.
    if (!m_key.IsOpen())
        return 1;
    return m_key.Close() ? 1 : 0;
}

int CWinRegistry::SetStringInt(const std::string& subkey, const std::string& name, const std::string& text)
{
    platform::RegistryValue value;
    value.type = REG_SZ;
    value.data.assign(text.begin(), text.end());
    return m_key.IsOpen() && m_key.SetValue(subkey, name, value) ? 1 : 0;
}

int CWinRegistry::SetDWordInt(const std::string& subkey, const std::string& name, uint32_t dword)
{
    platform::RegistryValue value;
    value.type = REG_DWORD;
    // Low byte first, whatever the machine's byte order: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        value.data.push_back(static_cast<uint8_t>(dword >> (8 * i)));
    return m_key.IsOpen() && m_key.SetValue(subkey, name, value) ? 1 : 0;
}

int CWinRegistry::SetBinInt(const std::string& subkey, const std::string& name, float number)
{
    platform::RegistryValue value;
    value.type = REG_BINARY;
    uint32_t bits;
    // Copies the float's bit pattern instead of converting its value, so 1.0f is stored as 00 00
    // 80 3F.
    std::memcpy(&bits, &number, 4);
    for (int i = 0; i < 4; ++i)
        value.data.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    return m_key.IsOpen() && m_key.SetValue(subkey, name, value) ? 1 : 0;
}

std::string CWinRegistry::GetStringInt(const std::string& subkey, const std::string& name, const std::string& def) const
{
    platform::RegistryValue value;
    if (!m_key.IsOpen() || !m_key.QueryValue(subkey, name, value) || value.type != REG_SZ)
        return def;
    std::string text(value.data.begin(), value.data.end());
    // A stored terminator is not part of the text.
    size_t zero = text.find('\0');
    if (zero != std::string::npos)
        text.resize(zero);
    return text;
}

uint32_t CWinRegistry::GetDWordInt(const std::string& subkey, const std::string& name, uint32_t def) const
{
    platform::RegistryValue value;
    if (!m_key.IsOpen() || !m_key.QueryValue(subkey, name, value) || value.type != REG_DWORD || value.data.size() != 4)
        return def;
    // The casts come before the shifts because a byte would otherwise be promoted to a signed int,
    // and 0x80 or more shifted by 24 would reach its sign bit.
    return static_cast<uint32_t>(value.data[0]) | static_cast<uint32_t>(value.data[1]) << 8 |
           static_cast<uint32_t>(value.data[2]) << 16 | static_cast<uint32_t>(value.data[3]) << 24;
}

float CWinRegistry::GetBinInt(const std::string& subkey, const std::string& name, float def) const
{
    platform::RegistryValue value;
    if (!m_key.IsOpen() || !m_key.QueryValue(subkey, name, value) || value.type != REG_BINARY || value.data.size() != 4)
        return def;
    uint32_t bits = static_cast<uint32_t>(value.data[0]) | static_cast<uint32_t>(value.data[1]) << 8 |
                    static_cast<uint32_t>(value.data[2]) << 16 | static_cast<uint32_t>(value.data[3]) << 24;
    float number;
    std::memcpy(&number, &bits, 4);
    return number;
}
