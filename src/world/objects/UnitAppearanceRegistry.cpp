/*
 * Collects distinct looks and turns them into a block of bytes and back. Add builds a look from an
 * object, checks its item words against the table sizes, and enters it in two maps, one split by
 * packed morph value and one by prototype alone; a look already there only loses its key. Write
 * puts out both maps as a count followed by its records, the morphed ones first, and Read takes
 * them in that same order. The writing and reading helpers mirror each other field by field, so a
 * change to one needs the same change in the other.
 */
#include "world/objects/UnitAppearanceRegistry.h"

#include <cmath>

#include "core/streams/DataStream.h"

namespace {

// The smallest look records: every list empty, no names.
constexpr int kSmallestMorphedLook = 2 + 4 + 4 + 1 + 4 + 3 * 4 + 4;
// 15 bytes: prototype 2, two list counts of 4, current weapon 1, key 4. A field added to WriteLook
// must be counted here too, or the limit in ReadLookCount no longer matches the records.
constexpr int kSmallestLook = 2 + 4 + 4 + 1 + 4;
constexpr uint32_t kMorphBits = 0x3FF;
constexpr float kMorphScale = 127.0f;

void WriteWords(CDataStream& stream, const std::vector<int32_t>& words)
{
    stream.WriteUInt32(static_cast<uint32_t>(words.size()));
    for (int32_t word : words)
        stream.WriteInt32(word);
}

void WriteLook(CDataStream& stream, const CUnitLook& look)
{
    stream.WriteUInt16(look.prototype);
    WriteWords(stream, look.equipment);
    WriteWords(stream, look.weapons);
    stream.WriteUInt8(look.currentWeapon);
    stream.WriteInt32(look.objectKey);
}

bool ReadWords(CDataStream& stream, std::vector<int32_t>& words)
{
    if (stream.GetRemaining() < 4)
        return false;
    uint32_t count = stream.ReadUInt32();
    // The count is checked against the bytes left before the resize, so a damaged count cannot ask
    // for a huge allocation: with 12 bytes left, a count of 3 passes and 4 fails.
    if (count > static_cast<uint32_t>(stream.GetRemaining() / 4))
        return false;
    words.resize(count);
    for (int32_t& word : words)
        word = stream.ReadInt32();
    return stream.IsOk();
}

bool ReadLook(CDataStream& stream, CUnitLook& look)
{
    if (stream.GetRemaining() < 2)
        return false;
    look.prototype = stream.ReadUInt16();
    if (!ReadWords(stream, look.equipment) || !ReadWords(stream, look.weapons))
        return false;
    if (stream.GetRemaining() < 5)
        return false;
    look.currentWeapon = stream.ReadUInt8();
    look.objectKey = stream.ReadInt32();
    return stream.IsOk();
}

// A zero-terminated name; false when the block ends before the zero.
bool ReadName(CDataStream& stream, std::string& name)
{
    name.clear();
    while (stream.GetRemaining() > 0) {
        char c = static_cast<char>(stream.ReadUInt8());
        if (c == '\0')
            return stream.IsOk();
        name.push_back(c);
    }
    return false;
}

bool ReadMorphedLook(CDataStream& stream, CMorphedUnitLook& entry)
{
    if (!ReadLook(stream, entry.look) || stream.GetRemaining() < 3 * 4 + 4)
        return false;
    for (float& value : entry.morph)
        value = stream.ReadFloat();
    uint32_t count = stream.ReadUInt32();
    // Every name takes at least its zero.
    if (count > static_cast<uint32_t>(stream.GetRemaining()))
        return false;
    entry.names.resize(count);
    for (std::string& name : entry.names) {
        if (!ReadName(stream, name))
            return false;
    }
    return stream.IsOk();
}

// A count of records, checked against what the block can hold.
bool ReadLookCount(CDataStream& stream, int smallestRecord, uint32_t& count)
{
    if (stream.GetRemaining() < 4)
        return false;
    count = stream.ReadUInt32();
    // Dividing instead of multiplying keeps the test from overflowing. With 40 bytes left and
    // 15-byte records the limit is 2; records longer than the smallest are checked again as they
    // are read.
    return count <= static_cast<uint32_t>(stream.GetRemaining() / smallestRecord);
}

// The same items in a list of looks: the look loses its key, since more than one object has it.
template <typename Entry, typename GetLook>
bool MarkShared(std::vector<Entry>& entries, const CUnitLook& look, GetLook getLook)
{
    for (Entry& entry : entries) {
        CUnitLook& known = getLook(entry);
        // Only the item lists are compared; the caller has already chosen the list by prototype.
        // The entry keeps the current weapon of the object that came first.
        if (known.SameItems(look)) {
            known.objectKey = -1;
            return true;
        }
    }
    return false;
}

} // namespace

uint32_t CUnitAppearanceRegistry::PackMorph(const float morph[3])
{
    uint32_t packed = 0;
    for (int i = 0; i < 3; ++i) {
        float scaled = morph[i] * kMorphScale;
        // The processor's conversion gives 0x80000000 for what does not fit, whose low bits are 0.
        int32_t whole = std::fabs(scaled) < 2147483648.0f ? static_cast<int32_t>(scaled) : 0;
        packed = (packed << 10) | (static_cast<uint32_t>(whole) & kMorphBits);
    }
    return packed;
}

// The type index is the high 16 bits and the material the low 16. With 4 types and 2 materials,
// 0x00030001 passes (type 3, material 1) while 0x00030002 gives -1.
int32_t CUnitAppearanceRegistry::CheckedItemWord(int32_t word, int typeCount, int materialCount)
{
    if (word == -1)
        return -1;
    uint32_t type = static_cast<uint32_t>(word) >> 16;
    uint32_t material = static_cast<uint32_t>(word) & 0xFFFF;
    if (typeCount <= 0 || materialCount <= 0 || type >= static_cast<uint32_t>(typeCount) ||
        material >= static_cast<uint32_t>(materialCount))
        return -1;
    return word;
}

void CUnitAppearanceRegistry::Add(const CLookSource& object)
{
    CUnitLook look;
    look.prototype = static_cast<uint16_t>(object.GetUserValue());
    // Objects of any other kind keep empty lists, so within one prototype they all compare equal
    // in SameItems.
    if (object.GetObjectKind() == kEquippedKind) {
        for (int position = 0; position < kEquipmentPositions; ++position)
            look.equipment.push_back(
                CheckedItemWord(object.GetEquippedItemWord(position), m_Tables.itemTypes, m_Tables.materials));
        for (int slot = 0; slot < kWeaponSlots; ++slot)
            look.weapons.push_back(
                CheckedItemWord(object.GetWeaponWord(slot), m_Tables.weaponTypes, m_Tables.materials));
        // No weapon, -1, becomes 255 here, the same as the field's default.
        look.currentWeapon = static_cast<uint8_t>(object.GetCurrentWeapon());
    }
    look.objectKey = object.GetKey();

    CMorphedUnitLook morphed;
    for (int i = 0; i < 3; ++i)
        morphed.morph[i] = object.GetMorphParameter(i);
    std::vector<CMorphedUnitLook>& sameMorph = m_WithMorph[look.prototype][PackMorph(morphed.morph)];
    if (!MarkShared(sameMorph, look, [](CMorphedUnitLook& entry) -> CUnitLook& { return entry.look; })) {
        morphed.look = look;
        if (!object.IsUnit())
            morphed.names = object.GetNameList();
        sameMorph.push_back(std::move(morphed));
    }

    // The key is cleared per list: two objects with the same items but different packed morph
    // values can keep their keys in the morphed map, yet share one keyless entry here.
    std::vector<CUnitLook>& samePrototype = m_WithoutMorph[look.prototype];
    if (!MarkShared(samePrototype, look, [](CUnitLook& entry) -> CUnitLook& { return entry; }))
        samePrototype.push_back(look);
}

void CUnitAppearanceRegistry::Write(CDataStream& stream) const
{
    uint32_t morphedCount = 0;
    for (const auto& [prototype, byMorph] : m_WithMorph)
        for (const auto& [value, entries] : byMorph)
            morphedCount += static_cast<uint32_t>(entries.size());
    stream.WriteUInt32(morphedCount);
    for (const auto& [prototype, byMorph] : m_WithMorph) {
        for (const auto& [value, entries] : byMorph) {
            for (const CMorphedUnitLook& entry : entries) {
                WriteLook(stream, entry.look);
                for (float parameter : entry.morph)
                    stream.WriteFloat(parameter);
                stream.WriteUInt32(static_cast<uint32_t>(entry.names.size()));
                for (const std::string& name : entry.names)
                    stream.WriteString(name.c_str());
            }
        }
    }

    uint32_t plainCount = 0;
    for (const auto& [prototype, entries] : m_WithoutMorph)
        plainCount += static_cast<uint32_t>(entries.size());
    stream.WriteUInt32(plainCount);
    for (const auto& [prototype, entries] : m_WithoutMorph)
        for (const CUnitLook& look : entries)
            WriteLook(stream, look);
}

bool CUnitAppearanceRegistry::Read(CDataStream& stream, std::vector<CMorphedUnitLook>& withMorph,
                                   std::vector<CUnitLook>& withoutMorph)
{
    if (!stream.IsOk())
        return false;
    uint32_t count = 0;
    if (!ReadLookCount(stream, kSmallestMorphedLook, count))
        return false;
    // Both lists are built locally and moved out after the last read succeeds, which is what keeps
    // the caller's lists intact on failure.
    std::vector<CMorphedUnitLook> morphed;
    for (uint32_t i = 0; i < count; ++i) {
        CMorphedUnitLook entry;
        if (!ReadMorphedLook(stream, entry))
            return false;
        morphed.push_back(std::move(entry));
    }
    if (!ReadLookCount(stream, kSmallestLook, count))
        return false;
    std::vector<CUnitLook> plain;
    for (uint32_t i = 0; i < count; ++i) {
        CUnitLook look;
        if (!ReadLook(stream, look))
            return false;
        plain.push_back(std::move(look));
    }
    withMorph = std::move(morphed);
    withoutMorph = std::move(plain);
    return true;
}
