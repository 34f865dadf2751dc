// The server world's zone state: written by SaveZone, restored by LoadSave.
#include "core/streams/DataStream.h"
#include "game/server/WorldServer.h"

void CWorldServer::SaveZone(CDataStream& stream)
{
    stream.WriteString(objectsFile.c_str());
    stream.WriteString(mapFile.c_str());
    stream.WriteString(zoneName.c_str());
}

int CWorldServer::LoadSave(CDataStream&, const char*, std::string* error)
{
    if (error != nullptr)
        *error = "zone states are not read yet";
    return 0;
}
