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

bool ConsoleScriptLine(CWorldServer& world, const std::string& line, std::string& reply)
{
    reply.clear();
    if (line.empty() || line[0] != '@' || world.zoneScript == nullptr)
        return false;
    if (world.zoneScript->Load(line.substr(1), 1))
        return true;
    CScriptError error;
    world.zoneScript->GetError(error);
    reply = "Script error " + std::to_string(error.code) + " at line " + std::to_string(error.line) + ": " +
            error.message;
    return false;
}
