// Where the parties land: every entrance of the sample's map lists (single player and network) into
// a zone with a built map puts the party on open dry ground of that map, clear of its objects.
#include <filesystem>
#include <sstream>

#include "core/resources/TextManager.h"
#include "game/players/MapList.h"
#include "game/server/WorldServerFixture.h"

namespace {

TEST_F(WorldServerZoneTest, EveryDeployRectangleLiesOnOpenDryGroundClearOfObjects)
{
    const CMapList list = SampleMapList();
    int checked = 0;
    for (const CMapZone& zone : list.Zones()) {
        if (zone.mapFile.empty() || !std::filesystem::exists(Game() + "/maps/" + zone.mapFile + ".mpr"))
            continue;
        for (const char* suffix : {".mpr", ".mob"}) {
            const std::string name = zone.mapFile + suffix;
            std::filesystem::copy_file(Game() + "/maps/" + name, work.File("maps/" + name),
                                       std::filesystem::copy_options::skip_existing);
        }
        ASSERT_TRUE(server.NewZone(zone.mapFile + ".mpr", zone.mapFile + ".mob", zone.mapFile.c_str())) << zone.name;
        const CAIMap& map = server.zoneMap.Map();
        for (size_t e = 0; e < zone.exits.size(); ++e) {
            const float* r = zone.exits[e].deploy;
            SCOPED_TRACE(zone.name + " entrance " + std::to_string(e + 1));
            ASSERT_LT(r[0], r[2]);
            ASSERT_LT(r[1], r[3]);
            EXPECT_GE(r[0], 0.0f);
            EXPECT_GE(r[1], 0.0f);
            EXPECT_LE(r[2], static_cast<float>(map.GetWidth()) / 2.0f);
            EXPECT_LE(r[3], static_cast<float>(map.GetHeight()) / 2.0f);
            // Each half unit (one cell of the AI map) of the rectangle: a walker can stand there.
            std::ostringstream blocked;
            for (float y = r[1]; y <= r[3]; y += 0.5f)
                for (float x = r[0]; x <= r[2]; x += 0.5f)
                    if (map.IsWater({x, y, 0.0f}) || !map.IsPassable(3, {x, y, 0.0f}))
                        blocked << " (" << x << ", " << y << ")";
            EXPECT_TRUE(blocked.str().empty()) << "water or an obstacle at" << blocked.str();
            // No two entrances of a zone land their parties on the same ground.
            for (size_t o = 0; o < e; ++o) {
                const float* s = zone.exits[o].deploy;
                EXPECT_TRUE(r[2] < s[0] || s[2] < r[0] || r[3] < s[1] || s[3] < r[1]) << "overlaps entrance " << o + 1;
            }
            ++checked;
        }
    }
    // The island's and the hills' zones of both lists.
    EXPECT_GE(checked, 8);
}

} // namespace
