// The client world. For now it creates its text manager, runs segments, connects to the local
// server and is destroyed; the objects and the zone join it with their own work.
#pragma once
#include <memory>

#include "core/objects/SharedObject.h"
#include "core/ports/LocalPort.h"
#include "core/resources/TextManager.h"
#include "game/players/PlayerClient.h"
#include "game/server/World.h"

class CCamera;
class CLocalConnector;
class CSettings;

class CWorldClient : public CWorld {
public:
    bool IsServer() const override { return false; }

    bool Create(const CSettings& settings);
    void Destroy();
    // One client tick; 0 stops the frame's ticking.
    int Segment();
    void SetCamera(CCamera* camera) { m_camera = camera; }
    CCamera* GetCamera() const { return m_camera; }
    bool InitGraphics() { return true; }
    // Connects the local player to the in-process server through the server world's connector.
    void ConnectToLocalServer(CLocalConnector& connector);
    // The texts of the game; null before Create.
    CTextManager* GetTextManager() const { return m_textManager.get(); }
    // The local player's client end; null until connected.
    CPlayerClient* GetPlayerClient() const { return m_playerClient.get(); }

    bool IsConnectionLost() const { return connectionLost; }
    bool HasServerUpdate() const { return queuedUpdates > 0; }
    int GetQueuedUpdateCount() const { return queuedUpdates; }
    bool IsLocalPlayerInWorld() const { return localPlayerInWorld; }

    bool created = false;
    bool connectionLost = false;
    bool localPlayerInWorld = false;
    int queuedUpdates = 0;
    float interpolationFraction = 0.0f;

private:
    CCamera* m_camera = nullptr;
    CSharedRef<CLocalPort> m_serverPort;
    std::unique_ptr<CPlayerClient> m_playerClient;
    std::unique_ptr<CTextManager> m_textManager;
};

extern CWorldClient g_worldClient;
