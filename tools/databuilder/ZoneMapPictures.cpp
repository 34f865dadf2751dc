// The zones' own map pictures (data/zones/zonemaps.txt), which the battle screen's minimap and the
// quest log show: each zone's terrain drawn from straight above through the game's renderer with
// the tile textures already built, lit by an afternoon sun, toned like an old map and framed by an
// inked edge. A picture is square: the map's longer side spans it, from its first column and row,
// and the rest stays dark. Stored row r holds the map's row at y = (r + 0.5) x side / 256 (south
// first), as the quest log addresses its picture; with NorthFirst 1 the rows run the other way, as
// the minimap addresses its own.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/Settings.h"
#include "terrainprobe/TerrainPicture.h"
#include "writers/MMPWriter.h"
#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"

namespace {

constexpr int kZoneMapSide = 256;

uint32_t ZoneMapTone(uint32_t argb, float edge)
{
    // A warm paper tone over the ground's own colours, darker towards the map's rim.
    const float shade = std::clamp(0.78f + 0.22f * std::min(edge * 12.0f, 1.0f), 0.0f, 1.0f);
    const float paper[3] = {226.0f, 204.0f, 160.0f};
    uint32_t out = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        const float v = static_cast<float>((argb >> (16 - 8 * c)) & 0xFF);
        const float toned = (0.8f * v + 0.2f * paper[c] * v / 255.0f * 1.6f) * shade;
        out |= static_cast<uint32_t>(std::clamp(toned, 0.0f, 255.0f)) << (16 - 8 * c);
    }
    return out;
}

bool ZoneMapFail(std::string& error, const std::string& source, const CRegSection& section, const std::string& what)
{
    error = source + ":" + std::to_string(section.line) + ": [" + section.name + "] " + what;
    return false;
}

} // namespace

bool BuildZoneMapPictures(const CRegDocument& document, const std::string& source, const std::string& gameFolder,
                          CResWriter& archive, std::string& error)
{
    // The renderer reads the tile textures of the installation being built.
    const CSettings kept = g_settings;
    g_settings.workPath = gameFolder + "/";
    g_settings.resourcesPath = gameFolder + "/res/";
    g_settings.textureQuality = 0;
    // Every sector at its finest level.
    g_settings.lod1 = g_settings.lod2 = 1.0e6f;
    bool ok = true;
    for (const CRegSection& section : document.sections) {
        const CRegKey* zone = section.Find("Zone");
        const CRegKey* region = section.Find("Region");
        if (zone == nullptr || zone->value.type != ERegType::String || region == nullptr ||
            region->value.type != ERegType::String) {
            ok = ZoneMapFail(error, source, section, "needs the strings Zone (the map file) and Region");
            break;
        }
        const CRegKey* northFirstKey = section.Find("NorthFirst");
        if (northFirstKey != nullptr && northFirstKey->value.type != ERegType::Int) {
            ok = ZoneMapFail(error, source, section, "NorthFirst must be an integer (0 or 1)");
            break;
        }
        const bool northFirst = northFirstKey != nullptr && !northFirstKey->value.ints.empty() && northFirstKey->value.ints.front() != 0;
        CTerrainPictureView view(kZoneMapSide);
        const std::string map = gameFolder + "/maps/" + zone->value.strings.front();
        if (!view.Ready() || view.Terrain().LoadMap(map.c_str(), region->value.strings.front().c_str(), false) != 1) {
            ok = ZoneMapFail(error, source, section, "cannot open " + map + " or its tile textures");
            break;
        }
        view.LightBySun();
        const float width = view.Terrain().GetWidth(), height = view.Terrain().GetHeightExtent();
        const float side = std::max(width, height);
        rendertest::SceneImage image;
        if (side <= 0.0f || view.DrawSquare(side, image) != 1 || image.width != kZoneMapSide || image.height != kZoneMapSide) {
            ok = ZoneMapFail(error, source, section, "the terrain could not be drawn");
            break;
        }
        std::vector<uint32_t> argb(static_cast<size_t>(kZoneMapSide) * kZoneMapSide, 0xFF101010u);
        const float unit = side / kZoneMapSide;
        for (int r = 0; r < kZoneMapSide; ++r)
            for (int c = 0; c < kZoneMapSide; ++c) {
                const int mapRow = northFirst ? kZoneMapSide - 1 - r : r;
                const float x = (static_cast<float>(c) + 0.5f) * unit, y = (static_cast<float>(mapRow) + 0.5f) * unit;
                if (x > width || y > height)
                    continue;
                // The drawn picture has the north at its top row.
                const uint32_t drawn = image.argb[static_cast<size_t>(kZoneMapSide - 1 - mapRow) * kZoneMapSide + c];
                const float edge = std::min({x, y, width - x, height - y}) / side;
                argb[static_cast<size_t>(r) * kZoneMapSide + c] = edge * side < 0.6f ? 0xFF2A1C10u : ZoneMapTone(drawn, edge);
            }
        std::vector<uint8_t> bytes;
        std::string what;
        if (!BuildMMP(MMPTagByName("8888"), kZoneMapSide, kZoneMapSide, 1, argb, {}, bytes, what)) {
            ok = ZoneMapFail(error, source, section, what);
            break;
        }
        archive.Add(section.name, bytes);
    }
    g_settings = kept;
    return ok;
}
