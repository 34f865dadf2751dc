// The players of one world: creates them under fresh keys, each with the connection half of its
// world (server half in the server world, client half in the client world).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/objects/BaseManager.h"

class CPlayer;
class CPlayerWorld;

class CPlayerManager : public CBaseManager {
public:
    CPlayerManager(bool server, CPlayerWorld* world) : m_server(server), m_world(world) {}
    const char* GetClassName() const override { return "CPlayerManager"; }
    ClassId GetClassId() const override { return ClassId::CPlayerManager; }
    CBaseObject* CreateInstance(int32_t type) override;

    // A new player with one count for the caller and its connection half; null on failure.
    CPlayer* CreatePlayer();
    void ReleasePlayer(CPlayer* player);
    // Moves the player to another key (the client's player takes the key of the server's login
    // answer); false when the key belongs to another player.
    bool ChangeKey(CPlayer* player, int32_t key);
    // Every registered player, in registration order.
    std::vector<CPlayer*> GetPlayers();
    // Packets 18 and 19 to every player's server half (the script's events; packet 19 carries no
    // code).
    void BroadcastValue(int32_t value, uint8_t code = 0);
    void BroadcastText(const std::string& text);
    CPlayerWorld* GetPlayerWorld() const { return m_world; }

private:
    bool m_server;
    CPlayerWorld* m_world;
};
