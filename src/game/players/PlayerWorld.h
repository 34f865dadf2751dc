// What a player's connection halves need of the world they live in. The server world and the client
// world implement these; the players and the game protocol call nothing else of theirs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Vector.h"

class CMapObject;
class CMemoryStream;
class CPlayerMotivationLink;
class CDataStream;
class CPlayer;

class CPlayerWorld {
public:
    virtual ~CPlayerWorld() = default;
    // The map object of that key, or null.
    virtual CMapObject* FindObject(int32_t key) = 0;
    virtual int32_t GetWorldTick() const = 0;
    virtual int32_t GetChangeTick() const = 0;
};

// The server world as its players' server halves see it.
class CPlayerServerWorld : public CPlayerWorld {
public:
    virtual int32_t GetGameMode() const = 0;
    // The process-wide server mode (1 to 4): how a login finds its party.
    virtual int32_t GetServerMode() const = 0;
    virtual void SetPausedByPlayer(bool paused) = 0;
    // The text of a key of the server's message file, or empty.
    virtual std::string GetServerMessage(const char* section, const char* key) = 0;
    // Whether some object of the world uses the key (party uploads must not pick such a key).
    virtual bool IsObjectKeyUsed(int32_t key) = 0;
    // Takes the party out of the world into the player's party / sets it into the world.
    virtual void CollectParty(CPlayer& player) = 0;
    virtual void DeployParty(CPlayer& player) = 0;

    // Travel and briefings. The zone and entrance an exit of the zone leads to; false for an exit
    // the zone lacks.
    virtual bool GetZoneExit(int32_t exit, std::string& zone, int32_t& entrance);
    virtual void CompleteBriefing(int32_t playerId, const std::string& name);
    virtual bool IsNetworkGame() const { return false; }
    // The game flow's kind of game (1 and 3: the leader's fall ends the journey).
    virtual int32_t GetGameKind() const { return 0; }

    // The units' side of the player's orders (PlayerWorld.cpp goes through the unit and its brain).
    // The Player motivation of the unit's brain, or null.
    virtual CPlayerMotivationLink* FindPlayerMotivation(CMapObject* unit);
    virtual void SetWantedWeapon(CMapObject* unit, int32_t slot);
    virtual void SetMoveMode(CMapObject* unit, int32_t mode);
    virtual void SetCommandFlag(CMapObject* unit, int32_t flag);
    // Whether the unit can carry out an interaction of the kind with the target from where it
    // stands, or else from the end of a path towards it. A path search spends one of the searches
    // left to the player in this tick; with none left the unit counts as unable.
    virtual bool CanInteract(CMapObject* unit, CMapObject* target, int32_t kind, int& pathSearchesLeft);
    // Points of orders must lie in the zone.
    virtual bool IsPointInZone(const CVector& point);
};

// The client world as the local player's client half sees it: what the server's packets change.
class CPlayerClientWorld : public CPlayerWorld {
public:
    // Packet 2; false when the zone description cannot be used.
    virtual bool LoadZone(CMemoryStream& block) = 0;
    // Packet 64: a new map object of the class under the key, or null when none can be made.
    virtual CMapObject* CreateObject(int32_t classId, int32_t key) = 0;
    virtual void AddObject(CMapObject* object) = 0;
    // Packet 66: the object leaves the client world.
    virtual void RemoveObject(int32_t key) = 0;
    // Packet 4.
    virtual void SetLookAt(const CVector& point, float heading, int32_t viewKind) = 0;
    // Packet 7: the screen of the mode and the server's tick.
    virtual void SetScreen(int32_t mode, int32_t tick) = 0;
    // Packet 96.
    virtual void SetStatus(bool paused, int32_t danger) = 0;
    // Packets 112 to 115.
    virtual void SetRain(int32_t kind, float strength) = 0;
    virtual void SetClock(float hour, float rate) = 0;
    virtual void SetWindFromServer(const CVector& direction, float force) = 0;
    virtual bool ReadFader(CDataStream& stream) = 0;
    // Packet 128, after the party was loaded.
    virtual void OnPartyReceived() = 0;
    // Packet 1 or a closed port: the game ends on the client side.
    virtual void OnDropped() = 0;
};
