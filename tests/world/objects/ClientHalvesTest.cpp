/*
 * Checks what the client halves of 3D objects, map objects and torches show and play. A test takes
 * an object from the fixture's world, sets its parts, effects or summary, and calls the half
 * directly, with Segment standing for one tick. Results are read from the half, from the lights
 * and moves the world records, and from the channels of the sound manager. Sounds keep playing
 * between steps, so tests that look for new ones stop the old ones first. Parts are local
 * variables that the half holds by reference count, so a half given parts is emptied with Done
 * before they go out of scope.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render/materials/Light.h"

#include "world/objects/ClientHalvesFixture.h"

namespace {

// The default of 1000 ticks keeps an effect far from the expiry warning, so only the tests that
// pass their own ticks can hear it.
CMapObjectEffect Effect(uint8_t type, uint8_t power, int32_t ticks = 1000, uint8_t flags = 0)
{
    CMapObjectEffect effect;
    effect.type = type;
    effect.power = power;
    effect.remainingTicks = ticks;
    effect.flags = flags;
    return effect;
}

CMapObjectClientSpecific* MapHalf(CMapObject* object)
{
    return dynamic_cast<CMapObjectClientSpecific*>(object->GetMapHalf());
}

// Null unless the object was made with its 3D half, which MakeObject attaches only on request.
CObject3DClientSpecific* Half3D(CObject3D* object)
{
    return dynamic_cast<CObject3DClientSpecific*>(object->GetHalf3D());
}

constexpr int32_t kNamedKey = 1000000123; // a name-made key

} // namespace

// --- 3D half -------------------------------------------------------------------------------------

TEST_F(ClientHalvesTest, PartsGoIntoTheSetOfTheirTextureKindAndTheGroupOfTheirMaterial)
{
    CTestObject* object = world.MakeObject(54, 1, true);
    CObject3DClientSpecific* half = Half3D(object);
    ASSERT_NE(half, nullptr);
    // Kinds 1, 3 and 16 go to slot 0, the primary set. The other kinds listed go to slot 1, among
    // them 0 and 17.
    struct { int32_t kind; int slot; } cases[] = {{1, 0}, {3, 0}, {16, 0}, {2, 1}, {5, 1}, {10, 1}, {12, 1},
                                                  {0, 1}, {17, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(CObject3DClientSpecific::SlotOfKind(c.kind), c.slot) << c.kind;

    CTestFigure a("a"), b("b"), c("c");
    a.m_TextureType = 1;
    a.m_MaterialType = 18;
    b.m_TextureType = 3;
    b.m_MaterialType = 18;
    c.m_TextureType = 5;
    c.m_MaterialType = 19;
    EXPECT_EQ(half->AddPart(&a), 1);
    // The refused second call must not take a reference either: the count of a is still 1 further
    // down.
    EXPECT_EQ(half->AddPart(&a), 0) << "a part already there is not added again";
    EXPECT_EQ(half->AddPart(&b), 1);
    EXPECT_EQ(half->AddPart(&c), 1);
    ASSERT_NE(half->GetTextureSet(0), nullptr);
    ASSERT_NE(half->GetTextureSet(1), nullptr);
    EXPECT_EQ(half->GetTextureSet(0)->kind, 3) << "the slot's texture takes the newest kind";
    // Parts a and b have different texture kinds but share slot 0 and material 18, so they end up
    // in one group.
    ASSERT_EQ(half->GetTextureSet(0)->groups.size(), 1u);
    EXPECT_EQ(half->GetTextureSet(0)->groups[0]->parts.size(), 2u);
    EXPECT_EQ(a.GetRefCount(), 1);

    // The walk visits groups, not parts, and crosses both slots: material 18 in slot 0 and
    // material 19 in slot 1 make two, although three parts were added.
    int groups = 0;
    for (auto* group = half->GetFirstPart(); group != nullptr; group = half->GetNextPart())
        ++groups;
    EXPECT_EQ(groups, 2);

    EXPECT_EQ(half->RemovePart(&a), 1);
    EXPECT_EQ(half->RemovePart(&a), 0);
    EXPECT_EQ(a.GetRefCount(), 0);
    // Done gives back the references to the parts still held, b and c; a was already released by
    // RemovePart.
    half->Done();
    EXPECT_EQ(b.GetRefCount(), 0);
    EXPECT_EQ(c.GetRefCount(), 0);
}

TEST_F(ClientHalvesTest, AnObjectWithOnlySecondaryPartsHasNoPrimarySet)
{
    CTestObject* object = world.MakeObject(54, 1, true);
    CObject3DClientSpecific* half = Half3D(object);
    CTestFigure part("p");
    part.m_TextureType = 5;
    half->AddPart(&part);
    EXPECT_EQ(half->GetTextureSet(0), nullptr);
    EXPECT_NE(half->GetTextureSet(1), nullptr);
    // The name for slot 0 is kept although no part has made that set, and the missing set does not
    // make the call fail.
    EXPECT_EQ(half->SetTextures("NONE", "bark"), 1);
    EXPECT_EQ(half->GetTextureName(0), "NONE");
    EXPECT_EQ(half->GetTextureSet(1)->texture, nullptr) << "no texture manager: nothing is loaded";
    EXPECT_EQ(half->CreateWoundsTexture("mo1w"), 0) << "wounds lie over the primary set only";
    half->Done();
}

TEST_F(ClientHalvesTest, ShadowsFallAlongTheLightAndNeverFlatterThanTwentyDegrees)
{
    // The angle between a direction and the ground in degrees. The height is taken without its
    // sign, so light falling downwards gives a positive angle.
    const auto degrees = [](const CVector& d) {
        return std::atan2(std::fabs(d.z), std::sqrt(d.x * d.x + d.y * d.y)) * 180.0f / 3.14159265f;
    };
    const CVector down = CObject3DClientSpecific::ShadowLightDirection({0, 0, -1}, {}, {});
    EXPECT_FLOAT_EQ(down.z, -1.0f);
    // Light only 10 degrees above the ground is steepened to 20. It must keep its heading, hence
    // the positive x, and stay of unit length.
    const float ten = 10.0f * 3.14159265f / 180.0f;
    const CVector low = CObject3DClientSpecific::ShadowLightDirection({std::cos(ten), 0, -std::sin(ten)}, {}, {});
    EXPECT_NEAR(degrees(low), 20.0f, 0.01f);
    EXPECT_GT(low.x, 0.0f);
    EXPECT_NEAR(low.x * low.x + low.z * low.z, 1.0f, 1e-5f);

    // A bright point light beside the object bends the shadow away from it; one out of range and
    // one switched off do nothing.
    CLight* near = world.CreatePointLight();
    CLight* far = world.CreatePointLight();
    CLight* off = world.CreatePointLight();
    ASSERT_NE(off, nullptr);
    near->SetPosition({1, 1, 1}, {-2, 0, 0});
    // The range is kept squared. The light is 2 away, so its weight is 1 - 4 / 16 = 0.75; the far
    // one, with 400 against 16, is out of range.
    near->squaredRange = 16.0f;
    far->SetPosition({1, 1, 1}, {-20, 0, 0});
    far->squaredRange = 16.0f;
    off->SetPosition({1, 1, 1}, {0, -2, 0});
    off->squaredRange = 16.0f;
    // State bit 0x80 switches a light off. This one is as close as the near light, so if it
    // counted, the y checked below would not be 0.
    off->SetState(off->GetState() | 0x80);
    // The near light at x = -2 pushes along (1, 0, 0). With its weight the sum is (0.75, 0, -1),
    // whose length is 1.25, and dividing by that gives (0.6, 0, -0.8).
    const CVector bent = CObject3DClientSpecific::ShadowLightDirection({0, 0, -1}, {near, far, off}, {0, 0, 0});
    EXPECT_NEAR(bent.x, 0.6f, 1e-5f) << "(1, 0, 0) weighted 0.75 against straight down";
    EXPECT_FLOAT_EQ(bent.y, 0.0f);
    EXPECT_NEAR(bent.z, -0.8f, 1e-5f);
    for (CLight* light : {near, far, off})
        light->Release();
}

TEST_F(ClientHalvesTest, FadeAndGlowPulseBetweenPointTwoAndPointSeven)
{
    // The pulse rises in a straight line from 0.2 to 0.7 over 15 and falls back over the next 15.
    // So 7.5 lies halfway at 0.45, and 45 is one full period of 30 plus 15, at the top again.
    struct { float time; float value; } cases[] = {{0, 0.2f}, {15, 0.7f}, {7.5f, 0.45f}, {30, 0.2f}, {45, 0.7f}};
    for (const auto& c : cases)
        EXPECT_NEAR(CObject3DClientSpecific::PulseValue(c.time), c.value, 1e-5f) << c.time;

    CTestObject* object = world.MakeObject(54, 1, true);
    CObject3DClientSpecific* half = Half3D(object);
    CTestFigure part("p");
    part.m_TextureType = 1;
    half->AddPart(&part);
    half->SetFade(15.0f);
    EXPECT_NEAR(half->GetFirstPart()->fade, 0.7f, 1e-5f);
    // Fade and glow advance one shared clock: the 15 from SetFade and the 15 given here make 30,
    // where the pulse is back at 0.2. On a clock of its own the glow would be at 0.7.
    half->StartGlow(15.0f); // time 30
    EXPECT_NEAR(half->GetFirstPart()->glow[0], 0.2f, 1e-5f);
    EXPECT_TRUE(half->GetFirstPart()->flags & CObject3DClientSpecific::kGlowFlag);
    half->ClearFade();
    half->ClearGlow();
    // A cleared fade goes back to 1, outside the range of the pulse, not to the pulse's low end.
    EXPECT_EQ(half->GetFirstPart()->fade, 1.0f);
    EXPECT_FALSE(half->GetFirstPart()->flags & CObject3DClientSpecific::kGlowFlag);
    half->Done();
}

TEST_F(ClientHalvesTest, PickingNeedsThePickableBitOfTheLastDrawing)
{
    CTestObject* object = world.MakeObject(54, 1, true);
    CObject3DClientSpecific* half = Half3D(object);
    // The rectangle holds two corners, not a corner and a size: read as a width, the last 20 would
    // reach x = 30 and the point at 25 would hit.
    int32_t rect[4] = {10, 10, 20, 20};
    std::copy(rect, rect + 4, object->screenRect);
    // The point lies inside the rectangle, yet it misses until bit 0x20 is set in the object's
    // state. A rectangle alone is not enough to pick an object.
    EXPECT_FALSE(half->HitTestPoint(15, 15));
    object->SetState(object->GetState() | 0x20);
    EXPECT_TRUE(half->HitTestPoint(15, 15));
    EXPECT_FALSE(half->HitTestPoint(25, 15));
}

// --- map-object half ------------------------------------------------------------------------------

TEST_F(ClientHalvesTest, MergedEffectsShowOneParticleOfTheStrongestPower)
{
    CTestObject* object = world.MakeObject(54, 5);
    CMapObjectClientSpecific* half = MapHalf(object);
    // Two effects of type 9 are merged into one visual that takes the higher power, 7 and not the
    // sum of 10, and they sound the start only once.
    object->TestEffects() = {Effect(9, 3), Effect(9, 7)};
    half->OnEffectsRead(false);
    ASSERT_EQ(half->GetVisuals().size(), 1u);
    EXPECT_EQ(half->GetVisuals()[0].power, 7);
    CParticle* particle = half->GetVisuals()[0].particle;
    ASSERT_NE(particle, nullptr);
    EXPECT_EQ(CountPlaying("magic\\Fireshield\\start.wav"), 1);

    StopAll();
    // The stronger effect ends and the weaker stays. The visual must keep its particle and only
    // drop to power 3, since the type as a whole has not ended.
    object->TestEffects() = {Effect(9, 3)};
    half->OnEffectsRead(false);
    ASSERT_EQ(half->GetVisuals().size(), 1u);
    EXPECT_EQ(half->GetVisuals()[0].particle, particle) << "the same particle, rescaled";
    EXPECT_EQ(half->GetVisuals()[0].power, 3);
    EXPECT_TRUE(Playing().empty()) << "no end sound while the type remains";

    object->TestEffects().clear();
    half->OnEffectsRead(false);
    EXPECT_TRUE(half->GetVisuals().empty());
    EXPECT_EQ(CountPlaying("magic\\Fireshield\\end.wav"), 1);
}

TEST_F(ClientHalvesTest, AFullUpdatePlaysNoStartSounds)
{
    CTestObject* object = world.MakeObject(54, 5);
    object->TestEffects() = {Effect(9, 4)};
    // True marks a full update: effects that are new to the half get their visuals, but their
    // start is not heard.
    MapHalf(object)->OnEffectsRead(true);
    EXPECT_EQ(MapHalf(object)->GetVisuals().size(), 1u);
    EXPECT_TRUE(Playing().empty());
}

TEST_F(ClientHalvesTest, InvisibilityKeepsItsBitWhileAnotherRemains)
{
    CTestObject* object = world.MakeObject(54, 5);
    CMapObjectClientSpecific* half = MapHalf(object);
    // Each effect of type 15 has its own visual, while the faded bit in the object's state is
    // shared by both. It may be cleared only when the last of them is gone.
    object->TestEffects() = {Effect(15, 2), Effect(15, 5)};
    half->OnEffectsRead(false);
    EXPECT_EQ(half->GetVisuals().size(), 2u) << "type 15 is not merged";
    EXPECT_TRUE(object->GetState() & CMapObjectClientSpecific::kFaded);
    object->TestEffects() = {Effect(15, 5)};
    half->OnEffectsRead(false);
    EXPECT_TRUE(object->GetState() & CMapObjectClientSpecific::kFaded);
    object->TestEffects().clear();
    half->OnEffectsRead(false);
    EXPECT_FALSE(object->GetState() & CMapObjectClientSpecific::kFaded);
}

TEST_F(ClientHalvesTest, TheExpiryWarningSoundsBelowThirtyTicksForNamedObjects)
{
    // Segment lowers the ticks first and then compares, so 31 becomes 30 and stays silent while 30
    // becomes 29 and warns. Flag 1 silences the warning, and so does the key 77, which is not a
    // name-made one.
    struct { int32_t key; int32_t ticks; uint8_t flags; bool warns; } cases[] = {
        {kNamedKey, 31, 0, false}, // drops to 30
        {kNamedKey, 30, 0, true},  // drops to 29
        {kNamedKey, 30, 1, false},
        {77, 30, 0, false},
    };
    for (const auto& c : cases) {
        StopAll();
        CTestObject* object = world.MakeObject(54, c.key);
        object->TestEffects() = {Effect(9, 1, c.ticks, c.flags)};
        MapHalf(object)->Segment();
        EXPECT_EQ(object->TestEffects()[0].remainingTicks, c.ticks - 1);
        EXPECT_EQ(CountPlaying("magic\\end1.wav"), c.warns ? 1 : 0) << c.key << " " << c.ticks;
        // The effects and the test's reference go before the next case registers its object, since
        // three of the cases use the same key.
        object->TestEffects().clear();
        object->Release();
    }
}

TEST_F(ClientHalvesTest, StenchSoundsOnTheFirstTickAndThenEverySeventeen)
{
    CTestObject* object = world.MakeObject(54, 5);
    // The effect has no ticks left from the start, yet it sounds through all 40 ticks: the half
    // does not drop an effect when its time runs out, it waits for the effects to be read again.
    object->TestEffects() = {Effect(19, 1, 0)};
    MapHalf(object)->OnEffectsRead(false);
    std::vector<int> ticks;
    for (int tick = 1; tick <= 40; ++tick) {
        // Silenced before each tick, so that a wave still playing from an earlier one is not
        // counted again.
        StopAll();
        MapHalf(object)->Segment();
        auto names = Playing();
        // Stench has several waves, so any name containing the word counts, whichever was chosen.
        if (std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.find("Stench") != n.npos; }))
            ticks.push_back(tick);
    }
    // Seventeen ticks apart: 1, 18 and 35. The next would be 52, beyond the loop.
    EXPECT_EQ(ticks, (std::vector<int>{1, 18, 35}));
}

TEST_F(ClientHalvesTest, QuestStatesSwitchTheQuestLight)
{
    CTestObject* object = world.MakeObject(54, 5);
    object->m_LocalPosition = {4, 5, 6};
    CMapObjectClientSpecific* half = MapHalf(object);
    // States 0 and 2 must be harmless before any light exists; only state 1 creates one.
    half->ShowQuestState(0);
    half->ShowQuestState(2);
    EXPECT_EQ(half->GetQuestLight(), nullptr);

    half->ShowQuestState(1);
    CLight* light = half->GetQuestLight();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(world.terrainLights, std::vector<CLight*>{light});
    EXPECT_EQ(world.questLights, std::vector<int32_t>{light->GetKey()});
    // The light hangs 2 above the object, whose z is 6.
    EXPECT_EQ(light->m_LocalPosition.z, 8.0f);

    // When the object moves, Segment passes on how far the light has moved, not where it now is: x
    // goes from 4 to 5, so the recorded move is 1.
    object->m_LocalPosition = {5, 5, 6};
    half->Segment();
    ASSERT_EQ(world.moves.size(), 1u);
    EXPECT_EQ(world.moves[0].x, 1.0f);

    half->ShowQuestState(2);
    EXPECT_TRUE(world.terrainLights.empty());
    EXPECT_TRUE(world.questLights.empty());
    // Showing the state again after it was switched off must register the light once, with no
    // second entry left in the terrain's list.
    half->ShowQuestState(1);
    EXPECT_EQ(world.terrainLights.size(), 1u);
}

TEST_F(ClientHalvesTest, DeadAndDestroyedComeFromTheSummary)
{
    CTestObject* object = world.MakeObject(54, 5);
    object->summary.maxHitPoints = 10;
    // Dead begins at 0 hit points, destroyed only below -50 for this object with a maximum of 10:
    // at exactly -50 it is dead but not yet destroyed.
    struct { int16_t hp; bool dead; bool destroyed; } cases[] = {{1, false, false}, {0, true, false},
                                                                 {-50, true, false}, {-51, true, true}};
    for (const auto& c : cases) {
        object->summary.hitPoints = c.hp;
        EXPECT_EQ(MapHalf(object)->IsDead(), c.dead) << c.hp;
        EXPECT_EQ(MapHalf(object)->IsDestroyed(), c.destroyed) << c.hp;
    }
}

// --- torch half -----------------------------------------------------------------------------------

CTorchObjectClientSpecific* TorchHalf(CTorchObject* torch)
{
    return dynamic_cast<CTorchObjectClientSpecific*>(torch->GetTorchHalf());
}

TEST_F(ClientHalvesTest, ATorchOfFlameSizePointSevenIsHeardToThirtyFiveThenTwentyOne)
{
    CTorchObject* torch = world.MakeTorch(9);
    CTorchObjectClientSpecific* half = TorchHalf(torch);
    ASSERT_NE(half, nullptr);
    // The light's range is 10 times the flame size, so 0.7 gives a limit of 7 and an attenuation
    // of 1 / 49, one over the limit squared.
    const float size = 0.7f;
    half->SetFlame(8193, {0, 0, 1}, size);
    half->SetLight({0, 0, 1}, 10.0f * size, CTorchColour{0.8f, 0.8f, 0.8f, 1.0f});
    // SetSound is given only a name, so the radius of 35 has to come from what was set before it.
    // Flame and light must therefore be set first.
    half->SetSound("fire.wav");
    ASSERT_NE(half->GetFlame(), nullptr);
    ASSERT_NE(half->GetLight(), nullptr);
    EXPECT_FLOAT_EQ(half->GetLight()->limit, 7.0f);
    EXPECT_FLOAT_EQ(half->GetLight()->attenuation, 1.0f / 49.0f);
    EXPECT_EQ(world.terrainLights.size(), 1u);
    CSoundChannel* channel = manager.FindChannel(half->GetSoundId());
    ASSERT_NE(channel, nullptr);
    EXPECT_FLOAT_EQ(channel->silenceRadius, 35.0f);
    EXPECT_EQ(channel->looped, 1);

    // Putting the torch out stops the sound and takes the light from the terrain, but the flame
    // particle stays and merely stops emitting, so that Ignite can start it again.
    half->Extinguish();
    EXPECT_EQ(half->GetSoundId(), CTorchObjectClientSpecific::kNoSound);
    EXPECT_TRUE(world.terrainLights.empty());
    EXPECT_FALSE(half->GetFlame()->GetState() & CParticle::kEmitting);
    half->Extinguish(); // twice: nothing more to stop, the light stays off
    EXPECT_TRUE(world.terrainLights.empty());
    EXPECT_TRUE(Playing().empty());

    half->Ignite();
    EXPECT_EQ(world.terrainLights.size(), 1u);
    EXPECT_TRUE(half->GetFlame()->GetState() & CParticle::kEmitting);
    // The channel has to be looked up again, because Extinguish gave up the old sound id. The
    // restarted sound carries only to 21, not to the 35 of the first start.
    channel = manager.FindChannel(half->GetSoundId());
    ASSERT_NE(channel, nullptr);
    EXPECT_FLOAT_EQ(channel->silenceRadius, 21.0f);
    torch->Release();
}

TEST_F(ClientHalvesTest, IgnitingATorchWithoutALightStartsFlameAndSound)
{
    CTorchObject* torch = world.MakeTorch(9);
    CTorchObjectClientSpecific* half = TorchHalf(torch);
    half->SetFlame(8193, {}, 1.0f);
    // The name is written straight into the field instead of through SetSound, so nothing is
    // playing yet and the one sound counted below must come from Ignite.
    half->soundName = "fire.wav";
    // With no light set, Ignite must skip that step and still reach the flame and the sound,
    // without creating a light on its own.
    half->Ignite();
    EXPECT_EQ(half->GetLight(), nullptr);
    EXPECT_TRUE(world.terrainLights.empty());
    EXPECT_NE(half->GetSoundId(), CTorchObjectClientSpecific::kNoSound);
    EXPECT_EQ(CountPlaying("fire.wav"), 1);
    torch->Release();
}
