// Objects of the server world: made from description records into its maps and the object grid,
// removed with everything that still points at them, kept in the active set while they have work.
#include "game/players/PlayerServer.h"
#include "game/server/WorldServerFixture.h"
#include "models/manager/MenuRects.h"
#include "world/magic/MagicEffect.h"
#include "world/objects/records/MobObjectRecords.h"

namespace {


bool In(const std::map<int32_t, CMapObject*>& map, int32_t key)
{
    return map.count(key) != 0;
}

// Every server world of these tests stands on the sample installation unless a test points it
// elsewhere: its figure manager reads the menus archive, whose absence is fatal.
class CSampleResourcesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { g_settings.resourcesPath = std::string(BRANTOVELLE_GAME_DIR) + "/res/"; }
};
const auto* const kSampleResources = ::testing::AddGlobalTestEnvironment(new CSampleResourcesEnvironment);

// The server world's figure manager opens both figure archives of the installation, the menus
// archive with its menu rectangles as well.
TEST(WorldServerFigures, TheFigureManagerOpensTheMenusArchiveWithItsRectangles)
{
    for (RECT& r : g_MenuRects)
        r = RECT{};
    CSettings settings;
    settings.resourcesPath = std::string(BRANTOVELLE_GAME_DIR) + "/res/";
    CWorldServer server;
    server.Create(settings);
    EXPECT_NE(server.GetFigureManager()->HasResource("menus.reg"), 0);
    const RECT& options = g_MenuRects[MENU_RECT_EM_OPTIONS];
    EXPECT_EQ(options.left, 280);
    EXPECT_EQ(options.top, 260);
    EXPECT_EQ(options.right, 520);
    EXPECT_EQ(options.bottom, 310);
    server.Destroy();
}

TEST_F(WorldServerTest, DescriptionsEnterTheMapsAndTheGrid)
{
    // A stone with key -1 gets the manager's key written back; it is in the grid but not active.
    CMobObjectRecord stone;
    Fill(stone, ObjectKind::Stone, kOpen);
    const int32_t stoneKey = server.CreateObjectFromRecord(stone);
    ASSERT_GE(stoneKey, 0);
    EXPECT_EQ(stone.objectKey, stoneKey);
    EXPECT_EQ(stone.worldObject, server.GetObject(stoneKey));
    EXPECT_TRUE(stone.worldObject->inAIGrid);
    EXPECT_TRUE(In(server.dynamicNonUnits, stoneKey));
    EXPECT_FALSE(In(server.activeObjects, stoneKey));
    EXPECT_FALSE(In(server.questObjects, stoneKey));
    EXPECT_EQ(stone.worldObject->m_LocalPosition.x, kOpen.x);

    // A quest name makes the object dynamic and puts it into the quest map.
    CMobObjectRecord quest;
    Fill(quest, ObjectKind::Stuff, {34, 30, 0});
    quest.questName = "idol";
    const int32_t questKey = server.CreateObjectFromRecord(quest);
    EXPECT_TRUE(In(server.questObjects, questKey));
    EXPECT_TRUE(server.GetObject(questKey)->GetState() & CWorldServer::kDynamic);

    // A unit is in the objects and dynamic maps but not among the non-units; it takes its side.
    CMobUnitRecord villager;
    villager.recordType = MobRecordType::Unit;
    villager.objectKind = TypeNumber(ObjectKind::Human);
    villager.unitName = "unhuma Villager";
    villager.side = 3;
    villager.position = {28, 30, 0};
    villager.visible = false;
    const int32_t unitKey = server.CreateObjectFromRecord(villager);
    auto* unit = dynamic_cast<CUnit*>(server.GetUnit(unitKey));
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(In(server.dynamicObjects, unitKey));
    EXPECT_FALSE(In(server.dynamicNonUnits, unitKey));
    EXPECT_TRUE(unit->inAIGrid);
    EXPECT_EQ(unit->side, 3);
    EXPECT_TRUE(unit->GetState() & CMapObject::kInvisible);
    EXPECT_FALSE(unit->HasOwner());
    // Its derived values are there from the start: it can walk at its prototype's speed.
    EXPECT_GT(unit->GetMoveSpeed(), 0.0f);

    // A trap set by a unit and a lever are active from the start.
    server.CreateTrapAt(unit);
    const int32_t trapKey = server.objects.rbegin()->first;
    CMapObject* trap = server.GetObject(trapKey);
    ASSERT_NE(trap, nullptr);
    EXPECT_EQ(trap->GetType(), TypeNumber(ObjectKind::Trap));
    EXPECT_TRUE(In(server.activeObjects, trapKey));
    EXPECT_EQ(trap->GetState() & (CWorldServer::kTrapArmed | CWorldServer::kTrapLooted),
              CWorldServer::kTrapArmed | CWorldServer::kTrapLooted);
    EXPECT_EQ(trap->m_LocalPosition.z, 0.0f);
    CMobLeverRecord lever;
    lever.objectKind = TypeNumber(ObjectKind::Lever);
    lever.position = {26, 30, 0};
    EXPECT_TRUE(In(server.activeObjects, server.CreateObjectFromRecord(lever)));

    // A magic trap never enters the grid.
    CMobMagicTrapRecord magic;
    magic.objectKind = TypeNumber(ObjectKind::MagicTrap);
    magic.position = {24, 30, 0};
    const int32_t magicKey = server.CreateObjectFromRecord(magic);
    ASSERT_GE(magicKey, 0);
    EXPECT_FALSE(server.GetObject(magicKey)->inAIGrid);
    EXPECT_TRUE(In(server.activeObjects, magicKey));
}

TEST_F(WorldServerTest, SwitchedOffCreationLeavesNothingBehind)
{
    server.createDynamic = false;
    CMobUnitRecord villager;
    villager.recordType = MobRecordType::Unit;
    villager.objectKind = TypeNumber(ObjectKind::Human);
    villager.unitName = "unhuma Villager";
    villager.position = kOpen;
    EXPECT_EQ(server.CreateObjectFromRecord(villager), -1);
    EXPECT_EQ(villager.worldObject, nullptr);
    CMobLightRecord light;
    EXPECT_EQ(server.CreateObjectFromRecord(light), -1);
    EXPECT_TRUE(server.objects.empty());
    EXPECT_TRUE(server.effects.empty());

    // Static objects are still made.
    CMobObjectRecord stone;
    Fill(stone, ObjectKind::Stone, kOpen);
    EXPECT_GE(server.CreateObjectFromRecord(stone), 0);
    server.createStatic = false;
    CMobObjectRecord second;
    Fill(second, ObjectKind::Stone, {34, 30, 0});
    EXPECT_EQ(server.CreateObjectFromRecord(second), -1);
    EXPECT_EQ(server.objects.size(), 1u);
}

TEST_F(WorldServerTest, TorchesNearTheGroundLightACampfire)
{
    // Flame height = position z + flame offset z.
    const struct {
        float z;
        float offset;
        int fires;
    } cases[] = {{0.0f, 0.5f, 1}, {0.2f, 0.5f, 0}, {-1.0f, 0.5f, 1}, {1.0f, -0.8f, 1}};
    for (const auto& c : cases) {
        server.magicEffects.Clear();
        CMobTorchRecord torch;
        torch.objectKind = TypeNumber(ObjectKind::Torch);
        torch.position = {30, 30, c.z};
        torch.flameOffset = {0.25f, 0, c.offset};
        const int32_t key = server.CreateObjectFromRecord(torch);
        ASSERT_GE(key, 0);
        const auto& fires = server.magicEffects.GetEffects();
        EXPECT_EQ(static_cast<int>(fires.size()), c.fires) << c.z << " " << c.offset;
        if (!fires.empty()) {
            EXPECT_EQ(fires[0]->GetType(), 39); // the sample's "campfire", a field of fire
            EXPECT_EQ(fires[0]->caster.Get(), nullptr);
            EXPECT_FLOAT_EQ(fires[0]->targetPoint.x, 30.25f);
        }
        EXPECT_TRUE(In(server.activeObjects, key));
        server.RemoveObject(key);
    }
}

TEST_F(WorldServerTest, RemoveObjectCascades)
{
    CPlayer* player = AddPlayer(1);
    CUnit* hero = MakeUnit(kOpen);
    CUnit* watcher = MakeUnit({34, 30, 0});
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(watcher, nullptr);
    player->AddUnit(hero);
    auto* end = static_cast<CPlayerServer*>(player->GetConnection());
    end->visible.Insert(hero);
    CMobObjectRecord quest;
    Fill(quest, ObjectKind::Stuff, {36, 30, 0});
    quest.questName = "idol";
    const int32_t questKey = server.CreateObjectFromRecord(quest);
    const int32_t key = hero->GetKey();
    server.ActivateObject(hero);
    hero->AddRef(); // kept to look at afterwards
    // A spell running on the hero, and one on the watcher.
    auto* onHero = new CMagicEffect;
    onHero->target.Assign(hero);
    server.magicEffects.Add(onHero);
    auto* onWatcher = new CMagicEffect;
    onWatcher->target.Assign(watcher);
    server.magicEffects.Add(onWatcher);

    server.RemoveObject(key);
    EXPECT_EQ(server.GetObject(key), nullptr);
    EXPECT_FALSE(In(server.dynamicObjects, key));
    EXPECT_FALSE(In(server.activeObjects, key));
    EXPECT_FALSE(hero->inAIGrid);
    EXPECT_TRUE(hero->GetState() & CWorldServer::kRemoved);
    EXPECT_FALSE(player->OwnsUnit(key));
    EXPECT_FALSE(end->KnowsObject(hero));
    EXPECT_FALSE(hero->HasOwner());
    ASSERT_EQ(server.magicEffects.Size(), 1u);
    EXPECT_EQ(server.magicEffects.GetEffects()[0].Get(), onWatcher);
    hero->Release();

    // A second removal of the key and a removal of an unknown key do nothing.
    server.RemoveObject(key);
    server.RemoveObject(123456);
    EXPECT_NE(server.GetObject(watcher->GetKey()), nullptr);

    server.RemoveObject(questKey);
    EXPECT_FALSE(In(server.questObjects, questKey));
}

TEST_F(WorldServerTest, ObjectsMarkedRemovedInTheirTickLeaveTheWorld)
{
    CUnit* unit = MakeUnit(kOpen);
    const int32_t key = unit->GetKey();
    server.ActivateObject(unit);
    unit->SetState(unit->GetState() | CWorldServer::kRemoved);
    server.WorldUpdate(false);
    EXPECT_EQ(server.GetObject(key), nullptr);
}

TEST_F(WorldServerTest, IdleUnitsLeaveTheActiveSetBusyOnesStay)
{
    CUnit* idle = MakeUnit(kOpen);
    CUnit* busy = MakeUnit({34, 30, 0});
    BrainOf(idle);
    BrainOf(busy)->enemy = true;
    CMobLeverRecord lever;
    lever.objectKind = TypeNumber(ObjectKind::Lever);
    lever.position = {26, 30, 0};
    const int32_t leverKey = server.CreateObjectFromRecord(lever);
    server.ActivateObject(idle);
    server.ActivateObject(busy);
    const int32_t spread = CWorldServer::IdleSpread(*idle);
    EXPECT_GE(spread, 0);
    EXPECT_LE(spread, 15);
    EXPECT_EQ(idle->activityCountdown, CWorldServer::kIdleTicks + spread);
    for (int i = 0; i < CWorldServer::kIdleTicks + spread - 1; ++i)
        server.WorldUpdate(false);
    EXPECT_TRUE(In(server.activeObjects, idle->GetKey()));
    server.WorldUpdate(false);
    EXPECT_FALSE(In(server.activeObjects, idle->GetKey()));
    for (int i = 0; i < 40; ++i)
        server.WorldUpdate(false);
    EXPECT_TRUE(In(server.activeObjects, busy->GetKey()));
    // Only units count down.
    EXPECT_TRUE(In(server.activeObjects, leverKey));

    // Activating around a point wakes what the grid holds near it.
    server.ActivateAround(kOpen, 10.0f);
    EXPECT_TRUE(In(server.activeObjects, idle->GetKey()));
}

TEST_F(WorldServerTest, AlarmSlots)
{
    CUnit* guard = MakeUnit(kOpen);
    CUnit* owned = MakeUnit({34, 30, 0});
    CSteeredBrain* guardBrain = BrainOf(guard);
    CSteeredBrain* ownedBrain = BrainOf(owned);
    guardBrain->wakes = true;
    CSilentUnitOwner owner{77};
    owned->SetOwner(&owner);

    server.tick = 10;
    server.InvokeAlarm(2, {1, 2, 0}, false);
    server.tick = 20;
    server.InvokeAlarm(2, {3, 4, 0}, false);
    EXPECT_EQ(server.GetAlarm(2).tick, 10);
    EXPECT_EQ(server.GetAlarm(2).x, 1.0f);
    EXPECT_EQ(guardBrain->record, 2);
    EXPECT_EQ(ownedBrain->record, -1);
    EXPECT_TRUE(In(server.activeObjects, guard->GetKey()));
    EXPECT_FALSE(In(server.activeObjects, owned->GetKey()));

    server.InvokeAlarm(2, {3, 4, 0}, true);
    EXPECT_EQ(server.GetAlarm(2).tick, 20);
    EXPECT_EQ(server.GetAlarm(2).y, 4.0f);

    server.InvokeAlarm(4, {5, 5, 0}, false);
    server.InvokeAlarm(0, {7, 7, 0}, true);
    EXPECT_TRUE(server.GetAlarm(0).active);
    for (int n = 1; n < CWorldServer::kAlarmSlots; ++n)
        EXPECT_FALSE(server.GetAlarm(n).active) << n;
    EXPECT_EQ(guardBrain->record, 0);

    // Slots outside 0..4 do nothing.
    server.InvokeAlarm(5, {}, true);
    server.InvokeAlarm(-1, {}, true);
    EXPECT_EQ(guardBrain->record, 0);
    owned->SetOwner(nullptr);
}

} // namespace
