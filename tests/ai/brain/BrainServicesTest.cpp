// The brain's kept cross-cast of a unit's world must answer as the cast itself does whenever the
// owner changes, including a different kind of owner built where the last one stood.
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "ai/brain/BrainServices.h"
#include "core/objects/BaseObject.h"

namespace {

class CAlarmsOnly {
public:
    virtual ~CAlarmsOnly() = default;
    int alarms = 0;
};

class CPlainOwner : public CManagerOwner {
public:
    CWorld* GetWorld() override { return nullptr; }
};

// The alarm interface sits after the owner's, so the cast moves the pointer.
class CAlarmOwner : public CManagerOwner, public CAlarmsOnly {
public:
    CWorld* GetWorld() override { return nullptr; }
};

} // namespace

TEST(BrainServicesTest, OwnerAsAnswersAsTheCastForEachOwnerAndEachKindAtOneAddress)
{
    CAlarmOwner first;
    CAlarmOwner second;
    CPlainOwner plain;
    EXPECT_EQ(OwnerAs<CAlarmsOnly>(nullptr), nullptr);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(OwnerAs<CAlarmsOnly>(&first), static_cast<CAlarmsOnly*>(&first));
        EXPECT_EQ(OwnerAs<CAlarmsOnly>(&second), static_cast<CAlarmsOnly*>(&second));
        EXPECT_EQ(OwnerAs<CAlarmsOnly>(&plain), nullptr);
    }

    // One block of storage holds first an owner with alarms, then one without, then one with.
    alignas(CAlarmOwner) unsigned char storage[sizeof(CAlarmOwner) + sizeof(CPlainOwner)];
    CManagerOwner* owner = new (storage) CAlarmOwner;
    EXPECT_EQ(OwnerAs<CAlarmsOnly>(owner), dynamic_cast<CAlarmsOnly*>(owner));
    EXPECT_NE(OwnerAs<CAlarmsOnly>(owner), nullptr);
    std::destroy_at(owner);
    owner = new (storage) CPlainOwner;
    EXPECT_EQ(OwnerAs<CAlarmsOnly>(owner), nullptr);
    std::destroy_at(owner);
    owner = new (storage) CAlarmOwner;
    EXPECT_EQ(OwnerAs<CAlarmsOnly>(owner), dynamic_cast<CAlarmsOnly*>(owner));
    std::destroy_at(owner);
}
