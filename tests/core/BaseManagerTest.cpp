/*
 * Exercises a manager that owns instances under integer keys: how keys are chosen, how released
 * instances wait for reuse, how iteration copes with removals, and how two saved blocks are read
 * back. The test manager builds small items that report Init, Done and destruction into a shared
 * tally, so the tests can see lifecycle steps the manager hides. Loading takes two steps in a
 * fixed order: the key table creates the instances, then the instance block fills in their state.
 * The later tests feed both loaders damaged data and expect a reported failure.
 */
#include "core/objects/BaseManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/math/CrtRand.h"
#include "core/objects/InstanceRef.h"
#include "core/math/IsaacRandom.h"
#include "core/streams/MemoryStream.h"
#include "core/base/ReportError.h"
#include "support/StreamBytes.h"

namespace {

// Items write here through a raw pointer, even from their destructors. Each test therefore
// declares its tally before the manager, so that the tally is destroyed last.
struct Tally {
    int inits = 0;
    int dones = 0;
    int destroyed = 0;
};

// An instance whose state is a list of numbers, saved as a count and the numbers.
class CTestItem : public CBaseObject {
public:
    CTestItem(Tally* tally, ClassId id) : m_Tally(tally), m_Id(id) {}
    ~CTestItem() override { ++m_Tally->destroyed; }
    int Init() override
    {
        ++m_Tally->inits;
        return 1;
    }
    void Done() override { ++m_Tally->dones; }
    const char* GetClassName() const override { return m_Id == ClassId::CUnit ? "CUnit" : "CItemQuest"; }
    // Fixed at construction and separate from GetType(): copying another instance's base fields
    // can change the type but not this answer.
    ClassId GetClassId() const override { return m_Id; }
    void Save(CDataStream& stream) override
    {
        // Four bytes for the count and four for each number, so {1, 2} takes 12 bytes. The block
        // size expected further down relies on this.
        stream.WriteInt32(static_cast<int32_t>(m_Values.size()));
        for (int32_t value : m_Values)
            stream.WriteInt32(value);
    }
    void Load(CDataStream& stream) override
    {
        int32_t count = stream.ReadInt32();
        // Checked before the resize, so a damaged count cannot cause a huge allocation. Dividing
        // the remaining bytes avoids the overflow that count * 4 could give: with 4 bytes left, a
        // count of 2 is refused because 2 > 1.
        if (count < 0 || count > stream.GetRemaining() / 4) {
            stream.SetOk(false);
            return;
        }
        m_Values.resize(static_cast<size_t>(count));
        for (int32_t& value : m_Values)
            value = stream.ReadInt32();
    }

    Tally* m_Tally;
    ClassId m_Id;
    std::vector<int32_t> m_Values;
};

constexpr int32_t kUnitType = 50;
constexpr int32_t kQuestType = 20;

// Builds units for type 50 and quest items for type 20, nothing else.
class CTestManager : public CBaseManager {
public:
    // The tally is stored before Create runs, and items take the pointer from here when they are
    // built.
    explicit CTestManager(Tally* tally) : m_Tally(tally) { Create(nullptr); }
    CBaseObject* CreateInstance(int32_t type) override
    {
        if (type == kUnitType)
            return new CTestItem(m_Tally, ClassId::CUnit);
        if (type == kQuestType)
            return new CTestItem(m_Tally, ClassId::CItemQuest);
        // Null makes RegisterInstant return null without adding an instance, and makes a key table
        // that names such a type fail to load.
        return nullptr;
    }
    const char* GetClassName() const override { return "CItemManager"; }
    ClassId GetClassId() const override { return ClassId::CItemManager; }
    // Narrows the range from which keys are chosen, so a test can use up every possible key with
    // only a few instances.
    void SetKeyRange(int32_t minimum, int32_t maximum)
    {
        m_MinKey = minimum;
        m_MaxKey = maximum;
    }

    Tally* m_Tally;
};

// A key of -1 asks the manager to choose one. The downcast holds because CTestManager creates
// nothing but CTestItem.
CTestItem* Register(CBaseManager& manager, int32_t type, int32_t key = -1)
{
    return static_cast<CTestItem*>(manager.RegisterInstant(type, key));
}

// Walks the manager with its iterator and returns keys in the order met. That is registration
// order, not numeric order: keys registered as 9 then 5 come back as {9, 5}.
std::vector<int32_t> KeysInOrder(CBaseManager& manager)
{
    std::vector<int32_t> keys;
    CBaseManagerIterator iterator;
    for (CBaseObject* instance = iterator.First(&manager); instance != nullptr; instance = iterator.Next())
        keys.push_back(instance->GetKey());
    return keys;
}

TEST(BaseManager, NewInstancesAreCountedFromZeroAndAnswerTheirClass)
{
    Tally tally;
    CTestManager manager(&tally);
    // A stack instance that is never registered shows the values the base constructor leaves.
    CTestItem loose(&tally, ClassId::CUnit);
    EXPECT_EQ(loose.GetKey(), -1);
    EXPECT_EQ(loose.GetRefCount(), 0);
    EXPECT_EQ(loose.GetState(), 0u);
    EXPECT_EQ(loose.GetManager(), nullptr);
    EXPECT_STREQ(loose.GetName(), "noname");
    EXPECT_STREQ(loose.GetDescription(), "nodesc");

    CTestItem* unit = Register(manager, kUnitType);
    CTestItem* quest = Register(manager, kQuestType);
    CTestItem* third = Register(manager, kUnitType);
    EXPECT_EQ(unit->GetKey(), 1);
    EXPECT_EQ(quest->GetKey(), 2);
    EXPECT_EQ(third->GetKey(), 3);
    EXPECT_EQ(unit->GetClassId(), ClassId::CUnit);
    EXPECT_STREQ(unit->GetClassName(), "CUnit");
    EXPECT_EQ(quest->GetClassId(), ClassId::CItemQuest);
    EXPECT_EQ(quest->GetType(), kQuestType);
    EXPECT_EQ(unit->GetManager(), &manager);
    EXPECT_EQ(manager.FindInstant(2), quest);
    EXPECT_EQ(manager.FindInstant(4), nullptr);
    // The loose instance is not among the three: Init runs on registration, not on construction.
    EXPECT_EQ(tally.inits, 3);
    EXPECT_EQ(manager.GetInstanceCount(), 3);
    EXPECT_EQ(manager.RegisterInstant(99, -1), nullptr);  // a type the factory does not build
    EXPECT_EQ(manager.GetInstanceCount(), 3);
}

TEST(BaseManager, CopyTakesStateTypeAndUserValueOnly)
{
    Tally tally;
    CTestManager manager(&tally);
    CTestItem* a = Register(manager, kUnitType);
    CTestItem* b = Register(manager, kQuestType);
    // The two instances differ in key, type and class, and b alone gets a reference, so a field
    // copied by mistake would show in the checks below.
    a->SetState(0x10);
    a->SetUserValue(77);
    b->AddRef();
    b->Copy(*a);
    EXPECT_EQ(b->GetState(), 0x10u);
    EXPECT_EQ(b->GetType(), kUnitType);
    EXPECT_EQ(b->GetUserValue(), 77);
    EXPECT_EQ(b->GetKey(), 2);
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_EQ(b->GetManager(), &manager);
}

// An explicit key raises the mark from which automatic keys continue, so 500 is followed by 501.
// Once the mark has reached 2000000000, further keys are drawn at random.
TEST(BaseManager, KeysFollowTheLargestKeyAndTurnRandomAtTheBound)
{
    Tally tally;
    CTestManager manager(&tally);
    Register(manager, kUnitType, 500);
    EXPECT_EQ(Register(manager, kUnitType)->GetKey(), 501);

    Register(manager, kUnitType, 1999999999);
    // The bound itself is still handed out; only the registration after it has to draw.
    EXPECT_EQ(Register(manager, kUnitType)->GetKey(), 2000000000);
    // Restarts the generator so the next key is predictable. A key joins two 15-bit draws, the
    // first as the high part: 41 * 32768 + 18467 = 1361955.
    CrtSrand(1);
    // The first two draws of a fresh runtime generator are 41 and 18467.
    EXPECT_EQ(Register(manager, kUnitType)->GetKey(), 41 * 32768 + 18467);
    for (int i = 0; i < 20; ++i) {
        int32_t key = Register(manager, kQuestType)->GetKey();
        EXPECT_GT(key, 0);
        // The largest joined draw is 32767 * 32768 + 32767 = 1073741823.
        EXPECT_LE(key, 1073741823);
    }
    // Two keys around 500, two at the bound, one checked draw and the twenty from the loop.
    EXPECT_EQ(manager.GetInstanceCount(), 25);
}

TEST(BaseManager, NoFreeKeyIsFatal)
{
    Tally tally;
    CTestManager manager(&tally);
    // Key 5 puts the mark above the narrowed maximum of 2, so the next automatic key has to be
    // drawn instead of counted up.
    Register(manager, kUnitType, 5);
    Register(manager, kUnitType, 1);
    manager.SetKeyRange(0, 2);  // draws can only give 0 (never a key) or 1 (in use)
    // Turns a fatal report into an exception the test can catch. The setting outlives the manager,
    // so it is switched back below for the tests that follow.
    SetFatalReportsThrow(true);
    try {
        manager.RegisterInstant(kUnitType, -1);
        ADD_FAILURE() << "no fatal report";
    } catch (const CFatalReport& report) {
        EXPECT_NE(std::string(report.what()).find("CBaseManager::RegisterInstant.\n Can't find first free key.\n"),
                  std::string::npos);
    }
    SetFatalReportsThrow(false);
    // The failed registration leaves the two earlier instances and adds none.
    EXPECT_EQ(manager.GetInstanceCount(), 2);
}

// Dropping the last reference unregisters an instance: Done runs, key and manager are cleared, and
// the object joins the free list of its type. Registering that type again takes the oldest waiting
// object before building a new one.
TEST(BaseManager, ReleasedInstancesWaitFirstInFirstOutAndAreReused)
{
    Tally tally;
    CTestManager manager(&tally);
    CTestItem* a = Register(manager, kUnitType);
    CTestItem* b = Register(manager, kUnitType);
    a->SetUserValue(11);
    a->SetState(0xFF);
    a->AddRef();
    // Two references on b, so the direct unregister call finds it in use, and the first of its two
    // releases does not recycle it.
    b->AddRef();
    b->AddRef();
    manager.UnregisterInstant(b);  // still counted: ignored
    EXPECT_EQ(b->GetKey(), 2);
    a->Release();
    EXPECT_EQ(tally.dones, 1);
    EXPECT_EQ(a->GetKey(), -1);
    EXPECT_EQ(a->GetManager(), nullptr);
    EXPECT_EQ(manager.FindInstant(1), nullptr);
    b->Release();
    b->Release();
    EXPECT_EQ(manager.GetFreeCount(kUnitType), 2);
    EXPECT_EQ(manager.GetInstanceCount(), 0);

    CTestItem* first = Register(manager, kUnitType);
    CTestItem* second = Register(manager, kUnitType);
    // a was released before b, so it is handed out first.
    EXPECT_EQ(first, a);
    EXPECT_EQ(second, b);
    EXPECT_EQ(first->GetKey(), 3);  // a new key; the counter never goes back
    EXPECT_EQ(first->GetState(), 0u);
    EXPECT_EQ(first->GetUserValue(), 11);  // other fields survive reuse
    // Two for the new objects and two for the reused ones: Init runs on every registration, so it
    // has to cope with an object that was used before.
    EXPECT_EQ(tally.inits, 4);
    EXPECT_EQ(manager.GetFreeCount(kUnitType), 2);  // never counted down on reuse
    EXPECT_NE(Register(manager, kUnitType), a);  // the free list is empty again
}

TEST(BaseManager, ReleaseUnreferencedRecyclesOnlyUncountedInstances)
{
    Tally tally;
    CTestManager manager(&tally);
    CTestItem* kept = Register(manager, kUnitType);
    Register(manager, kUnitType);
    Register(manager, kQuestType);
    // Declared after the manager, so it drops its reference while the manager still exists to take
    // the instance back.
    CInstanceRef<CTestItem> holder(kept);
    manager.ReleaseUnreferenced();
    EXPECT_EQ(KeysInOrder(manager), std::vector<int32_t>{1});
    EXPECT_EQ(holder.GetKey(), 1);
    EXPECT_EQ(manager.GetFreeCount(kUnitType), 1);
    EXPECT_EQ(manager.GetFreeCount(kQuestType), 1);
}

// The loop body drops each instance out of the manager before asking for the next, so the iterator
// cannot depend on the returned instance still being linked.
TEST(BaseManager, IteratorSurvivesTheReturnedInstanceLeaving)
{
    Tally tally;
    CTestManager manager(&tally);
    for (int i = 0; i < 4; ++i)
        Register(manager, kUnitType);
    std::vector<int32_t> seen;
    {
        // Scoped so that the iterator is gone before the manager's own reference count is checked
        // for zero.
        CBaseManagerIterator iterator;
        for (CBaseObject* instance = iterator.First(&manager); instance != nullptr; instance = iterator.Next()) {
            seen.push_back(instance->GetKey());
            // The iterator holds one reference on the manager while it walks.
            EXPECT_EQ(manager.GetRefCount(), 1);
            instance->AddRef();
            instance->Release();  // leaves the manager at once
        }
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(manager.GetInstanceCount(), 0);
    EXPECT_EQ(manager.GetRefCount(), 0);
}

// ReleaseAll empties the manager even of instances that are still referenced. The unreferenced one
// goes to the free list at once; the held one stays alive for its holder and follows when that
// lets go.
TEST(BaseManager, ReleaseAllKeepsHeldInstancesAndFreeLists)
{
    Tally tally;
    CTestManager manager(&tally);
    CTestItem* held = Register(manager, kUnitType);
    Register(manager, kUnitType);
    {
        CInstanceRef<CTestItem> holder(held);
        manager.ReleaseAll();
        EXPECT_EQ(manager.GetInstanceCount(), 0);
        EXPECT_EQ(manager.FindInstant(1), nullptr);
        EXPECT_EQ(manager.GetFreeCount(kUnitType), 1);
        EXPECT_EQ(tally.dones, 3);  // Done for both, and again for the one recycled
    }
    // The holder's release sends the last one to the free list too.
    EXPECT_EQ(manager.GetFreeCount(kUnitType), 2);
    // Unlike single releases, after which keys keep rising, ReleaseAll resets the mark, so
    // numbering begins at 1 again.
    EXPECT_EQ(Register(manager, kUnitType)->GetKey(), 1);  // key marks start over
}

TEST(BaseManager, DestroyAllDeletesEverything)
{
    Tally tally;
    {
        CTestManager manager(&tally);
        Register(manager, kUnitType)->AddRef();  // still held: deleted all the same
        Register(manager, kQuestType);
        CTestItem* freed = Register(manager, kQuestType);
        freed->AddRef();
        freed->Release();
        manager.DestroyAll();
        // One still referenced, one registered without references and one waiting on a free list.
        EXPECT_EQ(tally.destroyed, 3);
        EXPECT_EQ(manager.GetInstanceCount(), 0);
        // The manager stays usable after DestroyAll; this instance is left for the destructor to
        // delete.
        Register(manager, kUnitType);
    }
    EXPECT_EQ(tally.destroyed, 4);  // the destructor runs DestroyAll
}

// ---- key tables and instance blocks ----

TEST(BaseManager, KeyTableRoundTripContinuesAboveTheLargestKey)
{
    Tally tally;
    CMemoryStream stream;
    {
        CTestManager saved(&tally);
        Register(saved, kUnitType, 9)->SetUserValue(-3);
        Register(saved, kQuestType, 5)->SetUserValue(4);
        saved.Save(stream);
    }
    // A count, then 12 bytes per instance for key, type and user value: 28 bytes in all.
    EXPECT_EQ(stream.GetSize(), 4 + 2 * 12);
    CTestManager loaded(&tally);
    Register(loaded, kUnitType);
    loaded.ReleaseAll();  // leaves one on a free list, which loading the table clears
    EXPECT_EQ(loaded.GetFreeCount(kUnitType), 1);
    stream.Seek(0);
    ASSERT_TRUE(loaded.LoadKeys(stream)) << loaded.GetLoadError();
    // Loading keeps the order of the table, which is the order of registration in the saved
    // manager.
    EXPECT_EQ(KeysInOrder(loaded), (std::vector<int32_t>{9, 5}));
    EXPECT_EQ(loaded.FindInstant(9)->GetType(), kUnitType);
    EXPECT_EQ(loaded.FindInstant(9)->GetUserValue(), -3);
    EXPECT_EQ(loaded.FindInstant(5)->GetClassId(), ClassId::CItemQuest);
    EXPECT_EQ(loaded.FindInstant(5)->GetUserValue(), 4);
    EXPECT_EQ(loaded.GetFreeCount(kUnitType), 0);
    // The mark follows the largest key loaded, 9, and not the last one, 5.
    EXPECT_EQ(Register(loaded, kUnitType)->GetKey(), 10);
}

// The block is a run of key and state pairs closed by the marker -1313, stored as DF FA FF FF.
// Since an instance may really have that key, a byte follows it each time: 0 ends the block, 1
// says that a state follows.
TEST(BaseManager, InstanceBlockEscapesTheMarkerKey)
{
    Tally tally;
    CMemoryStream stream;
    CTestManager empty(&tally);
    empty.SaveInstances(stream);
    EXPECT_EQ(StreamBytes(stream), (std::vector<uint8_t>{0xDF, 0xFA, 0xFF, 0xFF, 0x00}));

    CTestManager saved(&tally);
    Register(saved, kUnitType, -1313)->m_Values = {1, 2};
    Register(saved, kQuestType, 7)->m_Values = {3};
    stream.Reset();
    saved.SaveInstances(stream);
    std::vector<uint8_t> bytes = StreamBytes(stream);
    // The escaped key takes 4 + 1 bytes and its state 12, key 7 takes 4 and its state 8, and the
    // end marker takes 5.
    ASSERT_EQ(bytes.size(), 4u + 1 + 12 + 4 + 8 + 5);
    EXPECT_EQ(bytes[4], 1);

    CTestManager loaded(&tally);
    // The block carries no types, so the instances must be registered under the same keys before
    // their states can be loaded.
    Register(loaded, kUnitType, -1313);
    Register(loaded, kQuestType, 7);
    stream.Seek(0);
    ASSERT_TRUE(loaded.LoadInstances(stream)) << loaded.GetLoadError();
    EXPECT_EQ(static_cast<CTestItem*>(loaded.FindInstant(-1313))->m_Values, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(static_cast<CTestItem*>(loaded.FindInstant(7))->m_Values, (std::vector<int32_t>{3}));
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
}

// A state has no stored length, so one whose instance is missing cannot be skipped. Loading stops
// after the four bytes of key 3 and still reports success, which leaves key 4 unfilled although
// its state is in the block.
TEST(BaseManager, InstanceBlockStopsQuietlyAtAnUnknownKey)
{
    Tally tally;
    CMemoryStream stream;
    CTestManager saved(&tally);
    Register(saved, kUnitType, 3)->m_Values = {5};
    Register(saved, kUnitType, 4)->m_Values = {6};
    saved.SaveInstances(stream);

    CTestManager loaded(&tally);
    Register(loaded, kUnitType, 4);
    stream.Seek(0);
    EXPECT_TRUE(loaded.LoadInstances(stream));
    EXPECT_TRUE(static_cast<CTestItem*>(loaded.FindInstant(4))->m_Values.empty());
    EXPECT_EQ(stream.GetPosition(), 4);
}

// Damaged input written as 32-bit words, used for key tables and instance blocks alike; what
// labels the case in a failure message.
struct BadTable {
    const char* what;
    std::vector<int32_t> words;
};

TEST(BaseManager, BadKeyTablesFailClearlyAndRegisterNothing)
{
    // A table is a count and then key, type and user value for each record. In the last case the
    // first record is valid, yet nothing may stay registered, so a failure partway undoes the
    // records already read.
    const BadTable cases[] = {
        {"empty", {}},
        {"huge count", {0x7FFFFFFF, 1, kUnitType, 0}},
        {"negative count", {-5}},
        {"count beyond the records", {3, 1, kUnitType, 0, 2, kUnitType, 0}},
        {"duplicate key", {2, 1, kUnitType, 0, 1, kUnitType, 0}},
        {"key -1", {1, -1, kUnitType, 0}},
        {"type not built", {2, 1, kUnitType, 0, 2, 12345, 0}},
    };
    Tally tally;
    for (const BadTable& c : cases) {
        CMemoryStream stream;
        for (int32_t word : c.words)
            stream.WriteInt32(word);
        stream.Seek(0);
        CTestManager manager(&tally);
        EXPECT_FALSE(manager.LoadKeys(stream)) << c.what;
        EXPECT_FALSE(stream.IsOk()) << c.what;
        EXPECT_FALSE(manager.GetLoadError().empty()) << c.what;
        EXPECT_EQ(manager.GetInstanceCount(), 0) << c.what;
    }
    // A key already in use by the manager is refused as well.
    CMemoryStream stream;
    for (int32_t word : {1, 1, kUnitType, 0})
        stream.WriteInt32(word);
    stream.Seek(0);
    CTestManager manager(&tally);
    // The key is taken by an instance of another type; the refused table must leave that one in
    // place.
    Register(manager, kQuestType, 1);
    EXPECT_FALSE(manager.LoadKeys(stream));
    EXPECT_EQ(manager.GetInstanceCount(), 1);
}

TEST(BaseManager, BadInstanceBlocksFailClearly)
{
    Tally tally;
    CTestManager manager(&tally);
    Register(manager, kUnitType, 1);
    Register(manager, kUnitType, -1313);
    // Each case starts with key 1, which is registered, so loading gets as far as the state. {1,
    // 0} is a complete empty state but lacks the end marker; {1, 2, 9} promises two numbers and
    // holds one.
    const BadTable cases[] = {
        {"empty", {}},
        {"no end marker", {1, 0}},
        {"huge state count", {1, 0x7FFFFFFF}},
        {"negative state count", {1, -1}},
        {"state cut short", {1, 2, 9}},
    };
    for (const BadTable& c : cases) {
        CMemoryStream stream;
        for (int32_t word : c.words)
            stream.WriteInt32(word);
        stream.Seek(0);
        EXPECT_FALSE(manager.LoadInstances(stream)) << c.what;
        EXPECT_FALSE(manager.GetLoadError().empty()) << c.what;
    }
    // The escape byte must be 0 or 1, and must be there.
    for (std::vector<uint8_t> bytes : {std::vector<uint8_t>{0xDF, 0xFA, 0xFF, 0xFF, 0x02}, std::vector<uint8_t>{0xDF, 0xFA, 0xFF, 0xFF}}) {
        CMemoryStream stream;
        FillStream(stream, bytes);
        EXPECT_FALSE(manager.LoadInstances(stream));
    }
}

// Every prefix of valid saved blocks, then random byte changes: each load either succeeds or fails
// cleanly, never crashes or allocates by the data.
TEST(BaseManager, TruncatedAndMutatedBlocksNeverCrash)
{
    Tally tally;
    CTestManager saved(&tally);
    Register(saved, kUnitType, 3)->m_Values = {1, 2, 3};
    Register(saved, kQuestType, -1313)->m_Values = {4};
    Register(saved, kUnitType, 12)->m_Values = {};
    CMemoryStream keyStream, stateStream;
    saved.SaveKeys(keyStream);
    saved.SaveInstances(stateStream);
    const std::vector<uint8_t> keys = StreamBytes(keyStream);
    const std::vector<uint8_t> states = StreamBytes(stateStream);

    // Loads both blocks into a fresh manager, keys first. The states are loaded even when the keys
    // failed, so that loader also runs against a manager that lacks the expected instances.
    auto load = [&](const std::vector<uint8_t>& keyBytes, const std::vector<uint8_t>& stateBytes) {
        CTestManager manager(&tally);
        CMemoryStream stream;
        FillStream(stream, keyBytes);
        bool keysOk = manager.LoadKeys(stream);
        FillStream(stream, stateBytes);
        bool statesOk = manager.LoadInstances(stream);
        return keysOk && statesOk;
    };
    ASSERT_TRUE(load(keys, states));
    // Cuts the table at every length short of the full one; each cut must be refused.
    for (size_t n = 0; n < keys.size(); ++n)
        EXPECT_FALSE(load(std::vector<uint8_t>(keys.begin(), keys.begin() + n), states)) << n;
    for (size_t n = 0; n < states.size(); ++n)
        EXPECT_FALSE(load(keys, std::vector<uint8_t>(states.begin(), states.begin() + n))) << n;

    // A fixed seed gives the same changes on every run, so a failing round can be repeated.
    CIsaacRandom random;
    random.InitSeeded(CIsaacRandom::Words{});
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> k = keys, s = states;
        // Odd rounds damage the key table, even rounds the instance block; the other stays valid.
        std::vector<uint8_t>& target = (round & 1) ? k : s;
        int changes = 1 + random.Next() % 4;
        for (int i = 0; i < changes; ++i) {
            uint32_t word = random.Next();
            uint8_t& byte = target[word % target.size()];
            // About one change in three writes 0xFF, which favours negative and very large counts
            // and keys.
            byte = (word >> 16) % 3 == 0 ? 0xFF : static_cast<uint8_t>(word >> 8);
        }
        // The result is ignored because a changed block may still be valid, for instance when only
        // a user value differs.
        load(k, s);
    }
}

}  // namespace
