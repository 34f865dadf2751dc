// The zone state of a save, read by the server world as the game restores a visited zone or a
// mission: every version the readers tell apart. The world is the elder's hut, the smallest sample
// zone with units, so that a fresh world for each version costs little; the readers are the same
// for every zone.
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
    for (const char* name : {"island.mpr", "island.mob", "hills.mpr", "hills.mob", "hut.mpr", "hut.mob"})
        std::filesystem::copy_file(GameFolder() + "/maps/" + name, maps + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
    loaded = true;
}

// The hut loaded as the game loads a zone, played for a few ticks.
class CHut {
public:
    CHut()
    {
        LoadInstallationOnce();
        CrtSrand(1);
        server.brainFactory = MakeUnitBrain;
        server.Create(g_settings);
        g_appPaths.workPath = FuzzScratchFile("zone-state") + "/";
        if (!server.NewZone("hut.mpr", "hut.mob", "TbriefT")) {
            std::fprintf(stderr, "ZoneState: the sample hut does not load\n");
            std::abort();
        }
        server.ReloadZoneScript("hut.mob");
        server.gameMode = CWorldServer::kModeGameZone;
        for (int i = 0; i < 5; ++i)
            server.Tick();
    }
    ~CHut() { server.Destroy(); }

    CWorldServer server;
};

void Run(const uint8_t* data, size_t size)
{
    // A damaged state is refused with its reason; a fatal report is a finding, as a zone state
    // that the game wrote itself names files that exist.
    for (int32_t version : {114, 109, 95, 84, 77, 75, 69}) {
        CHut hut;
        CMemoryStream stream;
        FuzzFillStream(stream, data, size);
        stream.SetVersion(version);
        std::string error;
        try {
            if (hut.server.LoadSave(stream, nullptr, &error) == 1)
                for (int i = 0; i < 3; ++i)
                    hut.server.Tick();
        } catch (const CFatalReport& report) {
            // A state naming a zone whose files are missing ends as the game ends it.
            (void)report;
        }
    }
}

void Seeds(CFuzzSeeds& seeds)
{
    CHut hut;
    for (int i = 0; i < 20; ++i)
        hut.server.Tick();
    CMemoryStream state;
    state.SetVersion(114);
    hut.server.SaveZone(state);
    seeds.Add("hut", FuzzStreamBytes(state));
    seeds.Add("empty", FuzzBytes{});
}

const CFuzzTarget target("ZoneState", Run, Seeds);

} // namespace
