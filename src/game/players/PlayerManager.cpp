/*
 * Registers players through the base manager and fits each with a connection half picked by
 * m_server. That flag must agree with the real type of m_world, because the world pointer is
 * downcast without a check. Broadcasts walk the list that GetPlayers builds and reach only those
 * players whose connection is a server half.
 */
#include "game/players/PlayerManager.h"

#include "game/players/Player.h"
#include "game/players/PlayerClient.h"
#include "game/players/PlayerServer.h"
#include "game/players/PlayerWorld.h"

CBaseObject* CPlayerManager::CreateInstance(int32_t type)
{
    return type == CPlayer::kInstanceType ? new CPlayer : nullptr;
}

CPlayer* CPlayerManager::CreatePlayer()
{
    auto* player = static_cast<CPlayer*>(RegisterInstant(CPlayer::kInstanceType, -1));
    if (player == nullptr)
        return nullptr;
    if (m_server)
        player->SetConnection(std::make_unique<CPlayerServer>(*static_cast<CPlayerServerWorld*>(m_world)));
    else
        player->SetConnection(std::make_unique<CPlayerClient>(*static_cast<CPlayerClientWorld*>(m_world)));
    // On a server half this sets the state to kNew, in which only the login and the party upload
    // are taken.
    player->GetConnection()->Reset();
    // The caller's own count, which ReleasePlayer gives back.
    player->AddRef();
    player->playerId = 0;
    return player;
}

void CPlayerManager::ReleasePlayer(CPlayer* player)
{
    if (player != nullptr)
        player->Release();
}

bool CPlayerManager::ChangeKey(CPlayer* player, int32_t key)
{
    return MoveToKey(player, key);
}

std::vector<CPlayer*> CPlayerManager::GetPlayers()
{
    std::vector<CPlayer*> players;
    CBaseManagerIterator it;
    for (CBaseObject* object = it.First(this); object != nullptr; object = it.Next())
        players.push_back(static_cast<CPlayer*>(object));
    return players;
}

void CPlayerManager::BroadcastValue(int32_t value, uint8_t code)
{
    for (CPlayer* player : GetPlayers()) {
        // A client half, or no connection at all, gives null here and is passed over.
        if (auto* server = dynamic_cast<CPlayerServer*>(player->GetConnection()))
            server->SendValue(value, code);
    }
}

void CPlayerManager::BroadcastText(const std::string& text)
{
    for (CPlayer* player : GetPlayers()) {
        if (auto* server = dynamic_cast<CPlayerServer*>(player->GetConnection()))
            server->SendText(text);
    }
}
