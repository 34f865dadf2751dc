/*
 * Checks that the client and server managers accept and build only the kinds of object that belong
 * to their own side. Stub factories are set first, then RegisterInstant builds an object by type
 * number and gives it a key. The tests also cover reuse after release and the number of Init
 * calls.
 */
#include "core/objects/ClientSpecificManager.h"
#include "core/objects/ServerSpecificManager.h"

#include <gtest/gtest.h>

namespace {

int g_TorchInits = 0;

// One template gives a distinct class per id, so a test can tell from GetClassId which factory
// ran.
template <ClassId Id>
class CTestHalf : public CBaseObject {
public:
    int Init() override
    {
        if (Id == ClassId::CTorchObjectSpecific)
            ++g_TorchInits;
        return 1;
    }
    void Done() override {}
    const char* GetClassName() const override { return "half"; }
    ClassId GetClassId() const override { return Id; }
};

template <ClassId Id>
CBaseObject* Make()
{
    return new CTestHalf<Id>;
}

TEST(HalfManagers, EachWorldBuildsOnlyItsOwnColumn)
{
    CClientSpecificManager client;
    CServerSpecificManager server;
    client.Create(nullptr);
    server.Create(nullptr);
    EXPECT_TRUE(client.GetFactories().Set(HalfKind::Figure, Make<ClassId::CFigureClientSpecific>));
    // Set answers false for a kind this side does not have, and the later RegisterInstant for it
    // then gives null.
    EXPECT_FALSE(server.GetFactories().Set(HalfKind::Figure, Make<ClassId::CFigureClientSpecific>));
    EXPECT_FALSE(client.GetFactories().Set(HalfKind::Unused, Make<ClassId::CFigureClientSpecific>));
    EXPECT_TRUE(server.GetFactories().Set(HalfKind::Unit, Make<ClassId::CUnitServer>));

    CBaseObject* figure = client.RegisterInstant(TypeNumber(HalfKind::Figure), -1);
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->GetClassId(), ClassId::CFigureClientSpecific);
    EXPECT_EQ(server.RegisterInstant(TypeNumber(HalfKind::Figure), -1), nullptr);
    EXPECT_EQ(server.RegisterInstant(TypeNumber(HalfKind::Unused), -1), nullptr);
    EXPECT_EQ(server.RegisterInstant(68, -1), nullptr);
    EXPECT_EQ(server.RegisterInstant(76, -1), nullptr);
    EXPECT_EQ(client.GetClassId(), ClassId::CClientSpecificManager);
    EXPECT_STREQ(server.GetClassName(), "CServerSpecificManager");
}

TEST(HalfManagers, ReleasedHalfComesBackWithANewKey)
{
    CServerSpecificManager server;
    server.Create(nullptr);
    server.GetFactories().Set(HalfKind::Unit, Make<ClassId::CUnitServer>);
    CBaseObject* half = server.RegisterInstant(TypeNumber(HalfKind::Unit), -1);
    half->AddRef();
    // The count falls back to zero here, yet the object is not deleted: the next request returns
    // the same pointer under key 2. Without that reuse the comparison below would involve a
    // dangling pointer.
    half->Release();
    CBaseObject* again = server.RegisterInstant(TypeNumber(HalfKind::Unit), -1);
    EXPECT_EQ(again, half);
    EXPECT_EQ(again->GetKey(), 2);
}

TEST(HalfManagers, ServerTorchHalfIsInitialisedOnBuildAndOnRegistration)
{
    CServerSpecificManager server;
    server.Create(nullptr);
    server.GetFactories().Set(HalfKind::Torch, Make<ClassId::CTorchObjectSpecific>);
    // The counter is global and has to be cleared before the build. One RegisterInstant call then
    // runs Init twice on the torch object.
    g_TorchInits = 0;
    ASSERT_NE(server.RegisterInstant(TypeNumber(HalfKind::Torch), -1), nullptr);
    EXPECT_EQ(g_TorchInits, 2);
}

}  // namespace
