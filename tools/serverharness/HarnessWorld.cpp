/*
 * Gives a server world moving stones and lets in-process clients exchange compressed packet blocks
 * with it. Stones are created through the object manager, added to the server and then moved in
 * circles, each move being flagged as a placement change. A client compresses what it posts and
 * expands what it drains, with one codec for each direction that lives as long as the client.
 */
#include "serverharness/HarnessWorld.h"

#include <cmath>
#include <cstring>

#include "game/players/PlayerServer.h"
#include "game/server/AppPaths.h"
#include "net/packets/PacketCompression.h"
#include "world/objects/MapObject.h"

CHarnessObjects::CHarnessObjects(CWorldServer& server) : m_server(server)
{
    m_manager.Create(this);
}

CHarnessObjects::~CHarnessObjects()
{
    // Each stone leaves the server before its reference is dropped, and the manager is cleared
    // last.
    for (CMapObject* object : m_objects) {
        m_server.RemoveObject(object);
        object->Release();
    }
    m_manager.DestroyAll();
}

CMapObject* CHarnessObjects::Add(const CVector& at)
{
    auto* object = dynamic_cast<CMapObject*>(m_manager.RegisterInstant(TypeNumber(ObjectKind::Stone), -1));
    if (object == nullptr)
        return nullptr;
    // This reference belongs to m_objects and is released in the destructor. The position is set
    // before AddObject, so the stone enters the server at its place.
    object->AddRef();
    object->m_LocalPosition = at;
    m_server.AddObject(object, true);
    m_objects.push_back(object);
    m_centres.push_back(at);
    return object;
}

std::string CHarnessObjects::GetResourcesPath()
{
    return g_appPaths.resourcesPath;
}

void CHarnessObjects::MoveObject(CMapObject* object, const CVector& position)
{
    object->m_LocalPosition = position;
}

void CHarnessObjects::MoveAll()
{
    ++m_step;
    for (size_t i = 0; i < m_objects.size(); ++i) {
        // Each stone circles its centre at radius 1, shifted by one radian per index. At 0.05
        // radians a call, a full turn takes about 126 calls.
        const float angle = 0.05f * static_cast<float>(m_step) + static_cast<float>(i);
        CMapObject* object = m_objects[i];
        object->m_LocalPosition = {m_centres[i].x + std::cos(angle), m_centres[i].y + std::sin(angle), 0.0f};
        object->SetChanged(CMapObject::kChannelPlacement);
    }
}

CRawClient::CRawClient(CLocalConnector& server) : m_port(CreateLocalPortPair(server)) {}

CRawClient::~CRawClient()
{
    if (m_port)
        m_port->Close();
}

void CRawClient::Post(const std::vector<uint8_t>& packets)
{
    CStateStream raw;
    if (!packets.empty())
        raw.Write(packets.data(), static_cast<int>(packets.size()));
    CStateStream block;
    CompressPacket(raw, m_compressor, block);
    m_port->Post(block);
}

std::vector<uint8_t> CRawClient::Drain()
{
    std::vector<uint8_t> bytes;
    CStateStream message;
    while (m_port->Receive(message)) {
        blockSizes.push_back(message.GetSize());
        message.Seek(0);
        CStateStream plain;
        // A block that does not expand ends the drain; its size is already recorded, and the bytes
        // of earlier blocks are still returned.
        if (!DecompressPacket(message, m_expander, plain))
            break;
        bytes.insert(bytes.end(), plain.GetBuffer(), plain.GetBuffer() + plain.GetSize());
        message.Reset();
    }
    return bytes;
}

std::vector<uint8_t> CRawClient::Login()
{
    CLoginRecord record;
    std::strcpy(record.name, "Morva");
    std::strcpy(record.passPhrase, "Quiet oak lanes");
    CStateStream s;
    s.WriteUInt8(0);
    record.Write(s);
    return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}
