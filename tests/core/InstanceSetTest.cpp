/*
 * Tests the aligned arrays, the set update built on them, the instance map, the counted reference
 * and the printable text check. A small manager and object class defined here supply real counted
 * instances, so the set, map and reference tests can watch the counts and the manager's free list.
 * An instance starts with a count of 0 after RegisterInstant, and whoever keeps it adds one. Each
 * of these tests declares its manager first, so that it is destroyed after the holders that still
 * point to its instances.
 */
#include "core/objects/InstanceSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/objects/BaseManager.h"
#include "core/objects/InstanceMap.h"
#include "core/objects/InstanceRef.h"
#include "core/base/PrintableText.h"

namespace {

// The least an instance needs: Init reports success with 1, Done has nothing to give back, and the
// identity is an existing ClassId.
class CThing : public CBaseObject {
public:
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "CStone"; }
    ClassId GetClassId() const override { return ClassId::CStone; }
};

class CThingManager : public CBaseManager {
public:
    // Create runs in the constructor, so a test can call RegisterInstant on a fresh manager at
    // once.
    CThingManager() { Create(nullptr); }
    // The argument is ignored, so every registration that needs a new object gets a plain CThing.
    CBaseObject* CreateInstance(int32_t) override { return new CThing; }
    const char* GetClassName() const override { return "CMapObjectManager"; }
    ClassId GetClassId() const override { return ClassId::CMapObjectManager; }
};

// Copies into a vector so that EXPECT_EQ compares length, order and values in one step.
std::vector<uint32_t> Values(const CAlignedPtrArray<uint32_t>& array)
{
    return std::vector<uint32_t>(array.begin(), array.end());
}

std::vector<CBaseObject*> Items(const CInstanceArray& array)
{
    return std::vector<CBaseObject*>(array.begin(), array.end());
}

TEST(AlignedPtrArray, GrowsByTheAutomaticStepAndStaysAligned)
{
    CAlignedPtrArray<void*> array;
    array.SetAtGrow(0, &array);
    EXPECT_EQ(array.GetCapacity(), 1);
    array.SetAtGrow(1, nullptr);
    // The automatic step adds 4 here: 1 + 4 = 5.
    EXPECT_EQ(array.GetCapacity(), 5);
    EXPECT_EQ(array[0], &array);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(array.GetData()) % 32, 0u);
    array.SetAtGrow(9, &array);  // the gap reads as zero
    EXPECT_EQ(array.GetSize(), 10);
    EXPECT_EQ(array[7], nullptr);
    EXPECT_EQ(array[0], &array);

    CAlignedPtrArray<uint32_t> sized;
    sized.SetSize(3, 10);
    EXPECT_EQ(sized.GetCapacity(), 3);
    sized[2] = 7;
    sized.SetSize(4);
    // The step of 10 given to the first SetSize is still in force: 3 + 10 = 13. The later shrink
    // to 2 elements leaves this capacity alone.
    EXPECT_EQ(sized.GetCapacity(), 13);  // the stored step
    EXPECT_EQ(sized[2], 7u);             // growing keeps the elements
    EXPECT_EQ(sized[3], 0u);
    sized.SetSize(2);
    EXPECT_EQ(sized.GetCapacity(), 13);
    CAlignedPtrArray<uint32_t> copy(sized);
    EXPECT_EQ(copy.GetSize(), 2);
}

TEST(InstanceSet, SortUniqueSortsAsUnsignedAndDropsDuplicates)
{
    CAlignedPtrArray<uint32_t> values;
    for (uint32_t v : {5u, 1u, 5u, 3u})
        values.Add(v);
    SortUnique(values);
    EXPECT_EQ(Values(values), (std::vector<uint32_t>{1, 3, 5}));

    CAlignedPtrArray<uint32_t> wide;
    // As signed numbers 0x80000000 and 0xFFFFFFFF would be negative and sort before 0. The pair of
    // 0x00010000 must collapse to one, so seven values become six.
    for (uint32_t v : {0xFFFFFFFFu, 0x80000000u, 0x00010000u, 0x7FFFFFFFu, 0u, 0x00010000u, 0x100u})
        wide.Add(v);
    SortUnique(wide);
    EXPECT_EQ(Values(wide), (std::vector<uint32_t>{0u, 0x100u, 0x00010000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}));
}

TEST(InstanceSet, UpdateReportsAddedRemovedAndKept)
{
    CThingManager manager;
    CBaseObject* a = manager.RegisterInstant(0, -1);
    CBaseObject* b = manager.RegisterInstant(0, -1);
    CBaseObject* c = manager.RegisterInstant(0, -1);
    // Without these, removing a from the set would take its count to 0 and hand it back to the
    // manager before the counts below are read.
    CInstanceRef<> keepA(a), keepB(b), keepC(c);  // outside holders, so releases only count down

    CInstanceArray current, candidates, added, removed, kept;
    candidates.Add(b);
    candidates.Add(a);
    candidates.Add(b);
    UpdateInstanceSet(current, candidates, added, removed, kept);
    // The candidates went in as b, a, b, yet the result is sorted and holds b once.
    EXPECT_EQ(Items(added), (std::vector<CBaseObject*>{a, b}));
    EXPECT_EQ(Items(current), (std::vector<CBaseObject*>{a, b}));

    candidates.Free();
    candidates.Add(c);
    candidates.Add(b);
    UpdateInstanceSet(current, candidates, added, removed, kept);
    EXPECT_EQ(Items(added), std::vector<CBaseObject*>{c});
    EXPECT_EQ(Items(removed), std::vector<CBaseObject*>{a});
    EXPECT_EQ(Items(kept), std::vector<CBaseObject*>{b});
    EXPECT_EQ(Items(current), (std::vector<CBaseObject*>{b, c}));
    EXPECT_EQ(a->GetRefCount(), 1);
    // One count from keepB and one from current. The candidates and the output arrays also list b
    // but hold no count on it.
    EXPECT_EQ(b->GetRefCount(), 2);
    EXPECT_EQ(c->GetRefCount(), 2);

    // Nothing changed: only the outputs move.
    UpdateInstanceSet(current, candidates, added, removed, kept);
    EXPECT_EQ(added.GetSize(), 0);
    EXPECT_EQ(removed.GetSize(), 0);
    EXPECT_EQ(kept.GetSize(), 2);

    current.ReleaseAll();
    EXPECT_EQ(current.GetSize(), 0);
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_EQ(c->GetRefCount(), 1);
}

TEST(InstanceSet, InstanceMapReleasesEverything)
{
    CThingManager manager;
    CInstanceMap map;
    for (int i = 0; i < 3; ++i) {
        CBaseObject* thing = manager.RegisterInstant(0, -1);
        // ReleaseAll gives up one reference for each entry, so each entry must bring one.
        thing->AddRef();
        map.Set(thing->GetKey(), thing);
    }
    EXPECT_EQ(map.GetLargestKey(), 3);
    map.ReleaseAll();
    EXPECT_TRUE(map.Empty());
    EXPECT_EQ(map.GetLargestKey(), 0);
    EXPECT_EQ(manager.GetInstanceCount(), 0);  // all went back to the free list
}

TEST(PrintableText, ChecksCharactersLengthAndTerminator)
{
    EXPECT_FALSE(IsPrintableText("ab", 16, 3));
    EXPECT_TRUE(IsPrintableText("ab", 16, 2));
    EXPECT_FALSE(IsPrintableText("a\tb", 16, 1));
    EXPECT_FALSE(IsPrintableText("a\xE9", 16, 1));
    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    // All 4 bytes are printable and no terminator comes before the limit, so the text passes
    // although the minimum is 10.
    EXPECT_TRUE(IsPrintableText(unterminated, 4, 10));
}

TEST(InstanceRef, CountsItsTargetAndAnswersItsKey)
{
    CThingManager manager;
    CBaseObject* thing = manager.RegisterInstant(0, 42);
    CInstanceRef<> ref;
    EXPECT_EQ(ref.GetKey(), -1);
    ref = thing;
    ref = thing;  // assigning the held target keeps it
    EXPECT_EQ(thing->GetRefCount(), 1);
    CInstanceRef<> copy(ref);
    EXPECT_EQ(copy.GetKey(), 42);
    EXPECT_EQ(thing->GetRefCount(), 2);
    copy.Reset();
    ref.Reset();
    // The second Reset takes the count from 1 to 0. From here on thing must not be used, as key 42
    // no longer finds it.
    EXPECT_EQ(manager.FindInstant(42), nullptr);  // released to the free list
    EXPECT_EQ(manager.GetFreeCount(0), 1);
}

}  // namespace
