/*
 * Exercises a table of how each of 32 sides regards the others, kept as one friendly and one
 * hostile bit mask per side. SetRelation edits the table and, on request, passes the change to the
 * units of that side, which carry hostile masks of their own. MarkAttacked changes only those unit
 * masks, so units can differ from the table. Save and Load move both mask tables through a stream.
 * Small test units record what the table code does to them.
 */
#include "core/objects/Relations.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/streams/MemoryStream.h"

namespace {

// Records what it is told: StoreHostileSides replaces the mask, while SetStateFlags adds to the
// flags, so a flag once set stays visible to the test.
class CTestUnit : public CSideUnit {
public:
    explicit CTestUnit(int32_t unitSide) : side(unitSide) {}
    int32_t side;
    uint32_t hostileSides = 0;
    uint32_t stateFlags = 0;
    // The pointers are not owned, and the list may contain the unit itself.
    std::vector<CSideUnit*> group;

    int32_t GetSide() const override { return side; }
    uint32_t GetHostileSides() const override { return hostileSides; }
    void StoreHostileSides(uint32_t mask) override { hostileSides = mask; }
    void SetStateFlags(uint32_t flags) override { stateFlags |= flags; }
    std::vector<CSideUnit*> GetGroupMembers() override { return group; }
};

class CTestUnits : public CSideUnitSource {
public:
    std::vector<CTestUnit*> units;
    // Visits the units of all sides, so picking out the right side is left to the caller.
    void ForEachUnit(const std::function<void(CSideUnit&)>& visit) override
    {
        for (CTestUnit* unit : units)
            visit(*unit);
    }
};

TEST(RelationsTest, ResetMakesEachSideFriendlyToItselfOnly)
{
    CRelations relations;
    // An entry is made hostile first, so the checks below show that Reset clears it.
    relations.SetRelation(3, 4, 2, false);
    relations.Reset();
    EXPECT_EQ(relations.GetRelation(3, 3), SideRelation::Friendly);
    EXPECT_EQ(relations.GetRelation(3, 4), SideRelation::Neutral);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(relations.GetHostileMask(i), 0u);
}

TEST(RelationsTest, RelationsAreDirectedAndFriendlyWins)
{
    CRelations relations;
    // The third argument is 0 for friendly, 1 for neutral and 2 for hostile. The first side is the
    // one holding the opinion.
    relations.SetRelation(1, 2, 2, false);
    EXPECT_EQ(relations.GetRelation(1, 2), SideRelation::Hostile);
    EXPECT_EQ(relations.GetRelation(2, 1), SideRelation::Neutral);
    EXPECT_EQ(relations.GetHostileMask(1), 1u << 2);

    relations.SetRelation(1, 2, 0, false);
    EXPECT_EQ(relations.GetRelation(1, 2), SideRelation::Friendly);
    // Becoming friendly must also clear the hostile bit, because the two masks are stored
    // separately.
    EXPECT_EQ(relations.GetHostileMask(1), 0u);
    relations.SetRelation(1, 2, 1, false);
    EXPECT_EQ(relations.GetRelation(1, 2), SideRelation::Neutral);
    // Other values change nothing.
    relations.SetRelation(1, 2, 2, false);
    relations.SetRelation(1, 2, 3, false);
    relations.SetRelation(1, 2, -1, false);
    EXPECT_EQ(relations.GetRelation(1, 2), SideRelation::Hostile);

    // The second side is taken modulo 32; the first must be a side.
    relations.SetRelation(5, 37, 2, false);
    // 37 modulo 32 is 5, so the write replaced side 5's friendliness to itself.
    EXPECT_EQ(relations.GetRelation(5, 5), SideRelation::Hostile);
    relations.SetRelation(32, 1, 2, false);
    relations.SetRelation(-1, 1, 2, false);
    // A first side outside 0 to 31 is ignored when writing and answers neutral when reading.
    EXPECT_EQ(relations.GetRelation(32, 1), SideRelation::Neutral);
    EXPECT_EQ(relations.GetRelation(-1, 1), SideRelation::Neutral);
    relations.SetRelation(6, -1, 2, false);
    // -1 modulo 32 gives 31, the last side.
    EXPECT_EQ(relations.GetRelation(6, 31), SideRelation::Hostile);

    // A table loaded with both bits set answers friendly.
    CMemoryStream stream;
    // 64 words fill both tables, setting bit 4 in the friendly and in the hostile mask of each
    // side.
    for (int i = 0; i < 64; ++i)
        stream.WriteUInt32(1u << 4);
    stream.Seek(0);
    ASSERT_TRUE(relations.Load(stream));
    EXPECT_EQ(relations.GetRelation(0, 4), SideRelation::Friendly);

    // An invalid side gets all bits set here, although GetRelation answers neutral for it.
    EXPECT_EQ(relations.GetHostileMask(32), 0xFFFFFFFFu);
    EXPECT_EQ(relations.GetHostileMask(-1), 0xFFFFFFFFu);
}

TEST(RelationsTest, SettingRelationsCanUpdateTheUnitsOfTheSide)
{
    CTestUnit a(3), b(3), c(4);
    // Bit 9 is known only to this unit, not to the table.
    a.hostileSides = 1u << 9;
    CTestUnits units;
    units.units = {&a, &b, &c};
    CRelations relations;
    // The table calls back into this source during later updates, so it must stay alive until
    // then.
    relations.SetUnits(&units);

    relations.SetRelation(3, 7, 2, false);
    // With the last argument false the table changes but the units do not.
    EXPECT_EQ(a.hostileSides, 1u << 9);
    relations.SetRelation(3, 7, 2, true);
    // Only the bit of side 7 is added; the unit's own bit 9 survives. The unit of side 4 is passed
    // over.
    EXPECT_EQ(a.hostileSides, (1u << 9) | (1u << 7));
    EXPECT_EQ(b.hostileSides, 1u << 7);
    EXPECT_EQ(c.hostileSides, 0u);
    relations.SetRelation(3, 9, 1, true);
    // Neutral clears bit 9 in the units even though the table never held it.
    EXPECT_EQ(a.hostileSides, 1u << 7);
    relations.SetRelation(3, 7, 0, true);
    // Friendly clears the unit bit just as neutral does.
    EXPECT_EQ(a.hostileSides, 0u);
    EXPECT_EQ(b.hostileSides, 0u);
}

TEST(RelationsTest, AnAttackTurnsTheVictimAndItsGroupHostileUnlessFriendly)
{
    CRelations relations;
    CTestUnit attacker(2), victim(5), mate(5), friendAttacker(6);
    // The victim is in its own group, and the mate's group stays empty.
    victim.group = {&victim, &mate};
    relations.SetRelation(5, 6, 0, false);

    // Side 5 is neutral to side 2.
    relations.MarkAttacked(&attacker, &victim);
    EXPECT_EQ(victim.hostileSides, 1u << 2);
    EXPECT_EQ(victim.stateFlags, CSideUnit::kHostilityChanged);
    EXPECT_EQ(mate.hostileSides, 1u << 2);
    // The table itself is not changed.
    EXPECT_EQ(relations.GetRelation(5, 2), SideRelation::Neutral);

    relations.MarkAttacked(&friendAttacker, &mate);
    EXPECT_EQ(mate.hostileSides, 1u << 2);
    // The mate took on side 2's hostility earlier without receiving the state flag, and the
    // friendly attacker adds nothing either.
    EXPECT_EQ(mate.stateFlags, 0u);

    relations.MarkAttacked(nullptr, &victim);
    relations.MarkAttacked(&attacker, nullptr);
    // Side 40 is outside the table, so the attack is ignored whichever role the unit plays.
    CTestUnit stranger(40);
    relations.MarkAttacked(&stranger, &mate);
    relations.MarkAttacked(&attacker, &stranger);
    EXPECT_EQ(mate.hostileSides, 1u << 2);
    EXPECT_EQ(stranger.hostileSides, 0u);
}

TEST(RelationsTest, SavesAndLoadsTheTwoMaskTables)
{
    CRelations relations;
    // The entries are one-sided, so swapped tables or exchanged indices would show after loading.
    relations.SetRelation(0, 1, 2, false);
    relations.SetRelation(31, 0, 2, false);
    relations.SetRelation(7, 8, 0, false);
    CMemoryStream stream;
    relations.Save(stream);
    // Two tables of 32 four-byte masks take 2 * 32 * 4 = 256 bytes.
    ASSERT_EQ(stream.GetSize(), 256);
    // Friendly masks first, little-endian: side 0 is friendly to itself.
    EXPECT_EQ(stream.GetBuffer()[0], 1);
    // Side 7's mask starts at byte 28; bit 8 is the lowest bit of the byte after it.
    EXPECT_EQ(stream.GetBuffer()[7 * 4 + 1], 1); // side 7: bits 7 and 8
    EXPECT_EQ(stream.GetBuffer()[128], 2);       // side 0 hostile to side 1
    // Side 31's hostile mask starts at 128 + 124 = 252, and side 0 is its lowest bit.
    EXPECT_EQ(stream.GetBuffer()[128 + 31 * 4], 1);

    stream.Seek(0);
    CRelations loaded;
    ASSERT_TRUE(loaded.Load(stream));
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j)
            ASSERT_EQ(loaded.GetRelation(i, j), relations.GetRelation(i, j)) << i << " " << j;

    // A short stream is refused and the table kept.
    CMemoryStream cut;
    // Only the last byte is missing, so Load must have all the data before it replaces anything.
    cut.Write(stream.GetBuffer(), 255);
    cut.Seek(0);
    CRelations kept;
    kept.SetRelation(4, 5, 2, false);
    EXPECT_FALSE(kept.Load(cut));
    EXPECT_EQ(kept.GetRelation(4, 5), SideRelation::Hostile);
    // The cut data still holds side 0 hostile to side 1, so neutral proves that nothing was taken
    // over.
    EXPECT_EQ(kept.GetRelation(0, 1), SideRelation::Neutral);
}

} // namespace
