// The scenario of a save game: the party store, the interface records block and the camera, read
// as a load reads them before it takes any of them.
#include "FuzzTarget.h"
#include "client/Camera.h"
#include "core/streams/MemoryStream.h"
#include "game/players/PartyStore.h"
#include "game/players/PlayerInfo.h"

namespace {

void Run(const uint8_t* data, size_t size)
{
    RegisterPlayerFactories();
    for (int32_t version : {114, 81, 70}) {
        CMemoryStream stream;
        FuzzFillStream(stream, data, size);
        stream.SetVersion(version);
        CPartyStore store;
        std::string error;
        if (!store.Load(stream, &error))
            continue;
        CMemoryStream records;
        stream.ReadBlock(records);
        CCamera camera;
        camera.Load(stream);
    }
}

void Seeds(CFuzzSeeds& seeds)
{
    RegisterPlayerFactories();
    CPartyStore store;
    store.ResetSinglePlayer();
    CMemoryStream stream;
    stream.SetVersion(114);
    store.Save(stream);
    CMemoryStream records;
    records.WriteInt32(7);
    stream.WriteBlock(records);
    CCamera camera;
    camera.Save(stream);
    seeds.Add("new-game", FuzzStreamBytes(stream));
}

const CFuzzTarget target("Scenario", Run, Seeds);

} // namespace
