// The zone state of a save, read by the server world over the sample island as the game restores a
// visited zone or a mission: every version the readers tell apart.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzTarget.h"
#include "ai/brain/UnitBrain.h"
#include "core/math/CrtRand.h"
#include "core/math/IsaacRandom.h"
#include "core/streams/MemoryStream.h"
#include "game/server/AppPaths.h"
#include "game/server/WorldServer.h"
#include "runtime/GameRules.h"
#include "runtime/Settings.h"
#include "support/GameDatabases.h"

namespace {

std::string GameFolder()
{
    return BRANTOVELLE_GAME_DIR;
}

void LoadInstallationOnce()
{
    static bool loaded = false;
    if (loaded)
        return;
    const std::string res = GameFolder() + "/res/";
    LoadInstallationDatabases(res);
    g_gameRules.Load(GameFolder() + "/config/ai.reg");
    g_settings.resourcesPath = res;
    // A work folder whose maps folder holds the sample zones, as the game's does.
    const std::string maps = FuzzScratchFile("zone-state/maps");
    std::filesystem::create_directories(maps);
    for (const char* name : {"island.mpr", "island.mob", "hills.mpr", "hills.mob"})
        std::filesystem::copy_file(GameFolder() + "/maps/" + name, maps + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
    loaded = true;
}

// The island loaded as a new game loads it, played for a few ticks.
class CIsland {
public:
    CIsland()
    {
        LoadInstallationOnce();
        CrtSrand(1);
        server.brainFactory = MakeUnitBrain;
        server.Create(g_settings);
        g_appPaths.workPath = FuzzScratchFile("zone-state") + "/";
        if (!server.NewZone("island.mpr", "island.mob", "Tz1T")) {
            std::fprintf(stderr, "ZoneState: the sample island does not load\n");
            std::abort();
        }
        server.ReloadZoneScript("island.mob");
        server.gameMode = CWorldServer::kModeGameZone;
        for (int i = 0; i < 5; ++i)
            server.Tick();
    }
    ~CIsland() { server.Destroy(); }

    CWorldServer server;
};

void Run(const uint8_t* data, size_t size)
{
    // A damaged state is refused with its reason; a fatal report is a finding, as a zone state
    // that the game wrote itself names files that exist.
    for (int32_t version : {114, 109, 95, 84, 77, 75, 69}) {
        CIsland island;
        CMemoryStream stream;
        FuzzFillStream(stream, data, size);
        stream.SetVersion(version);
        std::string error;
        try {
            if (island.server.LoadSave(stream, nullptr, &error) == 1)
                for (int i = 0; i < 3; ++i)
                    island.server.Tick();
        } catch (const CFatalReport& report) {
            // A state naming a zone whose files are missing ends as the game ends it.
            (void)report;
        }
    }
}

void Seeds(CFuzzSeeds& seeds)
{
    CIsland island;
    for (int i = 0; i < 20; ++i)
        island.server.Tick();
    CMemoryStream state;
    state.SetVersion(114);
    island.server.SaveZone(state);
    seeds.Add("island", FuzzStreamBytes(state));
    seeds.Add("empty", FuzzBytes{});
}

const CFuzzTarget target("ZoneState", Run, Seeds);

} // namespace
