#include <gtest/gtest.h>

#include "game/ServerFixtures.h"
#include "support/GameDatabases.h"
#include "world/objects/records/MobUnitRecord.h"
#include "world/units/Unit.h"

using namespace server_fixtures;

// A unit speaking on the client is marked on the server world's unit of the same key, whose rules
// read the mark; both worlds run in one process.
TEST_F(ServerProtocolTest, ASpeakingClientUnitIsMarkedOnTheServersUnit)
{
    LoadUnitDatabases(SampleResources());
    CMobUnitRecord record;
    record.recordType = MobRecordType::Unit;
    record.objectKind = TypeNumber(ObjectKind::Human);
    record.unitName = "unhuma Villager";
    record.objectKey = 7101;
    record.position = {30.0f, 36.0f, 0.0f};
    auto* unit = dynamic_cast<CUnit*>(server.GetUnit(server.CreateObjectFromRecord(record)));
    ASSERT_NE(unit, nullptr);
    client.GetObjectServices().SetServerWorld(&server);
    IClientObjectWorld* services = client.AsClientObjectWorld();
    services->MarkSpeaking(7101, true);
    EXPECT_TRUE(unit->GetState() & CUnit::kSpeaking);
    services->MarkSpeaking(7101, false);
    EXPECT_FALSE(unit->GetState() & CUnit::kSpeaking);
    services->MarkSpeaking(999999, true); // no such unit: nothing happens
}

// Idle chatter fits the situation: the unit's wanted movement mode, the island, day or night, cave
// or open zone and the weather: rain, snow or neither.
TEST_F(ServerProtocolTest, TheClientWorldsSituationMaskForAcknowledgements)
{
    client.objectFactory = nullptr;
    Connect();
    auto* unit = dynamic_cast<CUnit*>(client.CreateObject(static_cast<int32_t>(ClassId::CUnit), 7201));
    ASSERT_NE(unit, nullptr);
    client.AddObject(unit);
    unit->Release();
    client.islandName = "Oltra";
    client.caveFlag = 1;
    // Snow from clear skies, whatever weather the zone's own pass started meanwhile.
    client.GetWeather().currentMode = 0;
    client.GetWeather().SetPrecipitation(2, 0.0f);
    unit->wantedMovementMode = 0;
    const uint32_t dayOrNight = client.IsNight() ? 0x100u : 0x80u;
    EXPECT_EQ(client.GetSituationMask(*unit), 8u | 0x20u | dayOrNight | 0x400u | 0x1000u);
    client.islandName = "Elsewhere";
    client.caveFlag = 0;
    client.GetWeather().currentMode = 0;
    unit->wantedMovementMode = 7;
    EXPECT_EQ(client.GetSituationMask(*unit), dayOrNight | 0x200u | 0x2000u);
    // Packet 11 for a unit the client does not know, or a unit without a voice, is silent.
    client.OnUnitAck(999999, 1);
    client.OnUnitAck(7201, 255);
    client.OnUnitAck(7201, 1);
}
