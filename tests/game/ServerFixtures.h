// A headless server world whose units' brains record the orders they are given, an in-process
// client world, and a raw client that posts hand-made packets through its own codec.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/ConsoleStream.h"
#include "runtime/Settings.h"
#include "client/WorldClient.h"
#include "game/players/Player.h"
#include "ai/brain/PlayerMotivationLink.h"
#include "game/players/PlayerServer.h"
#include "game/server/WorldServer.h"
#include "net/packets/PacketCompression.h"
#include "world/objects/MapObjectManager.h"
#include "world/items/Item.h"
#include "world/items/ItemWorkshop.h"
#include "world/objects/ObjectFixtures.h"

namespace server_fixtures {

inline std::string Key(CMapObject* object)
{
    return object != nullptr ? std::to_string(object->GetKey()) : "none";
}

inline std::string Point(const CVector& p)
{
    std::ostringstream text;
    text << "(" << p.x << "," << p.y << ")";
    return text.str();
}

// A Player motivation that writes every order it is given into the world's log.
class CRecordingMotivation : public CPlayerMotivationLink {
public:
    CRecordingMotivation(CMapObject* self, std::vector<std::string>& log) : unit(self), calls(log) {}
    void OrderMove(const CVector& point, bool several, bool flag, const CVector& offset) override
    {
        Log("move", Point(point) + " " + std::to_string(several) + std::to_string(flag) + " " + Point(offset));
    }
    void OrderMove2(const CVector& point, bool several, bool flag, const CVector& offset) override
    {
        Log("move2", Point(point) + " " + std::to_string(several) + std::to_string(flag) + " " + Point(offset));
    }
    void OrderAttack(CMapObject* target, int32_t hitLocation, bool flag) override
    {
        Log("attack", Key(target) + " " + std::to_string(hitLocation) + " " + std::to_string(flag));
    }
    void OrderInteract(CMapObject* target, int32_t kind, int32_t value, bool flag) override
    {
        Log("interact", Key(target) + " " + std::to_string(kind) + " " + std::to_string(value) + " " +
                            std::to_string(flag));
    }
    void OrderCastAtObject(int32_t action, CMapObject* target, bool flag) override
    {
        Log("cast", std::to_string(action) + " " + Key(target) + " " + std::to_string(flag));
    }
    void OrderCastAtPoint(int32_t action, const CVector& point, bool flag) override
    {
        Log("castat", std::to_string(action) + " " + Point(point) + " " + std::to_string(flag));
    }
    void SetLeader(CMapObject* next) override
    {
        leader = next;
        Log("leader", Key(next));
    }
    CMapObject* GetLeader() override { return leader; }

    CMapObject* unit;
    CMapObject* leader = nullptr;

private:
    void Log(const char* what, const std::string& rest) { calls.push_back(Key(unit) + " " + what + " " + rest); }
    std::vector<std::string>& calls;
};

// The server world, recording what its players' orders ask of units and of the game flow. Each
// recorded call goes on to the world's own answer; only the link of a hosted zone and its ready peer
// are set by the test, as the world has no such link to ask.
class CTestServer : public CWorldServer {
public:
    CPlayerMotivationLink* FindPlayerMotivation(CMapObject* unit) override
    {
        auto found = motivations.find(unit);
        return found != motivations.end() ? found->second.get() : CWorldServer::FindPlayerMotivation(unit);
    }
    void SetWantedWeapon(CMapObject* unit, int32_t slot) override
    {
        Log(unit, "weapon", slot);
        CWorldServer::SetWantedWeapon(unit, slot);
    }
    void SetMoveMode(CMapObject* unit, int32_t mode) override
    {
        Log(unit, "movemode", mode);
        CWorldServer::SetMoveMode(unit, mode);
    }
    void SetCommandFlag(CMapObject* unit, int32_t flag) override
    {
        Log(unit, "commandflag", flag);
        CWorldServer::SetCommandFlag(unit, flag);
    }
    void CompleteBriefing(int32_t playerId, const std::string& name) override
    {
        log.push_back("briefing " + std::to_string(playerId) + " " + name);
        CWorldServer::CompleteBriefing(playerId, name);
    }
    bool HasLiveServerLink() override { return true; }
    int32_t GetFirstReadyPeerKey() override { return firstReadyPeer; }
    void AnnouncePause(int32_t peer) override { log.push_back("pause of " + std::to_string(peer)); }
    void CollectParty(CPlayer& player, CDeploymentRecord* deployment) override
    {
        log.push_back("collect");
        CWorldServer::CollectParty(player, deployment);
    }
    void DeployParty(CPlayer& player, CDeploymentRecord* deployment) override
    {
        log.push_back("deploy");
        CWorldServer::DeployParty(player, deployment);
    }

    void GiveMotivation(CMapObject* unit) { motivations[unit] = std::make_unique<CRecordingMotivation>(unit, log); }

    std::map<CMapObject*, std::unique_ptr<CRecordingMotivation>> motivations;
    int32_t firstReadyPeer = -1;
    std::vector<std::string> log;

private:
    void Log(CMapObject* unit, const char* what, int32_t value)
    {
        log.push_back(Key(unit) + " " + what + " " + std::to_string(value));
    }
};

// Packets written field by field.
class CPacket {
public:
    CPacket& U8(uint8_t v) { return Put(&v, 1); }
    CPacket& I32(int32_t v) { return Put(&v, 4); }
    CPacket& F32(float v) { return Put(&v, 4); }
    CPacket& Str(const char* text) { return Put(text, std::strlen(text) + 1); }
    CPacket& Bytes(const std::vector<uint8_t>& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    operator const std::vector<uint8_t>&() const { return bytes; }

    std::vector<uint8_t> bytes;

private:
    CPacket& Put(const void* data, size_t size)
    {
        auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return *this;
    }
};

// What the client world tells the interface, as a screen would hear it.
struct CHeardByInterface : IWorldClientListener {
    void ShowServerScreen(int32_t) override {}
    void NotifyUnitSelected(CUnit*) override {}
    void NotifyUnitDeselected(CUnit*) override {}
    void NotifyUnitsChanged(std::vector<CItem*>*, int money, int) override { lastMoney = money; }
    void NotifyGameOver() override {}
    void NotifySay(int, int) override {}
    void OnQuestEvent(const char* name, float value) override { questEvents.emplace_back(name, value); }
    void OnScriptMessage(const char* text) override { scriptMessages.emplace_back(text); }

    int lastMoney = 0;
    std::vector<std::pair<std::string, float>> questEvents;
    std::vector<std::string> scriptMessages;
};

class ServerProtocolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        client.interfaceListener = &heard;
        CSettings settings;
        settings.resourcesPath = std::string(BRANTOVELLE_GAME_DIR) + "/res/";
        server.Create(settings);
        server.SetConnectionMode(1);
        server.gameMode = CWorldServer::kModeGameZone;
        server.zoneLoaded = true;
        client.objectFactory = [this](int32_t, int32_t key) -> CMapObject* {
            return clientObjects.Create(TypeNumber(ObjectKind::Stone), key);
        };
    }
    void TearDown() override
    {
        client.Destroy();
        server.Destroy();
    }

    CTestObject* AddServerObject(float x)
    {
        CTestObject* object = serverObjects.Create(TypeNumber(ObjectKind::Stone));
        server.AddObject(object, true);
        object->Release();
        object->m_LocalPosition.x = x;
        object->SetChanged(CMapObject::kChannelPlacement);
        return object;
    }

    // One server tick, then client segments until its port is empty.
    void Step()
    {
        serverObjects.updateCounter = server.updateCounter;
        server.Tick();
        while (client.HasServerUpdate())
            client.Segment();
        client.Segment(); // the client's own update goes out
    }

    void Connect()
    {
        client.ConnectToLocalServer(server.localConnector);
        client.GetPlayerClient()->uploadParty = 0;
        client.Segment(); // login
        for (int i = 0; i < 4; ++i)
            Step();
    }

    CPlayer* ServerPlayer() { return server.GetPlayerManager()->GetPlayers().front(); }
    CPlayerServer* ServerEnd() { return static_cast<CPlayerServer*>(ServerPlayer()->GetConnection()); }

    CTestServer server;
    CHeardByInterface heard;
    CWorldClient client;
    CTestWorld serverObjects{true};
    CTestWorld clientObjects{false};
};

// Posts hand-made packets as one block, compressed with the sender's codec.
inline void PostPackets(CMessagePort& port, CLZCodec& codec, const std::vector<uint8_t>& packets)
{
    CStateStream raw;
    raw.Write(packets.data(), static_cast<int>(packets.size()));
    CStateStream block;
    CompressPacket(raw, codec, block);
    port.Post(block);
}

// Sends raw packets to the server as the client would, through the client's codec.
class RawClientTest : public ServerProtocolTest {
protected:
    void Post(const std::vector<uint8_t>& packets)
    {
        PostPackets(*port, codec, packets);
        serverObjects.updateCounter = server.updateCounter;
        server.Tick();
    }
    void Open()
    {
        port = CreateLocalPortPair(server.localConnector);
        server.Tick(); // accepts
        codec.Reset();
        expander.Reset();
    }
    // Every packet the server sent since the last call, expanded, one block after the other.
    std::vector<uint8_t> Received()
    {
        std::vector<uint8_t> bytes;
        CStateStream message;
        while (port->Receive(message)) {
            message.Seek(0);
            CStateStream plain;
            EXPECT_TRUE(DecompressPacket(message, expander, plain));
            bytes.insert(bytes.end(), plain.GetBuffer(), plain.GetBuffer() + plain.GetSize());
            message.Reset();
        }
        return bytes;
    }
    static std::vector<uint8_t> Login(int32_t version, const char* name)
    {
        CLoginRecord record;
        record.version = version;
        std::strncpy(record.name, name, sizeof record.name - 1);
        std::strcpy(record.passPhrase, "p");
        CStateStream s;
        s.WriteUInt8(0);
        record.Write(s);
        return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
    }
    int Players() { return server.GetPlayerManager()->GetInstanceCount(); }

    CSharedRef<CLocalPort> port;
    CLZCodec codec;
    CLZCodec expander;
};

} // namespace server_fixtures

namespace server_fixtures {

// Collects what reaches the developer console from the net stream while it lives.
class CNetLogCapture {
public:
    CNetLogCapture()
    {
        // Text written before the capture began (held while the stream was filtered) is not the
        // capture's: it is let out to no sink first.
        SetConsoleTextSink(nullptr);
        g_consoleFilterMask = CONSOLE_NET;
        NetOut().flush();
        Lines().clear();
        SetConsoleTextSink(Collect);
    }
    ~CNetLogCapture()
    {
        SetConsoleTextSink(nullptr);
        g_consoleFilterMask = 0;
    }
    // The complete lines written so far.
    std::vector<std::string> Take()
    {
        NetOut().flush();
        std::vector<std::string> lines;
        std::string all;
        for (const std::string& text : Lines())
            all += text;
        Lines().clear();
        std::istringstream in(all);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Collect(const std::string& text) { Lines().push_back(text); }
};

} // namespace server_fixtures
