// The server world's half of a player connection: checks the login, turns the client's requests
// into actions on the server world and writes the packets through which the server tells the
// client what it sees. The server trusts nothing the client sends: before login only the login and
// the party upload are taken, and a malformed packet drops the player, never the server.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/math/Vector.h"
#include "core/objects/InstanceArray.h"
#include "game/players/DeploymentRecord.h"
#include "game/players/PlayerConnection.h"
#include "script/ObjectGroup.h"
#include "world/effects/EffectWorld.h"
#include "world/motion/PathGoal.h"
#include "world/units/server/ServerUnitServices.h"

class CEffect;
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

class CPlayerServer : public CPlayerConnection, public CUnitPlayerLink, public CEffectViewer {
public:
    enum State : int32_t { kNew = 0, kInWorld = 1, kOutOfWorld = 2, kDropped = 3, kAwaitReady = 4 };
    // Costly requests (party uploads and returns, resends of everything) a player may make per
    // server tick; a further one waits, with the packets after it, for the next tick.
    static constexpr int kCostlyRequestsPerTick = 1;
    // Path searches that the player's interaction orders may cause per server tick.
    static constexpr int kPathSearchesPerTick = 8;

    explicit CPlayerServer(CPlayerServerWorld& world);
    const char* GetClassName() const override { return "CPlayerServer"; }
    void Reset() override;
    int Receive() override;
    void ForgetTables() override;
    void Leave() override;
    // Packets 5 and 6, 23, 10 and 20 (PlayerServerPackets.cpp).
    void OnItemsAdded(const std::vector<CItem*>& items, int32_t flag) override;
    void OnItemsCleared() override;
    void OnItemRemoved(CItem* item) override;
    void OnItemCharge(CItem* item) override;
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
    // Effects (PlayerServerEffects.cpp): one that came into view (80) with its whole state, the
    // changes of one in view (81), one that left the view or the world (82). An effect changed since
    // its last coding is coded again first, once for all players.
    void SendEffects(CEffect* effect);
    void SendEffectUpdates(CEffect* effect);
    void SendEffectsGone(int32_t key);
    // The per-player update's effects: those of the world's effects map within their visible radius
    // of the view point are compared with those last described; the gone, the new and the ones
    // changed in this tick (change tick) are sent, in that order.
    void UpdateEffects(const std::map<int32_t, CBaseObject*>& effects, int32_t changeTick);
    // CEffectViewer: an effect riding on an object is where the player sees that object.
    bool SeesObject(const CMapObject& object) const override;
    void SendParty();
    // Packet 131: the party without its named values.
    void SendPartyData();
    // Packets of the world, the units, the scripts and the screens (PlayerServerPackets.cpp).
    void SendUnitValue(int32_t unitKey, int32_t kind);
    void SendMusic(const std::string& theme);
    // The feedback of a planned order: kinds 0 to 2 carry the route, kind 3 none.
    void SendUnitEffect(int32_t kind, int32_t marker, float x, float y, int32_t unitKey, float value,
                        const CRouteList* route);
    void SendCameraMove(const CVector& from, const CVector& to, uint8_t mode);
    void SendValue(int32_t value, uint8_t code = 0);
    void SendText(const std::string& text);
    void SendExperience(float amount);
    void SendRemoveHeroWeapon(int32_t unitKey, int32_t slot);
    void SendUnitExperience(int32_t unitKey, float amount);
    void SendStatusByte(uint8_t kind, int32_t key);
    void SendUnitDied(int32_t unitKey);
    // The party's named values: set, raised to at least the value (sent only on a change), removed.
    void SetVariable(const std::string& name, float value);
    void RaiseVariable(const std::string& name, float value);
    void RemoveVariable(const std::string& name);

    // CUnitPlayerLink: what the player's units send through this end (PlayerServerPackets.cpp).
    void SendRoutePreview(CUnit* unit, const CRouteList& cells, const CVector& goal, RouteKind kind, uint8_t flag,
                          float time) override;
    void OnHeroLost() override { OnLeaderLost(); }
    bool IsLeader(CUnit* unit) override;
    // Idle chatter only while the party plays in the world.
    int32_t GetConnectionMode() override { return state == kInWorld ? 0 : state; }
    int32_t GetProtectionLevel() override;

    // Sends the party of a playing, deployed player again ("partyresend" and the countdown).
    void ResendParty();
    // One tick of the resend countdown (game zones of network games): the resend follows once the
    // countdown ran out and the danger is over.
    void StepResendCountdown();

    // The party leaves for another zone (packets 3 and 6); only in state 1.
    void Travel(const std::string& zone, int32_t entrance);
    // The party's first hero died.
    void OnLeaderLost();
    // The object leaves the world: forget it and tell the client.
    void ForgetObject(CMapObject* object);
    // What the player sees (PlayerServerVisible.cpp): the visible group holds the object.
    bool KnowsObject(const CMapObject* object) const;
    // The visible group of this tick from the owned units' perception and the extra view; the
    // owned units share the corpses any of them knows.
    void UpdateVisible();
    // The world advances: what effects showed for the last tick, and the view override, end.
    void ClearExtraView();
    // An effect shows the object to the player for this tick.
    void Reveal(CMapObject* object);
    // The player looks through the unit's eyes for this tick: the unit, what it sees and the
    // corpses it knows, and nothing of its own units.
    void LookThrough(CUnit* unit);
    // Whether the party stands in the zone (a loaded save says so).
    void SetDeployed(bool flag) { deployed = flag; }
    // The zone description went out: the player waits for the client's ready answer, and the
    // client's new zone hears the charges of the items that still recharge.
    void AwaitReady()
    {
        state = kAwaitReady;
        SendCharges();
    }
    // Packet 20 for every item of the recharging list that the party still holds.
    void SendCharges();
    // The player's item housekeeping of this tick ran (the world advances): what effects showed
    // for the last tick and the view override end.
    void BeginTick() override { ClearExtraView(); }
    // A new tick's allowance of costly requests and path searches (paused ticks too).
    void AllowRequests()
    {
        m_costlyRequests = 0;
        m_pathSearchesLeft = kPathSearchesPerTick;
    }

    int32_t state = kNew;
    int32_t viewOverride = -1;
    CVector viewPoint;
    bool deployed = false;
    // Where the heroes stood when the party left the world for the client's screens (packet 4);
    // packet 5 puts them back there.
    CDeploymentRecord deployment;
    // The objects last described to the client (map objects), sorted by key; one count each.
    CInstanceArray described;
    // Objects that effects show to the player for one tick, and the objects it sees.
    CObjectGroup extraView;
    CObjectGroup visible;
    // The effects last described to the client, sorted by key; one count each.
    CInstanceArray describedEffects;
    int32_t danger = 0;
    int32_t resendCountdown = 0;

protected:
    Handled Handle(uint8_t id, CStateStream& in) override;

private:
    int OnLogin(CStateStream& in);
    int OnForgetKnown();
    int OnLeaveWorld(CStateStream& in);
    int OnEnterWorld();
    // Packet 80: the party back from the client's screens.
    int OnPartyReturn(CStateStream& in);
    // Login, upload and travel (PlayerServerTravel.cpp).
    bool FindLoginParty();
    int OnPartyUpload(CStateStream& in);
    int OnUseExit(CStateStream& in);
    int OnTravel(CStateStream& in);
    int OnBriefingDone(CStateStream& in);
    bool IsKnownZone(const std::string& zone) const;
    int OnReady();
    int OnPause(CStateStream& in);
    int OnViewPoint(CStateStream& in);
    // Orders (PlayerServerOrders.cpp).
    int OnUnitOrder(uint8_t id, CStateStream& in);
    int OnMoveOrder(CStateStream& in, bool together);
    int OnAttackOrder(CStateStream& in);
    int OnCastAtPoint(CStateStream& in);
    int OnCastAtObject(CStateStream& in);
    int OnUnitSetting(uint8_t id, CStateStream& in);
    int OnInteractOrder(CStateStream& in);
    int OnLeaderOrder(CStateStream& in);
    // What a unit named by an order must be: existing, eligible (it takes orders), usable (eligible
    // and alive) or living (alive, whether it takes orders or not).
    enum class UnitTest { Exists, Eligible, Usable, Living };
    // The unit of the key when this player owns it and it passes the test; else null (a unit of
    // anyone else is logged, or counted in the refused count when one is given).
    CMapObject* FindOwnedUnit(int32_t key, UnitTest test, int32_t* refused = nullptr);
    // Reads a unit list (count capped by the bytes present); only eligible units of this player
    // stay, each once. The count is the packet's.
    bool ReadOwnedUnits(CStateStream& in, std::vector<CMapObject*>& units, int32_t& count);
    bool CheckPoint(const CVector& point);
    // False, with a line on the net stream, for a slot, mode or kind outside its range.
    bool CheckValue(bool valid, const char* what, int32_t value);
    // Packet 54: the nearest unit that can reach the target acts, else the nearest of all.
    CMapObject* ChooseInteractingUnit(const std::vector<CMapObject*>& units, CMapObject* target, int32_t kind);
    bool WouldLeadInCircle(CMapObject* unit, CMapObject* leader);
    bool TakeCostlyRequest();
    // Dispatches the block in the stream; a deferred packet and the rest of the block are kept
    // for the next tick. False when the player is to be dropped.
    bool DispatchIncoming(CStateStream& in);
    void ForgetEffects();
    void DrawResendCountdown();

    CPlayerServerWorld& m_world;
    int m_costlyRequests = 0;
    // The packets that wait for the next tick (from a deferred one to the end of its block);
    // blocks still on the port wait behind them.
    CStateStream m_deferred;
    int m_pathSearchesLeft = kPathSearchesPerTick;
};

// The next key for an uploaded hero: a name-made key taken from a process-wide counter that starts
// 16 above the first name-made key and passes every key it tried; keys that some object of the
// world uses are skipped.
int32_t NextFreeObjectKey(CPlayerServerWorld& world);
// The server end of the player that owns a unit, as the unit's server half reaches it; null for a
// unit without a player.
CUnitPlayerLink* FindUnitPlayerLink(CUnitOwner* owner);
// Reads a zero-terminated name of at most 63 characters; a longer one fails the read.
bool ReadName(CDataStream& in, std::string& name);
// Formation offsets of a group order: each unit's unit-length direction from the group's centroid
// in x and y (0 for one unit, or for a unit on the centroid).
std::vector<CVector> FormationOffsets(const std::vector<CVector>& positions);
// The server end of a player's connection, or null while it has none.
CPlayerServer* ServerEnd(CPlayer& player);
