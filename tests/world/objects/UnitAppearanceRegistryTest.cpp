/*
 * Checks how the looks of units and other objects are collected, merged, written to a stream and
 * read back. A fake look source supplies the items, morph values and names. The registry files
 * each source in two lists, one split by morph value and one that ignores it, and sources that
 * look alike share an entry. Most tests add sources, write the registry and compare the two lists
 * read back, while the last one feeds damaged bytes to Read and expects refusal without any change
 * to the caller's lists.
 */
#include "world/objects/UnitAppearanceRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/streams/MemoryStream.h"

namespace {

// Packs an item as type in the upper 16 bits and material in the lower: Word(2, 1) is 0x20001. The
// shift is done unsigned so that a large type cannot overflow a signed int.
int32_t Word(int type, int material)
{
    return static_cast<int32_t>((static_cast<uint32_t>(type) << 16) | static_cast<uint32_t>(material));
}

// The default values form a valid unit with prototype 3, so each test changes just what it is
// about. The getters index their arrays unchecked: the registry has to keep to 3 morph values, 7
// positions and 4 weapon slots.
class CFakeLook : public CLookSource {
public:
    int32_t key = 1;
    int32_t userValue = 3;
    int32_t kind = 50;
    bool unit = true;
    float morph[3] = {1.0f, 1.0f, 1.0f};
    // An entry of -1 is an empty position. Zero could not serve for that, as Word(0, 2) is a valid
    // item of type 0.
    int32_t equipment[7] = {Word(1, 0), -1, Word(2, 1), -1, -1, -1, Word(0, 2)};
    int32_t weapons[4] = {Word(4, 1), -1, -1, -1};
    int32_t currentWeapon = 0;
    std::vector<std::string> names;

    int32_t GetKey() const override { return key; }
    int32_t GetUserValue() const override { return userValue; }
    int32_t GetObjectKind() const override { return kind; }
    bool IsUnit() const override { return unit; }
    float GetMorphParameter(int index) const override { return morph[index]; }
    int32_t GetEquippedItemWord(int position) const override { return equipment[position]; }
    int32_t GetWeaponWord(int slot) const override { return weapons[slot]; }
    int32_t GetCurrentWeapon() const override { return currentWeapon; }
    std::vector<std::string> GetNameList() const override { return names; }
};

// Ten item types, five weapon types and three materials. Valid numbers start at 0, so weapon type
// 4 and material 2 are the last ones accepted.
const CItemTableSizes kTables{10, 5, 3};

struct CBlock {
    std::vector<CMorphedUnitLook> withMorph;
    std::vector<CUnitLook> withoutMorph;
};

// Sends the registry through a stream and returns both lists, after checking that Read took every
// byte. A caller that wants the raw bytes passes a stream for the copy.
CBlock WriteAndRead(const CUnitAppearanceRegistry& registry, CMemoryStream* copy = nullptr)
{
    CMemoryStream stream;
    registry.Write(stream);
    stream.Seek(0);
    CBlock block;
    EXPECT_TRUE(CUnitAppearanceRegistry::Read(stream, block.withMorph, block.withoutMorph));
    EXPECT_EQ(stream.GetRemaining(), 0);
    if (copy != nullptr) {
        // Read has left the position at the end, so the stream must be rewound before it can be
        // copied.
        stream.Seek(0);
        copy->Reset();
        copy->CopyFrom(stream);
    }
    return block;
}

TEST(UnitAppearanceRegistryTest, OneUnitGivesOneLookOfEachKindWithItsKey)
{
    CUnitAppearanceRegistry registry(kTables);
    CFakeLook unit;
    unit.key = 77;
    unit.userValue = 0x10005; // only the low 16 bits are the prototype
    // Words outside the tables must not spoil the unit: each is written as -1, an empty position,
    // and the rest of the look stays as it was.
    unit.equipment[3] = Word(11, 0); // item type outside the table
    unit.weapons[2] = Word(1, 7);    // material outside the table
    unit.weapons[3] = Word(6, 0);    // weapon type outside its table
    unit.currentWeapon = -1;
    registry.Add(unit);
    CMemoryStream stream;
    CBlock block = WriteAndRead(registry, &stream);
    ASSERT_EQ(block.withMorph.size(), 1u);
    ASSERT_EQ(block.withoutMorph.size(), 1u);
    const CUnitLook& look = block.withMorph[0].look;
    EXPECT_EQ(look.prototype, 5);
    EXPECT_EQ(look.objectKey, 77);
    EXPECT_EQ(look.equipment, (std::vector<int32_t>{Word(1, 0), -1, Word(2, 1), -1, -1, -1, Word(0, 2)}));
    EXPECT_EQ(look.weapons, (std::vector<int32_t>{Word(4, 1), -1, -1, -1}));
    // The current weapon takes a single byte, so -1, no weapon, comes back as 255.
    EXPECT_EQ(look.currentWeapon, 255);
    EXPECT_EQ(block.withMorph[0].morph[0], 1.0f);
    EXPECT_TRUE(block.withMorph[0].names.empty());
    EXPECT_EQ(block.withoutMorph[0].objectKey, 77);
    EXPECT_EQ(block.withoutMorph[0].equipment, look.equipment);

    // N1, then one look of 2 + 4 + 28 + 4 + 16 + 1 + 4 + 12 + 4 bytes, N2, one look without morph.
    EXPECT_EQ(stream.GetSize(), 4 + 75 + 4 + 59);
    const uint8_t* bytes = stream.GetBuffer();
    EXPECT_EQ(bytes[0], 1);
    // The first look starts after the four-byte count. Its two-byte prototype puts the equipment
    // count at 6, and the count itself plus seven words of four bytes puts the weapon count at 6 +
    // 4 + 28 = 38.
    EXPECT_EQ(bytes[4], 5);  // prototype
    EXPECT_EQ(bytes[6], 7);  // equipment count
    EXPECT_EQ(bytes[38], 4); // weapon count
}

// Five units give four looks with morph, as a and c share one, and three without, where b joins
// them too. The current weapon does not take part in the comparison.
TEST(UnitAppearanceRegistryTest, LooksAreSharedByItemsAndSplitByMorph)
{
    CUnitAppearanceRegistry registry(kTables);
    CFakeLook a, b, c, d, e;
    a.key = 1;
    b.key = 2;
    b.morph[1] = 0.5f; // another morph value, same items
    c.key = 3;
    c.currentWeapon = 2; // differs only in the current weapon: shares a's looks
    d.key = 4;
    d.userValue = 1; // another prototype
    e.key = 5;
    e.equipment[1] = Word(3, 0); // other items
    for (CFakeLook* look : {&a, &b, &c, &d, &e})
        registry.Add(*look);
    CBlock block = WriteAndRead(registry);

    // Grouped by prototype, then by morph value (0.5 packs lower than 1.0).
    ASSERT_EQ(block.withMorph.size(), 4u);
    EXPECT_EQ(block.withMorph[0].look.objectKey, 4);
    EXPECT_EQ(block.withMorph[1].look.objectKey, 2);
    EXPECT_EQ(block.withMorph[1].morph[1], 0.5f);
    // A look keeps an object key only while a single object uses it; once shared it carries -1.
    EXPECT_EQ(block.withMorph[2].look.objectKey, -1); // a and c
    // The shared look shows the weapon of a, which was added first, not the 2 of c.
    EXPECT_EQ(block.withMorph[2].look.currentWeapon, 0);
    EXPECT_EQ(block.withMorph[3].look.objectKey, 5);

    ASSERT_EQ(block.withoutMorph.size(), 3u);
    EXPECT_EQ(block.withoutMorph[0].objectKey, 4);
    EXPECT_EQ(block.withoutMorph[1].objectKey, -1); // a, b and c
    EXPECT_EQ(block.withoutMorph[2].objectKey, 5);
}

// A unit of kind 51 is written without equipment or weapons even though the fake offers both, and
// its current weapon becomes 255. The statue, which is no unit, keeps its name list including the
// empty name in the middle.
TEST(UnitAppearanceRegistryTest, UnitsWithoutEquipmentAndObjectsWithNames)
{
    CUnitAppearanceRegistry registry(kTables);
    CFakeLook monster;
    monster.kind = 51;
    monster.key = 10;
    CFakeLook statue;
    statue.kind = 1;
    statue.unit = false;
    statue.key = 11;
    statue.userValue = 9;
    statue.names = {"head", "", "base"};
    registry.Add(monster);
    registry.Add(statue);
    CBlock block = WriteAndRead(registry);
    ASSERT_EQ(block.withMorph.size(), 2u);
    EXPECT_TRUE(block.withMorph[0].look.equipment.empty());
    EXPECT_TRUE(block.withMorph[0].look.weapons.empty());
    EXPECT_EQ(block.withMorph[0].look.currentWeapon, 255);
    EXPECT_TRUE(block.withMorph[0].names.empty());
    EXPECT_EQ(block.withMorph[1].names, statue.names);
    EXPECT_EQ(block.withoutMorph.size(), 2u);
}

TEST(UnitAppearanceRegistryTest, MorphParametersPackIntoTenBitsEach)
{
    // Each value is multiplied by 127, cut to a whole number and kept to ten bits, the first in
    // the highest place. So 0.5 gives 63.5 and then 63, 8.06 gives 1023, and 8.07 gives 1024,
    // whose low ten bits are 0. A value of -1 gives -127, which becomes 897.
    struct Case {
        float morph[3];
        uint32_t packed;
    };
    const Case cases[] = {
        {{0.5f, 1.0f, 0.0f}, (63u << 20) | (127u << 10)},
        {{0.0f, 0.0f, 8.06f}, 1023u},
        {{0.0f, 0.0f, 8.07f}, 1024u & 0x3FF},           // wraps within its bits
        {{-1.0f, 0.0f, 0.0f}, (static_cast<uint32_t>(-127) & 0x3FF) << 20},
        {{NAN, INFINITY, 1e30f}, 0u},                    // what does not convert gives 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(CUnitAppearanceRegistry::PackMorph(c.morph), c.packed) << c.morph[0] << " " << c.morph[2];
}

TEST(UnitAppearanceRegistryTest, DamagedBlocksAreRefusedAndTheListsKept)
{
    CUnitAppearanceRegistry registry(kTables);
    CFakeLook a, b;
    // An object with names puts a filled name list into the block, so the cuts below also fall
    // within names.
    b.kind = 1;
    b.unit = false;
    b.names = {"one", "two"};
    b.userValue = 8;
    registry.Add(a);
    registry.Add(b);
    CMemoryStream valid;
    WriteAndRead(registry, &valid);

    // The sizes 1 and 2 serve as marks: a refused Read must leave both vectors as they were,
    // neither cleared nor partly filled.
    std::vector<CMorphedUnitLook> withMorph(1);
    std::vector<CUnitLook> withoutMorph(2);
    auto refuses = [&](const std::vector<uint8_t>& bytes) {
        CMemoryStream stream;
        // An empty vector may return a null data pointer, so nothing is written for it and the
        // stream simply stays empty.
        if (!bytes.empty())
            stream.Write(bytes.data(), static_cast<int>(bytes.size()));
        stream.Seek(0);
        bool read = CUnitAppearanceRegistry::Read(stream, withMorph, withoutMorph);
        return !read && withMorph.size() == 1 && withoutMorph.size() == 2;
    };
    std::vector<uint8_t> bytes(valid.GetBuffer(), valid.GetBuffer() + valid.GetSize());
    // Tries every length short of the full block, so the data ends once inside or just before each
    // field.
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_TRUE(refuses(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(size)))) << size;

    // Counts of any size at every count field: look counts, list counts, name counts.
    for (size_t at : {size_t{0}, size_t{6}, size_t{38}, size_t{75}}) {
        // The largest signed number, -1 when taken as signed, and a count that looks plausible but
        // needs far more bytes than the block has. Offset 75 is the first look's name count, after
        // 63 bytes and three morph floats.
        for (uint32_t count : {0x7FFFFFFFu, 0xFFFFFFFFu, 1000000u}) {
            // Starts from the valid bytes each time, so just one count is wrong per attempt.
            std::vector<uint8_t> hostile = bytes;
            for (int i = 0; i < 4; ++i)
                hostile[at + i] = static_cast<uint8_t>(count >> (8 * i));
            EXPECT_TRUE(refuses(hostile)) << at << " " << count;
        }
    }

    // Mutations and random blocks: no crash; whatever is accepted keeps within the block.
    std::mt19937 random(4711);
    // Even rounds overwrite up to three bytes of the valid block and odd rounds make up short
    // ones. The fixed seed repeats the same sequence on every run, so a failure can be reproduced.
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> mutated;
        if (round % 2 == 0) {
            mutated = bytes;
            for (int f = 0; f < 3; ++f)
                mutated[random() % mutated.size()] = static_cast<uint8_t>(random());
        } else {
            mutated.resize(random() % 96);
            // Three quarters of the bytes are 0, 1 or 2, which makes small counts likely. With
            // evenly spread bytes nearly all blocks would fail at their first count and the later
            // fields would hardly be reached.
            for (uint8_t& b : mutated)
                b = static_cast<uint8_t>(random() % 4 == 0 ? random() : random() % 3);
        }
        CMemoryStream stream;
        if (!mutated.empty())
            stream.Write(mutated.data(), static_cast<int>(mutated.size()));
        stream.Seek(0);
        std::vector<CMorphedUnitLook> m;
        std::vector<CUnitLook> p;
        if (CUnitAppearanceRegistry::Read(stream, m, p)) {
            // The smallest possible look takes 15 bytes: 2 for the prototype, 4 for each of two
            // empty lists, 1 for the current weapon and 4 for the key. More looks than that allows
            // would mean that some were not backed by data.
            ASSERT_LE((m.size() + p.size()) * 15, mutated.size());
        }
    }
}

} // namespace
