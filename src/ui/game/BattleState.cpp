/*
 * Holds two process-wide access points: the interface state stream, which is the one last set or a
 * local fallback when that is null, and the game hooks, where an unset save or load answers false.
 */
#include "ui/game/BattleState.h"

#include "core/streams/MemoryStream.h"

namespace {

CMemoryStream* g_stateStream = nullptr;

} // namespace

CMemoryStream& GetInterfaceStateStream()
{
    static CMemoryStream own;
    return g_stateStream != nullptr ? *g_stateStream : own;
}

void SetInterfaceStateStream(CMemoryStream* stream)
{
    g_stateStream = stream;
}

SBattleGameHooks& BattleGameHooks()
{
    static SBattleGameHooks hooks;
    return hooks;
}

bool BattleSaveGame(const std::string& save, bool autosave)
{
    return BattleGameHooks().saveGame ? BattleGameHooks().saveGame(save, autosave) : false;
}

bool BattleLoadGame(const std::string& save)
{
    return BattleGameHooks().loadGame ? BattleGameHooks().loadGame(save) : false;
}
