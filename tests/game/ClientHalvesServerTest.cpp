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
