// Spells in the real server world: units, magic traps and scripts cast through the world, their
// magic effects run in the world update with their timing and intensity, hit or heal their
// targets, follow their casters and targets out of the world, and leave nothing behind a cleared
// zone.
#include <set>

#include "game/players/PlayerServer.h"
#include "game/server/WorldServerFixture.h"
#include "world/effects/EffectLightning.h"
#include "world/effects/EffectParticle.h"
#include "world/effects/EffectPointLight.h"
#include "world/effects/EffectShowVisibility.h"
#include "world/effects/EffectSound.h"
#include "world/magic/MagicEffect.h"
#include "world/rules/DefenceRecord.h"
#include "world/objects/records/MobFile.h"
#include "world/objects/records/MobPointRecords.h"
#include "world/objects/statics/MagicTrapObject.h"

namespace {

class WorldServerMagicTest : public WorldServerTest {
protected:
    // The spells go back to the manager before the world destroys it.
    void TearDown() override
    {
        held.clear();
        WorldServerTest::TearDown();
    }
    // A spell of the sample database; the test holds one count.
    CSpell* Spell(const char* text)
    {
        CSpell* spell = server.spellManager.CreateSpell(text);
        EXPECT_NE(spell, nullptr) << text;
        if (spell != nullptr)
            held.emplace_back(spell);
        return spell;
    }
    CMagicEffect* OnlyEffect()
    {
        EXPECT_EQ(server.magicEffects.Size(), 1u);
        return server.magicEffects.Size() == 1 ? server.magicEffects.GetEffects()[0].Get() : nullptr;
    }
    template <class T>
    std::vector<T*> Effects()
    {
        std::vector<T*> found;
        for (auto& [key, effect] : server.effects)
            if (auto* typed = dynamic_cast<T*>(effect))
                found.push_back(typed);
        return found;
    }
    void Tick(int n)
    {
        for (int i = 0; i < n; ++i)
            server.WorldUpdate(false);
    }
    static float Health(CUnit* unit) { return unit->GetDefence().hitPoints; }

    std::vector<CInstanceRef<CSpell>> held;
};

TEST_F(WorldServerMagicTest, AUnitsShockTouchStrikesItsTargetAndEndsOnTime)
{
    CUnit* mage = MakeUnit({30, 30, 0});
    CUnit* victim = MakeUnit({31, 30, 0});
    ASSERT_NE(mage, nullptr);
    ASSERT_NE(victim, nullptr);
    GiveBody(victim, 100.0f);
    const float before = Health(victim);
    ASSERT_GT(before, 0.0f);
    server.CastSpell(mage, Spell("shocktouch"), victim, victim->m_LocalPosition);

    // The first update ran at the cast: the bolt struck at once, with the base amount's intensity.
    CMagicEffect* effect = OnlyEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetType(), 41);
    EXPECT_EQ(effect->caster.Get(), mage);
    EXPECT_EQ(effect->target.Get(), victim);
    EXPECT_FLOAT_EQ(effect->GetIntensity(), 0.8f);
    EXPECT_EQ(effect->state, CMagicEffect::kLasting);
    EXPECT_EQ(effect->timer, 7);
    ASSERT_EQ(Effects<CEffectLightning>().size(), 1u);
    EXPECT_LT(Health(victim), before);
    // Only magic traps and scripts cast outside a game zone.
    server.gameMode = CWorldServer::kModeMainMenu;
    server.CastSpell(mage, Spell("shocktouch"), victim, victim->m_LocalPosition);
    EXPECT_EQ(server.magicEffects.Size(), 1u);
    server.gameMode = CWorldServer::kModeGameZone;

    // The bolt goes at timer 0, the risen light stays until the timer falls below -80; the
    // effect ends then and is dropped in the next update.
    Tick(6);
    EXPECT_EQ(Effects<CEffectLightning>().size(), 1u);
    Tick(1);
    EXPECT_TRUE(Effects<CEffectLightning>().empty());
    Tick(81);
    EXPECT_EQ(server.magicEffects.Size(), 1u);
    Tick(1);
    EXPECT_EQ(server.magicEffects.Size(), 0u);
    EXPECT_TRUE(server.effects.empty());
}

TEST_F(WorldServerMagicTest, AVisionCastAtAThingStartsWithItsSoundThere)
{
    CUnit* mage = MakeUnit({30, 30, 0});
    ASSERT_NE(mage, nullptr);
    CMobObjectRecord record;
    Fill(record, ObjectKind::Stone, {34, 30, 0});
    CMapObject* stone = server.GetObject(server.CreateObjectFromRecord(record));
    ASSERT_NE(stone, nullptr);
    CSpell* vision = Spell("dispel");
    ASSERT_NE(vision, nullptr);
    server.CastSpell(mage, vision, stone, stone->m_LocalPosition);
    CMagicEffect* effect = OnlyEffect();
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->GetType(), 23);
    EXPECT_EQ(effect->state, CMagicEffect::kLasting);
    std::vector<CEffectSound*> sounds = Effects<CEffectSound>();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0]->name, "magic\\VisionFog\\start.wav");
    EXPECT_EQ(sounds[0]->m_LocalPosition.x, stone->m_LocalPosition.x);
    EXPECT_EQ(sounds[0]->m_LocalPosition.y, stone->m_LocalPosition.y);
    // Only a unit's eyes are shown: the view of a stone ends at its next tick, the spell with its time.
    Tick(2);
    EXPECT_TRUE(Effects<CEffectShowVisibility>().empty());
    Tick(2);
    EXPECT_EQ(server.magicEffects.Size(), 0u);
}

TEST_F(WorldServerMagicTest, AUnitsFireArrowFliesToItsTargetAndHitsIt)
{
    CUnit* archer = MakeUnit({30, 30, 0});
    CUnit* victim = MakeUnit({36, 30, 0});
    ASSERT_NE(archer, nullptr);
    ASSERT_NE(victim, nullptr);
    GiveBody(victim, 100.0f);
    const float before = Health(victim);
    server.CastSpell(archer, Spell("firearrow"), victim, victim->m_LocalPosition);
    CMagicEffect* effect = OnlyEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->target.Get(), victim);
    EXPECT_EQ(effect->state, CMagicEffect::kTravelling);
    // The arrow needs a few ticks for six units; it strikes long before its 150 ticks run out.
    for (int i = 0; i < 60 && Health(victim) == before; ++i)
        Tick(1);
    EXPECT_LT(Health(victim), before);
}

TEST_F(WorldServerMagicTest, AUnitsHealRestoresItsTargetsHealth)
{
    CUnit* healer = MakeUnit({30, 30, 0});
    CUnit* wounded = MakeUnit({32, 30, 0});
    ASSERT_NE(wounded, nullptr);
    GiveBody(wounded, 100.0f, 90.0f);
    const float before = Health(wounded);
    server.CastSpell(healer, Spell("heal"), wounded, wounded->m_LocalPosition);
    EXPECT_GT(Health(wounded), before);
    CMagicEffect* effect = OnlyEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->timer, 30);
    Tick(31);
    EXPECT_EQ(server.magicEffects.Size(), 1u);
    Tick(1);
    EXPECT_EQ(server.magicEffects.Size(), 0u);
}

TEST_F(WorldServerMagicTest, APlayersUnitReachesOnlyWhatItsPlayerSeesAndAngersWhomItHarms)
{
    CPlayer* player = AddPlayer(1);
    // On the grass between the landing beach and the village, with the sample human's body, so
    // that each looks from its eyes (sight at the ground's level sees nothing).
    const auto human = [this](const CVector& at) { return MakeUnit(at, -1, "unhuma Villager", "Human"); };
    const CVector point{kOpen.x + 2.0f, kOpen.y + 2.0f, 0.0f};
    CUnit* mage = human(kOpen);
    CUnit* seen = human({kOpen.x + 3.0f, kOpen.y, 0.0f});
    CUnit* unseen = human(point);
    ASSERT_NE(unseen, nullptr);
    // A stranger of another side, whom nobody has seen yet.
    unseen->SetSide(1);
    player->AddUnit(mage);
    static_cast<CPlayerServer*>(player->GetConnection())->visible.Insert(seen);

    // Three targets: the unit nearest the point is not in the player's view.
    server.CastSpell(mage, Spell("chainlightning"), nullptr, point);
    std::set<CMapObject*> targets;
    for (const auto& effect : server.magicEffects.GetEffects())
        targets.insert(effect->target.Get());
    EXPECT_EQ(targets.count(seen), 1u);
    EXPECT_EQ(targets.count(unseen), 0u);

    // A hostile spell marks both sides of the attack, even when its effect ends at once.
    for (CUnit* unit : {mage, seen, unseen})
        unit->SetState(unit->GetState() & ~CUnit::kHostilityChanged);
    server.magicEffects.Clear();
    server.CastSpell(mage, Spell("stun"), unseen, unseen->m_LocalPosition);
    EXPECT_TRUE(mage->GetState() & CUnit::kHostilityChanged);
    EXPECT_TRUE(unseen->GetState() & CUnit::kHostilityChanged);
    EXPECT_FALSE(seen->GetState() & CUnit::kHostilityChanged);
}

TEST_F(WorldServerMagicTest, AMagicTrapCastsItsSpellAtTheUnitsInItsCircle)
{
    CUnit* walker = MakeUnit({40, 30, 0});
    ASSERT_NE(walker, nullptr);
    GiveBody(walker, 100.0f);
    CMobMagicTrapRecord record;
    record.recordType = MobRecordType::MagicTrap;
    record.objectKind = TypeNumber(ObjectKind::MagicTrap);
    record.position = {40, 32, 0};
    record.trap.spellName = "poisoncloud";
    record.trap.circles = {{40, 30, 3}};
    record.trap.period = 100;
    ASSERT_GE(server.CreateObjectFromRecord(record), 0);
    const float before = Health(walker);

    // The trap's first tick casts without a caster at the unit; the acid column falls at timer 16.
    Tick(1);
    CMagicEffect* effect = OnlyEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetType(), 5);
    EXPECT_EQ(effect->caster.Get(), nullptr);
    EXPECT_EQ(effect->target.Get(), walker);
    EXPECT_EQ(effect->timer, 30);
    Tick(14);
    EXPECT_FLOAT_EQ(Health(walker), before);
    Tick(1);
    EXPECT_LT(Health(walker), before);
}

TEST_F(WorldServerMagicTest, ScriptsCastThroughTheWorldsSpellsInEveryMode)
{
    CUnit* wounded = MakeUnit({30, 30, 0});
    ASSERT_NE(wounded, nullptr);
    GiveBody(wounded, 100.0f, 90.0f);
    const float before = Health(wounded);
    server.gameMode = CWorldServer::kModeBriefing;
    CSpellServices* spells = server.GetSpells();
    ASSERT_NE(spells, nullptr);
    EXPECT_EQ(spells->CreateSpell("no such spell"), nullptr);
    CObjectSpell* heal = spells->CreateSpell("heal");
    ASSERT_NE(heal, nullptr);
    EXPECT_EQ(spells->FindSpell(heal->GetSpellObject().GetKey()), heal);
    spells->CastSpell(heal, nullptr, {30, 28, 0}, wounded, wounded->m_LocalPosition, 0);
    heal->GetSpellObject().Release();
    EXPECT_GT(Health(wounded), before);
    EXPECT_EQ(server.magicEffects.Size(), 1u);
}

TEST_F(WorldServerMagicTest, RemovingTheCasterKeepsTheEffectRemovingTheTargetEndsIt)
{
    CUnit* mage = MakeUnit({30, 30, 0});
    CUnit* first = MakeUnit({31, 30, 0});
    CUnit* second = MakeUnit({30, 31, 0});
    ASSERT_NE(second, nullptr);
    server.CastSpell(mage, Spell("shocktouch"), first, first->m_LocalPosition);
    server.CastSpell(mage, Spell("shocktouch"), second, second->m_LocalPosition);
    ASSERT_EQ(server.magicEffects.Size(), 2u);
    ASSERT_EQ(Effects<CEffectLightning>().size(), 2u);

    server.RemoveObject(mage->GetKey());
    ASSERT_EQ(server.magicEffects.Size(), 2u);
    for (const auto& effect : server.magicEffects.GetEffects())
        EXPECT_EQ(effect->caster.Get(), nullptr);
    Tick(1);
    EXPECT_EQ(server.magicEffects.Size(), 2u);

    // The dropped effect takes its bolt out of the world with it.
    server.RemoveObject(first->GetKey());
    CMagicEffect* left = OnlyEffect();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->target.Get(), second);
    EXPECT_EQ(Effects<CEffectLightning>().size(), 1u);
}

TEST_F(WorldServerMagicTest, ClearingAZoneWithLiveSpellsLeavesNothingBehind)
{
    CUnit* mage = MakeUnit({30, 30, 0});
    CUnit* victim = MakeUnit({34, 30, 0});
    ASSERT_NE(victim, nullptr);
    // A wall of fire marks the AI map, a bolt and a heal show effects; a wand recharges.
    server.CastSpell(mage, Spell("firewall"), nullptr, {34, 34, 0});
    server.CastSpell(mage, Spell("shocktouch"), victim, victim->m_LocalPosition);
    server.CastSpell(mage, Spell("heal"), victim, victim->m_LocalPosition);
    ASSERT_EQ(server.magicEffects.Size(), 3u);
    EXPECT_EQ(server.magicEffects.GetEffects()[0]->footprint, 1);
    CItem* wand = server.CreateItemByName("wand");
    ASSERT_NE(wand, nullptr);
    wand->charge = 0.0f;
    server.AddRechargingItem(wand);
    Tick(3);

    server.ResetGameState();
    EXPECT_EQ(server.magicEffects.Size(), 0u);
    EXPECT_TRUE(server.rechargingItems.empty());
    EXPECT_TRUE(server.effects.empty());
    EXPECT_TRUE(server.dynamicObjects.empty());
    EXPECT_TRUE(server.activeObjects.empty());

    // Again with the zone cleared as a new zone clears it.
    CUnit* again = MakeUnit({30, 30, 0});
    server.gameMode = CWorldServer::kModeGameZone;
    server.CastSpell(again, Spell("firewall"), nullptr, {34, 34, 0});
    ASSERT_EQ(server.magicEffects.Size(), 1u);
    server.ClearZone();
    EXPECT_EQ(server.magicEffects.Size(), 0u);
    EXPECT_TRUE(server.effects.empty());
    EXPECT_TRUE(server.objects.empty());
    EXPECT_EQ(server.effectManager.GetInstanceCount(), 0);
}

TEST_F(WorldServerZoneTest, TheZonesPointRecordsFindAndSteerTheirEffects)
{
    ASSERT_TRUE(server.NewZone("island.mpr", "island.mob", "island"));
    CMobFile file;
    std::string error;
    ASSERT_TRUE(file.Read(work.File("maps/island.mob"), error)) << error;
    int lights = 0;
    int particles = 0;
    int sounds = 0;
    for (auto& record : file.records) {
        auto* point = dynamic_cast<CMobPointRecord*>(record.get());
        if (point == nullptr)
            continue;
        point->SetWorld(&server);
        point->objectKey = -1;
        point->Apply();
        ASSERT_NE(point->effect, nullptr) << point->GetDisplayName();
        auto* effect = dynamic_cast<CEffect*>(point->effect);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(server.FindEffect(point->objectKey), effect);
        // The record steers its effect: it moves, and hides it from the clients.
        point->MoveBy(1, 0, 0);
        point->SetEnabled(false);
        if (dynamic_cast<CMobSoundRecord*>(point) != nullptr) {
            ++sounds;
            effect = server.FindEffect(point->objectKey); // a sound is made again
            ASSERT_NE(effect, nullptr);
        }
        EXPECT_FLOAT_EQ(effect->m_LocalPosition.x, point->position.x);
        EXPECT_TRUE(effect->GetState() & CMapObject::kNotDrawn);
        if (auto* light = dynamic_cast<CEffectPointLight*>(effect)) {
            ++lights;
            EXPECT_EQ(light->radius, static_cast<CMobLightRecord*>(point)->radius);
        } else if (auto* source = dynamic_cast<CEffectParticle*>(effect)) {
            ++particles;
            EXPECT_EQ(source->particleType, static_cast<CMobParticleSourceRecord*>(point)->particleKind);
        }
    }
    EXPECT_GT(lights, 0);
    EXPECT_GT(particles, 0);
    EXPECT_GT(sounds, 0);
}

// The runestones before the bandits' camp (at 226, 146) hold a spark: a spell aimed at units, so
// the trap strikes the unit that steps into its circle (its target points serve spells aimed at
// points only).
TEST_F(WorldServerZoneTest, TheSampleZonesMagicTrapStrikesTheUnitInItsCircle)
{
    ASSERT_TRUE(server.NewZone("island.mpr", "island.mob", "island"));
    CMagicTrapObject* trap = nullptr;
    for (auto& [key, object] : server.objects)
        if (auto* found = dynamic_cast<CMagicTrapObject*>(object))
            trap = found;
    ASSERT_NE(trap, nullptr);
    ASSERT_NE(trap->GetSpell(), nullptr) << "the trap's spell text names a spell of the sample database";
    server.gameMode = CWorldServer::kModeGameZone;
    server.magicEffects.Clear();
    // A unit steps into its circle; the village and camp fires burn already and are not counted.
    const float x = trap->m_LocalPosition.x, y = trap->m_LocalPosition.y;
    CUnit* walker = MakeUnit({x, y, server.GetHeight(x, y)});
    ASSERT_NE(walker, nullptr);
    auto trapEffect = [&]() -> const CMagicEffect* {
        for (const auto& effect : server.magicEffects.GetEffects())
            if (effect->GetType() != 39)
                return effect.Get();
        return nullptr;
    };
    for (int i = 0; i < 20 && trapEffect() == nullptr; ++i)
        server.WorldUpdate(false);
    ASSERT_NE(trapEffect(), nullptr);
    const CMagicEffect& effect = *trapEffect();
    EXPECT_EQ(effect.GetType(), 1) << "the spark";
    EXPECT_EQ(effect.caster.Get(), nullptr);
    EXPECT_EQ(effect.target.Get(), walker);
}

} // namespace
