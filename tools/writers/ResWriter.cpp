#include "writers/ResWriter.h"

#include "core/resources/ResourceDirectory.h"
#include "platform/FileSystem.h"

namespace {

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t value)
{
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

} // namespace

void CResWriter::Add(const std::string& name, const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_Entries.push_back({name, std::vector<uint8_t>(bytes, bytes + size)});
}

bool CResWriter::Build(std::vector<uint8_t>& image) const
{
    using Dir = CResourceDirectory;
    image.clear();
    const size_t count = m_Entries.size();
    uint64_t dataSize = 0, namesSize = 0;
    for (const SEntry& entry : m_Entries) {
        if (entry.Name.size() > 0xFFFF) {
            m_Error = "the name \"" + entry.Name.substr(0, 64) + "...\" is longer than 65535 bytes";
            return false;
        }
        dataSize += entry.Data.size();
        namesSize += entry.Name.size();
    }
    const uint64_t directoryOffset = Dir::kHeaderSize + dataSize;
    const uint64_t total = directoryOffset + uint64_t(count) * Dir::kEntrySize + namesSize;
    if (total > 0xFFFFFFFFull) {
        m_Error = "the archive would be larger than 4 GiB";
        return false;
    }

    // Slot of every entry: the head of each hash value at that value's index, the rest in free slots.
    constexpr size_t kFree = SIZE_MAX;
    std::vector<size_t> slotEntry(count, kFree), entrySlot(count, kFree);
    std::vector<uint32_t> hash(count);
    for (size_t i = 0; i < count; ++i) {
        hash[i] = static_cast<uint32_t>(Dir::HashName(m_Entries[i].Name) % count);
        if (slotEntry[hash[i]] == kFree) {
            slotEntry[hash[i]] = i;
            entrySlot[i] = hash[i];
        }
    }
    std::vector<size_t> chainTail(count);
    for (size_t slot = 0; slot < count; ++slot)
        chainTail[slot] = slot;
    std::vector<uint32_t> next(count, Dir::kEndOfChain);
    size_t freeSlot = 0;
    for (size_t i = 0; i < count; ++i) {
        if (entrySlot[i] != kFree)
            continue;
        while (slotEntry[freeSlot] != kFree)
            ++freeSlot;
        slotEntry[freeSlot] = i;
        entrySlot[i] = freeSlot;
        next[chainTail[hash[i]]] = static_cast<uint32_t>(freeSlot);
        chainTail[hash[i]] = freeSlot;
    }

    image.assign(total, 0);
    Put32(image, 0, Dir::kMagic);
    Put32(image, 4, static_cast<uint32_t>(count));
    Put32(image, 8, static_cast<uint32_t>(directoryOffset));
    Put32(image, 12, static_cast<uint32_t>(namesSize));
    const size_t namesStart = directoryOffset + count * Dir::kEntrySize;
    size_t dataAt = Dir::kHeaderSize;
    size_t nameAt = 0;
    for (size_t i = 0; i < count; ++i) {
        const SEntry& entry = m_Entries[i];
        const size_t record = directoryOffset + entrySlot[i] * Dir::kEntrySize;
        Put32(image, record, next[entrySlot[i]]);
        Put32(image, record + 4, static_cast<uint32_t>(entry.Data.size()));
        Put32(image, record + 8, static_cast<uint32_t>(dataAt));
        Put16(image, record + 16, static_cast<uint16_t>(entry.Name.size()));
        Put32(image, record + 18, static_cast<uint32_t>(nameAt));
        std::copy(entry.Data.begin(), entry.Data.end(), image.begin() + dataAt);
        std::copy(entry.Name.begin(), entry.Name.end(), image.begin() + namesStart + nameAt);
        dataAt += entry.Data.size();
        nameAt += entry.Name.size();
    }
    return true;
}

bool CResWriter::Write(const std::string& path) const
{
    std::vector<uint8_t> image;
    if (!Build(image))
        return false;
    if (!platform::WriteFileAtomic(path, image.data(), image.size())) {
        m_Error = "cannot write \"" + path + "\"";
        return false;
    }
    return true;
}
