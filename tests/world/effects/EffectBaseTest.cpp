// The effect factory, the life cycle stamps and the replication of every class: exact bytes for one
// channel, round trips from a server world into a client world, and hostile channel data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "world/effects/EffectAmbientSound.h"
#include "world/effects/EffectArrow.h"
#include "world/effects/EffectArrowFigure.h"
#include "world/effects/EffectLightning.h"
#include "world/effects/EffectParticle.h"
#include "world/effects/EffectPointLight.h"
#include "world/effects/EffectShowVisibility.h"
#include "world/effects/EffectSound.h"
#include "world/effects/EffectSoundSeq.h"
#include "world/effects/EffectTornado.h"
#include "world/effects/EffectWall.h"
#include "world/effects/EffectFixtures.h"

using namespace effect_fixtures;

TEST(EffectFactory, BuildsEachClassByItsIdAndNothingElse)
{
    CWorldFake world;
    const std::pair<int32_t, const char*> classes[] = {
        {72, "CEffectSound"},        {73, "CEffectAmbientSound"}, {74, "CEffectParticle"},
        {75, "CEffectPointLight"},   {77, "CEffectLightning"},    {78, "CEffectArrow"},
        {90, "CEffectWall"},         {91, "CEffectArrowFigure"},  {94, "CEffectShowVisibility"},
        {99, "CEffectSoundSeq"},     {100, "CEffectMoshka"},      {101, "CEffectTornado"},
    };
    for (auto [id, name] : classes) {
        CBaseObject* object = world.manager.RegisterInstant(id, -1);
        ASSERT_NE(object, nullptr) << id;
        EXPECT_EQ(static_cast<int32_t>(object->GetClassId()), id);
        EXPECT_STREQ(object->GetClassName(), name);
        auto* effect = dynamic_cast<CEffect*>(object);
        ASSERT_NE(effect, nullptr);
        // Registration writes the reset state once in full (the quest creature is never sent).
        if (id != 100) {
            EXPECT_GT(effect->GetChannel().GetOutputA().GetSize(), 0) << name;
        }
        EXPECT_EQ(effect->changeTick, -1);
    }
    for (int32_t id : {0, 76, 79, 80, 102})
        EXPECT_EQ(world.manager.RegisterInstant(id, -1), nullptr) << id;
}

TEST(EffectBase, SettersStampTheChangeAndResetForgetsIt)
{
    CWorldFake world;
    world.updateCounter = 41;
    auto* light = world.Create<CEffectPointLight>(ClassId::CEffectPointLight);
    light->SetVelocity({0.0f, 0.5f, 0.0f});
    EXPECT_TRUE(light->IsMoving());
    EXPECT_EQ(light->changeTick, 41);
    EXPECT_NE(light->GetState() & CEffect::kChanged, 0u);
    light->SetVelocity({});
    EXPECT_FALSE(light->IsMoving());
    // A recycled effect is not sent as changed before it is modified.
    light->AddRef();
    light->Release();
    auto* again = world.Create<CEffectPointLight>(ClassId::CEffectPointLight);
    EXPECT_EQ(again, light);
    EXPECT_EQ(again->changeTick, -1);
    EXPECT_FALSE(again->IsMoving());
}

// The whirlwind's channel holds only raw words: position, remaining ticks, velocity. Against the
// reset state the position and the count differ word by word and the velocity is unchanged.
TEST(EffectReplication, TornadoChannelBytes)
{
    CWorldFake world;
    auto* tornado = world.Create<CEffectTornado>(ClassId::CEffectTornado);
    tornado->m_LocalPosition = {1.0f, 2.0f, 3.0f};
    tornado->remainingTicks = 5;
    const Bytes expected = {0x40,                   // bits: block, x, y, z, block, word changed; velocity same
                            0x00, 0x00, 0x80, 0x3F, // 1.0
                            0x00, 0x00, 0x00, 0x40, // 2.0
                            0x00, 0x00, 0x40, 0x40, // 3.0
                            0x05, 0x00, 0x00, 0x00};
    EXPECT_EQ(AppearedMessage(*tornado), expected);

    CWorldFake client(false);
    auto* copy = dynamic_cast<CEffectTornado*>(client.manager.RegisterInstant(101, 7));
    CMemoryStream input = StreamOf(expected);
    ASSERT_EQ(copy->ReadUpdate(CEffect::kAppeared, input), 1);
    EXPECT_EQ(copy->m_LocalPosition.y, 2.0f);
    EXPECT_EQ(copy->remainingTicks, 5);
    EXPECT_FALSE(copy->IsMoving());
}

namespace {

// Writes the server effect's appeared message and reads it into a client copy of the same class.
template <class T>
T* Replicate(CWorldFake& client, T& effect)
{
    Bytes message = AppearedMessage(effect);
    auto* copy = dynamic_cast<T*>(client.manager.RegisterInstant(static_cast<int32_t>(effect.GetClassId()), -1));
    CMemoryStream input = StreamOf(message);
    EXPECT_EQ(copy->ReadUpdate(CEffect::kAppeared, input), 1) << effect.GetClassName();
    return copy;
}

} // namespace

TEST(EffectReplication, TextsListsAndKeysArriveWhole)
{
    CWorldFake server;
    CWorldFake client(false);

    auto* sound = server.Create<CEffectSound>(ClassId::CEffectSound);
    sound->SetName(std::string(300, 'a'));
    sound->looped = 0;
    sound->outerRadius = 50.0f;
    auto* soundCopy = Replicate(client, *sound);
    EXPECT_EQ(soundCopy->name, std::string(255, 'a'));
    EXPECT_EQ(soundCopy->looped, 0);
    EXPECT_EQ(soundCopy->GetVisibleRadius(), 50.0f);

    auto* seq = server.Create<CEffectSoundSeq>(ClassId::CEffectSoundSeq);
    seq->SetSounds("", "magic\\Firework\\%i.wav", 3);
    auto* seqCopy = Replicate(client, *seq);
    EXPECT_EQ(seqCopy->sounds, (std::vector<std::string>{"magic\\Firework\\1.wav", "magic\\Firework\\2.wav",
                                                         "magic\\Firework\\3.wav"}));

    auto* wall = server.Create<CEffectWall>(ClassId::CEffectWall);
    wall->particleType = 8208;
    wall->SetCarrierId(12);
    wall->SetExtent({2.0f, -1.0f, 0.0f});
    wall->SetParameters(0.5f, 4.0f);
    auto* wallCopy = Replicate(client, *wall);
    EXPECT_EQ(wallCopy->particleType, 8208);
    EXPECT_EQ(wallCopy->carrierKey, 12);
    EXPECT_EQ(wallCopy->extent.x, 2.0f);
    EXPECT_EQ(wallCopy->extent.y, -1.0f);
    EXPECT_EQ(wallCopy->parameterB, 4.0f);

    auto* bolt = server.Create<CEffectLightning>(ClassId::CEffectLightning);
    bolt->SetEndPoints({0, 0, 0}, {4, 2, 0}, -7.0f);
    bolt->SetObjects(3, 99);
    EXPECT_EQ(bolt->m_LocalPosition.x, 2.0f);
    auto* boltCopy = Replicate(client, *bolt);
    EXPECT_EQ(boltCopy->strength, -7.0f);
    EXPECT_EQ(boltCopy->sourceKey, 3);
    // A target key naming no object leaves the end where the server put it.
    EXPECT_NEAR(boltCopy->end.x, 4.0f, 0.01f);
    // A later change is coded against the state last sent.
    bolt->SetEndPoints({0, 0, 0}, {8, 2, 0}, 3.0f);
    bolt->WriteUpdate();
    CMemoryStream change = StreamOf(BytesOf(bolt->GetChannel().GetOutputB()));
    ASSERT_EQ(boltCopy->ReadUpdate(CEffect::kChangedState, change), 1);
    EXPECT_EQ(boltCopy->strength, 3.0f);
    EXPECT_NEAR(boltCopy->end.x, 8.0f, 0.01f);
    EXPECT_EQ(boltCopy->sourceKey, 3);

    auto* view = server.Create<CEffectShowVisibility>(ClassId::CEffectShowVisibility);
    view->grid.Cover(10, 20, 2);
    view->grid.Mark(11, 21);
    auto* viewCopy = Replicate(client, *view);
    EXPECT_EQ(viewCopy->grid.GetWidth(), 5);
    EXPECT_EQ(viewCopy->grid.Get(11, 21), 1);
    EXPECT_EQ(viewCopy->grid.Get(10, 21), 0);
    // A grid of another size arrives in a later state.
    view->grid.Reset();
    view->grid.Cover(0, 0, 4);
    view->WriteUpdate();
    CMemoryStream later = StreamOf(BytesOf(view->GetChannel().GetOutputB()));
    ASSERT_EQ(viewCopy->ReadUpdate(CEffect::kChangedState, later), 1);
    EXPECT_EQ(viewCopy->grid.GetWidth(), 9);
}

TEST(EffectReplication, MissilesStartAtTheShootersHandOnTheClient)
{
    CWorldFake server;
    CWorldFake client(false);
    server.AddTarget(5, {10, 0, 0});
    client.AddTarget(5, {10, 0, 0});
    client.AddUnit(2, {0, 0, 0});
    client.hand = {0.25f, 0.5f, 1.5f};

    auto* arrow = server.Create<CEffectArrowFigure>(ClassId::CEffectArrowFigure);
    arrow->m_LocalPosition = {1.0f, 0.0f, 1.0f}; // the weapon point
    arrow->SetShot(2, 5, MakeEmptyDamageRecord());
    auto* copy = Replicate(client, *arrow);
    EXPECT_EQ(copy->m_LocalPosition.x, 0.25f);
    EXPECT_EQ(copy->m_LocalPosition.z, 1.5f);
    EXPECT_EQ(copy->targetKey, 5);

    auto* missile = server.Create<CEffectArrow>(ClassId::CEffectArrow);
    missile->SetTarget(5);
    missile->soundName = "magic\\Firearrow\\circle.wav";
    missile->particleType = 8209;
    missile->lightColour = {1.0f, 0.5f, 0.25f};
    auto* missileCopy = Replicate(client, *missile);
    EXPECT_EQ(missileCopy->soundName, "magic\\Firearrow\\circle.wav");
    EXPECT_EQ(missileCopy->trail.particleType, 8209);
    EXPECT_EQ(missileCopy->glow.lightFlags, CEffectPointLight::kSpellLightFlags);
    EXPECT_TRUE(missileCopy->glow.IsMoving());
}

// Every prefix of a valid message and a few hostile ones are refused without a crash; a refused
// read applies nothing.
TEST(EffectReplication, HostileChannelDataIsRefused)
{
    CWorldFake server;
    CWorldFake client(false);
    std::vector<CEffect*> effects;
    for (int32_t id : {72, 73, 74, 75, 77, 78, 90, 91, 94, 99, 101}) {
        auto* effect = dynamic_cast<CEffect*>(server.manager.RegisterInstant(id, -1));
        effect->m_LocalPosition = {3.0f, 4.0f, 1.0f};
        effects.push_back(effect);
    }
    auto* ambient = dynamic_cast<CEffectAmbientSound*>(effects[1]);
    ambient->sounds = {"wind1.wav", "wind2.wav"};
    for (CEffect* effect : effects) {
        Bytes message = AppearedMessage(*effect);
        for (size_t cut = 0; cut < message.size(); ++cut) {
            auto* copy = dynamic_cast<CEffect*>(
                client.manager.RegisterInstant(static_cast<int32_t>(effect->GetClassId()), -1));
            CMemoryStream input = StreamOf(Bytes(message.begin(), message.begin() + static_cast<long>(cut)));
            EXPECT_EQ(copy->ReadUpdate(CEffect::kAppeared, input), 0) << effect->GetClassName() << " cut " << cut;
            EXPECT_EQ(copy->m_LocalPosition.x, 0.0f) << effect->GetClassName();
            client.manager.UnregisterInstant(copy);
        }
    }

    // A sequence that announces four billion names.
    auto* seq = client.Create<CEffectSoundSeq>(ClassId::CEffectSoundSeq);
    {
        auto* source = server.Create<CEffectSoundSeq>(ClassId::CEffectSoundSeq);
        source->sounds = {"a"};
        Bytes message = AppearedMessage(*source);
        // Find the count word (1) and replace it.
        const uint8_t one[] = {1, 0, 0, 0};
        auto at = std::search(message.begin(), message.end(), std::begin(one), std::end(one));
        ASSERT_NE(at, message.end());
        std::fill(at, at + 4, 0xFF);
        at[3] = 0x7F;
        CMemoryStream input = StreamOf(message);
        EXPECT_EQ(seq->ReadUpdate(CEffect::kAppeared, input), 0);
        EXPECT_TRUE(seq->sounds.empty());
    }

    // A view grid block that announces more than it holds, or sizes that do not match its cells.
    auto* view = client.Create<CEffectShowVisibility>(ClassId::CEffectShowVisibility);
    for (Bytes block : {Bytes{0xF1, 0xFF, 0xFF, 0x7F}, Bytes{2 * 17, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1}}) {
        // The view display's channel is one length-prefixed block and nothing else.
        CMemoryStream input = StreamOf(block);
        EXPECT_EQ(view->ReadUpdate(CEffect::kAppeared, input), 0);
        EXPECT_EQ(view->grid.GetOriginX(), CVisibleCellGrid::kEmptyOrigin);
    }
}
