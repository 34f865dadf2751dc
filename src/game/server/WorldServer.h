// The server world. For now it creates, ticks and is destroyed; zones, objects, players, scripts
// and the AI join it with their own work.
#pragma once
#include <string>

#include "game/server/World.h"

class CSettings;

class CWorldServer : public CWorld {
public:
    bool IsServer() const override { return true; }

    bool Create(const CSettings& settings);
    void Destroy();
    // One server tick; 0 stops the frame's ticking.
    int Tick();
    // Loads a zone afresh from its map archive and objects file; false when it cannot.
    bool NewZone(const std::string& mapFile, const std::string& objectsFile, int options);
    // Sets the start mode once; later calls are ignored.
    void SetStartMode(int mode);

    bool created = false;
    int startMode = 0;
    int gameMode = 0;
};

extern CWorldServer g_worldServer;
