// A unit made on a server world, changed and walked tick by tick, sent through its update channels
// and read into client worlds: the replica agrees with the server after every tick and walks the
// same trajectory from the path goal alone.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "world/objects/MapObjectServer.h"
#include "world/units/UnitFixtures.h"

using namespace unit_fixtures;

namespace {

constexpr int32_t kUnitKey = 1000;

// A route of neighbouring cells from (x0, y0) to (x1, y1), straight first, then diagonal.
void SetRoute(CPathGoal& goal, int x0, int y0, int x1, int y1, uint16_t speed = 512)
{
    goal.SetRoute(static_cast<float>(x1) + 0.5f, static_cast<float>(y1) + 0.5f);
    int x = x0;
    int y = y0;
    // The start cell goes in before the loop, so a route whose start and end are the same cell
    // still holds one cell, and the loop never runs.
    goal.cells.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y), speed, 0});
    while (x != x1 || y != y1) {
        // With the larger gap in x, the route moves in x alone until both gaps are equal. With the
        // larger gap in y it goes the other way round: diagonally until x arrives, then on in y
        // alone. From (0, 0) to (1, 3) the cells are (0, 0), (1, 1), (1, 2), (1, 3).
        if (std::abs(x1 - x) > std::abs(y1 - y))
            x += x1 > x ? 1 : -1;
        else {
            x += x1 > x ? 1 : (x1 < x ? -1 : 0);
            // y needs no case for having arrived: this branch runs only when the y gap is at least
            // as large as the x gap and the two are not both zero.
            y += y1 > y ? 1 : -1;
        }
        goal.cells.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y), speed, 0});
    }
}

// Floats are compared for exact equality, since the client works out its motion from these values
// and a rounded one would give it a different trajectory.
void ExpectSameGoal(const CPathGoal& client, const CPathGoal& server)
{
    EXPECT_EQ(client.type, server.type);
    EXPECT_EQ(client.position[0], server.position[0]);
    EXPECT_EQ(client.position[1], server.position[1]);
    EXPECT_EQ(client.facing, server.facing);
    EXPECT_EQ(client.startTick, server.startTick);
    EXPECT_EQ(client.param1, server.param1);
    EXPECT_EQ(client.param2, server.param2);
    EXPECT_EQ(client.param3, server.param3);
    // The loop indexes both lists by the client's size, so unequal sizes must stop here. ASSERT
    // leaves only this helper; the caller runs on unless it asks for HasFatalFailure.
    ASSERT_EQ(client.cells.size(), server.cells.size());
    for (size_t i = 0; i < client.cells.size(); ++i) {
        EXPECT_EQ(client.cells[i].x, server.cells[i].x);
        EXPECT_EQ(client.cells[i].y, server.cells[i].y);
        EXPECT_EQ(client.cells[i].speed, server.cells[i].speed);
    }
}

// Compares a replica with its server unit field by field, allowing for the places where the two
// hold the same fact in different forms: equipment as ids, flags as 1 or -1, hostile sides before
// or after the filter, and owners as separate player objects.
void ExpectSameUnit(CUnit* client, CUnit* server)
{
    uint8_t a[CUnitParamsSummary::kSize];
    uint8_t b[CUnitParamsSummary::kSize];
    // The parameter summaries are compared in their written form, so what counts is that both
    // would be sent as the same bytes.
    client->unitSummary.Write(a);
    server->unitSummary.Write(b);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
    EXPECT_EQ(client->summary, server->summary);
    EXPECT_EQ(client->GetKey(), server->GetKey());
    const int32_t* equipmentIds = ClientUnitHalf(client)->GetEquipmentIds();
    const int32_t* weaponIds = ClientUnitHalf(client)->GetWeaponIds();
    // While the server's hidden flag is set, position 0 must read -1 on the client although the
    // server unit still wears the item. The other positions are unaffected by the flag.
    for (int i = 0; i < CUnit::kEquipmentPositions; ++i)
        EXPECT_EQ(equipmentIds[i], i == 0 && (server->GetState() & CUnit::kEquipmentHidden) ? -1
                                                                                          : CUnit::ItemId(server->equipment[i]))
            << i;
    for (int i = 0; i < CUnit::kWeaponSlots; ++i)
        EXPECT_EQ(weaponIds[i], CUnit::ItemId(server->weapons[i])) << i;
    EXPECT_EQ(client->movementMode, server->movementMode);
    EXPECT_EQ(client->wantedMovementMode, server->wantedMovementMode);
    EXPECT_EQ(client->currentWeapon, server->currentWeapon);
    EXPECT_EQ(client->animMode, server->animMode);
    EXPECT_EQ(client->motionHeld, server->motionHeld);
    // Only the truth of dead and moving is compared. They travel as single bits that the client
    // reads sign-extended, so a 1 on the server is a -1 on the replica.
    EXPECT_EQ(client->dead != 0, server->dead != 0);
    EXPECT_EQ(client->moving != 0, server->moving != 0);
    EXPECT_EQ(client->animEntry, server->animEntry);
    EXPECT_EQ(client->animStartTick, server->animStartTick);
    EXPECT_STREQ(client->GetName(), server->GetName());
    ExpectSameGoal(*client->GetPathGoal(), *server->GetPathGoal());
    // The server sends its hostile sides already masked by the filter, so the client never learns
    // the sides that were filtered out. Sides 0x30 with filter 0x10 arrive as 0x10.
    EXPECT_EQ(client->hostileSides, server->hostileSides & server->hostileFilter);
    EXPECT_EQ(client->side, server->side);
    ASSERT_EQ(client->HasOwner(), server->HasOwner());
    if (server->HasOwner()) {
        // The owners are different objects in different worlds, so their keys are compared and not
        // their addresses: serverPlayer and localPlayer both have key 7.
        EXPECT_EQ(client->GetOwnerPlayer()->GetKey(), server->GetOwnerPlayer()->GetKey());
    }
    EXPECT_EQ(std::memcmp(client->perception, server->perception, CUnit::kPerceptionSize), 0);
    EXPECT_EQ(client->commandFlag, server->commandFlag);
}

// The client's trajectory from the goal alone is the server's, bit for bit, now and ahead.
void ExpectSameTrajectory(CUnit* client, CUnit* server, int32_t tick)
{
    // Takes 14 samples, from the given tick to 39 ticks after it, so the replica must also agree
    // on motion for which it has received no further update.
    for (int32_t t = tick; t < tick + 40; t += 3) {
        CMotionState s = server->EvaluateMotion(t);
        CMotionState c = client->EvaluateMotion(t);
        EXPECT_EQ(c.position.x, s.position.x) << t;
        EXPECT_EQ(c.position.y, s.position.y) << t;
        EXPECT_EQ(c.direction.x, s.direction.x) << t;
        EXPECT_EQ(c.direction.y, s.direction.y) << t;
        EXPECT_EQ(c.speed, s.speed) << t;
    }
}

// Holds one server world and two client worlds: client sees the unit from the start, late only
// once a test brings it into view. Blocks are carried by hand, from the packed buffers of the
// server unit into ReadBlock on a copy. Members are destroyed in reverse order of declaration, so
// the worlds go before the installation and the players they refer to.
class UnitReplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on an
        // installation that did not load.
        ASSERT_TRUE(installation.loaded);
        server.players.push_back(&serverPlayer);
        server.players.push_back(&otherPlayer);
        client.localPlayer = &localPlayer;
        late.localPlayer = &lateLocalPlayer;
    }

    // Both ends build the unit from the same kind, so both start from the same state.
    CUnit* See(CUnitTestWorld& world, CUnit* original, int baseline, bool& whole)
    {
        CUnit* copy = world.CreateUnit(original->GetType(), original->GetKey());
        // Mirrors the full update written on the original right after its creation, so that
        // baseline 0 stands for the same creation state at both ends.
        copy->WriteFullUpdate();
        CUpdateState& state = original->GetUpdateState();
        // Baseline 0 goes with packed A, the other baseline with packed B; mixing them would
        // decode a block against the wrong state. The tests call See with 0 and read later deltas
        // from packed B with baseline 1.
        whole = ReadBlock(copy, baseline, StreamBytes(baseline == 0 ? state.GetPackedA() : state.GetPackedB())) == 1;
        return copy;
    }

    // Players outlive the worlds whose units they own.
    CTestPlayer serverPlayer{7, 2};
    CTestPlayer otherPlayer{9, 3};
    // Key 7 is also serverPlayer's key, which lets a client link a unit owned by that player to
    // its own local player. otherPlayer has key 9 and so matches neither local player.
    CTestPlayer localPlayer{7, 0};
    CTestPlayer lateLocalPlayer{7, 0};
    CTestInstallation installation;
    CUnitTestWorld server{true, installation};
    CUnitTestWorld client{false, installation};
    CUnitTestWorld late{false, installation};
};

} // namespace

TEST_F(UnitReplicationTest, ClientCopyFollowsEveryTickAndWalksTheSameTrajectory)
{
    // The fixed seed makes a failing run repeatable, so the tick named in the trace can be reached
    // again.
    std::mt19937 random(1234);
    CUnit* unit = server.CreateUnit(50, kUnitKey);
    // Written before any property is set, so the creation state is the baseline and all that
    // follows has to travel as a difference from it.
    unit->WriteFullUpdate();
    server.objects.ApplyPrototype(unit, "Hero");
    server.objects.EquipFromPrototype(unit, "Hero");
    unit->SetName("Aldo");
    unit->SetChanged(CUnit::kChannelName); // naming callers mark the channel
    unit->SetSide(3);
    unit->SetHostileSides(0x30);
    unit->SetHostileFilter(0x10);
    unit->SetOwner(&serverPlayer);
    unit->SetMovementModes(3, 3);
    // A cell is half a world unit wide, as the conversion in the tick loop shows, so position 20.0
    // is cell 40, where the route below begins.
    unit->m_LocalPosition = {20.0f, 20.0f, 0.0f};
    CPathGoal& goal = ServerUnitHalf(unit)->GetPathGoal();
    goal.Set(unit->m_LocalPosition, {1.0f, 0.0f, 0.0f}, server.tick);
    // The gaps are 12 in x and 7 in y: five straight steps, then seven diagonal ones, which makes
    // 13 cells with the start.
    SetRoute(goal, 40, 40, 52, 47);
    // The goal was edited in place through a reference, so the motion is restarted only after the
    // last cell has been added.
    unit->RestartMotion();
    unit->moving = 1;
    // moving is a plain field and assigning it marks nothing. Without this mark the delta would
    // leave the change out.
    unit->SetChanged(CUnit::kChannelMotionFlags);
    unit->WriteDeltaUpdate();

    bool whole = false;
    CUnit* copy = See(client, unit, 0, whole);
    ASSERT_TRUE(whole);
    ExpectSameUnit(copy, unit);
    ExpectSameTrajectory(copy, unit, server.tick);
    // Exactly one entry: reading the owner's key has linked the copy to the local player once, not
    // once for each block or channel.
    EXPECT_EQ(localPlayer.units, std::vector<CUnit*>{copy});
    CUnit* lateCopy = nullptr;

    for (int tick = 1; tick <= 60; ++tick) {
        // The worlds share one tick because motion is evaluated from the tick and the goal; a
        // client lagging behind would be judged at another point of its path.
        server.tick = client.tick = late.tick = tick;
        SCOPED_TRACE(testing::Message() << "tick " << tick);
        // The server half walks the unit along its trajectory.
        CMotionState state = unit->EvaluateMotion(tick);
        unit->m_LocalPosition = state.position;
        unit->SetChanged(CMapObject::kChannelPlacement);
        // Nine outcomes for seven cases: 7 and 8 fall to the default, so some ticks carry no
        // change besides the placement marked above.
        switch (random() % 9) {
        case 0: {
            CPathGoal& next = ServerUnitHalf(unit)->GetPathGoal();
            int x = static_cast<int>(unit->m_LocalPosition.x * 2.0f);
            int y = static_cast<int>(unit->m_LocalPosition.y * 2.0f);
            // The new path starts at the place, direction and tick just evaluated, so the walk
            // goes on from where the old path had brought the unit.
            next.Set(unit->m_LocalPosition, state.direction, tick);
            // Each target lies -7 to 7 cells away on either axis, so a route of a single cell can
            // come up too. The speed is 300 to 799.
            SetRoute(next, x, y, x + static_cast<int>(random() % 15) - 7, y + static_cast<int>(random() % 15) - 7,
                     static_cast<uint16_t>(300 + random() % 500));
            unit->RestartMotion();
            break;
        }
        case 1: {
            CDamageRecord blow;
            blow.power = static_cast<float>(random() % 30);
            blow.amounts[1] = 1.0f;
            ServerHalf(unit)->ApplyDamage(blow);
            break;
        }
        case 2:
            unit->SetAnimationState(static_cast<uint8_t>(random() % 5), 254, tick, 0);
            unit->SetAnimMode(static_cast<int32_t>(random() % 3));
            break;
        case 3:
            unit->SetSide(static_cast<int32_t>(random() % 32));
            // The unsigned 1u matters: the shift goes up to 31, which would reach the sign bit of
            // a signed 1.
            unit->AddHostileSides(1u << (random() % 32));
            break;
        case 4:
            // The byte is written straight into the array, so the channel has to be marked by
            // hand, unlike the command flag, which has a setter.
            unit->perception[random() % CUnit::kPerceptionSize] = static_cast<uint8_t>(random());
            unit->SetChanged(CUnit::kChannelPerception);
            unit->SetCommandFlag(static_cast<int32_t>(random() % 2));
            break;
        case 5:
            // Gives -1, 0 or 1, so a selection below the first slot is replicated as well.
            ServerUnitHalf(unit)->SelectWeapon(static_cast<int>(random() % 3) - 1);
            unit->SetEquipmentSlot0Shown(random() % 2 == 0);
            break;
        case 6:
            unit->SetOwner(random() % 2 ? &serverPlayer : nullptr);
            break;
        default:
            break;
        }
        // The unit dies with eleven rounds still to run, ticks 50 to 60, so the stopped motion and
        // the dead flag are compared over several blocks.
        if (tick == 50) {
            unit->dead = 1;
            unit->moving = 0;
            unit->SetChanged(CUnit::kChannelMotionFlags);
        }
        if (unit->GetState() & CMapObject::kChanged)
            unit->WriteDeltaUpdate();
        ASSERT_EQ(ReadBlock(copy, 1, StreamBytes(unit->GetUpdateState().GetPackedB())), 1);
        ExpectSameUnit(copy, unit);
        ExpectSameTrajectory(copy, unit, tick);
        if (lateCopy != nullptr) {
            // The late copy reads the same packed B as the first one. A delta is written once and
            // must fit both replicas, whenever they first saw the unit.
            ASSERT_EQ(ReadBlock(lateCopy, 1, StreamBytes(unit->GetUpdateState().GetPackedB())), 1);
            ExpectSameUnit(lateCopy, unit);
        }
        // A client that comes into view takes the block against the creation state.
        if (tick == 20) {
            // This stands after the delta reads, so at tick 20 the new copy takes packed A alone,
            // which must bring it up to date in one block. Its first delta is that of tick 21.
            lateCopy = See(late, unit, 0, whole);
            ASSERT_TRUE(whole);
            ExpectSameUnit(lateCopy, unit);
            ExpectSameTrajectory(lateCopy, unit, tick);
        }
        // An ASSERT inside the comparison helpers returns from the helper only. This ends the test
        // at the first tick with a fatal failure instead of repeating it for the rest of the walk.
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(copy->dead, -1);
}

TEST_F(UnitReplicationTest, PackedFlagsReadSignExtendedAndHitsReachTheHalf)
{
    CUnit* unit = server.CreateUnit(51, kUnitKey);
    unit->WriteFullUpdate();
    server.objects.ApplyPrototype(unit, "Guard");
    // A copy of the parameters is changed and handed back through SetParams. Further down the live
    // parameters are changed through a reference, and there the channel has to be marked by hand.
    CUnitParams params = ServerUnitHalf(unit)->GetParams();
    params.bodyParts[2].hitPoints = params.bodyParts[2].maxHitPoints = 40.0f;
    unit->SetParams(params);
    unit->WriteDeltaUpdate();
    bool whole = false;
    CUnit* copy = See(client, unit, 0, whole);
    ASSERT_TRUE(whole);
    // First sight: told by the hit points and by the body parts, without hits.
    EXPECT_EQ(ClientUnitHalf(copy)->bodyPartChanges, 2);
    EXPECT_TRUE(ClientUnitHalf(copy)->hits.empty());

    unit->moving = 1;
    unit->SetAnimMode(1);
    unit->SetMotionHeld(3);
    unit->SetAnimationState(4, 5, 30, 1);
    // A wound to the left arm: half its hit points lost.
    CUnitParams& live = ServerUnitHalf(unit)->GetParams();
    // Body part 2 falls from 40 to 20, so the replica should report one hit on part 2 with a share
    // of 0.5. The hit is worked out against the values of the block before, which is why first
    // sight gave none.
    live.bodyParts[2].hitPoints = live.bodyParts[2].maxHitPoints * 0.5f;
    unit->SetChanged(CUnit::kChannelParams);
    unit->WriteDeltaUpdate();
    // Set before the block is read, because the client half records the animation with the tick of
    // its own world: 31, not the server's start tick 30.
    client.tick = 31;
    ASSERT_EQ(ReadBlock(copy, 1, StreamBytes(unit->GetUpdateState().GetPackedB())), 1);
    EXPECT_EQ(copy->moving, -1);
    EXPECT_EQ(copy->animMode, 1);
    // 3 is 011 in its three bits. The top bit is clear, so sign extension leaves it as it is,
    // unlike the 4 further down.
    EXPECT_EQ(copy->motionHeld, 3);
    EXPECT_EQ(copy->animStartTick, 29); // held animations start one tick earlier
    EXPECT_EQ(ClientUnitHalf(copy)->animationTicks, std::vector<float>{31.0f});
    ASSERT_EQ(ClientUnitHalf(copy)->hits.size(), 1u);
    EXPECT_EQ(ClientUnitHalf(copy)->hits[0].first, 2);
    EXPECT_NEAR(ClientUnitHalf(copy)->hits[0].second, 0.5f, 0.01f);
    EXPECT_EQ(ClientUnitHalf(copy)->bodyPartChanges, 3);

    unit->SetAnimationState(4, 5, INT32_MIN, 1); // the earliest tick has no tick before it
    unit->WriteDeltaUpdate();
    ASSERT_EQ(ReadBlock(copy, 1, StreamBytes(unit->GetUpdateState().GetPackedB())), 1);
    // Taking one from the smallest int would overflow, so for a held animation this start tick has
    // to arrive unchanged.
    EXPECT_EQ(copy->animStartTick, INT32_MIN);

    unit->SetMotionHeld(4); // bit pattern 100 reads as -4
    unit->dead = 1;
    unit->SetChanged(CUnit::kChannelMotionFlags);
    unit->WriteDeltaUpdate();
    ASSERT_EQ(ReadBlock(copy, 1, StreamBytes(unit->GetUpdateState().GetPackedB())), 1);
    EXPECT_EQ(copy->dead, -1);
    EXPECT_EQ(copy->motionHeld, -4);
}

TEST_F(UnitReplicationTest, HiddenEquipmentAndOwnersOfOtherPlayers)
{
    CUnit* unit = server.CreateUnit(50, kUnitKey);
    unit->WriteFullUpdate();
    server.objects.EquipFromPrototype(unit, "Hero");
    unit->SetEquipmentSlot0Shown(false);
    unit->SetOwner(&otherPlayer);
    unit->WriteDeltaUpdate();
    bool whole = false;
    CUnit* copy = See(client, unit, 0, whole);
    ASSERT_TRUE(whole);
    // Hiding affects only what is sent: the server unit keeps its helmet while the client reads -1
    // for position 0 and the true id for position 5.
    EXPECT_TRUE(unit->equipment[0]);
    EXPECT_EQ(ClientUnitHalf(copy)->GetEquipmentIds()[0], -1);
    EXPECT_EQ(ClientUnitHalf(copy)->GetEquipmentIds()[5], 0x40005);
    EXPECT_FALSE(copy->HasOwner()); // another player's unit is not linked here
    EXPECT_TRUE(localPlayer.units.empty());

    unit->SetEquipmentSlot0Shown(true);
    unit->WriteDeltaUpdate();
    // SetEquipmentSlot0Shown must mark the items channel itself, since nothing else here does;
    // otherwise the client would go on seeing an empty position.
    EXPECT_EQ(unit->GetUpdateState().GetLastMask() & (1u << CUnit::kChannelItems), 1u << CUnit::kChannelItems);
    ASSERT_EQ(ReadBlock(copy, 1, StreamBytes(unit->GetUpdateState().GetPackedB())), 1);
    client.linksEveryUnit = true;
    // The owner has not changed, so the sides channel is marked by hand to send it again. The
    // client decides on the link when it reads this channel, and linksEveryUnit has only just been
    // set.
    unit->SetChanged(CUnit::kChannelSides);
    unit->WriteDeltaUpdate();
    ASSERT_EQ(ReadBlock(copy, 1, StreamBytes(unit->GetUpdateState().GetPackedB())), 1);
    EXPECT_EQ(ClientUnitHalf(copy)->GetEquipmentIds()[0], 0x30005);
    EXPECT_EQ(copy->GetOwnerPlayer(), &localPlayer); // the connection links every owned unit

    unit->SetOwner(nullptr);
    unit->WriteDeltaUpdate();
    ASSERT_EQ(ReadBlock(copy, 1, StreamBytes(unit->GetUpdateState().GetPackedB())), 1);
    EXPECT_FALSE(copy->HasOwner());
    EXPECT_TRUE(localPlayer.units.empty());
}

TEST_F(UnitReplicationTest, EffectsReachTheMapHalfAfterTheUnitsChannels)
{
    CUnit* unit = server.CreateUnit(51, kUnitKey);
    unit->WriteFullUpdate();
    CMapObjectEffect effect;
    effect.type = 9;
    effect.power = 3;
    effect.remainingTicks = 100;
    unit->AddEffect(effect);
    unit->WriteDeltaUpdate();
    bool whole = false;
    CUnit* copy = See(client, unit, 0, whole);
    ASSERT_TRUE(whole);
    // The client world's map half is a recording one: it keeps one bool for each time it is told
    // of effects, true for a whole object and false for a delta.
    auto* mapHalf = dynamic_cast<CTestClientHalf*>(copy->GetMapHalf());
    ASSERT_NE(mapHalf, nullptr);
    // First sight: the effects came with the whole object.
    EXPECT_EQ(mapHalf->effectReads, std::vector<bool>{true});

    // A delta without effects tells nothing; one with them tells a delta.
    unit->SetCommandFlag(0);
    unit->WriteDeltaUpdate();
    ASSERT_EQ(ReadBlock(copy, 1, StreamBytes(unit->GetUpdateState().GetPackedB())), 1);
    EXPECT_EQ(mapHalf->effectReads, std::vector<bool>{true});
    unit->AddEffect(effect);
    unit->WriteDeltaUpdate();
    ASSERT_EQ(ReadBlock(copy, 1, StreamBytes(unit->GetUpdateState().GetPackedB())), 1);
    EXPECT_EQ(mapHalf->effectReads, (std::vector<bool>{true, false}));
    // Adding the same effect again appends a second entry; it neither replaces nor merges with the
    // first.
    EXPECT_EQ(copy->GetEffects().size(), 2u);
}

// The channels byte for byte for one unit: a round trip passes two fields that the writer and the
// reader swap alike, this does not.
TEST_F(UnitReplicationTest, ChannelsFourToThirteenByteForByte)
{
    CUnit* unit = server.CreateUnit(50, kUnitKey);
    server.objects.ApplyPrototype(unit, "Guard");
    unit->AddWeapon(server.items.CreateItemByName("sword"));  // kind word 0x10004
    unit->AddWeapon(server.items.CreateItemByName("bow"));    // 0x20004
    unit->EquipItem(server.items.CreateItemByName("helmet")); // position 0, 0x30005
    unit->EquipItem(server.items.CreateItemByName("boots"));  // position 5, 0x40005
    unit->SetName("Bera");
    unit->SetSide(4);
    unit->SetHostileSides(0x12);
    unit->SetHostileFilter(0x10);
    unit->SetOwner(&serverPlayer);
    unit->SetMovementModes(1, 3);
    unit->currentWeapon = 1;
    unit->SetAnimMode(2);
    unit->SetMotionHeld(5);
    // Together with mode 2 and held 5 this gives the flag byte 0x02 | 0x28 | 0x80 = 0xAA. The
    // field marks no channel, but the loop below marks them all.
    unit->moving = 1;
    // The four bytes of the tick all differ, so a wrong byte order shows at once: it has to be
    // sent as 04 03 02 01.
    unit->SetAnimationState(3, 254, 0x01020304, 1);
    unit->SetCommandFlag(0);
    for (int i = 0; i < CUnit::kPerceptionSize; ++i)
        unit->perception[i] = static_cast<uint8_t>(0xA0 + i);
    // The content of a channel as the writer handed it to the coder, and what it sends (raw values
    // go into it as they are).
    auto Channel = [unit](int n) { return StreamBytes(unit->GetUpdateState().GetChannel(n).GetBaselineB()); };
    auto Sent = [unit](int n) { return StreamBytes(unit->GetUpdateState().GetChannel(n).GetOutputB()); };
    // Appends a word with its lowest byte first, independent of the byte order of the machine that
    // runs the test.
    auto Put32 = [](Bytes& bytes, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };

    // Marks the channels from the parameters to the command flag, so each is written whether or
    // not the setter used above marks it.
    for (int n = CUnit::kChannelParams; n <= CUnit::kChannelCommand; ++n)
        unit->SetChanged(n);
    unit->WriteDeltaUpdate();

    Bytes summary(CUnitParamsSummary::kSize);
    unit->unitSummary.Write(summary.data());
    EXPECT_EQ(Channel(4), summary);

    Bytes items;
    // The four weapon slots come first and the seven equipment positions after them, 44 bytes in
    // all. An empty place is 0xFFFFFFFF, the -1 that the client half reports.
    for (uint32_t id : {0x10004u, 0x20004u, 0xFFFFFFFFu, 0xFFFFFFFFu})
        Put32(items, id);
    for (uint32_t id : {0x30005u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x40005u, 0xFFFFFFFFu})
        Put32(items, id);
    EXPECT_EQ(Channel(5), items);

    EXPECT_EQ(Channel(6), (Bytes{1, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0}));
    // Bits 0-2 mode 2, bits 3-5 held 5, bit 6 dead 0, bit 7 moving 1.
    EXPECT_EQ(Channel(7), (Bytes{0x02 | 5 << 3 | 0x80}));
    // The tick goes out as it was set although the animation is held, so the step to one tick
    // earlier is taken by the reader.
    EXPECT_EQ(Channel(8), (Bytes{3, 254, 0x04, 0x03, 0x02, 0x01, 1}));
    EXPECT_EQ(Sent(9), (Bytes{'B', 'e', 'r', 'a', 0})); // a raw string
    // The path goal begins with its type and its cell count (its bytes: the goal's own tests).
    ASSERT_GE(Channel(10).size(), 3u);
    // Bytes 1 and 2 are the cell count. It is 0 because this unit was never given a route.
    EXPECT_EQ(Channel(10)[1], 0);
    EXPECT_EQ(Channel(10)[2], 0);
    // The masks ANDed, the side byte, the owner's key.
    EXPECT_EQ(Channel(11), (Bytes{0x10, 0, 0, 0, 4, 7, 0, 0, 0}));
    Bytes perception(unit->perception, unit->perception + CUnit::kPerceptionSize);
    EXPECT_EQ(Channel(12), perception);
    EXPECT_EQ(Channel(13), (Bytes{0, 0, 0, 0}));

    // Hidden equipment sends position 0 empty.
    unit->SetEquipmentSlot0Shown(false);
    unit->WriteDeltaUpdate();
    const Bytes hidden = Channel(5);
    ASSERT_EQ(hidden.size(), items.size());
    // Four weapon ids of four bytes come before the equipment, so position 0 fills bytes 16 to 19.
    EXPECT_EQ(Bytes(hidden.begin() + 16, hidden.begin() + 20), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}
