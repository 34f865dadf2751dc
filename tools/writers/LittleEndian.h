// Little-endian words appended to a byte buffer, for the writers of files made in memory (cursors,
// pictures) and the tests that build such files by hand.
#pragma once
#include <cstdint>
#include <vector>

inline void PutLittle16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

inline void PutLittle32(std::vector<uint8_t>& out, uint32_t value)
{
    PutLittle16(out, value & 0xFFFFu);
    PutLittle16(out, value >> 16);
}
