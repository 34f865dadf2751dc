#include "models/fig/LinkEntry.h"

#include <cstring>

namespace {

bool ReadLinkText(const uint8_t* data, size_t size, size_t& cursor, std::string& out)
{
    if (size - cursor < 4)
        return false;
    uint32_t length;
    std::memcpy(&length, data + cursor, 4);
    cursor += 4;
    if (length > size - cursor)
        return false;
    out.assign(reinterpret_cast<const char*>(data + cursor), length);
    cursor += length;
    return true;
}

} // namespace

bool ReadLinkEntry(const uint8_t* data, size_t size, std::vector<CLinkPair>& out)
{
    out.clear();
    if (data == nullptr || size < 4)
        return false;
    uint32_t count;
    std::memcpy(&count, data, 4);
    size_t cursor = 4;
    // Every pair takes at least its two lengths, so the count is checked against the bytes before
    // anything is reserved for it.
    if (count > (size - cursor) / 8)
        return false;
    std::vector<CLinkPair> pairs;
    pairs.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        CLinkPair pair;
        if (!ReadLinkText(data, size, cursor, pair.part) || !ReadLinkText(data, size, cursor, pair.parent))
            return false;
        pairs.push_back(std::move(pair));
    }
    out = std::move(pairs);
    return true;
}
