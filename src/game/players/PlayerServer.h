// The server world's half of a player connection: checks the login, turns the client's requests
// into actions on the server world and writes the packets through which the server tells the
// client what it sees. The server trusts nothing the client sends: before login only the login and
// the party upload are taken, and a malformed packet drops the player, never the server.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/math/Vector.h"
#include "game/players/PlayerConnection.h"

class CPlayerServerWorld;
class CMemoryStream;

// The login record of packet 0: 136 bytes.
struct CLoginRecord {
    static constexpr int kSize = 136;
    static constexpr int kTextSize = 64;
    static constexpr int32_t kVersion = 100;
    int32_t version = kVersion;
    char name[kTextSize] = {};
    char passPhrase[kTextSize] = {};
    int32_t accountKey = 0;

    void Write(CDataStream& stream) const;
    void Read(CDataStream& stream);
};

class CPlayerServer : public CPlayerConnection {
public:
    enum State : int32_t { kNew = 0, kInWorld = 1, kOutOfWorld = 2, kDropped = 3, kAwaitReady = 4 };
    // Costly requests (party uploads and resends of everything) a player may make per server tick.
    static constexpr int kCostlyRequestsPerTick = 1;

    explicit CPlayerServer(CPlayerServerWorld& world);
    const char* GetClassName() const override { return "CPlayerServer"; }
    void Reset() override;
    int Receive() override;
    void ForgetTables() override;
    void Leave() override;
    int Send() override;

    // Outgoing packets.
    void SendLoginAnswer(int32_t playerKey);
    void SendZoneBlock(CMemoryStream& block);
    void SendCameraSetup(const CVector& point, float heading, int32_t viewKind);
    void SendMode(int32_t mode, int32_t tick);
    void SendAppear(CMapObject* object);
    void SendUpdate(CMapObject* object);
    void SendDisappear(int32_t key);
    void SendStatus(bool paused);
    void SendWeather(uint8_t kind, uint16_t strength);
    void SendTime(float hour, float rate);
    void SendWind(const CVector& direction, float force);
    void SendFaderBytes(CMemoryStream& fader);
    void SendParty();
    // The object leaves the world: forget it and tell the client.
    void ForgetObject(CMapObject* object);
    bool KnowsObject(CMapObject* object) const { return visible.count(object) != 0; }
    void AwaitReady() { state = kAwaitReady; }
    // A new tick: the costly-request allowance starts again.
    void BeginTick() { m_costlyRequests = 0; }

    int32_t state = kNew;
    int32_t viewOverride = -1;
    CVector viewPoint;
    bool deployed = false;
    // The objects last described to the client, sorted by key.
    std::vector<CMapObject*> described;
    std::set<CMapObject*> visible;
    int32_t danger = 0;
    int32_t resendCountdown = 0;

protected:
    Handled Handle(uint8_t id, CStateStream& in) override;

private:
    int OnLogin(CStateStream& in);
    int OnForgetKnown();
    int OnLeaveWorld(CStateStream& in);
    int OnEnterWorld();
    int OnPartyUpload(CStateStream& in);
    int OnReady();
    int OnPause(CStateStream& in);
    int OnViewPoint(CStateStream& in);
    int OnUnitOrder(uint8_t id, CStateStream& in);
    // Reads a unit list (count capped by the bytes present); only units this player owns stay.
    bool ReadOwnedUnits(CStateStream& in, std::vector<CMapObject*>& units);
    bool TakeCostlyRequest();
    void DrawResendCountdown();

    CPlayerServerWorld& m_world;
    int m_costlyRequests = 0;
};

// The process-wide counter of object keys for uploaded heroes: it starts at 16 and passes every key
// it tried; keys that some object of the world uses are skipped.
int32_t NextFreeObjectKey(CPlayerServerWorld& world);
// Formation offsets of a group order: each unit's unit-length direction from the group's centroid
// in x and y (0 for one unit, or for a unit on the centroid).
std::vector<CVector> FormationOffsets(const std::vector<CVector>& positions);
