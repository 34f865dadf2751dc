// Duels of sample units in the real server world, with the game's own brains: where a blow comes
// from decides whether it is a backstab and which way its victim flinches or falls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "ai/brain/PlayerMotivationLink.h"
#include "ai/brain/UnitBrain.h"
#include "core/math/Quaternion.h"
#include "game/players/PartyHero.h"
#include "game/server/WorldServerFixture.h"
#include "world/effects/EffectParticle.h"
#include "world/objects/AnimationDatabase.h"
#include "world/objects/MapObjectServer.h"

namespace {

class WorldServerDuelTest : public WorldServerTest {
protected:
    void SetUp() override
    {
        WorldServerTest::SetUp();
        server.brainFactory = MakeUnitBrain;
    }
    // A unit of the kind as the zone's objects file places it, with its model, looking along the
    // heading (radians from the -Y axis towards +X).
    CUnit* Place(const CVector& at, ObjectKind kind, const char* prototype, const char* model, float heading)
    {
        CMobUnitRecord record;
        record.recordType = MobRecordType::Unit;
        record.objectKind = TypeNumber(kind);
        record.unitName = prototype;
        record.modelName = model;
        record.position = at;
        auto* unit = dynamic_cast<CUnit*>(server.GetUnit(server.CreateObjectFromRecord(record)));
        if (unit == nullptr)
            return nullptr;
        CQuaternion::SetAngleAxis(unit->m_LocalOrientation, heading, {0.0f, 0.0f, 1.0f});
        server.ActivateObject(unit);
        return unit;
    }
    // A hero of a new player, deployed as the game deploys a party, looking along the heading.
    // The record may be fitted out first, as the party screens fit out a hero.
    CUnit* Hero(const CVector& at, float heading, const std::function<void(CPartyHero&)>& fit = {})
    {
        const int32_t id = ++players;
        CPlayer* player = AddPlayer(id);
        CPartyHero* record = player->party.AddHero("", "Human Hero", "Ada");
        if (record == nullptr)
            return nullptr;
        record->unitKey = 500 + id;
        if (fit)
            fit(*record);
        std::vector<CPartyHero*> records{record};
        server.CreateHeroes(player, records, at, CQuaternion{1.0f, 0.0f, 0.0f, 0.0f}, nullptr);
        auto* hero = dynamic_cast<CUnit*>(server.GetUnit(record->unitKey));
        if (hero != nullptr) {
            CQuaternion::SetAngleAxis(hero->m_LocalOrientation, heading, {0.0f, 0.0f, 1.0f});
            server.ActivateObject(hero);
        }
        return hero;
    }
    void Step(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            server.WorldUpdate(false);
    }
    // The player orders the hero 8 to the east once the brain has taken up the player's motivation
    // (on its first ticks, as it does long before a player can click); the animation entry the
    // hero walks with once he moves.
    void WalkEast(CUnit* hero, const uint8_t*& walk)
    {
        Step(2);
        const CVector at = hero->m_LocalPosition;
        server.FindPlayerMotivation(hero)->OrderMove({at.x + 8.0f, at.y, 0.0f}, false, false, {});
        for (int i = 0; i < 10 && !hero->moving; ++i)
            Step();
        ASSERT_TRUE(hero->moving);
        walk = hero->GetAnimationEntryAt(hero->nextAnimEntry);
        ASSERT_NE(walk, nullptr);
    }
    // The selector word of the animation the unit shows.
    static uint32_t ShownSelector(CUnit* unit)
    {
        const uint8_t* entry = unit->GetAnimationEntryAt(unit->animEntry);
        uint32_t selector = 0;
        if (entry != nullptr)
            std::memcpy(&selector, entry + 20, sizeof selector);
        return selector;
    }

    // The casting glows in the world.
    size_t Glows()
    {
        size_t n = 0;
        for (auto& [key, effect] : server.effects)
            n += dynamic_cast<CEffectParticle*>(effect) != nullptr ? 1 : 0;
        return n;
    }

    int32_t players = 0;
};

constexpr uint32_t kHitKind = 0x200000;
constexpr uint32_t kKindBits = 0x3C0000;
constexpr uint32_t kFromFront = 0x800000;
constexpr uint32_t kFromBehind = 0x400000;

} // namespace

// A hero walks up to a wolf and strikes: from behind, the blow is a backstab and the wolf flinches
// from behind; face to face, it is a plain blow and the wolf flinches from the front.
TEST_F(WorldServerDuelTest, ABlowFromBehindIsABackstabAndTheVictimFlinchesTheWayItCameFrom)
{
    struct SCase {
        const char* name;
        float wolfHeading; // the wolf stands east of the hero
        bool backstab;
        uint32_t direction;
    };
    const SCase cases[] = {
        {"wolf looking away", kPi * 0.5f, true, kFromBehind},
        {"wolf looking at the hero", -kPi * 0.5f, false, kFromFront},
    };
    float y = 30.0f;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The first swing decides (a wolf struck turns to fight); one that misses is tried again
        // with a fresh pair a little further on.
        CUnit* wolf = nullptr;
        int landed = -1;
        for (int attempt = 0; attempt < 8 && landed < 0; ++attempt) {
            CUnit* hero = Hero({30.0f + 12.0f * static_cast<float>(attempt), y, 0.0f}, kPi * 0.5f);
            ASSERT_NE(hero, nullptr);
            const CVector at = hero->m_LocalPosition;
            wolf = Place({at.x + 1.2f, at.y, 0.0f}, ObjectKind::Monster, "Wolf", "Wolf", c.wolfHeading);
            ASSERT_NE(wolf, nullptr);
            ASSERT_NE(wolf->GetAnimationDatabase(), nullptr);
            GiveBody(wolf, 1000.0f); // it lives through the blow to show its flinch
            CUnitServer* half = Half(hero);
            // The player's attack order, as its connection hands it to the hero's brain.
            CPlayerMotivationLink* orders = server.FindPlayerMotivation(hero);
            ASSERT_NE(orders, nullptr);
            orders->OrderAttack(wolf, 1, false);
            bool swung = false;
            for (int i = 0; i < 60 && landed < 0; ++i) {
                Step();
                const bool acting = half->GetMotionState() == MotionState::Action;
                if (acting) {
                    swung = true;
                    EXPECT_EQ(half->GetPendingDamage().extraMultiplier > 1.0f, c.backstab);
                }
                if (wolf->GetDefence().hitPoints < wolf->GetDefence().maxHitPoints)
                    landed = i;
                else if (swung && !acting)
                    break; // the first swing missed
            }
        }
        y += 20.0f;
        ASSERT_GE(landed, 0) << "the blow lands";
        EXPECT_FALSE(wolf->IsDead());
        Step();
        const uint32_t shown = ShownSelector(wolf);
        EXPECT_EQ(shown & kKindBits, kHitKind) << std::hex << shown;
        EXPECT_EQ(shown & (kFromFront | kFromBehind), c.direction) << std::hex << shown;
    }
}

// A hero told to strike a stone swings at it, but blows hurt units alone.
TEST_F(WorldServerDuelTest, ABlowAtAnObjectThatIsNoUnitLeavesItWhole)
{
    CUnit* hero = Hero({30.0f, 30.0f, 0.0f}, kPi * 0.5f);
    ASSERT_NE(hero, nullptr);
    CMobObjectRecord record;
    Fill(record, ObjectKind::Stone, {hero->m_LocalPosition.x + 1.5f, hero->m_LocalPosition.y, 0.0f});
    CMapObject* stone = server.GetObject(server.CreateObjectFromRecord(record));
    ASSERT_NE(stone, nullptr);
    auto* stoneHalf = dynamic_cast<CMapObjectServer*>(stone->GetMapHalf());
    ASSERT_NE(stoneHalf, nullptr);
    stoneHalf->defence.maxHitPoints = 40.0f;
    stoneHalf->defence.hitPoints = 40.0f;
    for (CDefencePair& kind : stoneHalf->defence.kinds)
        kind.protection = 0.0f; // nothing would keep a blow off it

    // The hero has struck a wolf before: its last blow is still at hand.
    CUnit* wolf = Place({hero->m_LocalPosition.x, hero->m_LocalPosition.y + 1.2f, 0.0f}, ObjectKind::Monster, "Wolf",
                        "Wolf", 0.0f);
    ASSERT_NE(wolf, nullptr);
    CUnitServer* half = Half(hero);
    server.FindPlayerMotivation(hero)->OrderAttack(wolf, 6, false);
    // Some swings may miss the wolf; one that hits comes soon enough.
    for (int i = 0; i < 600 && !(half->GetPendingDamage().attackValue > 0.0f); ++i)
        Step();
    ASSERT_GT(half->GetPendingDamage().attackValue, 0.0f) << "a blow that hits";
    server.RemoveObject(wolf->GetKey());

    server.FindPlayerMotivation(hero)->OrderAttack(stone, 6, false);
    int swings = 0;
    for (int i = 0; i < 60; ++i) {
        const bool swinging = half->GetMotionState() == MotionState::Action;
        Step();
        swings += swinging && half->GetMotionState() != MotionState::Action ? 1 : 0;
    }
    EXPECT_GE(swings, 1) << "the hero strikes";
    EXPECT_EQ(stoneHalf->defence.hitPoints, 40.0f);
    EXPECT_FALSE(stone->IsDead());
}

// A hero stunned in mid-swing keeps its swing: the blow lands as many ticks later as it was held.
TEST_F(WorldServerDuelTest, AStunnedSwingLandsAsMuchLaterAsItWasHeld)
{
    CUnit* hero = Hero({30.0f, 30.0f, 0.0f}, kPi * 0.5f);
    ASSERT_NE(hero, nullptr);
    CUnit* wolf = Place({hero->m_LocalPosition.x + 1.2f, hero->m_LocalPosition.y, 0.0f}, ObjectKind::Monster, "Wolf",
                        "Wolf", kPi * 0.5f);
    ASSERT_NE(wolf, nullptr);
    CUnitServer* half = Half(hero);
    server.FindPlayerMotivation(hero)->OrderAttack(wolf, 6, false);
    for (int i = 0; i < 20 && half->GetMotionState() != MotionState::Action; ++i)
        Step();
    ASSERT_EQ(half->GetMotionState(), MotionState::Action);
    const int32_t start = half->GetPlan().startTick;
    const int32_t hit = half->GetPlan().hitTick;
    ASSERT_GT(hit, server.tick + 1);

    CMapObjectEffect stun;
    stun.type = CMapObject::kEffectStun;
    stun.remainingTicks = 100;
    hero->AddEffect(stun);
    Step(5);
    EXPECT_EQ(half->GetPlan().startTick, start + 5);
    EXPECT_EQ(half->GetPlan().hitTick, hit + 5);
    hero->ClearEffects();
    const float before = wolf->GetDefence().hitPoints;
    while (server.tick < hit + 4)
        Step();
    EXPECT_EQ(half->GetMotionState(), MotionState::Action) << "the swing goes on";
    EXPECT_EQ(wolf->GetDefence().hitPoints, before);
}

// A walking human whose legs are hurt limps, and limps worse when they are badly hurt; a running
// one does not.
TEST_F(WorldServerDuelTest, AHeroWithHurtLegsLimpsAsHurtAsTheyAre)
{
    struct SCase {
        const char* name;
        float legs; // the share of their hit points the legs keep
        bool run;
        uint32_t walk; // the selector's kind bits
    };
    const SCase cases[] = {
        {"sound legs", 1.0f, false, 0x140000},
        {"just past the first level", 0.51f, false, 0x140000},
        {"hurt legs", 0.4f, false, 0x940000},
        {"legs beaten to nothing", 0.0f, false, 0x540000},
        {"sound legs running", 1.0f, true, 0x100000},
    };
    float y = kOpen.y - 6.0f;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CUnit* hero = Hero({kOpen.x - 4.0f, y, 0.0f}, kPi * 0.5f, [&](CPartyHero& record) {
            record.movementMode = c.run ? 3 : 2;
        });
        y += 6.0f;
        ASSERT_NE(hero, nullptr);
        for (CBodyPart& part : Half(hero)->GetParams().bodyParts)
            if (part.kind == BODY_PART_LEG)
                part.hitPoints = part.maxHitPoints * c.legs;
        hero->RecalculateParameters(true);
        const uint8_t* walk = nullptr;
        ASSERT_NO_FATAL_FAILURE(WalkEast(hero, walk));
        uint32_t selector = 0;
        std::memcpy(&selector, walk + 20, sizeof selector);
        EXPECT_EQ(selector & 0xFFFF0000u & ~0x80000000u & ~0x30000u, c.walk) << std::hex << selector;
    }
}

// An armed hero walks with his weapon's own walk, which keeps it in hand, and a crossbowman shoots
// with the crossbow's own shot, not the bow's draw.
TEST_F(WorldServerDuelTest, AnArmedHeroWalksAndShootsWithHisWeaponsOwnAnimations)
{
    struct SCase {
        const char* weapon;
        uint32_t bit; // the weapon class's bit
        const char* shot; // the animation of an attack from afar; null: not tried
    };
    const SCase cases[] = {
        {"short sword.iron", 0x1, nullptr},
        {"crossbow.oak", 0x40, "crossbow"},
        {"bow.yew", 0x20, "shoot"},
    };
    const auto selector = [](const uint8_t* entry) {
        uint32_t word = 0;
        std::memcpy(&word, entry + 20, sizeof word);
        return word;
    };
    float y = kOpen.y - 6.0f;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.weapon);
        CUnit* hero = Hero({kOpen.x - 4.0f, y, 0.0f}, kPi * 0.5f);
        y += 6.0f;
        ASSERT_NE(hero, nullptr);
        CItem* item = server.CreateItemByName(c.weapon);
        ASSERT_NE(item, nullptr);
        const int slot = hero->AddWeapon(item);
        ASSERT_GE(slot, 0);
        Half(hero)->SelectWeapon(slot);
        const uint8_t* walk = nullptr;
        ASSERT_NO_FATAL_FAILURE(WalkEast(hero, walk));
        EXPECT_EQ(selector(walk) & 0x7FFFu, c.bit) << std::hex << selector(walk);
        EXPECT_STREQ(reinterpret_cast<const char*>(walk), "walkarmed");
        if (c.shot == nullptr)
            continue;
        CUnit* wolf = Place({hero->m_LocalPosition.x + 9.0f, hero->m_LocalPosition.y + 3.0f, 0.0f}, ObjectKind::Monster,
                            "Wolf", "Wolf", kPi * 0.5f);
        ASSERT_NE(wolf, nullptr);
        server.FindPlayerMotivation(hero)->OrderAttack(wolf, 6, false);
        const uint8_t* shot = nullptr;
        for (int i = 0; i < 60 && shot == nullptr; ++i) {
            Step();
            if (Half(hero)->GetMotionState() == MotionState::Action)
                shot = hero->GetAnimationEntryAt(hero->animEntry);
        }
        ASSERT_NE(shot, nullptr) << "the hero shoots";
        EXPECT_STREQ(reinterpret_cast<const char*>(shot), c.shot);
        EXPECT_EQ(selector(shot) & 0x7FFFu, c.bit);
    }
}

// A move order cuts a cast short and takes its glow away.
TEST_F(WorldServerDuelTest, AMoveOrderEndsACastAndItsGlow)
{
    CUnit* hero = Hero({30.0f, 30.0f, 0.0f}, kPi * 0.5f, [&](CPartyHero& record) {
        record.AddSpellItem(server.CreateSpellItem("fireball"));
        for (uint8_t& skill : record.params.skills)
            skill = 15; // enough for the spell
    });
    ASSERT_NE(hero, nullptr);
    CUnit* wolf = Place({hero->m_LocalPosition.x + 6.0f, hero->m_LocalPosition.y, 0.0f}, ObjectKind::Monster, "Wolf",
                        "Wolf", kPi * 0.5f);
    ASSERT_NE(wolf, nullptr);
    hero->GetDefence().mana = hero->GetDefence().maxMana = 1000.0f;
    Step(2); // the brain takes up the player's motivation
    CUnitServer* half = Half(hero);
    server.FindPlayerMotivation(hero)->OrderCastAtObject(0, wolf, false);
    for (int i = 0; i < 30 && Glows() == 0; ++i)
        Step();
    ASSERT_EQ(half->GetMotionState(), MotionState::Action);
    ASSERT_EQ(Glows(), 1u);
    Step(2);
    ASSERT_EQ(half->GetMotionState(), MotionState::Action) << "the cast goes on";

    const CVector at = hero->m_LocalPosition;
    server.FindPlayerMotivation(hero)->OrderMove({at.x, at.y + 6.0f, 0.0f}, false, false, {});
    Step(2);
    EXPECT_NE(half->GetMotionState(), MotionState::Action);
    EXPECT_EQ(Glows(), 0u);
}

// A caster shows himself once his cast has gone on for a moment, unless the spell is a quiet one.
TEST_F(WorldServerDuelTest, AnAimedSpellMakesItsCasterEasierToSeeWhileAQuietOneDoesNot)
{
    struct Case {
        const char* spell;
        float seen;
    };
    const Case cases[] = {{"fireball", 1.5f}, {"storm", 1.0f}};
    float x = 30.0f;
    for (const Case& c : cases) {
        CUnit* hero = Hero({x, 30.0f, 0.0f}, kPi * 0.5f, [&](CPartyHero& record) {
            while (!record.spellItems.empty()) // the case's spell is the only one he knows
                record.RemoveSpellItem(record.spellItems.front().Get());
            record.AddSpellItem(server.CreateSpellItem(c.spell));
            for (uint8_t& skill : record.params.skills)
                skill = 30; // enough for either spell
        });
        ASSERT_NE(hero, nullptr);
        CUnit* wolf = Place({hero->m_LocalPosition.x + 6.0f, hero->m_LocalPosition.y, 0.0f}, ObjectKind::Monster,
                            "Wolf", "Wolf", kPi * 0.5f);
        ASSERT_NE(wolf, nullptr);
        hero->GetDefence().mana = hero->GetDefence().maxMana = 1000.0f;
        Step(2); // the brain takes up the player's motivation
        CUnitServer* half = Half(hero);
        server.FindPlayerMotivation(hero)->OrderCastAtObject(0, wolf, false);
        float most = 0.0f;
        int casting = 0;
        for (int i = 0; i < 60; ++i) {
            Step();
            if (half->GetMotionState() == MotionState::Action) {
                ++casting;
                most = std::max(most, half->GetVisibilityFactor());
            }
        }
        ASSERT_GT(casting, 10) << c.spell << ": the cast outlasts its first busy moment";
        EXPECT_FLOAT_EQ(most, c.seen) << c.spell;
        EXPECT_FLOAT_EQ(half->GetVisibilityFactor(), 1.0f) << c.spell << ": after the cast";
        x += 20.0f;
    }
}

// A hero who sneaked when he left the last zone goes on sneaking in the next: the new zone puts him
// down standing and he takes up the way of moving that his record keeps.
TEST_F(WorldServerDuelTest, AHeroDeployedInAZoneTakesUpTheWayOfMovingHisRecordKeeps)
{
    CUnit* hero = Hero({30.0f, 30.0f, 0.0f}, kPi * 0.5f, [](CPartyHero& record) { record.movementMode = 1; });
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->wantedMovementMode, 1);
    for (int i = 0; i < 40 && hero->movementMode != 1; ++i)
        Step();
    EXPECT_EQ(hero->movementMode, 1) << "he crouches into his sneak";
}
