/*
 * Checks the registry that ties class ids to factory functions, and the counting rule of
 * reference-counted objects. Registering builds one sample object to learn its dynamic type, so an
 * id leads to a new object and an object leads back to its id. Two global counters show that the
 * sample is built and destroyed inside Register.
 */
#include "core/objects/FactoryRegistry.h"

#include <gtest/gtest.h>

#include "core/objects/RefCounted.h"

namespace {

int g_Made = 0;
int g_Destroyed = 0;

class CProfileLike : public CSharedObject {
public:
    CProfileLike() { ++g_Made; }
    ~CProfileLike() override { ++g_Destroyed; }
};
class CInfoLike : public CSharedObject {};
class CUnregistered : public CSharedObject {};

CSharedObject* MakeProfile() { return NewSharedObject<CProfileLike>(); }
CSharedObject* MakeInfo() { return NewSharedObject<CInfoLike>(); }

TEST(FactoryRegistry, MapsTypesToIdsAndIdsToNewObjects)
{
    CFactoryRegistry registry;
    // The counters are globals, so they are cleared before the one registration they measure.
    g_Made = g_Destroyed = 0;
    registry.Register(1, MakeProfile);
    EXPECT_EQ(g_Made, 1);  // the sample that told the type is gone again
    EXPECT_EQ(g_Destroyed, 1);
    registry.Register(2, MakeInfo);

    CProfileLike profile;
    CUnregistered other;
    EXPECT_EQ(registry.GetClassId(profile), 1);
    EXPECT_EQ(registry.GetClassId(other), -1);
    CSharedRef<> made(registry.CreateObject(2));
    ASSERT_TRUE(made);
    EXPECT_EQ(registry.GetClassId(*made), 2);
    // After the handle takes the new object the count is exactly 1, so dropping the handle
    // destroys it.
    EXPECT_EQ(made->GetCount(), 1);
    EXPECT_EQ(registry.CreateObject(3), nullptr);

    registry.Register(1, MakeInfo);  // a new factory for id 1, and the info type now answers 1
    CSharedRef<> replaced(registry.CreateObject(1));
    EXPECT_EQ(registry.GetClassId(*replaced), 1);
    EXPECT_EQ(&GetFactoryRegistry(), &GetFactoryRegistry());
}

class CCountedThing : public CRefCounted {
public:
    explicit CCountedThing(bool* destroyed) : m_Destroyed(destroyed) {}
    ~CCountedThing() override { *m_Destroyed = true; }
    bool* m_Destroyed;
};

TEST(RefCounted, ReleaseAnswersTheNewCountAndDestroysAtZero)
{
    bool destroyed = false;
    auto* thing = new CCountedThing(&destroyed);
    // A plain new starts the count at 0: two AddRef calls make 2, so the releases answer 1 and 0.
    thing->AddRef();
    thing->AddRef();
    EXPECT_EQ(thing->Release(), 1);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(thing->Release(), 0);
    EXPECT_TRUE(destroyed);
}

}  // namespace
