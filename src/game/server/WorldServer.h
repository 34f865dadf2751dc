// The server world. For now it creates, ticks and is destroyed; zones, objects, players, scripts
// and the AI join it with their own work.
#pragma once
#include <string>

#include "core/ports/LocalConnector.h"
#include "game/server/World.h"

class CSettings;
class CZoneScript;

class CWorldServer : public CWorld {
public:
    bool IsServer() const override { return true; }

    bool Create(const CSettings& settings);
    void Destroy();
    // One server tick; 0 stops the frame's ticking.
    int Tick();
    // Loads a zone afresh from its map archive and objects file; false when it cannot.
    virtual bool NewZone(const std::string& mapFile, const std::string& objectsFile, int options);
    // Sets the start mode once; later calls are ignored.
    void SetStartMode(int mode);

    bool created = false;
    int startMode = 0;
    int gameMode = 0;
    // The server's end of a single-player game: the client world connects through it.
    CLocalConnector localConnector;
    // The zone's script machine; null until the script language provides one.
    CZoneScript* zoneScript = nullptr;
};

extern CWorldServer g_worldServer;
