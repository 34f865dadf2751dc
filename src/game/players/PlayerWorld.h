// What a player's connection halves need of the world they live in. The server world and the client
// world implement these; the players and the game protocol call nothing else of theirs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Vector.h"
#include "game/players/DeploymentRecord.h"
#include "world/motion/PathGoal.h"

class CItem;
class CMapObject;
class CMemoryStream;
class CPlayerMotivationLink;
class CDataStream;
class CPlayer;
class CPartyHero;

// The client endpoint's record of the local player takes the key of its leading unit (-1: none)
// and its version is raised, so that the server hears of it. Nothing without an open endpoint.
void PublishNetworkHeroKey(int32_t unitKey);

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
    // Whether this world plays the zone that the session's server link hosts (a live server link):
    // there only the player of the first ready peer may pause.
    virtual bool HasLiveServerLink() { return false; }
    // With a live server link: the unit key of the link's first ready peer, -1 when no peer is
    // ready (the server world asks its server endpoint).
    virtual int32_t GetFirstReadyPeerKey() { return -1; }
    // The link announces the pause of that peer to the others.
    virtual void AnnouncePause(int32_t peerKey) { (void)peerKey; }
    // The text of a key of the server's message file, or empty.
    virtual std::string GetServerMessage(const char* section, const char* key) = 0;
    // Whether some object of the world uses the key (party uploads must not pick such a key).
    virtual bool IsObjectKeyUsed(int32_t key) = 0;
    // Takes the party out of the world into the player's party / sets it into the world. With a
    // deployment record, the collection notes where each hero stood and the deployment puts the
    // heroes noted there back in their places (and empties the record); without one the party
    // comes in at its entrance.
    virtual void CollectParty(CPlayer& player, CDeploymentRecord* deployment) = 0;
    virtual void DeployParty(CPlayer& player, CDeploymentRecord* deployment) = 0;

    // Travel and briefings. The zone and entrance an exit of the zone leads to; false for an exit
    // the zone lacks.
    virtual bool GetZoneExit(int32_t exit, std::string& zone, int32_t& entrance) = 0;
    virtual void CompleteBriefing(int32_t playerId, const std::string& name) = 0;
    virtual bool IsNetworkGame() const = 0;
    // Around a party resend: the player's held items join the party inventory and the hero records
    // take their units' state; afterwards the inventory is emptied again.
    virtual void PrepareResend(CPlayer& player) = 0;
    virtual void FinishResend(CPlayer& player) = 0;
    // The game flow's kind of game, the kind of zone being played (1 game zone, 3 briefing zone:
    // there the leader's fall ends the journey).
    virtual int32_t GetGameKind() const = 0;

    // The world's side of the status packet (96): the player's danger level (0 calm; 1 one of its
    // units is close to being noticed; 2 a fight goes on among the visible units) and the keys of
    // the corpses whose dropped goods the lone hero of a network game may take (empty otherwise).
    virtual int32_t AssessDanger(CPlayer& player, const std::vector<CMapObject*>& visible) = 0;
    virtual void CollectHeroGroup(CPlayer& player, std::vector<int32_t>& keys) = 0;
    // The fall of a network game's lone hero: the lost money and the player's held items stay with
    // the fallen unit for looting; the hero comes back healed, less a share of its experience; its
    // new unit knows the corpses the fallen one knew, and the fallen one itself.
    virtual void DropFallenHeroGoods(CPlayer& player, int32_t fallenKey, int32_t money) = 0;
    virtual void ApplyDeathPenalty(CPartyHero& hero) = 0;
    virtual void ShareKnownCorpses(int32_t fallenKey, int32_t newKey) = 0;

    // The units' side of the player's orders (PlayerWorld.cpp goes through the unit and its brain).
    // The Player motivation of the unit's brain, or null.
    virtual CPlayerMotivationLink* FindPlayerMotivation(CMapObject* unit);
    virtual void SetWantedWeapon(CMapObject* unit, int32_t slot);
    virtual void SetMoveMode(CMapObject* unit, int32_t mode);
    virtual void SetCommandFlag(CMapObject* unit, int32_t flag);
    // Whether the unit can carry out an interaction of the kind with the target from where it
    // stands, or else from the end of a path towards it. A path search spends one of the searches
    // left to the player in this tick; with none left the unit counts as unable.
    virtual bool CanInteract(CMapObject* unit, CMapObject* target, int32_t kind, int& pathSearchesLeft) = 0;
    // Points of orders must lie in the zone.
    virtual bool IsPointInZone(const CVector& point) = 0;
};

// The look of an object that packet 64 describes.
struct CObjectLook {
    std::string model;
    std::string firstSkin;
    std::string secondSkin;
    std::vector<std::string> parts;
    std::string unitName;
    int32_t prototypeIndex = -1;
};

// The client world as the local player's client half sees it: what the server's packets change.
class CPlayerClientWorld : public CPlayerWorld {
public:
    // Packet 2; false when the zone description cannot be used.
    virtual bool LoadZone(CMemoryStream& block) = 0;
    // Packet 64: a new map object of the class under the key, or null when none can be made. A
    // unit's kind (human, creature, other, a unit of a whole scene) follows from the look: its
    // prototype and its model.
    virtual CMapObject* CreateObject(int32_t classId, int32_t key, const CObjectLook& look) = 0;
    virtual void AddObject(CMapObject* object) = 0;
    // Packet 64: the new object takes its model with the parts named, its skins and its name;
    // false when the model cannot be set.
    virtual bool DressObject(CMapObject& object, CObjectLook& look) = 0;
    // Packet 66: the object leaves the client world.
    virtual void RemoveObject(int32_t key) = 0;
    // Packet 65: the client's records of the object (the bridge decks of a building or lever)
    // follow its new placement.
    virtual void RebuildObjectBridges(CMapObject* object) = 0;
    // Packet 7 in mode 3: every unit of the client world loads its mouth picture.
    virtual void ReloadMouthTextures() = 0;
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
    // Before the party goes back into the world (re-entering it, through an exit or by travel):
    // in a network game the party becomes the personage's own, kept in its profile.
    virtual void SaveNetworkProfile() = 0;
    // Packet 7 in a network game: the quest values of the party are built again from the ones the
    // network game shares, now that the player's mode is known.
    virtual void InitNetworkQuests() {}
    // Packet 128: every object with a quest name shows the quest's state from the party's values.
    virtual void RefreshQuestStates() {}
    // A network game keeps the client's own named values when a party arrives.
    virtual bool IsNetworkGame() const { return false; }
    // Packet 1 or a closed port: the game ends on the client side.
    virtual void OnDropped() = 0;

    // What the server's other packets hand to the game flow, the interface, the camera and the
    // sound; a world without them ignores them.
    // Packet 8: the game flow goes to that zone and entrance.
    virtual void OnGoToZone(const std::string& zone, int32_t entrance) { (void)zone, (void)entrance; }
    // Packet 9.
    virtual void OnGameOver() {}
    // Packet 11: the unit voices the acknowledgement.
    virtual void OnUnitAck(int32_t unitKey, int32_t kind) { (void)unitKey, (void)kind; }
    // Packet 13.
    virtual void PlayMusic(const std::string& theme) { (void)theme; }
    // Packet 14: the feedback of a unit's order, with its planned route (empty for kind 3).
    virtual void OnOrderFeedback(int32_t kind, int32_t marker, float x, float y, int32_t unitKey, float value,
                                 const CRouteList& route)
    {
        (void)kind, (void)marker, (void)x, (void)y, (void)unitKey, (void)value, (void)route;
    }
    // Packet 15.
    virtual void MoveCamera(const CVector& from, const CVector& to, uint8_t mode) { (void)from, (void)to, (void)mode; }
    // Packet 18.
    virtual void SetScriptValue(int32_t value) { (void)value; }
    // Packet 19.
    virtual void OnScriptMessage(const std::string& text) { (void)text; }
    // The unit's experience-bonus stat, which scales the experience shown over it (25: unscaled).
    virtual int32_t GetExperienceBonus(CMapObject* unit) { return (void)unit, 25; }
    // Packets 21 and 24: a floating number over the unit.
    virtual void ShowHitPoints(int32_t unitKey, int32_t value, int32_t kind) { (void)unitKey, (void)value, (void)kind; }
    // Packet 25: 0 select, 1 highlight on, 2 highlight off, 3 deselect all.
    virtual void OnStatusByte(uint8_t kind, CMapObject* object) { (void)kind, (void)object; }
    // Packet 67: the unit's client half shows its death.
    virtual void OnUnitDied(int32_t unitKey) = 0;
    // Packets 129 and 130 for quest values ("q." names).
    virtual void OnQuestEvent(const std::string& name, float value) { (void)name, (void)value; }
    // Packet 3: every item and spell of the client world replaced by the managers' states in the
    // block; false when the block does not read.
    virtual bool LoadItems(CMemoryStream& block) { return (void)block, true; }
    // Packet 5: the spells and items of the block added or replaced one by one; false when the
    // block does not read.
    virtual bool ReadItemUpdates(CMemoryStream& block) { return (void)block, true; }
    // Packet 80: a new effect of the class under the key, or null when none can be made (also for a
    // key in use).
    virtual class CEffect* CreateEffect(int32_t classId, int32_t key) { return (void)classId, (void)key, nullptr; }
    // The client world's item of the key, or null.
    virtual class CItem* FindItem(int32_t key) { return (void)key, nullptr; }
    // Packet 96: a unit of no player came into the player's view while the party plays in the
    // world; its client half shows it once the zone has run a segment.
    virtual void OnUnitCameIntoView(CMapObject* unit) = 0;
    // A unit joined (owned) or left the local player: the interface selects or deselects it.
    virtual void OnUnitOwnerChanged(CMapObject* unit, bool owned) { (void)unit, (void)owned; }
    // In a network game the endpoint's record of the local player names the unit of its lone hero
    // (-1 while it has none), so that the other peers hear of it: the record takes the key and its
    // version is raised, which publishes it to the server.
    virtual void SetNetworkHeroKey(int32_t unitKey) { PublishNetworkHeroKey(unitKey); }
    // Packets 6, 10 and 23: the player's items or money changed: the items received (empty for
    // none), the money gained and packet 6's flag (1: the items came crippled).
    virtual void OnItemsChanged(std::vector<CItem*>& items, int32_t moneyChange, int32_t flag)
    {
        (void)items, (void)moneyChange, (void)flag;
    }
};
