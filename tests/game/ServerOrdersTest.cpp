// The unit orders of the game protocol: what the client writes, and what the server hands to the
// units it checked.
#include <gtest/gtest.h>

#include "game/ServerFixtures.h"
#include "support/GameDatabases.h"
#include "world/objects/records/MobObjectRecords.h"
#include "world/objects/records/MobUnitRecord.h"
#include "world/units/Unit.h"

namespace {

using namespace server_fixtures;
using Log = std::vector<std::string>;

class OrdersTest : public RawClientTest {
protected:
    void SetUp() override
    {
        RawClientTest::SetUp();
        // The island's map gives the zone's bounds that every point of an order must keep.
        const std::string old = g_settings.resourcesPath;
        g_settings.resourcesPath = std::string(BRANTOVELLE_GAME_DIR) + "/res/";
        ASSERT_EQ(server.zoneMap.Map().Load((std::string(BRANTOVELLE_GAME_DIR) + "/maps/island.mpr").c_str()), 1);
        g_settings.resourcesPath = old;
        server.zoneMap.Map().SetLive(true);
        a = Unit(0, 0, true);
        b = Unit(3, 0, true);
        c = Unit(0, 3, true);
        foreign = Unit(1, 1, false);
        frozen = Unit(2, 2, true);
        frozen->SetState(frozen->GetState() | 0x800000);
        target = AddServerObject(5.0f);
        Open();
        Post(Login(100, "Morva"));
        for (CMapObject* unit : {a, b, c, frozen})
            ServerPlayer()->AddUnit(unit);
        server.log.clear();
    }
    CTestObject* Unit(float x, float y, bool owned)
    {
        CTestObject* unit = AddServerObject(x);
        unit->classId = ClassId::CUnit;
        unit->m_LocalPosition.x = x;
        unit->m_LocalPosition.y = y;
        server.GiveMotivation(unit);
        (void)owned;
        SetHitPoints(unit, 10.0f);
        return unit;
    }
    // The orders that one block of packets gives.
    Log Orders(const std::vector<uint8_t>& packets)
    {
        server.log.clear();
        Post(packets);
        EXPECT_EQ(Players(), 1);
        return server.log;
    }
    static void SetHitPoints(CMapObject* unit, float points)
    {
        static_cast<CMapObjectServer*>(unit->GetMapHalf())->defence.hitPoints = points;
    }
    int32_t K(CMapObject* object) { return object->GetKey(); }
    std::string S(CMapObject* object) { return std::to_string(object->GetKey()); }

    CTestObject* a = nullptr;
    CTestObject* b = nullptr;
    CTestObject* c = nullptr;
    CTestObject* foreign = nullptr;
    CTestObject* frozen = nullptr;
    CTestObject* target = nullptr;
};

TEST_F(OrdersTest, MoveOrdersSpreadTheGroupAroundThePoint)
{
    Log three = Orders(CPacket().U8(48).I32(3).I32(K(a)).I32(K(b)).I32(K(c)).I32(1).F32(50).F32(60).F32(0));
    EXPECT_EQ(three, (Log{S(a) + " move (50,60) 11 (-0.707107,-0.707107)", S(b) + " move (50,60) 11 (0.894427,-0.447214)",
                          S(c) + " move (50,60) 11 (-0.447214,0.894427)"}));
    EXPECT_EQ(Orders(CPacket().U8(58).I32(1).I32(K(a)).I32(0).F32(7).F32(8).F32(0)),
              (Log{S(a) + " move2 (7,8) 00 (0,0)"}));
}

TEST_F(OrdersTest, OrdersActOnlyOnOwnedUnitsThatTakeOrders)
{
    // Someone else's unit, a unit that takes no orders and an empty entry drop out of the list;
    // the list's count still says several units were ordered.
    EXPECT_EQ(Orders(CPacket().U8(48).I32(4).I32(K(foreign)).I32(K(frozen)).I32(-1).I32(K(a)).I32(0).F32(1).F32(1).F32(0)),
              (Log{S(a) + " move (1,1) 10 (0,0)"}));
    EXPECT_EQ(Orders(CPacket().U8(52).I32(K(foreign)).U8(2)), Log{});
    EXPECT_EQ(Orders(CPacket().U8(57).I32(K(foreign)).I32(K(a))), Log{});
    // The move mode is taken even by a unit that takes no orders, but only from its owner.
    EXPECT_EQ(Orders(CPacket().U8(53).I32(K(frozen)).U8(3)), (Log{S(frozen) + " movemode 3"}));
    EXPECT_EQ(Orders(CPacket().U8(53).I32(K(foreign)).U8(3)), Log{});
    // Slots, modes, hit locations and kinds outside their ranges: nothing.
    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
    } outOfRange[] = {
        {"weapon slot", CPacket().U8(52).I32(K(a)).U8(4)},
        {"move mode", CPacket().U8(53).I32(K(a)).U8(4)},
        {"spell slot", CPacket().U8(51).I32(8).I32(K(a)).I32(K(target)).U8(0)},
        {"quick-item slot", CPacket().U8(50).I32(int32_t(0x80000004)).I32(K(a)).F32(1).F32(1).F32(0).U8(0)},
        {"hit location", CPacket().U8(49).I32(1).I32(K(a)).I32(0).I32(7).I32(K(target))},
        {"interaction kind", CPacket().U8(54).I32(1).I32(K(a)).I32(0).I32(3).I32(0).I32(K(target))},
    };
    for (const Case& c : outOfRange)
        EXPECT_EQ(Orders(c.packet), Log{}) << c.what;
    // A point outside the zone, an unknown target: nothing.
    EXPECT_EQ(Orders(CPacket().U8(48).I32(1).I32(K(a)).I32(0).F32(-5).F32(1).F32(0)), Log{});
    EXPECT_EQ(Orders(CPacket().U8(49).I32(1).I32(K(a)).I32(0).I32(0).I32(999999)), Log{});
}

TEST_F(OrdersTest, UnitsNotOwnedAreLoggedOncePerOrder)
{
    CNetLogCapture log;
    CPacket many;
    many.U8(48).I32(2001);
    for (int32_t key = 0; key < 2000; ++key)
        many.I32(900000 + key);
    many.I32(K(a)).I32(0).F32(1).F32(1).F32(0);
    log.Take();
    EXPECT_EQ(Orders(many), (Log{S(a) + " move (1,1) 10 (0,0)"}));
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("names 2000 units it does not own"), std::string::npos) << lines[0];
}

TEST_F(OrdersTest, EachOrderReachesItsUnit)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
        Log orders;
    } cases[] = {
        {"attack", CPacket().U8(49).I32(2).I32(K(a)).I32(K(b)).I32(1).I32(2).I32(K(target)),
         {S(a) + " attack " + S(target) + " 2 1", S(b) + " attack " + S(target) + " 2 1"}},
        {"quick item at a point", CPacket().U8(50).I32(int32_t(0x80000001)).I32(K(a)).F32(4).F32(5).F32(0).U8(1),
         {S(a) + " castat -2147483647 (4,5) 1"}},
        {"spell at an object", CPacket().U8(51).I32(2).I32(K(b)).I32(K(target)).U8(0),
         {S(b) + " cast 2 " + S(target) + " 0"}},
        {"weapon", CPacket().U8(52).I32(K(a)).U8(2), {S(a) + " weapon 2"}},
        {"command flag", CPacket().U8(59).I32(K(c)).U8(0), {S(c) + " commandflag 0"}},
        {"leader", CPacket().U8(57).I32(K(a)).I32(K(b)), {S(a) + " leader " + S(b)}},
        {"no leader", CPacket().U8(57).I32(K(a)).I32(-1), {S(a) + " leader none"}},
        {"a leader that is no unit", CPacket().U8(57).I32(K(a)).I32(K(target)), {S(a) + " leader none"}},
        {"unused packet 56 is consumed", CPacket().U8(56).I32(K(a)).I32(5), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Orders(c.packet), c.orders) << c.what;
    // The dead use nothing and keep their move mode.
    SetHitPoints(a, 0.0f);
    EXPECT_EQ(Orders(CPacket().U8(52).I32(K(a)).U8(2)), Log{});
    EXPECT_EQ(Orders(CPacket().U8(53).I32(K(a)).U8(1)), Log{});
    EXPECT_EQ(Orders(CPacket().U8(59).I32(K(a)).U8(1)), (Log{S(a) + " commandflag 1"}));
}

TEST_F(OrdersTest, LeaderChainsNeverCloseACircle)
{
    Orders(CPacket().U8(57).I32(K(a)).I32(K(b)));
    Orders(CPacket().U8(57).I32(K(b)).I32(K(c)));
    EXPECT_EQ(Orders(CPacket().U8(57).I32(K(c)).I32(K(a))), Log{});
    EXPECT_EQ(Orders(CPacket().U8(57).I32(K(c)).I32(K(c))), Log{});
    // A chain that loops beside the unit ends too.
    server.motivations[foreign]->leader = foreign;
    EXPECT_EQ(Orders(CPacket().U8(57).I32(K(c)).I32(K(foreign))), Log{});
}

// A player's unit uses a lever only when the lever's record offers it for use; a gate that only a
// script opens is left alone (the clients offer every lever, not knowing the record).
TEST_F(OrdersTest, APlayerUsesOnlyTheLeversTheirRecordsOfferForUse)
{
    Log log;
    for (const bool offered : {false, true}) {
        CMobLeverRecord record;
        record.recordType = MobRecordType::Lever;
        record.objectKind = TypeNumber(ObjectKind::Lever);
        record.objectKey = offered ? 7011 : 7010;
        record.modelName = "Gate";
        record.position = {0.0f, 2.5f, 0.0f};
        record.lever.useFlag = offered;
        CMapObject* lever = server.GetObject(server.CreateObjectFromRecord(record));
        ASSERT_NE(lever, nullptr);
        EXPECT_EQ(lever->GetUseFlag(), offered ? 1 : 0);
        const Log expected = offered ? Log{S(c) + " interact " + S(lever) + " 0 -1 0"} : Log{};
        // Used (kind 0) only when offered; picking its lock (kind 1) is another matter.
        EXPECT_EQ(Orders(CPacket().U8(54).I32(1).I32(K(c)).I32(0).I32(0).I32(-1).I32(K(lever))), expected) << offered;
        EXPECT_EQ(Orders(CPacket().U8(54).I32(1).I32(K(c)).I32(0).I32(1).I32(-1).I32(K(lever))),
                  (Log{S(c) + " interact " + S(lever) + " 1 -1 0"}));
    }
}

TEST_F(OrdersTest, TheNearestAbleUnitInteracts)
{
    target->m_LocalPosition = {0.0f, 2.5f, 0.0f}; // c is nearest, then a, then b
    auto interact = CPacket().U8(54).I32(3).I32(K(a)).I32(K(b)).I32(K(c)).I32(1).I32(0).I32(7).I32(K(target));
    // None of them is a unit that could reach the target: the nearest acts anyway.
    EXPECT_EQ(Orders(interact), (Log{S(c) + " interact " + S(target) + " 0 7 1"}));
    // A unit of the world that can walk to the target goes before nearer ones that can't.
    LoadUnitDatabases(SampleResources());
    CMobUnitRecord record;
    record.recordType = MobRecordType::Unit;
    record.objectKind = TypeNumber(ObjectKind::Human);
    record.unitName = "unhuma Villager";
    record.objectKey = 7001; // beside the keys of the test's own objects
    record.position = {30.0f, 36.0f, 0.0f};
    CMapObject* walker = server.GetUnit(server.CreateObjectFromRecord(record));
    ASSERT_NE(dynamic_cast<CUnit*>(walker), nullptr);
    ServerPlayer()->AddUnit(walker);
    server.GiveMotivation(walker);
    CMobObjectRecord stoneRecord;
    stoneRecord.recordType = MobRecordType::Object;
    stoneRecord.objectKind = TypeNumber(ObjectKind::Stone);
    stoneRecord.objectKey = 7002;
    stoneRecord.modelName = "st.stone";
    stoneRecord.position = {30.0f, 30.0f, 0.0f};
    CMapObject* stone = server.GetObject(server.CreateObjectFromRecord(stoneRecord));
    ASSERT_NE(stone, nullptr);
    a->m_LocalPosition = {26.0f, 30.0f, 0.0f}; // the walker is the farthest of the four
    b->m_LocalPosition = {30.0f, 26.0f, 0.0f};
    c->m_LocalPosition = {33.0f, 30.0f, 0.0f};
    auto withWalker = CPacket().U8(54).I32(4).I32(K(a)).I32(K(b)).I32(K(c)).I32(K(walker)).I32(1).I32(0).I32(7).I32(K(stone));
    EXPECT_EQ(Orders(withWalker), (Log{S(walker) + " interact " + S(stone) + " 0 7 1"}));
    ServerPlayer()->RemoveUnit(walker);
}

TEST_F(OrdersTest, ClientWritesTheOrderPackets)
{
    CPlayerClient end(client);
    const CVector p{1.5f, -2.0f, 0.0f};
    struct Case {
        const char* what;
        std::function<void()> send;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"point", [&] { end.SendPointOrder({7, -1}, 1, p); },
         CPacket().U8(48).I32(2).I32(7).I32(-1).I32(1).F32(1.5f).F32(-2.0f).F32(0)},
        {"attack", [&] { end.SendObjectOrder({7}, 9, 3, 1); }, CPacket().U8(49).I32(1).I32(7).I32(1).I32(3).I32(9)},
        {"cast at point", [&] { end.SendCastAtPoint(2, 7, p, true); },
         CPacket().U8(50).I32(2).I32(7).F32(1.5f).F32(-2.0f).F32(0).U8(1)},
        {"cast at object", [&] { end.SendCastAtObject(2, 7, 9, false); }, CPacket().U8(51).I32(2).I32(7).I32(9).U8(0)},
        {"quick item at an object", [&] { end.SendQuickItemAtObject(3, 7, 9, true); },
         CPacket().U8(51).I32(int32_t(0x80000003)).I32(7).I32(9).U8(1)},
        {"interact", [&] { end.SendInteract(7, 9, 1, -1, 0); }, CPacket().U8(54).I32(1).I32(7).I32(0).I32(1).I32(-1).I32(9)},
        {"group loot", [&] { end.SendGroupInteract({7, 8}, 9, 1); },
         CPacket().U8(54).I32(2).I32(7).I32(8).I32(1).I32(101013).I32(-1).I32(9)},
        {"leader", [&] { end.SendLeader(7, -1); }, CPacket().U8(57).I32(7).I32(-1)},
    };
    for (const Case& c : cases) {
        end.Outgoing().Reset();
        c.send();
        std::vector<uint8_t> written(end.Outgoing().GetBuffer(), end.Outgoing().GetBuffer() + end.Outgoing().GetSize());
        EXPECT_EQ(written, c.bytes) << c.what;
    }
}

} // namespace

namespace {

TEST_F(ServerProtocolTest, ClientOrdersSetTheirUnitsSettingsAtOnce)
{
    Connect();
    client.objectFactory = nullptr;
    CMapObject* made = client.CreateObject(static_cast<int32_t>(ClassId::CUnit), 5000);
    auto* unit = dynamic_cast<CUnit*>(made);
    ASSERT_NE(unit, nullptr);
    client.GetLocalPlayer()->AddUnit(made);
    CPlayerClient* end = client.GetPlayerClient();
    end->SendMoveMode(5000, 3);
    end->SendCommandFlag(5000, 0);
    EXPECT_EQ(unit->wantedMovementMode, 3);
    EXPECT_EQ(unit->commandFlag, 0);
    client.GetLocalPlayer()->RemoveUnit(made);
    made->Release();
}

} // namespace
