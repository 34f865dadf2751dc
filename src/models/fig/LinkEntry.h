// The ".lnk" entry of a model: the list of its parts, each with the name of its parent part.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CLinkPair {
    std::string part;
    std::string parent;
};

// A 32-bit count, then that many pairs of strings, each a 32-bit length and its bytes. False (and
// the list empty) when a count or length runs past the entry.
bool ReadLinkEntry(const uint8_t* data, size_t size, std::vector<CLinkPair>& out);
