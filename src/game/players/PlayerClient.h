// The client world's half of the local player's connection: logs in, reports where the camera
// looks, sends the party's moves and applies what the server sends to the client world.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Vector.h"
#include "game/players/PlayerConnection.h"

class CPlayerClientWorld;

class CPlayerClient : public CPlayerConnection {
public:
    enum State : int32_t { kNotLoggedIn = 0, kLoginSent = 1, kInWorld = 2, kOutOfWorld = 3 };
    // The player's mode of the dialogue screen, where units move their mouths.
    static constexpr int32_t kDialogueMode = 3;
    // The fixed texts of the login.
    static constexpr const char* kLoginName = "Morva";
    static constexpr const char* kLoginPassPhrase = "Quiet oak lanes";

    explicit CPlayerClient(CPlayerClientWorld& world) : m_world(world) {}
    const char* GetClassName() const override { return "CPlayerClient"; }
    void Reset() override;
    // The login state machine; 1 when nothing was sent, else the send result.
    int Update() override;
    // Takes and dispatches at most one block; 0 on a failure, 1 otherwise.
    int Receive() override;
    int Send() override;
    // A unit joined or left the local player (and every owned unit again on packet 7).
    void OnUnitChanged(CMapObject* unit) override;

    // Requests.
    void LeaveWorld(int32_t value);
    void EnterWorld();
    void SendReady();
    void SendPause(bool flag);
    void UseExit(int32_t exit);
    void Travel(const std::string& zone, int32_t entrance);
    void SendPartyData();
    // Asks the server to describe everything again and records every message that arrives from
    // then on into the file (a replay); nothing without a port.
    void StartRecording(const std::string& file);
    void StopRecording();
    // The stream's packets join the end of the block being dispatched, after the current ones (the
    // client world hands over the packets it held while it loaded a zone).
    void AppendIncoming(CMemoryStream& stream);
    // Unit orders (PlayerClientOrders.cpp).
    void SendPointOrder(const std::vector<int32_t>& units, int32_t mode, const CVector& point);
    void SendPointOrder2(const std::vector<int32_t>& units, int32_t mode, const CVector& point);
    void SendObjectOrder(const std::vector<int32_t>& units, int32_t target, int32_t hitLocation, int32_t flag);
    void SendCastAtPoint(int32_t action, int32_t unit, const CVector& point, bool flag);
    void SendCastAtObject(int32_t action, int32_t unit, int32_t target, bool flag);
    // Quick items: a spell carrier in the slot loses one of its count here at once.
    void SendQuickItemAtPoint(int32_t slot, int32_t unit, const CVector& point, bool flag);
    void SendQuickItemAtObject(int32_t slot, int32_t unit, int32_t target, bool flag);
    void SendWeaponChoice(int32_t unit, uint8_t slot);
    void SendMoveMode(int32_t unit, uint8_t mode);
    void SendInteract(int32_t unit, int32_t target, int32_t kind, int32_t value, int32_t flag);
    void SendGroupInteract(const std::vector<int32_t>& units, int32_t target, int32_t flag);
    void SendLeader(int32_t unit, int32_t leader);
    void SendCommandFlag(int32_t unit, uint8_t flag);

    // The camera point reported in every update while in the world, while it is known: as long as
    // the camera still looks where the zone loaded before left it, the update reports no point, so
    // that the server keeps the one it set the camera at.
    CVector focus;
    bool focusKnown = true;
    int32_t state = kNotLoggedIn;
    bool hold = false;
    // Set: the login uploads the player's party. A zone started from the command line clears it,
    // so that the login sends no party.
    uint8_t uploadParty = 1;
    // The units in the player's view (the first key list of packet 96).
    std::vector<int32_t> viewKeys;
    std::vector<int32_t> heroGroupKeys;
    int32_t danger = 0;

protected:
    Handled Handle(uint8_t id, CStateStream& in) override;

private:
    int OnLoginAnswer(CStateStream& in);
    int OnZone(CStateStream& in);
    int OnCamera(CStateStream& in);
    int OnMode(CStateStream& in);
    int OnObjectAppears(CStateStream& in);
    int OnObjectUpdate(CStateStream& in);
    int OnObjectGone(CStateStream& in);
    // The object leaves the client world and the player (packet 66).
    void ForgetObject(CMapObject* object);
    // Every known object and effect goes, before the server describes everything again.
    void ForgetEverything();
    int OnStatus(CStateStream& in);
    int OnParty(CStateStream& in);
    int OnRefused(CStateStream& in);
    // The packets of the world, the units, the scripts and the screens (PlayerClientPackets.cpp).
    int OnEvent(uint8_t id, CStateStream& in);
    int OnOrderFeedback(CStateStream& in);
    // Packets 80 to 82: the client's copies of the server's effects.
    int OnEffect(uint8_t id, CStateStream& in);
    int OnItems(uint8_t id, CStateStream& in);
    int OnNamedValue(uint8_t id, CStateStream& in);
    int OnPartyData(CStateStream& in);
    void ShowExperience(CMapObject* unit, float amount);
    // Reads an int32 count and that many keys, the count capped by the bytes present.
    static bool ReadKeys(CStateStream& in, std::vector<int32_t>& keys);
    void WriteUnitList(const std::vector<int32_t>& units);
    // The local player's unit of the key, or null.
    class CUnit* FindOwnUnit(int32_t key) const;
    void UseQuickItemLocally(int32_t slot, int32_t unit);
    // The party goes back to the server before the party re-enters the world (state 3 only).
    bool WriteReturnPrefix();

    CPlayerClientWorld& m_world;
    CStateStream m_in;
};
