// What the client world makes of the server's packets over the in-process port: the look of the
// objects that appear (64), their departure (66), the camera set-up (4), the material levels (115),
// the selection (25), and a broken object description, which ends the connection.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <ostream>
#include <string>

#include "client/Camera.h"
#include "game/players/PartyStore.h"
#include "game/ServerFixtures.h"
#include "world/objects/MapObjectServer.h"

namespace {

using namespace server_fixtures;

TEST_F(ServerProtocolTest, AnAppearingObjectBringsTheSkinsOfItsRecord)
{
    CTestObject* rock = AddServerObject(10.0f);
    auto* half = dynamic_cast<CMapObjectServer*>(rock->GetMapHalf());
    ASSERT_NE(half, nullptr);
    half->firstText = "rock_moss";
    half->secondText = "none";
    // An object made without a record has empty names: the wire says "none" for them.
    CTestObject* bare = AddServerObject(12.0f);
    Connect();
    const auto* skins = client.GetObjectSkins(rock->GetKey());
    ASSERT_NE(skins, nullptr);
    EXPECT_EQ(skins->first, "rock_moss");
    EXPECT_EQ(skins->second, "");
    skins = client.GetObjectSkins(bare->GetKey());
    ASSERT_NE(skins, nullptr);
    EXPECT_EQ(skins->first, "none");
    EXPECT_EQ(skins->second, "");
    // Objects that are no units draw as scenery.
    EXPECT_NE(client.GetObject(rock->GetKey())->GetState() & 0x200u, 0u);

    // It goes (66): the client's records of it go with it.
    server.RemoveObject(rock->GetKey());
    Step();
    EXPECT_EQ(client.GetObject(rock->GetKey()), nullptr);
    EXPECT_EQ(client.GetObjectSkins(rock->GetKey()), nullptr);
    EXPECT_NE(client.GetObject(bare->GetKey()), nullptr);
}

TEST_F(ServerProtocolTest, TheCameraSetUpRestoresAViewOrFixesItInTheFixedCameraZone)
{
    Connect();
    struct Case {
        const char* zone;
        int32_t viewKind;
        float distance;
        float pitch;
    } cases[] = {{"Tz1T", 3, 11.0f, 0.6f}, {"Tz1T", 1, 17.0f, 0.7f}, {CWorldClient::kFixedCameraZone, 3, 23.0f, 0.5235988f}};
    for (const Case& c : cases) {
        CCamera camera;
        // Views 6 and 7 tell apart which one the set-up restored.
        camera.distance = 11.0f;
        camera.pitch = 0.6f;
        camera.StoreView(6);
        camera.distance = 17.0f;
        camera.pitch = 0.7f;
        camera.StoreView(7);
        camera.distance = 40.0f;
        client.SetCamera(&camera);
        client.GetLocalPlayer()->party.zone = c.zone;
        ServerEnd()->SendCameraSetup({5.0f, 6.0f, 7.0f}, 1.25f, c.viewKind);
        ServerEnd()->Send();
        Step();
        EXPECT_FLOAT_EQ(camera.distance, c.distance) << c.zone << c.viewKind;
        EXPECT_NEAR(camera.pitch, c.pitch, 1e-6f) << c.zone;
        // The heading received, about the vertical.
        EXPECT_NEAR(camera.yaw.w, std::cos(0.625f), 1e-6f);
        EXPECT_NEAR(camera.yaw.z, std::sin(0.625f), 1e-6f);
        // The point is taken with the ground's height (none here) and the offset above it.
        EXPECT_FLOAT_EQ(camera.lookAt.x, 5.0f);
        EXPECT_FLOAT_EQ(camera.lookAt.z, camera.groundOffset);
        client.SetCamera(nullptr);
    }
}

TEST_F(ServerProtocolTest, MaterialLevelsReachTheClientAndAnEmptyTableIsRead)
{
    Connect();
    CParamFader levels;
    levels.FadeTo(3, 0.5f, 1);
    levels.Tick();
    CMemoryStream table;
    levels.Save(table);
    ServerEnd()->SendFaderBytes(table);
    ServerEnd()->Send();
    Step();
    ASSERT_NE(client.fader.Find(3), nullptr);
    EXPECT_FLOAT_EQ(client.fader.Find(3)->value, 0.5f);
    CMemoryStream empty;
    CParamFader{}.Save(empty);
    ServerEnd()->SendFaderBytes(empty);
    ServerEnd()->Send();
    Step();
    EXPECT_TRUE(client.fader.GetEntries().empty());
    EXPECT_FALSE(client.IsConnectionLost());
}

TEST_F(ServerProtocolTest, TheServerSelectsHighlightsAndDeselects)
{
    CTestObject* first = AddServerObject(10.0f);
    CTestObject* second = AddServerObject(11.0f);
    Connect();
    CMapObject* a = client.GetObject(first->GetKey());
    CMapObject* b = client.GetObject(second->GetKey());
    auto send = [this](uint8_t kind, int32_t key) {
        ServerEnd()->SendStatusByte(kind, key);
        ServerEnd()->Send();
        Step();
    };
    send(0, first->GetKey());
    send(0, first->GetKey());
    EXPECT_EQ(client.GetSelection(), std::vector<int32_t>{first->GetKey()});
    EXPECT_NE(a->GetState() & 0x10u, 0u);
    // A highlight touches no selected object.
    send(1, first->GetKey());
    send(1, second->GetKey());
    EXPECT_EQ(a->GetState() & 0x100u, 0u);
    EXPECT_NE(b->GetState() & 0x100u, 0u);
    // The figures show it: the selected one both highlights, the pointed-at one the cursor's.
    const CObjectHighlights& shown = client.GetHighlights();
    EXPECT_TRUE(shown.Has(a->GetKey(), CObjectHighlights::kCursor) && shown.Has(a->GetKey(), CObjectHighlights::kSelection));
    EXPECT_TRUE(shown.Has(b->GetKey(), CObjectHighlights::kCursor));
    EXPECT_FALSE(shown.Has(b->GetKey(), CObjectHighlights::kSelection));
    send(2, second->GetKey());
    EXPECT_EQ(b->GetState() & 0x100u, 0u);
    EXPECT_FALSE(shown.Has(b->GetKey(), CObjectHighlights::kCursor));
    // Deselecting an unselected object changes nothing; deselecting all empties the selection.
    client.DeselectObject(b);
    EXPECT_EQ(client.GetSelection().size(), 1u);
    send(3, 0);
    EXPECT_TRUE(client.GetSelection().empty());
    EXPECT_EQ(a->GetState() & 0x10u, 0u);
    EXPECT_FALSE(shown.Has(a->GetKey(), CObjectHighlights::kCursor) || shown.Has(a->GetKey(), CObjectHighlights::kSelection));
}

TEST_F(ServerProtocolTest, ANewConnectionKeepsOnlyTheClientsOwnObjects)
{
    AddServerObject(10.0f);
    Connect();
    CTestObject* own = clientObjects.Create(TypeNumber(ObjectKind::Stone), -100000);
    client.AddObject(own);
    own->Release();
    // The same key again: the newcomer is disposed of, the first stays.
    CTestObject* twin = clientObjects.Create(TypeNumber(ObjectKind::Stone), -100000);
    client.AddObject(twin);
    twin->Release();
    EXPECT_EQ(client.GetObject(-100000), own);
    client.ClearObjects();
    EXPECT_EQ(client.objects.size(), 1u);
    EXPECT_EQ(client.GetObject(-100000), own);
}

} // namespace

namespace {

using namespace server_fixtures;

// Every packet the client takes reads only bytes that are there: the whole packet is taken, and the
// same packet one byte short fails its block, which ends the connection.
struct SCutPacket {
    const char* what;
    std::vector<uint8_t> whole; // empty: only the cut form is sent
    std::vector<uint8_t> cut;
};

// The packet by its name alone, so that the names of the cases (and of the tests listed from them)
// are the same in every build, with no addresses or bytes in them.
void PrintTo(const SCutPacket& packet, std::ostream* out)
{
    *out << packet.what;
}

std::string CutPacketName(const ::testing::TestParamInfo<SCutPacket>& info)
{
    std::string name;
    for (const char* c = info.param.what; *c != 0; ++c)
        name.push_back(std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_');
    return name;
}

std::vector<uint8_t> Cut(const std::vector<uint8_t>& packet)
{
    return std::vector<uint8_t>(packet.begin(), packet.end() - 1);
}

class ClientPacketCutTest : public ServerProtocolTest, public ::testing::WithParamInterface<SCutPacket> {
protected:
    void SetUp() override
    {
        // A new game's slots (which tests that run before may leave) would give the login a party
        // to deploy; these packets need none.
        g_partyStore.playerList = CPlayerInfoList();
        ServerProtocolTest::SetUp();
    }
};

TEST_P(ClientPacketCutTest, TheWholePacketIsTakenAndOneByteShortFailsTheBlock)
{
    CTestObject* rock = AddServerObject(10.0f);
    Connect();
    ASSERT_FALSE(server.GetPlayerManager()->GetPlayers().empty());
    ASSERT_NE(client.GetObject(rock->GetKey()), nullptr);
    auto send = [this](const std::vector<uint8_t>& bytes) {
        ServerEnd()->Outgoing().Write(bytes.data(), static_cast<int>(bytes.size()));
        ServerEnd()->Send();
        Step();
    };
    const SCutPacket& packet = GetParam();
    if (!packet.whole.empty()) {
        send(packet.whole);
        EXPECT_FALSE(client.IsConnectionLost()) << packet.what;
    }
    send(packet.cut);
    EXPECT_TRUE(client.IsConnectionLost()) << packet.what;
}

std::vector<uint8_t> Packet(const CPacket& packet)
{
    return packet;
}

const CPacket kCamera = CPacket().U8(4).F32(5).F32(6).F32(7).F32(0.5f).I32(3);
const CPacket kMode = CPacket().U8(7).I32(1).I32(10);
const CPacket kValue = CPacket().U8(18).U8(0).I32(42);
const CPacket kWeaponGone = CPacket().U8(22).I32(1).I32(0);
const CPacket kUnitExperience = CPacket().U8(24).I32(1).F32(5);
const CPacket kRain = CPacket().U8(112).U8(1).U8(0x20).U8(0);
const CPacket kTime = CPacket().U8(113).F32(12).F32(0.01f);
const CPacket kWind = CPacket().U8(114).F32(1).F32(0).F32(0).F32(2);
const CPacket kLevels = CPacket().U8(115).I32(1).I32(3).I32(0).F32(0.5f).F32(0);
const CPacket kNamedValue = CPacket().U8(129).Str("q.gate").F32(2);
const CPacket kNoValue = CPacket().U8(130).Str("q.gate");
const CPacket kItems = CPacket().U8(3).U8(0);
const CPacket kItemUpdates = CPacket().U8(5).U8(4).U8(0).U8(0);

INSTANTIATE_TEST_SUITE_P(
    EveryPacket, ClientPacketCutTest,
    ::testing::Values(SCutPacket{"camera 4", Packet(kCamera), Cut(kCamera)}, SCutPacket{"mode 7", Packet(kMode), Cut(kMode)},
                      SCutPacket{"value 18", Packet(kValue), Cut(kValue)},
                      SCutPacket{"weapon gone 22", Packet(kWeaponGone), Cut(kWeaponGone)},
                      SCutPacket{"experience 24", Packet(kUnitExperience), Cut(kUnitExperience)},
                      SCutPacket{"rain 112", Packet(kRain), Cut(kRain)}, SCutPacket{"time 113", Packet(kTime), Cut(kTime)},
                      SCutPacket{"wind 114", Packet(kWind), Cut(kWind)},
                      SCutPacket{"material levels 115", Packet(kLevels), Cut(kLevels)},
                      SCutPacket{"named value 129", Packet(kNamedValue), Cut(kNamedValue)},
                      SCutPacket{"no value 130", Packet(kNoValue), Cut(kNoValue)},
                      SCutPacket{"items 3", Packet(kItems), Cut(kItems)},
                      SCutPacket{"item updates 5", Packet(kItemUpdates), Cut(kItemUpdates)},
                      SCutPacket{"gone 66", {}, Cut(CPacket().U8(66).I32(1))},
                      SCutPacket{"update 65", {}, Cut(CPacket().U8(65).I32(1))},
                      SCutPacket{"appears 64", {}, Cut(CPacket().U8(64).I32(900).I32(83).I32(0).I32(0))}),
    CutPacketName);

} // namespace
