// Bytes that look like game state (records of small ids, coordinates, flags, counters and a float
// 1.0), for tests and benchmarks of the compressor.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

inline std::vector<uint8_t> GameLikeData(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        uint32_t key = 1000 + random() % 64;
        int16_t x = static_cast<int16_t>(random() % 200), y = static_cast<int16_t>(random() % 200);
        uint8_t record[16] = {0x12, static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8), 0, 0,
                              static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(y),
                              static_cast<uint8_t>(y >> 8), static_cast<uint8_t>(random() % 4), 0, 0,
                              static_cast<uint8_t>(random() % 100), 0, 0x80, 0x3F};
        bytes.insert(bytes.end(), record, record + 16);
    }
    bytes.resize(size);
    return bytes;
}
