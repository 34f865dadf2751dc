// The server's effects reach the client world through packets 80 to 82: each appears when it comes
// within its radius of the player's view point, follows its changes and goes when it leaves the
// view or the world.
#include <gtest/gtest.h>

#include "game/HeroesScript.h"
#include "game/ServerFixtures.h"
#include "world/effects/EffectParticle.h"
#include "world/effects/EffectPointLight.h"

namespace {

using namespace server_fixtures;

class ServerEffectsTest : public ServerProtocolTest {
protected:
    CEffectPointLight* AddLight(float x)
    {
        auto* light = dynamic_cast<CEffectPointLight*>(server.effectManager.CreateEffect(ClassId::CEffectPointLight));
        light->m_LocalPosition = {x, 5.0f, 1.0f};
        light->colour = {1.0f, 0.5f, 0.25f};
        light->radius = 3.0f;
        server.AddEffect(light);
        return light;
    }
    CEffectPointLight* ClientCopy(CEffect* effect)
    {
        return dynamic_cast<CEffectPointLight*>(client.GetLocalPlayer()->FindKnownEffect(effect->GetKey()));
    }
    // What the server end writes for one call, its id first.
    std::vector<uint8_t> Written(const std::function<void(CPlayerServer&)>& write)
    {
        CStateStream& out = ServerEnd()->Outgoing();
        out.Reset();
        write(*ServerEnd());
        std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
        out.Reset();
        return bytes;
    }
    static std::vector<uint8_t> Frame(std::vector<uint8_t> head, CMemoryStream& coded)
    {
        head.insert(head.end(), coded.GetBuffer(), coded.GetBuffer() + coded.GetSize());
        return head;
    }

    CHeroesScript script;
};

TEST_F(ServerEffectsTest, EffectsAppearChangeAndGoOnTheClient)
{
    Connect();
    CEffectPointLight* near = AddLight(10.0f);
    CEffectPointLight* far = AddLight(500.0f);
    const int32_t key = near->GetKey();
    Step();
    ASSERT_FALSE(client.IsConnectionLost());
    CEffectPointLight* copy = ClientCopy(near);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetKey(), key);
    EXPECT_NEAR(copy->m_LocalPosition.x, 10.0f, 0.01f);
    EXPECT_NEAR(copy->colour.y, 0.5f, 0.01f);
    EXPECT_NEAR(copy->radius, 3.0f, 0.01f);
    EXPECT_EQ(ClientCopy(far), nullptr);
    // The client's copy comes from the client's own effect manager.
    EXPECT_EQ(client.GetEffectManager().FindEffect(key), copy);

    // A change reaches the copy; an unchanged tick sends nothing for it.
    near->m_LocalPosition.x = 12.5f;
    near->SetChanged();
    Step();
    EXPECT_NEAR(copy->m_LocalPosition.x, 12.5f, 0.01f);
    Step();
    EXPECT_FALSE(client.IsConnectionLost());

    // The far one comes into view when the view point moves to it, and the near one leaves it.
    client.GetPlayerClient()->focus = {480.0f, 0.0f, 0.0f};
    Step();
    Step();
    EXPECT_EQ(ClientCopy(near), nullptr);
    EXPECT_NE(ClientCopy(far), nullptr);
    EXPECT_EQ(client.GetEffectManager().FindEffect(key), nullptr);

    // An effect that ends leaves the client too.
    const int32_t farKey = far->GetKey();
    server.RemoveEffect(farKey);
    Step();
    EXPECT_EQ(client.GetLocalPlayer()->FindKnownEffect(farKey), nullptr);
    EXPECT_FALSE(client.IsConnectionLost());
}

TEST_F(ServerEffectsTest, AnEffectRidingAnObjectIsSeenWhereThePlayerSeesTheObject)
{
    CTestObject* near = AddServerObject(10.0f);
    CTestObject* far = AddServerObject(500.0f);
    Connect();
    auto ride = [this](CMapObject* carrier, float offset) {
        auto* glow = dynamic_cast<CEffectParticle*>(server.effectManager.CreateEffect(ClassId::CEffectParticle));
        glow->carrierKey = carrier->GetKey();
        glow->m_LocalPosition = {offset, 0.0f, 0.0f};
        server.AddEffect(glow);
        return glow;
    };
    // The player sees the near carrier as one of the zone's heroes.
    script.heroes.Insert(near);
    server.zoneScript = &script;
    CEffectParticle* onNear = ride(near, 0.0f);
    // Its own offset would put it beside the player, but the player does not see its carrier.
    CEffectParticle* onFar = ride(far, -495.0f);
    Step();
    ASSERT_FALSE(client.IsConnectionLost());
    EXPECT_NE(client.GetLocalPlayer()->FindKnownEffect(onNear->GetKey()), nullptr);
    EXPECT_EQ(client.GetLocalPlayer()->FindKnownEffect(onFar->GetKey()), nullptr);
}

TEST_F(ServerEffectsTest, AnEffectReplacedUnderItsKeyIsSentAnew)
{
    Connect();
    CEffectPointLight* first = AddLight(10.0f);
    Step();
    ASSERT_NE(ClientCopy(first), nullptr);
    // The world takes another effect under the same key: the client drops its copy and makes one
    // of the new effect, rather than reading the new one's changes into the old copy.
    auto* second = dynamic_cast<CEffectPointLight*>(server.effectManager.CreateEffect(ClassId::CEffectPointLight));
    server.effectManager.UnregisterInstant(second); // free its key: the test gives it the first one's
    second = dynamic_cast<CEffectPointLight*>(server.effectManager.RegisterInstant(
        static_cast<int32_t>(ClassId::CEffectPointLight), first->GetKey()));
    ASSERT_NE(second, nullptr);
    second->m_LocalPosition = {20.0f, 5.0f, 0.0f};
    server.AddEffect(second);
    Step();
    ASSERT_FALSE(client.IsConnectionLost());
    ASSERT_NE(ClientCopy(second), nullptr);
    EXPECT_NEAR(ClientCopy(second)->m_LocalPosition.x, 20.0f, 0.01f);
}

TEST_F(ServerEffectsTest, EffectPacketsAreTheirBytes)
{
    Connect();
    CEffectPointLight* light = AddLight(10.0f);
    const int32_t key = light->GetKey();
    ASSERT_LT(key, 256);
    const auto k = static_cast<uint8_t>(key);
    // 80: key, class id (75), then the state against the starting state, coded once.
    std::vector<uint8_t> appeared = Written([light](CPlayerServer& end) { end.SendEffects(light); });
    EXPECT_EQ(light->GetState() & CEffect::kChanged, 0u);
    EXPECT_EQ(appeared, Frame({80, k, 0, 0, 0, 75, 0, 0, 0}, light->GetChannel().GetOutputA()));
    EXPECT_GT(light->GetChannel().GetOutputA().GetSize(), 0);
    // 81: key, then the change against the state sent last; only the radius changed.
    light->radius = 4.0f;
    light->SetChanged();
    std::vector<uint8_t> changed = Written([light](CPlayerServer& end) { end.SendEffectUpdates(light); });
    EXPECT_EQ(changed, Frame({81, k, 0, 0, 0}, light->GetChannel().GetOutputB()));
    EXPECT_LT(light->GetChannel().GetOutputB().GetSize(), light->GetChannel().GetOutputA().GetSize());
    // 82: the key alone.
    EXPECT_EQ(Written([](CPlayerServer& end) { end.SendEffectsGone(0x01020304); }),
              (std::vector<uint8_t>{82, 4, 3, 2, 1}));
    (void)k;
}

TEST_F(ServerEffectsTest, BadEffectPacketsFailTheBlock)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
    } cases[] = {
        {"class that is no effect", CPacket().U8(80).I32(7).I32(80)},
        {"state cut short", CPacket().U8(80).I32(7).I32(75)},
        {"update of an unknown effect", CPacket().U8(81).I32(99).U8(0xFF)},
        {"end of an unknown effect", CPacket().U8(82).I32(99)},
    };
    for (const Case& c : cases) {
        Connect();
        ASSERT_FALSE(client.IsConnectionLost()) << c.what;
        CStateStream& out = ServerEnd()->Outgoing();
        out.Write(c.packet.data(), static_cast<int>(c.packet.size()));
        ServerEnd()->Send();
        Step();
        EXPECT_TRUE(client.IsConnectionLost()) << c.what;
    }
}

} // namespace
