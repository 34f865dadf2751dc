/*
 * Tests a table of numbers that move to their targets in equal steps, one step per Tick. Tick
 * returns whether anything was stepped, and it removes an entry that faded to zero on the tick
 * after it got there, so a caller can still read the final 0. Save and Load carry the table over
 * even in the middle of a fade, and a load that fails leaves the old table in place.
 */
#include "core/objects/ParamFader.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/streams/MemoryStream.h"

namespace {

TEST(ParamFader, FadesANewKeyToItsTargetAndKeepsANonZeroEntry)
{
    CParamFader fader;
    fader.FadeTo(7, 10.0f, 4);
    ASSERT_EQ(fader.GetEntries().size(), 1u);
    EXPECT_EQ(fader.Find(7)->value, 0.0f);
    // A new key starts from 0, so the step is (10 - 0) / 4 = 2.5.
    EXPECT_EQ(fader.Find(7)->step, 2.5f);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(fader.Tick());
    EXPECT_EQ(fader.Find(7)->value, 10.0f);
    EXPECT_FALSE(fader.Tick());  // nothing left to step; a non-zero value stays
    ASSERT_NE(fader.Find(7), nullptr);
    EXPECT_EQ(fader.Find(7)->value, 10.0f);
}

TEST(ParamFader, AnEntryThatFadedToZeroIsRemovedOnTheNextTick)
{
    CParamFader fader;
    fader.FadeTo(3, 1.0f, 1);
    fader.FadeTo(7, 10.0f, 1);
    fader.FadeTo(9, 2.0f, 1);
    fader.Tick();
    // The fade starts from the present value, 10, so the step is (0 - 10) / 2 = -5.
    fader.FadeTo(7, 0.0f, 2);
    EXPECT_EQ(fader.Find(7)->step, -5.0f);
    EXPECT_TRUE(fader.Tick());
    EXPECT_TRUE(fader.Tick());
    EXPECT_EQ(fader.Find(7)->value, 0.0f);
    EXPECT_FALSE(fader.Tick());
    EXPECT_EQ(fader.Find(7), nullptr);
    ASSERT_EQ(fader.GetEntries().size(), 2u);  // later entries move up, in order
    EXPECT_EQ(fader.GetEntries()[0].key, 3);
    EXPECT_EQ(fader.GetEntries()[1].key, 9);
}

// Summed steps of a third do not come back to 0 in floats; the entry must still finish.
TEST(ParamFader, AFadeToZeroEndsAtZeroAndIsRemoved)
{
    CParamFader fader;
    fader.FadeTo(5, 1.0f, 1);
    fader.Tick();
    fader.FadeTo(5, 0.0f, 3);
    for (int i = 0; i < 3; ++i)
        fader.Tick();
    EXPECT_EQ(fader.Find(5)->value, 0.0f);
    fader.Tick();
    EXPECT_EQ(fader.Find(5), nullptr);

    // The same from a save taken in the middle of the fade.
    fader.FadeTo(6, 0.7f, 1);
    fader.Tick();
    fader.FadeTo(6, 0.0f, 7);
    fader.Tick();
    CMemoryStream stream;
    fader.Save(stream);
    stream.Seek(0);
    // The saved entry has no target, just key, steps left, value and step, so the loaded fader has
    // to reach exactly 0 from those.
    CParamFader loaded;
    ASSERT_TRUE(loaded.Load(stream));
    for (int i = 0; i < 6; ++i)
        loaded.Tick();
    EXPECT_EQ(loaded.Find(6)->value, 0.0f);
    loaded.Tick();
    EXPECT_EQ(loaded.Find(6), nullptr);
}

TEST(ParamFader, StepsBelowOneCountAsOne)
{
    // Without the lower limit of 1, the step would be 4.0 / 0 or, for -3, point away from the
    // target.
    for (int steps : {0, -3}) {
        CParamFader fader;
        fader.FadeTo(1, 4.0f, steps);
        EXPECT_EQ(fader.Find(1)->stepsLeft, 1);
        EXPECT_TRUE(fader.Tick());
        EXPECT_EQ(fader.Find(1)->value, 4.0f);
    }
}

class CRecordingTarget : public CParamTarget {
public:
    void SetParam(int32_t key, float value) override { calls.emplace_back(key, value); }
    std::vector<std::pair<int32_t, float>> calls;
};

TEST(ParamFader, SavesSixteenBytesPerEntryAndLoadsAndAppliesThemInOrder)
{
    CParamFader fader;
    fader.FadeTo(5, 3.0f, 3);
    fader.FadeTo(2, -1.0f, 1);
    fader.Tick();
    CMemoryStream stream;
    fader.Save(stream);
    ASSERT_EQ(stream.GetSize(), 4 + 2 * 16);
    const uint8_t* bytes = stream.GetBuffer();
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[4], 5);   // key
    EXPECT_EQ(bytes[8], 2);   // steps left
    // The value fills bytes 12 to 15 with its lowest byte first, so the 3F comes last.
    EXPECT_EQ(bytes[15], 0x3F);  // value 1.0f = 00 00 80 3F

    CParamFader loaded;
    loaded.FadeTo(99, 1.0f, 1);  // replaced by the load
    CRecordingTarget target;
    stream.Seek(0);
    ASSERT_TRUE(loaded.LoadAndApply(stream, target));
    ASSERT_EQ(loaded.GetEntries().size(), 2u);
    EXPECT_EQ(loaded.Find(99), nullptr);
    EXPECT_EQ(loaded.Find(5)->stepsLeft, 2);
    EXPECT_EQ(loaded.Find(5)->step, 1.0f);
    // Key 5 comes before key 2 because entries keep the order they were added in; they are not
    // sorted.
    std::vector<std::pair<int32_t, float>> expected{{5, 1.0f}, {2, -1.0f}};
    EXPECT_EQ(target.calls, expected);

    CMemoryStream empty;
    empty.WriteInt32(0);
    empty.Seek(0);
    EXPECT_TRUE(loaded.Load(empty));
    EXPECT_TRUE(loaded.GetEntries().empty());
}

TEST(ParamFader, RefusesCountsTheStreamCannotHold)
{
    // The 32 bytes after the count are enough for two entries. Three would need 48, and 0x7FFFFFFF
    // * 16 does not fit in 32 bits, so the check must not rely on a product of that width.
    for (int32_t count : {-1, 3, 0x7FFFFFFF}) {
        CMemoryStream stream;
        stream.WriteInt32(count);
        for (int i = 0; i < 2 * 4; ++i)
            stream.WriteInt32(i);  // two entries only
        stream.Seek(0);
        CParamFader fader;
        fader.FadeTo(1, 1.0f, 1);
        CRecordingTarget target;
        EXPECT_FALSE(fader.LoadAndApply(stream, target)) << count;
        EXPECT_FALSE(stream.IsOk());
        EXPECT_NE(fader.Find(1), nullptr);  // the table is kept
        EXPECT_TRUE(target.calls.empty());
    }
}

} // namespace
