// What a test that hosted or joined a network game through the game flow sets back before the next
// test: the network game ended, the session's game let go, the network zone, its pending exit, its
// quests and their texts forgotten, and the party file list's current party emptied.
#pragma once
#include "game/players/Party.h"
#include "game/server/GameFlow.h"
#include "net/endpoints/NetSessionGame.h"

inline void EndNetworkGameForNextTest()
{
    g_gameFlow.EndNetworkGame();
    SetNetSessionGame(nullptr);
    g_gameFlow.networkZone.clear();
    g_gameFlow.exitPending = 0;
    g_gameFlow.RemoveQuestTexts();
    g_gameFlow.networkQuests.clear();
    g_gameFlow.loadedQuestFolders.clear();
    g_partyFileList.current.Clear(true);
}
