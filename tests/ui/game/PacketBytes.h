// Packet bytes, written as the client end writes them: the expected side of the order tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SBytes {
    std::vector<uint8_t> bytes;
    SBytes& U8(uint8_t v) { return Put(&v, 1); }
    SBytes& I32(int32_t v) { return Put(&v, 4); }
    SBytes& F32(float v) { return Put(&v, 4); }
    SBytes& Put(const void* data, size_t n)
    {
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
        return *this;
    }
};
