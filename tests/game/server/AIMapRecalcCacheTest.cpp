// A zone load whose AI map takes the result of an earlier whole-map recalculation with the same
// inputs holds exactly the map that computing it afresh gives: the cells, the scratch bytes and the
// coarse graph. A load whose objects lie differently (a gate the save holds open) computes its own.
#include <cmath>
#include <cstring>

#include "ai/brain/UnitBrain.h"
#include "ai/navigation/map/AIMap.h"
#include "core/streams/MemoryStream.h"
#include "game/players/SaveBlock.h"
#include "game/server/WorldServerFixture.h"
#include "world/objects/statics/LeverObject.h"

namespace {

// Everything a zone load leaves on the AI map that a recalculation reads or writes, and the graph.
struct SAIMapImage {
    std::vector<uint32_t> passability;
    std::vector<uint32_t> ground; // height, water and stamp
    std::vector<uint32_t> surface;
    std::vector<uint8_t> scratch;
    std::vector<uint8_t> graph;
    bool operator==(const SAIMapImage&) const = default;
};

SAIMapImage Image(CAIMap& map)
{
    SAIMapImage image;
    for (int row = 0; row < map.GetHeight(); ++row)
        for (int column = 0; column < map.GetWidth(); ++column) {
            const SAICell& cell = map.Cell(column, row);
            image.passability.push_back(cell.passability);
            image.ground.push_back(cell.height | (static_cast<uint32_t>(cell.water) << 16) |
                                   (static_cast<uint32_t>(cell.stamp) << 24));
            image.surface.push_back(map.Surface(column, row));
            image.scratch.push_back(map.Scratch(column, row));
        }
    CMemoryStream graph;
    map.GetGraph().Save(graph);
    image.graph.assign(graph.GetBuffer(), graph.GetBuffer() + graph.GetSize());
    return image;
}

// The cells whose passability differs, for the message.
int DifferingCells(const SAIMapImage& a, const SAIMapImage& b)
{
    if (a.passability.size() != b.passability.size())
        return -1;
    int count = 0;
    for (size_t i = 0; i < a.passability.size(); ++i)
        count += a.passability[i] != b.passability[i] ? 1 : 0;
    return count;
}

class AIMapRecalcCacheTest : public WorldServerZoneTest {
protected:
    void TearDown() override
    {
        CAIMap::SetRecalcCacheEnabled(true);
        WorldServerZoneTest::TearDown();
    }

    // A server world of its own, as the game makes one for a zone.
    struct SWorld {
        SWorld()
        {
            CSettings settings;
            settings.resourcesPath = g_settings.resourcesPath;
            settings.workPath = g_appPaths.workPath;
            server.Create(settings);
            server.brainFactory = MakeUnitBrain;
        }
        ~SWorld() { server.Destroy(); }
        CWorldServer server;
    };

    // The zone loaded by a new world, the image of its map.
    static SAIMapImage NewZoneImage(const std::string& files, const char* zone)
    {
        SWorld world;
        EXPECT_TRUE(world.server.NewZone(files + ".mpr", files + ".mob", zone));
        return Image(world.server.zoneMap.Map());
    }
    // The state loaded by a new world as a saved game's zone is, the image of its map.
    static SAIMapImage LoadedImage(const std::vector<uint8_t>& state, bool& gateOpen)
    {
        SWorld world;
        CMemoryStream s;
        s.Write(state.data(), static_cast<int>(state.size()));
        s.Seek(0);
        s.SetVersion(kSaveBlockVersion);
        std::string error;
        EXPECT_EQ(world.server.LoadSave(s, nullptr, &error), 1) << error;
        gateOpen = false;
        for (const auto& [key, object] : world.server.objects)
            if (auto* lever = dynamic_cast<CLeverObject*>(object); lever != nullptr && lever->state == 1)
                gateOpen = true;
        return Image(world.server.zoneMap.Map());
    }
};

TEST_F(AIMapRecalcCacheTest, AZoneLoadedAgainTakesTheKeptRecalculationAndEqualsOneComputedAfresh)
{
    for (const auto& [files, zone] : {std::pair{"island", "Tz1T"}, std::pair{"hills", "Tz2T"}}) {
        SCOPED_TRACE(files);
        CAIMap::SetRecalcCacheEnabled(false);
        const SAIMapImage fresh = NewZoneImage(files, zone);
        CAIMap::SetRecalcCacheEnabled(true);
        NewZoneImage(files, zone);
        const uint64_t hits = CAIMap::GetRecalcCacheHits();
        const SAIMapImage kept = NewZoneImage(files, zone);
        EXPECT_EQ(CAIMap::GetRecalcCacheHits(), hits + 1) << "the second load took the first one's result";
        EXPECT_TRUE(kept == fresh) << DifferingCells(kept, fresh) << " cells differ";
    }
}

TEST_F(AIMapRecalcCacheTest, ASavedGameWithTheGateOpenIsNotTakenForTheZoneWithItShut)
{
    // The island's ridge gate pulled open, and the zone saved.
    SWorld played;
    ASSERT_TRUE(played.server.NewZone("island.mpr", "island.mob", "Tz1T"));
    CLeverObject* gate = nullptr;
    for (const auto& [key, object] : played.server.objects)
        if (auto* lever = dynamic_cast<CLeverObject*>(object);
            lever != nullptr && std::hypot(lever->m_LocalPosition.x - 161.25f, lever->m_LocalPosition.y - 196.25f) < 1.0f)
            gate = lever;
    ASSERT_NE(gate, nullptr);
    gate->SetState(1, 0.0f);
    CMemoryStream saved;
    saved.SetVersion(kSaveBlockVersion);
    played.server.SaveZone(saved);
    const std::vector<uint8_t> state(saved.GetBuffer(), saved.GetBuffer() + saved.GetSize());

    CAIMap::SetRecalcCacheEnabled(false);
    bool open = false;
    const SAIMapImage fresh = LoadedImage(state, open);
    ASSERT_TRUE(open) << "the save holds the gate open";
    const SAIMapImage shut = NewZoneImage("island", "Tz1T");
    ASSERT_NE(DifferingCells(fresh, shut), 0) << "the open gate changes the map";

    // The zone with its gate shut is kept; the save's load computes its own, and then is kept too.
    CAIMap::SetRecalcCacheEnabled(true);
    NewZoneImage("island", "Tz1T");
    const uint64_t hits = CAIMap::GetRecalcCacheHits();
    EXPECT_TRUE(LoadedImage(state, open) == fresh);
    EXPECT_EQ(CAIMap::GetRecalcCacheHits(), hits);
    EXPECT_TRUE(LoadedImage(state, open) == fresh);
    EXPECT_EQ(CAIMap::GetRecalcCacheHits(), hits + 1);
}

} // namespace
