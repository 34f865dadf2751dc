#include "ui/game/BattleState.h"

#include "core/streams/MemoryStream.h"

CMemoryStream& GetInterfaceStateStream()
{
    static CMemoryStream stream;
    return stream;
}

SBattleGameHooks& BattleGameHooks()
{
    static SBattleGameHooks hooks;
    return hooks;
}

bool SaveGameWithInfo(const std::string& save, bool autosave)
{
    return BattleGameHooks().saveGame ? BattleGameHooks().saveGame(save, autosave) : false;
}

bool LoadGameWithNotice(const std::string& save)
{
    return BattleGameHooks().loadGame ? BattleGameHooks().loadGame(save) : false;
}
