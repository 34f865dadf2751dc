// A headless server world with dynamic objects of its own, and clients that reach it in process:
// raw clients that post hand-made packet blocks and read what comes back, for the protocol
// harness and the protocol benchmark.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/objects/BaseManager.h"
#include "core/ports/LocalPort.h"
#include "core/streams/LZCodec.h"
#include "core/streams/StateStream.h"
#include "game/server/WorldServer.h"
#include "world/objects/MapObjectManager.h"
#include "world/objects/WorldServices.h"

// The server world's map objects for the harness: stones made by a map-object manager of their own,
// stamped with the server's change tick.
class CHarnessObjects : public CManagerOwner, public CObjectWorld, public CMapObjectWorld {
public:
    explicit CHarnessObjects(CWorldServer& server);
    ~CHarnessObjects() override;

    // A dynamic stone at the point, held by the server world.
    CMapObject* Add(const CVector& at);
    // Every object takes a step on its circle; each step is a change for the players that see it.
    void MoveAll();

    CWorld* GetWorld() override { return &m_server; }
    CFigureManager* GetFigureManager() override { return m_server.GetFigureManager(); }
    CBaseManager* GetMapObjectManager() override { return &m_manager; }
    CLinkResource* BuildLinkResource(const char*, const std::vector<std::string>*, const float*) override
    {
        return nullptr;
    }
    float GetHeight(float, float) override { return 0.0f; }
    void MoveObject(CMapObject* object, const CVector& position) override;
    int32_t GetUpdateCounter() override { return m_server.updateCounter; }
    CBaseManager* GetAnimationManager() override { return nullptr; }
    CBaseManager* GetSpecificManager() override { return nullptr; }
    CMapObjectUnitFactory* GetUnitFactory() override { return nullptr; }
    std::string GetResourcesPath() override;

private:
    CWorldServer& m_server;
    CMapObjectManager m_manager;
    std::vector<CMapObject*> m_objects;
    std::vector<CVector> m_centres;
    int32_t m_step = 0;
};

// A client that speaks the protocol byte by byte: its blocks go through its own codecs. The local
// connector holds one new connection at a time: the server must accept each (one tick) before the
// next client is made.
class CRawClient {
public:
    explicit CRawClient(CLocalConnector& server);
    ~CRawClient();
    // Compresses the packets into one block and posts it.
    void Post(const std::vector<uint8_t>& packets);
    // Expands every block waiting from the server; the sizes of the compressed blocks are kept.
    std::vector<uint8_t> Drain();
    // The login record and the ready answer to the zone.
    static std::vector<uint8_t> Login();
    bool IsOpen() const { return m_port && m_port->IsConnected(); }

    std::vector<int> blockSizes;

private:
    CSharedRef<CLocalPort> m_port;
    CLZCodec m_compressor;
    CLZCodec m_expander;
};
