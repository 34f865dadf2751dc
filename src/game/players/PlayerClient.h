// The client world's half of the local player's connection: logs in, reports where the camera
// looks, sends the party's moves and applies what the server sends to the client world.
#pragma once
#include <cstdint>
#include <vector>

#include "core/math/Vector.h"
#include "game/players/PlayerConnection.h"

class CPlayerClientWorld;

class CPlayerClient : public CPlayerConnection {
public:
    enum State : int32_t { kNotLoggedIn = 0, kLoginSent = 1, kInWorld = 2, kOutOfWorld = 3 };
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

    // Requests.
    void LeaveWorld(int32_t value);
    void EnterWorld();
    void SendReady();
    void SendPause(bool flag);
    void SendPointOrder(const std::vector<int32_t>& units, int32_t mode, const CVector& point);

    // The camera point reported in every update while in the world.
    CVector focus;
    int32_t state = kNotLoggedIn;
    bool hold = false;
    // Set: the login uploads the player's party. A zone started from the command line clears it,
    // so that the login sends no party.
    uint8_t uploadParty = 1;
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
    int OnStatus(CStateStream& in);
    int OnParty(CStateStream& in);
    int OnRefused(CStateStream& in);
    // Reads an int32 count and that many keys, the count capped by the bytes present.
    static bool ReadKeys(CStateStream& in, std::vector<int32_t>& keys);

    CPlayerClientWorld& m_world;
    CStateStream m_in;
};
