// Weather, time, effects, exits and item services of the server world.
#include <cmath>

#include "core/base/ReportError.h"
#include "ai/navigation/map/AIPerceptionContext.h"
#include "runtime/Settings.h"
#include "game/server/WorldServerFixture.h"
#include "world/items/Item.h"

namespace {

// An effect that lives for a number of ticks.
class CCountdownEffect : public CBaseObject {
public:
    int Init() override { return 1; }
    void Done() override {}
    int Segment() override
    {
        if (perception != nullptr)
            slotSeen = perception->GetSlot();
        return --ticks > 0 ? 1 : 0;
    }
    const char* GetClassName() const override { return "CCountdownEffect"; }
    ClassId GetClassId() const override { return ClassId::CEffectPointLight; }
    int ticks = 3;
    // The perception context's slot as the effect's tick finds it.
    const CAIPerceptionContext* perception = nullptr;
    int32_t slotSeen = -2;
};

class CEffects : public CBaseManager {
public:
    CBaseObject* CreateInstance(int32_t) override { return new CCountdownEffect; }
    const char* GetClassName() const override { return "CEffects"; }
    ClassId GetClassId() const override { return ClassId::CEffectManager; }
    CCountdownEffect* Make(int ticks)
    {
        auto* effect = static_cast<CCountdownEffect*>(RegisterInstant(1, -1));
        effect->ticks = ticks;
        return effect;
    }
};

// An object that counts the weather passes it is told of.
class CWeatherWatcher : public CMapObject {
public:
    const char* GetClassName() const override { return "CWeatherWatcher"; }
    ClassId GetClassId() const override { return ClassId::CStone; }
    void OnWeatherChanged() override { ++told; }
    int told = 0;
};

TEST_F(WorldServerTest, EveryObjectIsToldOfEveryWeatherPass)
{
    CWeatherWatcher first;
    CWeatherWatcher second;
    server.objects[900001] = &first;
    server.objects[900002] = &second;
    for (int32_t mode : {CWorldServer::kModeGameZone, CWorldServer::kModeMainMenu}) {
        server.gameMode = mode;
        server.WeatherPass();
    }
    // A time change runs a pass as well.
    server.SetTimeOfDay(8.0f);
    server.objects.erase(900001);
    server.objects.erase(900002);
    EXPECT_EQ(first.told, 3);
    EXPECT_EQ(second.told, 3);
}

TEST_F(WorldServerTest, WeatherChangesOnlyInGameZonesAfterTheCountdown)
{
    int strikes = 0;
    server.strikeLightning = [&strikes](const CVector& sky, const CVector& ground) {
        ++strikes;
        EXPECT_NEAR(sky.z, ground.z + 40.0f, 1e-3f);
        EXPECT_GE(ground.x, 2.0f);
        EXPECT_LE(ground.x, 510.0f);
    };
    // With the countdown at 5 rain cannot start in the next four passes, whatever is drawn.
    server.weatherKind = 1;
    CWorldServer::SetWeatherCountdown(5);
    for (int i = 0; i < 4; ++i)
        server.WeatherPass();
    EXPECT_EQ(server.precipitation, 0);
    EXPECT_EQ(CWorldServer::GetWeatherCountdown(), 1);
    // Sooner or later it rains (a chance of 1 in 101 per pass), then lightning strikes every pass.
    for (int i = 0; i < 5000 && server.precipitation == 0; ++i)
        server.WeatherPass();
    ASSERT_EQ(server.precipitation, 1);
    EXPECT_EQ(server.precipitationStrength, 20.0f);
    EXPECT_EQ(CWorldServer::GetWeatherCountdown(), 10);
    EXPECT_EQ(server.weatherSightFactor, 0.9f);
    const int before = strikes;
    server.WeatherPass();
    EXPECT_EQ(strikes, before + 1);

    // Outside game zones nothing changes and nothing strikes, but the factors are still set.
    server.gameMode = CWorldServer::kModeBriefing;
    CWorldServer::SetWeatherCountdown(0);
    for (int i = 0; i < 500; ++i)
        server.WeatherPass();
    EXPECT_EQ(server.precipitation, 1);
    EXPECT_EQ(strikes, before + 1);
    server.SetTimeOfDay(23.0f);
    EXPECT_FLOAT_EQ(server.nightFactor, 0.75f);

    // Changing the kind while it falls stops it first.
    server.SetWeather(2, 40.0f);
    server.SetWeatherKind(3);
    EXPECT_EQ(server.precipitation, 0);
    EXPECT_EQ(server.precipitationStrength, 20.0f);
    EXPECT_EQ(server.weatherKind, 3);
    server.WeatherPass();
    EXPECT_EQ(server.weatherSightFactor, 1.0f);
}

TEST_F(WorldServerTest, TimeSettersKeepEveryPlayersGameTime)
{
    CPlayer* player = AddPlayer(1);
    player->pendingUpdates = 0;
    player->gameTimeStamp = 0;
    server.SetTimeSpeed(60.0f); // 900 ticks per hour
    EXPECT_TRUE(player->pendingUpdates & CPlayer::kPendingTime);
    server.tick = 900;
    server.SetTimeOfDay(12.0f);
    EXPECT_FLOAT_EQ(player->party.values.Get("gtime"), 1.0f);
    EXPECT_EQ(player->gameTimeStamp, 900);
    float hour = 0;
    float rate = 0;
    server.GetTime(hour, rate);
    EXPECT_FLOAT_EQ(hour, 12.0f);
    // A stamp in the future counts as no time passed; given hours are added.
    player->gameTimeStamp = 2000;
    server.AdvanceGameTime(2.5f);
    EXPECT_FLOAT_EQ(player->party.values.Get("gtime"), 3.5f);

    server.SetWindForce({0, 1, 0}, 3.0f);
    EXPECT_EQ(server.windForce, 1.0f);
    EXPECT_TRUE(player->pendingUpdates & CPlayer::kPendingWind);
}

TEST_F(WorldServerTest, EffectsLiveInTheEffectsMapUntilTheirTickEnds)
{
    CEffects manager;
    manager.Create(nullptr);
    CCountdownEffect* brief = manager.Make(2);
    CCountdownEffect* removed = manager.Make(50);
    server.AddEffect(brief);
    server.AddEffect(removed);
    const int32_t briefKey = brief->GetKey();
    const int32_t removedKey = removed->GetKey();
    EXPECT_EQ(server.FindEffectObject(briefKey), brief);
    // Adding the same effect again keeps one entry and one reference.
    server.AddEffect(brief);
    EXPECT_EQ(server.effects.size(), 2u);
    server.WorldUpdate(false);
    EXPECT_NE(server.FindEffectObject(briefKey), nullptr);
    server.WorldUpdate(false);
    EXPECT_EQ(server.FindEffectObject(briefKey), nullptr);
    server.RemoveEffect(removedKey);
    EXPECT_TRUE(server.effects.empty());
    server.RemoveEffect(removedKey);

    // Effects tick before the perception context moves on to the new tick's slot.
    CCountdownEffect* watcher = manager.Make(5);
    watcher->perception = &server.zoneMap.Map().GetPerceptionContext();
    server.AddEffect(watcher);
    const int32_t before = server.GetWorldTick();
    server.WorldUpdate(false);
    EXPECT_EQ(watcher->slotSeen, before);
    EXPECT_EQ(watcher->perception->GetSlot(), before + 1);
    server.RemoveEffect(watcher->GetKey());
    manager.DestroyAll();
}

// Time at the default speed runs as the "DefaultTimeScale" setting says; the hour stays.
TEST_F(WorldServerTest, TheDefaultSpeedIsTheSettingsTimeScale)
{
    const int scale = g_settings.defaultTimeScale;
    server.SetTimeOfDay(9.0f);
    for (int setting : {30, 0}) {
        g_settings.defaultTimeScale = setting;
        server.SetTimeSpeed(-1.0f);
        // A setting of 0 or less would stop the clock: the game's 60 stands in for it.
        const float expected = setting > 0 ? 1.0f / static_cast<float>(setting) / 15.0f : 1.0f / 60.0f / 15.0f;
        EXPECT_FLOAT_EQ(server.hoursPerTick, expected) << setting;
        float hour = 0;
        float rate = 0;
        server.GetTime(hour, rate);
        EXPECT_NEAR(hour, 9.0f, 1e-4f);
    }
    g_settings.defaultTimeScale = scale;
}

TEST_F(WorldServerTest, ZoneExits)
{
    std::vector<SZoneExit> exits(3);
    exits[0].zoneName = "zone2";
    exits[0].entrance = 1;
    exits[2].zoneName = "none";
    exits[2].entrance = -1;
    server.SetZoneExits(exits);
    ASSERT_EQ(server.zoneExits.size(), 2u); // the nameless exit is left out
    std::string zone;
    int32_t entrance = 0;
    EXPECT_TRUE(server.GetZoneExit(0, zone, entrance));
    EXPECT_EQ(zone, "zone2");
    EXPECT_EQ(entrance, 1);
    EXPECT_FALSE(server.GetZoneExit(2, zone, entrance));
    EXPECT_FALSE(server.GetZoneExit(-1, zone, entrance));

    // A negative entrance into a real zone is fatal, and the old exits stay.
    exits[1].zoneName = "zone3";
    exits[1].entrance = -2;
    SetFatalReportsThrow(true);
    EXPECT_THROW(server.SetZoneExits(exits), CFatalReport);
    SetFatalReportsThrow(false);
    EXPECT_EQ(server.zoneExits.size(), 2u);
}

TEST_F(WorldServerTest, CopiesKeepTheirChargeAndRechargeUntilFull)
{
    CItem* wand = server.CreateItemByName("wand");
    ASSERT_NE(wand, nullptr) << "the sample items have a wand";
    ASSERT_GT(wand->chargeCapacity, 0.0f);
    wand->charge = wand->chargeCapacity / 2;
    CItem* half = server.DuplicateItem(*wand);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->charge, wand->charge);
    ASSERT_EQ(server.rechargingItems.size(), 1u);
    wand->charge = wand->chargeCapacity;
    CItem* full = server.DuplicateItem(*wand);
    EXPECT_EQ(server.rechargingItems.size(), 1u);
    // The same item is never listed twice.
    server.AddRechargingItem(half);
    EXPECT_EQ(server.rechargingItems.size(), 1u);
    server.WorldUpdate(false);
    EXPECT_GT(half->charge, wand->chargeCapacity / 2);
    (void)full;
}

} // namespace
