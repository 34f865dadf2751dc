/*
 * Carries out a console command on player 0, and does nothing if that player's connection is not a
 * CPlayerServer.
 */
#include "game/server/ServerConsoleCommands.h"

#include "game/players/Player.h"
#include "game/players/PlayerServer.h"
#include "game/server/WorldServer.h"

void ConsolePartyResend(CWorldServer& world, const std::vector<std::string>&)
{
    CPlayer* player = world.GetPlayer(0);
    auto* end = player != nullptr ? dynamic_cast<CPlayerServer*>(player->GetConnection()) : nullptr;
    if (end != nullptr)
        end->ResendParty();
}
