// Units fighting on the sample zone: the hit roll, the taking of hits with its protections and the
// experience of a kill, a duel to the death, taming, enemy claims, and the server half's save in the
// middle of a fight, in older formats and from hostile bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cstring>
#include <iostream>

#include "core/math/CrtRand.h"
#include "core/math/IsaacRandom.h"
#include "core/streams/MemoryStream.h"
#include "platform/DebugOutput.h"
#include "world/items/Item.h"
#include "world/items/Spell.h"
#include "world/objects/MapObjectServer.h"
#include "world/units/CombatFixtures.h"
#include "world/rules/UnitsDatabase.h"
#include "world/units/server/combat/CombatMath.h"

using namespace unit_fixtures;

namespace {

// A name-made key: the full character rules apply to its unit.
constexpr int32_t kHeroKey = 1500000001;
// The log checks below search for "Unit 2001" as literal text, so a change of this key has to be
// made there too.
constexpr int32_t kWolfKey = 2001;

class CombatTest : public ::testing::Test {
protected:
    // A failed assertion in SetUp makes gtest skip the test body, so no test runs on an
    // installation or map that did not load.
    void SetUp() override
    {
        ASSERT_TRUE(installation.loaded);
        ASSERT_TRUE(world.mapLoaded);
    }
    // The fights write damage and ai lines that the streams hold back while their category is off;
    // they are let go here so that no later test reads them.
    void TearDown() override
    {
        const int mask = g_consoleFilterMask;
        // Every category is opened so that the flush really lets the held lines out, and the sink
        // is taken away first so they do not end in some test's collected text. The former mask
        // comes back last.
        g_consoleFilterMask = CONSOLE_ALL;
        SetConsoleTextSink(nullptr);
        for (std::ostream* out : {&AiOut(), &RpgOut(), &UnitAcksOut(), &EventOut()})
            out->flush();
        g_consoleFilterMask = mask;
    }

    // A fighter without weapons whose blows are its natural attack.
    CUnit* Fighter(CCombatTestWorld& in, const CVector& at, int32_t key, const char* prototype, float attack,
                   float defence)
    {
        CUnit* unit = in.PlaceUnit(at, key, prototype);
        // The prototype may bring a weapon; -1 deselects it, so the natural values set below
        // decide the blows.
        unit->currentWeapon = -1;
        CUnitParams& p = ServerUnitHalf(unit)->GetParams();
        p.naturalAttack = attack;
        p.naturalDefence = defence;
        // With no spread and no damage range the fighter's blows do not vary: the damage is the
        // minimum of 6, a number the save test looks for in the pending blow. Tests that need
        // chance or harder blows change these fields afterwards.
        p.naturalSpread = 0.0f;
        p.naturalSpeed = 0.0f;
        p.naturalMinDamage = 6.0f;
        p.naturalDamageRange = 0.0f;
        p.naturalAttackPeriod = 10.0f;
        for (float& share : p.naturalDamageShares)
            share = 0.0f;
        p.naturalDamageShares[kDamageSlashing] = 1.0f;
        // Body parts whose shares make the whole body, at full health.
        const float shares[kBodyPartCount] = {0.1f, 0.4f, 0.1f, 0.1f, 0.15f, 0.15f};
        // The six shares add up to 1.0, but a figure may lack some parts. The total counts the
        // present ones, so the shares can be scaled to the whole body again.
        float total = 0.0f;
        for (int i = 0; i < kBodyPartCount; ++i) {
            CBodyPart& part = p.bodyParts[i];
            // Written as a negated comparison, the test treats zero, negative and not-a-number
            // maxima alike as a part the figure does not have.
            if (!(part.maxHitPoints > 0.0f))
                part.state = HL_ABSENT;
            part.share = part.state == HL_ABSENT ? 0.0f : shares[i];
            total += part.share;
            part.hitPoints = part.maxHitPoints;
        }
        // Example: if one part with share 0.1 is absent, the total is 0.9 and the part with 0.4
        // becomes about 0.444. The shares add up to 1 again.
        for (CBodyPart& part : p.bodyParts)
            part.share /= total;
        // This comes last because it works from the parameters and body parts set above; called
        // earlier, it would use the prototype's values.
        p.Recalculate(unit->GetDefence(), unit);
        return unit;
    }

    // Writes the server half alone, without the rest of the unit, in the layout of the given
    // version. Tests compare these bytes to tell whether a half has changed.
    static std::vector<uint8_t> HalfBytes(CUnit* unit, int32_t version = CDataStream::kCurrentVersion)
    {
        CMemoryStream stream;
        ServerUnitHalf(unit)->SaveFormat(stream, version);
        return {stream.GetBuffer(), stream.GetBuffer() + stream.GetSize()};
    }
    static bool LoadHalf(CUnit* unit, const std::vector<uint8_t>& bytes, int32_t version = CDataStream::kCurrentVersion)
    {
        CMemoryStream stream;
        // A cut at length 0 gives an empty vector, for which there is nothing to write; the load
        // then starts on an empty stream.
        if (!bytes.empty())
            stream.Write(bytes.data(), static_cast<int>(bytes.size()));
        // Writing leaves the position at the end, so the stream is rewound before the load.
        stream.Seek(0);
        // The bytes of the half do not tell the reader their version here; it is set on the
        // stream, and it must be the one they were written with.
        stream.SetVersion(version);
        ServerUnitHalf(unit)->Load(stream);
        return stream.IsOk();
    }

    // The order of these members matters. They are destroyed from last to first, so the world and
    // its units go before the installation the world refers to and before the players its units
    // may belong to.
    CTestPlayer player{7, 1};
    CTestPlayer rival{8, 2};
    CTestInstallation installation;
    CCombatTestWorld world{installation};
};

} // namespace

TEST_F(CombatTest, HitRollWeighsCalledShotsBackstabsStanceAndElements)
{
    struct Case {
        const char* name;
        int32_t location;
        bool calledShot;
        float multiplier;
        bool elemental;
        bool victimInStance;
        float defence;
        bool hit;
    };
    // The attacker's value is 20 less the distance term (2 x 1 / (0.75 x 20)), about 19.87.
    const Case cases[] = {
        {"body", 1, false, 1.0f, false, false, 15.0f, true},
        {"called shot at the body costs nothing", 1, true, 1.0f, false, false, 19.0f, true},
        {"called shot at the head costs 25, never below 0", 0, true, 1.0f, false, false, 0.0f, true},
        {"head shot against any defence", 0, true, 1.0f, false, false, 1.0f, false},
        {"called shot at a limb costs 10", 4, true, 1.0f, false, false, 9.0f, true},
        {"limb shot against more", 4, true, 1.0f, false, false, 10.0f, false},
        {"backstab ignores defence", 1, false, 2.0f, false, false, 100.0f, true},
        {"no backstab at a victim in stance", 1, false, 2.0f, false, true, 100.0f, false},
        {"elemental always hits", 0, true, 1.0f, true, false, 1000.0f, true},
    };
    // The two stand 1 apart and the attacker has no spread, so the attack value is the same in
    // each case and the table's defences can sit close to the limits.
    CUnit* attacker = Fighter(world, OnMeadow(0.0f, 0.0f), 1000, "Guard", 20.0f, 0.0f);
    CUnit* victim = Fighter(world, OnMeadow(1.0f, 0.0f), 1001, "Guard", 0.0f, 0.0f);
    victim->collisionRadius = 0.75f;
    // Worked through with about 19.87: a called head shot takes off 25 and stops at 0, which hits
    // defence 0 and misses 1. A limb shot leaves about 9.87, which hits 9 and misses 10. A called
    // body shot keeps the full value and hits 19.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CUnitServer* half = ServerUnitHalf(victim);
        half->GetParams().naturalDefence = c.defence;
        // The stance is written straight into the wanted posture, past the orders that would
        // normally change it. It is set in both directions for each case, so the stance case does
        // not carry over to the elemental one.
        const_cast<CPosture&>(half->GetWantedPosture()).stance = c.victimInStance ? 1 : 0;
        CDamageRecord record;
        ClearDamageRecord(record);
        // The kind of damage that has an amount decides whether the blow counts as elemental:
        // thermal does, slashing does not.
        record.amounts[c.elemental ? kDamageThermal : kDamageSlashing] = 1.0f;
        record.location = c.location;
        record.sourceValue = c.calledShot ? 1 : 0;
        record.extraMultiplier = c.multiplier;
        EXPECT_EQ(half->ResolveHit(record, attacker), c.hit);
        // The verdict is also left in the record, as the largest or the lowest finite float, so a
        // later comparison with any ordinary defence comes out the way the roll did.
        EXPECT_EQ(record.attackValue, c.hit ? FLT_MAX : -FLT_MAX);
    }
}

TEST_F(CombatTest, ProtectedPlayersAndOtherPlayersUnitsTakeNoDamage)
{
    CUnit* attacker = Fighter(world, OnMeadow(0.0f, 0.0f), 1000, "Guard", 20.0f, 0.0f);
    CUnit* victim = Fighter(world, OnMeadow(1.0f, 0.0f), 1001, "Guard", 0.0f, 0.0f);
    victim->SetOwner(&player);
    const float before = victim->GetDefence().hitPoints;
    world.link.protection = 1;
    // The same default record kills the victim at the end of this test, so the 0 here comes from
    // the protection and not from a blow too weak to hurt.
    EXPECT_EQ(ServerUnitHalf(victim)->TakeHit(CDamageRecord{}, attacker, attacker), 0);
    world.link.protection = 0;
    // The protection is off again by now, so what refuses this hit is that the two units belong to
    // different players.
    attacker->SetOwner(&rival);
    EXPECT_EQ(ServerUnitHalf(victim)->TakeHit(CDamageRecord{}, attacker, attacker), 0);
    EXPECT_EQ(victim->GetDefence().hitPoints, before);
    EXPECT_FALSE(victim->dead);
    // Attacker and victim now share an owner, and the hit goes through: the refusal above concerns
    // other players' units, not units with a player in general.
    attacker->SetOwner(&player);
    EXPECT_EQ(ServerUnitHalf(victim)->TakeHit(CDamageRecord{}, attacker, attacker), 1) << "the player's own unit";
    EXPECT_TRUE(victim->dead);
    EXPECT_TRUE(world.experience.empty()) << "a unit with a player gives no experience";
}

TEST_F(CombatTest, KillOfAnAIUnitByAPlayersUnitAwardsThePrototypesExperience)
{
    CAiCapture ai;
    CUnit* hero = Fighter(world, OnMeadow(0.0f, 0.0f), kHeroKey, "Hero", 20.0f, 0.0f);
    hero->SetOwner(&player);
    CUnit* wolf = Fighter(world, OnMeadow(1.0f, 0.0f), kWolfKey, "Wolf", 0.0f, 0.0f);
    EXPECT_EQ(ServerUnitHalf(wolf)->TakeHit(CDamageRecord{}, hero, hero), 1);
    EXPECT_TRUE(wolf->dead);
    const CUnitPrototype* wolfPrototype = wolf->GetPrototype();
    ASSERT_NE(wolfPrototype, nullptr);
    ASSERT_EQ(world.experience.size(), 1u);
    EXPECT_EQ(world.experience[0].first, &player);
    EXPECT_EQ(world.experience[0].second, wolfPrototype->killExperience);
    // Checks the three parts a kill leaves in the ai text: who attacked whom, the body part text
    // for a blow on all of it, and the line of the death itself.
    const std::string log = CAiCapture::text();
    EXPECT_NE(log.find("Unit 2001 was attacked by 1500000001 skill="), std::string::npos) << log;
    EXPECT_NE(log.find(" destHL=all\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Unit 2001 damaged to death\n"), std::string::npos) << log;

    // In a network game the experience goes to no one player.
    world.network = true;
    CUnit* second = Fighter(world, OnMeadow(-1.0f, 0.0f), 2002, "Wolf", 0.0f, 0.0f);
    // The hero still belongs to the player, so the null receiver checked below comes from the
    // network game and not from a missing owner.
    ServerUnitHalf(second)->TakeHit(CDamageRecord{}, hero, hero);
    ASSERT_EQ(world.experience.size(), 2u);
    EXPECT_EQ(world.experience[1].first, nullptr);
    EXPECT_NE(second->GetState() & 0x20000000u, 0u) << "a network corpse";
}

namespace {

// A hero ordered to attack a wolf that only stands: the state of both after each tick.
struct STrace {
    float wolfHitPoints;
    int32_t nextAttack;
    int32_t motionState;
    float x;
    float y;
    // The defaulted comparison is exact for the floats too, so a resumed fight has to repeat the
    // same numbers to the last bit, not merely come close.
    bool operator==(const STrace&) const = default;
};

// Takes what a fight changes from tick to tick: the victim's health, the hero's next attack time,
// its motion state and its place on the map.
STrace TraceOf(CUnit* hero, CUnit* wolf)
{
    CUnitServer* half = ServerUnitHalf(hero);
    return {wolf->GetDefence().hitPoints, half->GetNextAttackTick(), static_cast<int32_t>(half->GetMotionState()),
            hero->m_LocalPosition.x, hero->m_LocalPosition.y};
}

} // namespace

TEST_F(CombatTest, DuelEndsWithTheTargetsDeathLineAndItsExperienceForThePlayer)
{
    CAiCapture ai;
    std::string debugger;
    // The listener holds a reference to the local string, so it must be taken off again before the
    // test ends, which is done once the duel is over.
    platform::SetDebugOutputListener([&](const std::string& text) { debugger += text; });
    CUnit* hero = Fighter(world, OnMeadow(0.0f, 0.0f), kHeroKey, "Hero", 40.0f, 0.0f);
    hero->SetOwner(&player);
    CUnit* wolf = Fighter(world, OnMeadow(3.0f, 0.0f), kWolfKey, "Wolf", 0.0f, 0.0f);
    // Raised from the fighter's usual 6 so that the wolf falls within the ticks allowed, while the
    // test still demands more than one blow.
    ServerUnitHalf(hero)->GetParams().naturalMinDamage = 200.0f;
    ServerUnitHalf(hero)->OrderAttack(wolf, 6, false, 2);
    // Right after the call the order waits as the next one; no tick has yet made it the current
    // order.
    ASSERT_EQ(ServerUnitHalf(hero)->GetNextOrder().type, OrderType::Attack);
    int32_t blows = 0;
    float lastHitPoints = wolf->GetDefence().hitPoints;
    // The loop runs on until the death has been reported, which is a state of its own beside the
    // dead flag. The limit of 3000 ticks turns a duel that does not end into a failed check
    // instead of a hang.
    for (int i = 0; i < 3000 && !ServerUnitHalf(wolf)->IsDeathReported(); ++i) {
        world.CombatTick({hero, wolf});
        // The mark moves when health falls below the lowest value seen, so healing does not raise
        // it. A fall from 35 to 31 after a mark of 30 is not counted; the count may miss a blow
        // but does not take healing for one.
        if (wolf->GetDefence().hitPoints < lastHitPoints) {
            ++blows;
            lastHitPoints = wolf->GetDefence().hitPoints;
        }
    }
    EXPECT_TRUE(wolf->dead);
    EXPECT_GT(blows, 1) << "the attack order strikes again after its period";
    EXPECT_TRUE(ServerUnitHalf(wolf)->IsDeathReported());
    EXPECT_NE(CAiCapture::text().find("Unit 2001 damaged to death\n"), std::string::npos);
    // The sample figures have no animations: each swing's complaint is for a debugger, not the ai stream.
    platform::SetDebugOutputListener(nullptr);
    EXPECT_NE(debugger.find("Unit 1500000001: no proper attack animation found\n"), std::string::npos);
    EXPECT_EQ(CAiCapture::text().find("no proper attack animation"), std::string::npos);
    ASSERT_EQ(world.experience.size(), 1u);
    EXPECT_EQ(world.experience[0].first, &player);
    EXPECT_EQ(world.experience[0].second, wolf->GetPrototype()->killExperience);
    // The order ends once its target is dead.
    world.CombatTick({hero, wolf});
    world.CombatTick({hero, wolf});
    EXPECT_NE(ServerUnitHalf(hero)->GetCurrentOrder().type, OrderType::Attack);
}

TEST_F(CombatTest, FightSavedMidwayContinuesTickForTickAfterLoading)
{
    CIsaacRandom::Words seed{};
    seed[0] = 12345;
    // The generator is shared by the whole process and may already be in use by an earlier test,
    // so it is seeded just once. The comparison does not need a known seed, because the state
    // itself is copied below.
    if (!GetIsaacRandom().IsInitialized())
        GetIsaacRandom().InitSeeded(seed);
    CrtSrand(1);
    CUnit* hero = Fighter(world, OnMeadow(0.0f, 0.0f), kHeroKey, "Hero", 22.0f, 0.0f);
    hero->SetOwner(&player);
    world.players.push_back(&player);
    CUnit* wolf = Fighter(world, OnMeadow(4.0f, 1.0f), kWolfKey, "Wolf", 0.0f, 12.0f);
    ServerUnitHalf(wolf)->GetParams().naturalSpread = 0.0f;
    // A spread of 16 on an attack of 22 against a defence of 12 brings the random generator into
    // the hit roll, so a resumed fight that drew other numbers could go another way.
    ServerUnitHalf(hero)->GetParams().naturalSpread = 16.0f;
    ServerUnitHalf(hero)->GetParams().naturalMinDamage = 40.0f;
    ServerUnitHalf(hero)->OrderAttack(wolf, 6, false, 2);
    for (int i = 0; i < 25; ++i)
        world.CombatTick({hero, wolf});
    // Saves the whole unit, not just the server half as HalfBytes does, because the copies in the
    // second world start from newly created units.
    auto saveUnit = [](CUnit* unit) {
        CMemoryStream stream;
        unit->Save(stream);
        return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
    };
    const std::vector<uint8_t> heroBytes = saveUnit(hero);
    const std::vector<uint8_t> wolfBytes = saveUnit(wolf);
    // Copied at the moment of the save, before the uninterrupted run draws further numbers from
    // it. Without this copy the resumed run would meet different rolls.
    const CIsaacRandom generator = GetIsaacRandom();
    const int32_t tick = world.tick;

    std::vector<STrace> uninterrupted;
    for (int i = 0; i < 120; ++i) {
        world.CombatTick({hero, wolf});
        uninterrupted.push_back(TraceOf(hero, wolf));
    }

    CCombatTestWorld loaded{installation};
    loaded.players.push_back(&player);
    // Both clocks are set to the time of the save before anything is loaded, since a unit keeps
    // absolute ticks, such as that of its next attack.
    loaded.tick = tick;
    loaded.map.SetWorldTick(tick);
    // Both units exist before either is loaded, with the keys they were saved under, so the hero's
    // attack order can find its wolf.
    CUnit* hero2 = loaded.CreateUnit(50, kHeroKey);
    CUnit* wolf2 = loaded.CreateUnit(50, kWolfKey);
    for (auto [unit, bytes] : {std::pair{hero2, &heroBytes}, std::pair{wolf2, &wolfBytes}}) {
        CMemoryStream stream;
        stream.Write(bytes->data(), static_cast<int>(bytes->size()));
        stream.Seek(0);
        unit->Load(stream);
        ASSERT_TRUE(stream.IsOk());
        // The grid and the list of placed units get the unit after its load, when it has its saved
        // position; inserted earlier it would be filed under the wrong place.
        loaded.map.GetObjectGrid().Insert(unit);
        loaded.placed.push_back(unit);
    }
    // Compared before the first tick, while nothing has moved on: a field lost in loading shows
    // here, not just as a later difference between the fights.
    EXPECT_EQ(saveUnit(hero2), heroBytes) << "the loaded hero saves as it was saved";
    // Put back directly before the second run, so that numbers drawn while creating and loading
    // the units cannot shift the sequence.
    GetIsaacRandom() = generator;
    std::vector<STrace> resumed;
    for (int i = 0; i < 120; ++i) {
        loaded.CombatTick({hero2, wolf2});
        resumed.push_back(TraceOf(hero2, wolf2));
    }
    ASSERT_EQ(resumed.size(), uninterrupted.size());
    for (size_t i = 0; i < resumed.size(); ++i) {
        SCOPED_TRACE(i);
        // Stops at the first tick that differs, with its index in the trace; what follows would
        // merely be consequences of it.
        ASSERT_EQ(resumed[i], uninterrupted[i]);
    }
    // The wolf heals between blows: a blow is a fall from one tick to the next.
    bool struck = false;
    // Two fights in which nothing happened would also match tick for tick, so this makes sure
    // there was something to compare.
    for (size_t i = 1; i < uninterrupted.size(); ++i)
        struck = struck || uninterrupted[i].wolfHitPoints < uninterrupted[i - 1].wolfHitPoints;
    EXPECT_TRUE(struck) << "blows landed after the save";
}

TEST_F(CombatTest, OlderSavesLoadByTheirVersionGates)
{
    CUnit* hero = Fighter(world, OnMeadow(0.0f, 0.0f), kHeroKey, "Hero", 40.0f, 0.0f);
    CUnit* wolf = Fighter(world, OnMeadow(1.5f, 0.0f), kWolfKey, "Wolf", 0.0f, 0.0f);
    ServerUnitHalf(hero)->OrderAttack(wolf, 1, false, 2);
    // Ticks until the hero is in the middle of its swing, when the plan and the pending blow are
    // filled, and gives up after 40 ticks.
    for (int i = 0; i < 40 && ServerUnitHalf(hero)->GetMotionState() != MotionState::Action; ++i)
        world.CombatTick({hero, wolf});
    CUnitServer* half = ServerUnitHalf(hero);
    ASSERT_EQ(half->GetMotionState(), MotionState::Action);
    // Both values must differ from 0 before saving, or a field that an old format leaves out could
    // not be told from one that was loaded.
    ASSERT_NE(half->GetPlan().targetVector.x, 0.0f);
    ASSERT_EQ(half->GetPendingDamage().power, 6.0f);

    struct Case {
        int32_t version;
        bool targetVector;
        bool pendingDamage;
    };
    // Version 71 carries neither field, 104 has the target vector but not the pending blow, and
    // 105 has both, which puts the gate of the pending blow exactly at 105.
    for (const Case c : {Case{71, false, false}, Case{104, true, false}, Case{105, true, true}}) {
        SCOPED_TRACE(c.version);
        // Adding the version gives the copies separate keys: 3071, 3104 and 3105.
        CUnit* copy = world.CreateUnit(50, 3000 + c.version);
        ASSERT_TRUE(LoadHalf(copy, HalfBytes(hero, c.version), c.version));
        CUnitServer* loaded = ServerUnitHalf(copy);
        EXPECT_EQ(loaded->GetPlan().hitTick, half->GetPlan().hitTick);
        EXPECT_EQ(loaded->GetPlan().targetVector.x, c.targetVector ? half->GetPlan().targetVector.x : 0.0f);
        EXPECT_EQ(loaded->GetPendingDamage().power, c.pendingDamage ? 6.0f : 0.0f);
        // The factor is 1 even in versions that do not store the blow, so an absent blow has the
        // neutral factor and not 0.
        EXPECT_EQ(loaded->GetPendingDamage().armourFactor, 1.0f);
        EXPECT_EQ(loaded->GetCurrentOrder().type, OrderType::Attack);
        // The order's reference leads back to the same wolf because the copy is loaded into the
        // world where the wolf still lives.
        EXPECT_EQ(loaded->GetCurrentOrder().target.Get(), wolf);
    }
}

TEST_F(CombatTest, HalfBlockBytesAndHostileBlocksRefusedWithoutChange)
{
    CUnit* hero = Fighter(world, OnMeadow(0.0f, 0.0f), kHeroKey, "Hero", 40.0f, 0.0f);
    const std::vector<uint8_t> bytes = HalfBytes(hero);
    // The head: both hold flags, an empty sequence with no start tick.
    const std::vector<uint8_t> head = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    // Stops the test if the block is too short; the head and tail comparisons below step into it
    // by fixed distances.
    ASSERT_GT(bytes.size(), 200u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10), head);
    // The tail: no waiting, no blocking unit, busy-until -1, the constant 2, the action-started
    // flag, the protection tail (refreshed with the equipment: no natural defence, then the
    // fighter's protections 2..14), the idle count and the pending blow (zero, armour factor 1.0).
    std::vector<uint8_t> tail = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0, 0, 0};
    // Seven protections of two bytes each, low byte first. With the 16 bytes before them, the 4 of
    // the idle count and the 60 of the blow, the compared tail is 94 bytes long.
    for (uint8_t protection = 2; protection <= 14; protection += 2)
        tail.insert(tail.end(), {protection, 0});
    const int32_t idle = ServerUnitHalf(hero)->GetIdleCount();
    // The idle count is taken from the unit and laid out byte by byte, lowest first, so the
    // expected bytes do not depend on the order used by the machine that runs the test.
    for (int i = 0; i < 4; ++i)
        tail.push_back(static_cast<uint8_t>(idle >> (8 * i)));
    std::vector<uint8_t> blow(60, 0);
    // The float's bit pattern is 0x3F800000, so bytes 40 to 43 of the blow become 00 00 80 3F and
    // the others stay 0.
    const uint32_t one = std::bit_cast<uint32_t>(1.0f);
    for (int i = 0; i < 4; ++i)
        blow[40 + static_cast<size_t>(i)] = static_cast<uint8_t>(one >> (8 * i));
    tail.insert(tail.end(), blow.begin(), blow.end());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - static_cast<std::ptrdiff_t>(tail.size()), bytes.end()), tail);

    // A cut block at any length is refused and leaves the half as it was.
    CUnit* target = Fighter(world, OnMeadow(2.0f, 0.0f), 2500, "Guard", 5.0f, 5.0f);
    const std::vector<uint8_t> before = HalfBytes(target);
    // Steps of 7 bytes begin at the empty block and land at changing places inside the fields
    // while keeping the number of loads small.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        EXPECT_FALSE(LoadHalf(target, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut))));
        // The target is saved again after each refusal: a load that had applied its first fields
        // before noticing the cut would show up here.
        ASSERT_EQ(HalfBytes(target), before) << cut;
    }
    // Counts far beyond what is left are refused before anything is allocated.
    std::vector<uint8_t> hostile = bytes;
    // The animation sequence's count: 0x7FFFFFFF steps.
    hostile[2] = hostile[3] = hostile[4] = 0xFF;
    // The count sits in bytes 2 to 5, low byte first, right after the two flags. FF FF FF 7F is
    // the largest positive 32-bit number.
    hostile[5] = 0x7F;
    EXPECT_FALSE(LoadHalf(target, hostile));
    std::vector<uint8_t> negative = bytes;
    // The other three bytes of the count are 0 in the good block, so 0x80 in the highest one gives
    // the lowest 32-bit number. This catches a check that looks for too large a count and forgets
    // the sign.
    negative[5] = 0x80;
    EXPECT_FALSE(LoadHalf(target, negative));
    EXPECT_EQ(HalfBytes(target), before);
}

TEST_F(CombatTest, AlliesWithinTheClaimRadiusEndKnowingTheUnionOfTheirEnemies)
{
    CUnit* a = Fighter(world, OnMeadow(0.0f, 0.0f), 1000, "Guard", 0.0f, 0.0f);
    CUnit* b = Fighter(world, OnMeadow(2.0f, 0.0f), 1001, "Guard", 0.0f, 0.0f);
    world.CombatTick({a, b});
    a->side = b->side = 3;
    // Each bit stands for one side: 0x5 is 0 and 2, 0x12 is 1 and 4. Their union is 0x17, the
    // value expected of a below.
    a->hostileSides = 0x5;
    b->hostileSides = 0x12;
    // Marks a's hostility as changed before the claims are spread; only a gets the mark and only a
    // is told to spread.
    a->SetState(a->GetState() | CUnit::kHostilityChanged);
    ServerUnitHalf(a)->SpreadClaims();
    EXPECT_EQ(ServerUnitHalf(a)->GetKnownEnemies(), 0x17u);
    EXPECT_EQ(ServerUnitHalf(b)->GetKnownEnemies(), 0x5u) << "b hears a's claim";
    const auto& heard = CCombatTestWorld::BrainOf(b)->claims;
    ASSERT_EQ(heard.size(), 1u);
    // The claims arrive as one text with a sentence for each bit of 0x5, lowest first, and not as
    // two separate calls.
    EXPECT_EQ(heard[0], "Unit 1000 claims that player 0 are enemies! Unit 1000 claims that player 2 are enemies! ");
    EXPECT_EQ(CCombatTestWorld::BrainOf(a)->claims.size(), 1u);
}

TEST_F(CombatTest, TamingNeedsThreeSuccessesAndAFailureBySameSideUndoesIt)
{
    CUnit* tamer = Fighter(world, OnMeadow(0.0f, 0.0f), kHeroKey, "Hero", 0.0f, 0.0f);
    CUnit* wolf = Fighter(world, OnMeadow(1.0f, 0.0f), kWolfKey, "Wolf", 0.0f, 0.0f);
    world.CombatTick({tamer, wolf});
    ASSERT_NE(CCombatTestWorld::BrainOf(wolf), nullptr);
    tamer->side = 1;
    wolf->side = 5;
    CUnitServer* half = ServerUnitHalf(wolf);
    half->GetParams().useSkills[USE_SKILL_TAMING] = 0;
    // Taken as the yardstick for all the attempts: the wolf's own skill value with its items
    // counted. The skills passed below are written as distances from it.
    const float r = half->GetParams().GetUseSkillWithItems(USE_SKILL_TAMING, wolf);
    EXPECT_FALSE(half->Tame(tamer, r)) << "the skill must exceed the threshold";
    EXPECT_TRUE(half->Tame(tamer, r + 1.0f));
    EXPECT_EQ(half->GetTameStage(), 1);
    // Bit 1 stands for the tamer's side 1. The first stage clears it in the filter, while the
    // wolf's own side is still to change in the second.
    EXPECT_EQ(wolf->hostileFilter & 0x2u, 0u);
    // Each stage asks for more than the last; the test goes up by 10, with r + 1, r + 11 and r +
    // 21.
    EXPECT_TRUE(half->Tame(tamer, r + 11.0f));
    EXPECT_EQ(half->GetTameStage(), 2);
    EXPECT_EQ(wolf->side, 1);
    EXPECT_FALSE(half->Tame(tamer, r + 21.0f)) << "the third stage needs a tamer with a player";
    EXPECT_EQ(half->GetTameStage(), 0) << "and the failure undoes the taming";
    EXPECT_EQ(wolf->side, 5);
    // All bits are set again, so the wolf can be hostile to any side, as before the first success.
    EXPECT_EQ(wolf->hostileFilter, 0xFFFFFFFFu);

    tamer->SetOwner(&player);
    // Starts over from stage 0, since the failure above took the earlier successes away. This time
    // the tamer has a player and the third stage goes through.
    for (float extra : {1.0f, 11.0f, 21.0f})
        EXPECT_TRUE(half->Tame(tamer, r + extra));
    EXPECT_EQ(half->GetTameStage(), 3);
    EXPECT_EQ(wolf->GetOwnerPlayer(), &player);
    EXPECT_EQ(CCombatTestWorld::BrainOf(wolf)->motivations, std::vector<int32_t>{CCombatBrain::kTamedMotivation});
    wolf->SetOwner(nullptr);
}

TEST_F(CombatTest, ItemSpellsFireByThemselvesOneHealingPerTickAndShortOnesEveryNinthTick)
{
    CUnit* unit = Fighter(world, OnMeadow(0.0f, 0.0f), 1000, "Guard", 0.0f, 0.0f);
    // Clears whatever the prototype wears, so the three items put on below are the only sources of
    // item spells.
    for (auto& slot : unit->equipment)
        slot.Reset();
    // The spell outlives the item that holds it.
    struct SMagic {
        CSpell spell;
        CItemArmor item;
    };
    auto make = [](SMagic& m, int prototype, uint32_t duration) {
        // The prototype number goes into the upper 16 bits of the user value, so 24 is stored as
        // 24 << 16.
        m.spell.SetUserValue(prototype << 16);
        m.spell.flags = 0x20000;
        m.spell.manaCost = 1.0f;
        m.spell.effect.duration = duration;
        m.item.charge = 100.0f;
        m.item.AttachSpell(&m.spell);
    };
    SMagic heal1;
    SMagic heal2;
    SMagic shield;
    make(heal1, 24, 2);
    make(heal2, 24, 2);
    make(shield, 9, 20);
    // The slot order is also the order of the spell list: the healing items become entries 0 and
    // 1, the shield entry 2.
    unit->equipment[0].Assign(&heal1.item);
    unit->equipment[1].Assign(&heal2.item);
    unit->equipment[2].Assign(&shield.item);
    CUnitServer* half = ServerUnitHalf(unit);
    // The list is built from the equipment on request; it has to be rebuilt after items change, as
    // at the end of this test.
    half->RebuildItemSpells();
    ASSERT_EQ(half->GetItemSpells().size(), 3u);

    unit->summary.hitPoints = unit->summary.maxHitPoints = 50;
    half->RunItemSpells();
    EXPECT_EQ(world.casts, 1) << "at full hit points only the shield fires";
    // The shield's duration of 20 gives a wait of 17 ticks, which is longer than the rest of this
    // test, so each later cast is a healing one.
    EXPECT_EQ(half->GetItemSpells()[2].countdown, 17);
    // The cast is paid from the item's charge, 100 less the mana cost of 1.
    EXPECT_EQ(shield.item.charge, 99.0f);

    unit->summary.hitPoints = 20;
    // The test world merely counts casts and heals nobody, so the unit stays at 20 of 50 and both
    // healing items keep wanting to fire.
    half->RunItemSpells();
    EXPECT_EQ(world.casts, 2) << "one healing spell per tick";
    EXPECT_EQ(half->GetItemSpells()[0].countdown, 8) << "a duration of 3 or less waits 8 ticks";
    half->RunItemSpells();
    EXPECT_EQ(world.casts, 3);
    // The first item was set to 8 one run before the second. It stands at 7 when this loop begins,
    // reaches 0 at t = 6 and fires at t = 7; the second follows one tick later at t = 8.
    std::vector<int> fired;
    for (int t = 0; t < 9; ++t) {
        const int before = world.casts;
        half->RunItemSpells();
        if (world.casts > before)
            fired.push_back(t);
    }
    EXPECT_EQ(fired, (std::vector<int>{7, 8})) << "each healing item again on its ninth tick";

    // The list survives a save and load in order, with its countdowns.
    const std::vector<uint8_t> bytes = HalfBytes(unit);
    CUnit* copy = world.CreateUnit(50, 4000);
    ASSERT_TRUE(LoadHalf(copy, bytes));
    ASSERT_EQ(ServerUnitHalf(copy)->GetItemSpells().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ServerUnitHalf(copy)->GetItemSpells()[i].countdown, half->GetItemSpells()[i].countdown);
    // The items are locals of this test while the unit belongs to the fixture's world, so the
    // slots must let go of them before they are destroyed.
    for (auto& slot : unit->equipment)
        slot.Reset();
    half->RebuildItemSpells();
    EXPECT_TRUE(half->GetItemSpells().empty());
}

namespace {

// An AI unit acts no farther than its senses reach: its sight (by its sight factor) or its sense of
// life, never the share of sight it keeps at night, which is a percentage and no range.
TEST_F(CombatTest, AnAIUnitActsOnlyWithinItsSightOrItsSenseOfLife)
{
    CUnit* wolf = Fighter(world, OnMeadow(0.0f, 0.0f), kWolfKey, "Wolf", 0.0f, 0.0f);
    CUnit* prey = Fighter(world, OnMeadow(2.0f, 0.0f), 2002, "Wolf", 0.0f, 0.0f);
    CUnitServer* half = ServerUnitHalf(wolf);
    CUnitParams& p = half->GetParams();
    p.senses[0].current = 12.0f;
    // Set far above the other two senses on purpose: if this percentage were taken for a range,
    // the place just beyond the reach would be accepted and the test would fail.
    p.senses[1].current = 50.0f;
    p.senses[2].current = 6.0f;
    // An interaction: no line of sight is asked, so only the reach of the senses decides.
    CUnitOrder attack;
    attack.type = OrderType::Interact;
    attack.target = prey;
    // The better of the two senses counts, with 5 percent to spare. At a sight factor of 1 that is
    // 1.05 x 12 = 12.6; at 0.5 or less the sense of life takes over with 1.05 x 6 = 6.3.
    const float reach = 1.05f * std::max(6.0f, half->GetSightFactor() * 12.0f);
    EXPECT_TRUE(half->CanActFrom(attack, OnMeadow(reach - 1.0f, 0.0f), world.tick));
    EXPECT_FALSE(half->CanActFrom(attack, OnMeadow(reach + 1.0f, 0.0f), world.tick));
    // A player's unit is not held to its senses.
    wolf->SetOwner(&player);
    EXPECT_TRUE(half->CanActFrom(attack, OnMeadow(reach + 1.0f, 0.0f), world.tick));
    wolf->SetOwner(nullptr);
}

TEST_F(CombatTest, APursuerKeepsItsRouteUntilItIsAboutToArrive)
{
    CUnit* hunter = Fighter(world, OnMeadow(0.0f, 0.0f), kHeroKey, "Hero", 10.0f, 0.0f);
    CUnit* prey = Fighter(world, OnMeadow(20.0f, 0.0f), 2002, "Hero", 0.0f, 0.0f);
    CUnitServer* half = ServerUnitHalf(hunter);
    // A slow walker: its walk to the prey lasts longer than the pursuit's re-plan interval.
    half->GetParams().moveSpeedBase = 0.15f;
    // The changed base speed has to be worked into the derived values before the order is given,
    // or the walk would be planned at the old speed.
    half->RecalculateParameters(true);
    half->OnEquipmentChanged();
    half->OrderAttack(prey, 6, false, CUnitServer::kNoAck);
    int kept = 0;
    int32_t routeStart = -1;
    int32_t pursuit = half->GetLastPursuitTick();
    // Runs until a kept route has been seen once, and for no more than 120 ticks; the count after
    // the loop tells the two endings apart.
    for (int i = 0; i < 120 && kept == 0; ++i) {
        world.CombatTick({hunter, prey});
        const bool walking = half->GetMotionState() == MotionState::Walking;
        const int32_t start = half->GetPath().goal.startTick;
        // A kept route shows as two facts together: the path still has the start tick seen on the
        // tick before, yet the pursuit tick has moved. A new plan would bring a new start tick.
        if (walking && start == routeStart && half->GetLastPursuitTick() != pursuit) {
            // The same route again: it is kept until the unit is about to arrive, however long the
            // walk, rather than re-planned every intercept interval.
            const float arrival = static_cast<float>(start) + hunter->GetMotion().GetRouteTime();
            // Here the pursuit tick lies in the future: it is the start of the route plus its
            // duration, plus 5 ticks. The tolerance of 1 allows for rounding to whole ticks.
            EXPECT_NEAR(static_cast<float>(half->GetLastPursuitTick()), arrival + 5.0f, 1.0f);
            EXPECT_GT(half->GetLastPursuitTick(), world.tick + 69);
            ++kept;
        }
        // Outside walking the start is set to -1, so a route from an earlier walk is not taken for
        // the present one.
        routeStart = walking ? start : -1;
        pursuit = half->GetLastPursuitTick();
    }
    EXPECT_EQ(kept, 1);
}

} // namespace
