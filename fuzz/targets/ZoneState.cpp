// The zone state of a save, read by the server world as the game restores a visited zone or a
// mission, in one of the versions the readers tell apart. The world is the elder's hut, the smallest
// sample zone with units, made afresh for each input so that an input finds the same world whatever
// ran before it; the readers are the same for every zone. Its AI map's recalculation is the one the
// first world computed (the AI map keeps the results of whole-map recalculations), so a world costs
// little more than its objects.
//
// The input: the first byte chooses the version (its value modulo the number of versions, in the
// order of kVersions), the rest is the zone state.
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
        // Every world starts from the same generators, whatever the inputs before drew.
        CrtSrand(1);
        CIsaacRandom::Words words{};
        words[0] = 1;
        GetIsaacRandom().InitSeeded(words);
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

// The versions the readers tell apart, newest first.
constexpr int32_t kVersions[] = {114, 109, 95, 84, 77, 75, 69};
constexpr size_t kVersionCount = sizeof(kVersions) / sizeof(kVersions[0]);

void Run(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    // A damaged state is refused with its reason; a fatal report is a finding, as a zone state
    // that the game wrote itself names files that exist.
    CHut hut;
    CMemoryStream stream;
    FuzzFillStream(stream, data + 1, size - 1);
    stream.SetVersion(kVersions[data[0] % kVersionCount]);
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

void Seeds(CFuzzSeeds& seeds)
{
    CHut hut;
    for (int i = 0; i < 20; ++i)
        hut.server.Tick();
    CMemoryStream state;
    state.SetVersion(kVersions[0]);
    hut.server.SaveZone(state);
    const FuzzBytes bytes = FuzzStreamBytes(state);
    // The state the game writes, under each version; and nothing under each.
    for (size_t i = 0; i < kVersionCount; ++i) {
        FuzzBytes seed{static_cast<uint8_t>(i)};
        seeds.Add("empty-" + std::to_string(kVersions[i]), seed);
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        seeds.Add("hut-" + std::to_string(kVersions[i]), seed);
    }
}

const CFuzzTarget target("ZoneState", Run, Seeds);

} // namespace
