/*
 * Pins down the life cycle of counted objects: how holders raise and lower the count, when
 * attaching makes a clone, and what closing does to an object that others still hold. The test
 * record reports destructions and resets to a tally outside itself, which can still be read after
 * the record is gone. Count and state share one word: the count sits in the low bits, the attached
 * flag at 0x00010000 and the closed flag in the sign bit, so a closed object has a negative word.
 */
#include "core/objects/SharedObject.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A record with a value, a counted reference to another record, and counters that outlive it.
struct LifeTally {
    int destroyed = 0;
    int resets = 0;
};

class CTestRecord : public CCloneable {
public:
    explicit CTestRecord(LifeTally* tally, std::string text = "") : m_Tally(tally), m_Text(std::move(text)) {}
    // Writes through m_Tally, so the tally must outlive every record. The tests declare it before
    // their holders, which makes it the last to be destroyed.
    ~CTestRecord() override { ++m_Tally->destroyed; }
    void Reset() override
    {
        // m_Tally itself is kept, because the destructor still needs it after a reset.
        ++m_Tally->resets;
        m_Text.clear();
        m_Link.Release();
    }
    // Runs the copy constructor, so the clone shares the tally and its copied m_Link adds one
    // count to the linked record. Each clone therefore adds to the destroyed total as well.
    CCloneable* Clone() const override { return NewSharedObject<CTestRecord>(*this); }

    LifeTally* m_Tally;
    std::string m_Text;
    CSharedRef<CTestRecord> m_Link;
};

TEST(SharedObject, FreshObjectHasCountWordZeroAndExplicitReleaseDestroysIt)
{
    LifeTally tally;
    CTestRecord* record = NewSharedObject<CTestRecord>(&tally);
    EXPECT_EQ(record->GetCountWord(), 0);
    EXPECT_TRUE(IsAlive(record));
    EXPECT_FALSE(IsAlive(nullptr));
    // No holder ever took the record, so this release starts from count zero and still destroys
    // it.
    record->Release();
    EXPECT_EQ(tally.destroyed, 1);
}

TEST(SharedObject, AssignCountsNewBeforeReleasingOld)
{
    LifeTally tally;
    CSharedRef<CTestRecord> holder;
    CTestRecord* record = NewSharedObject<CTestRecord>(&tally);
    holder.Assign(record);
    EXPECT_EQ(record->GetCount(), 1);
    // Counting the new object first takes the count from 1 to 2 and back to 1. In the other order
    // it would touch zero and destroy the record being assigned.
    holder.Assign(record);  // the same object again: still alive, count unchanged
    EXPECT_EQ(record->GetCount(), 1);
    EXPECT_EQ(tally.destroyed, 0);
    {
        CSharedRef<CTestRecord> copy(holder);
        EXPECT_EQ(record->GetCount(), 2);
        EXPECT_FALSE(record->IsAttached());  // plain copies share and never clone
        EXPECT_EQ(copy.Get(), record);
    }
    EXPECT_EQ(record->GetCount(), 1);
    holder.Assign(nullptr);
    EXPECT_EQ(tally.destroyed, 1);
}

TEST(SharedObject, SecondAttachGetsAClone)
{
    LifeTally tally;
    CTestRecord* record = NewSharedObject<CTestRecord>(&tally, "value");
    CSharedRef<CTestRecord> first, second;
    EXPECT_EQ(first.AssignShared(record), record);
    EXPECT_TRUE(record->IsAttached());
    EXPECT_EQ(record->GetCount(), 1);

    // The record is already attached through the first holder, so this holder receives a separate
    // copy and the original's count stays at 1.
    CTestRecord* clone = second.AssignShared(record);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, record);
    EXPECT_EQ(clone->m_Text, "value");
    EXPECT_EQ(clone->GetCount(), 1);
    EXPECT_TRUE(clone->IsAttached());
    EXPECT_EQ(record->GetCount(), 1);

    // Attaching the clone again clones again.
    CSharedRef<CTestRecord> third;
    EXPECT_NE(third.AssignShared(clone), clone);
    first.Release();
    second.Release();
    third.Release();
    // Three objects existed: the record, its clone and the clone of that clone.
    EXPECT_EQ(tally.destroyed, 3);
}

TEST(SharedObject, CloneCopiesCountedReferencesWithOneMoreCount)
{
    LifeTally tally;
    CSharedRef<CTestRecord> target(NewSharedObject<CTestRecord>(&tally));
    CSharedRef<CTestRecord> original(NewSharedObject<CTestRecord>(&tally));
    original->m_Link = target;
    EXPECT_EQ(target->GetCount(), 2);
    CSharedRef<CTestRecord> clone(static_cast<CTestRecord*>(original->Clone()));
    EXPECT_EQ(clone->GetCount(), 1);
    EXPECT_EQ(clone->m_Link.Get(), target.Get());
    // The three counts come from the target holder, the original's link and the clone's link.
    EXPECT_EQ(target->GetCount(), 3);
}

TEST(SharedObject, AttachOfNullOrClosedGivesNull)
{
    LifeTally tally;
    CSharedRef<CTestRecord> holder;
    EXPECT_EQ(holder.AssignShared(nullptr), nullptr);
    CSharedRef<CTestRecord> keeper(NewSharedObject<CTestRecord>(&tally));
    keeper->Close();
    // Closing sets the sign bit but leaves the count alone, so GetCount still gives 1 below while
    // attaching is refused.
    EXPECT_LT(keeper->GetCountWord(), 0);
    EXPECT_FALSE(keeper.IsAlive());
    EXPECT_EQ(holder.AssignShared(keeper.Get()), nullptr);
    EXPECT_FALSE(holder);
    EXPECT_EQ(keeper->GetCount(), 1);
}

TEST(SharedObject, ReleaseAndCloseBySoleHolderDestroysWithoutReset)
{
    LifeTally tally;
    CSharedRef<CTestRecord> holder(NewSharedObject<CTestRecord>(&tally));
    // With a count of 1 nobody else could see the emptied object, so it is destroyed directly and
    // Reset is not called.
    holder.ReleaseAndClose();
    EXPECT_EQ(tally.resets, 0);
    EXPECT_EQ(tally.destroyed, 1);
    EXPECT_FALSE(holder);
}

TEST(SharedObject, ReleaseAndCloseOfSharedObjectLeavesOthersAClosedResetObject)
{
    LifeTally tally;
    CSharedRef<CTestRecord> link(NewSharedObject<CTestRecord>(&tally));
    CSharedRef<CTestRecord> publisher;
    publisher.AssignShared(NewSharedObject<CTestRecord>(&tally, "record"));
    publisher->m_Link = link;
    CSharedRef<CTestRecord> reader(publisher);

    // The reader still holds the record, so it is reset and closed instead of destroyed, and the
    // count drops from 2 to 1.
    publisher.ReleaseAndClose();
    EXPECT_EQ(tally.resets, 1);
    EXPECT_EQ(tally.destroyed, 0);
    EXPECT_EQ(reader->GetCount(), 1);
    EXPECT_TRUE(reader->IsClosed());
    EXPECT_LT(reader->GetCountWord(), 0);
    EXPECT_TRUE(reader->m_Text.empty());
    EXPECT_EQ(link->GetCount(), 1);  // the reset dropped the record's reference
    reader.Release();
    EXPECT_EQ(tally.destroyed, 1);
}

TEST(SharedObject, DisposeGuardedNeverDestroys)
{
    LifeTally tally;
    CTestRecord* record = NewSharedObject<CTestRecord>(&tally, "x");
    CSharedObject::DisposeGuarded(record);
    EXPECT_EQ(tally.resets, 1);
    EXPECT_EQ(tally.destroyed, 0);
    // The word is back at zero with the closed flag clear, and the record still has to be released
    // by hand.
    EXPECT_EQ(record->GetCountWord(), 0);
    record->Release();
    EXPECT_EQ(tally.destroyed, 1);
}

TEST(SharedObject, CountWordLayout)
{
    LifeTally tally;
    CSharedRef<CTestRecord> holder;
    CTestRecord* record = holder.AssignShared(NewSharedObject<CTestRecord>(&tally));
    CSharedRef<CTestRecord> other(holder);
    // The attached flag 0x00010000 plus a count of 2, one for each holder.
    EXPECT_EQ(record->GetCountWord(), 0x00010002);
    record->Close();
    // Closing adds 0x80000000 to the former word. The cast to unsigned allows a comparison with a
    // literal that does not fit a positive int32_t.
    EXPECT_EQ(static_cast<uint32_t>(record->GetCountWord()), 0x80010002u);
}

}  // namespace
