// The data builder's steps for the zone maps and the AI's files: the zone map archives ("island.mpr"
// from data/zones/island.txt: a flat ground with shapes laid over it, its tiles from the sample tile
// set) and "res\aiinfo.res" with the tile table from data/ai/tileDesc.txt and the table of normals.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GroundTiles.h"
#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"
#include "writers/ZoneMapWriter.h"
#include "platform/FileSystem.h"

namespace {

using namespace groundtiles;

constexpr uint16_t kWaterMaterial = 1;
// Water deeper than this at a tile's centre shows the deep-water tile.
constexpr float kDeepWaterDepth = 1.4f;

struct SShapeReader {
    const CRegSection& section;
    const std::string& source;
    std::string& error;

    bool Float(const char* key, float& out)
    {
        const CRegKey* k = section.Find(key);
        if (k == nullptr || k->value.type != ERegType::Float)
            return Fail(key, "a float");
        out = k->value.floats.front();
        return true;
    }
    bool Pair(const char* key, float out[2])
    {
        const CRegKey* k = section.Find(key);
        if (k == nullptr || k->value.type != ERegType::FloatArray || k->value.floats.size() != 2)
            return Fail(key, "two floats");
        out[0] = k->value.floats[0];
        out[1] = k->value.floats[1];
        return true;
    }
    bool Points(const char* key, std::vector<float>& out)
    {
        const CRegKey* k = section.Find(key);
        if (k == nullptr || k->value.type != ERegType::FloatArray || k->value.floats.size() < 4 ||
            k->value.floats.size() % 2 != 0)
            return Fail(key, "two or more points (pairs of floats)");
        out = k->value.floats;
        return true;
    }
    bool Text(const char* key, std::string& out)
    {
        const CRegKey* k = section.Find(key);
        if (k == nullptr || k->value.type != ERegType::String)
            return Fail(key, "a string");
        out = k->value.strings.front();
        return true;
    }
    bool Int(const char* key, int& out)
    {
        const CRegKey* k = section.Find(key);
        if (k == nullptr || k->value.type != ERegType::Int)
            return Fail(key, "an int");
        out = k->value.ints.front();
        return true;
    }
    bool Fail(const char* key, const char* what)
    {
        error = source + ":" + std::to_string(section.line) + ": [" + section.name + "] needs " + key + " as " + what;
        return false;
    }
};

float Distance(float x, float y, const float c[2])
{
    return std::sqrt((x - c[0]) * (x - c[0]) + (y - c[1]) * (y - c[1]));
}

// The map being built: heights and water in the writer, and the ground of every tile, which
// becomes tile words (with the blends toward grass) at the end.
struct SZoneBuild {
    CZoneMap& map;
    float ground;
    std::vector<int> grounds;
    std::vector<float> water;
    std::vector<uint8_t> watered; // tiles with the water material
    bool hasWater = false;

    SZoneBuild(CZoneMap& m, float level) : map(m), ground(level)
    {
        grounds.assign(static_cast<size_t>(TilesX() * TilesY()), kGrass);
        water.assign(static_cast<size_t>(map.GetVerticesX() * map.GetVerticesY()), 0.0f);
        watered.assign(grounds.size(), 0);
    }
    int TilesX() const { return (map.GetVerticesX() - 1) / 2; }
    int TilesY() const { return (map.GetVerticesY() - 1) / 2; }
    int& Ground(int tx, int ty) { return grounds[static_cast<size_t>(ty * TilesX() + tx)]; }
    float& Water(int x, int y) { return water[static_cast<size_t>(y * map.GetVerticesX() + x)]; }
    // The tile (two world units) around a world point.
    void Paint(float x, float y, int kind)
    {
        const int tx = static_cast<int>(x / 2.0f);
        const int ty = static_cast<int>(y / 2.0f);
        if (tx >= 0 && ty >= 0 && tx < TilesX() && ty < TilesY())
            Ground(tx, ty) = kind;
    }
    void Flood(int tx, int ty)
    {
        watered[static_cast<size_t>(ty * TilesX() + tx)] = 1;
        map.SetWaterMaterial(tx, ty, kWaterMaterial);
    }
};

bool AddShape(SZoneBuild& build, SShapeReader& reader)
{
    CZoneMap& map = build.map;
    const CRegKey* kind = reader.section.Find("Kind");
    if (kind == nullptr || kind->value.type != ERegType::String)
        return reader.Fail("Kind", "a string");
    const std::string shape = kind->value.strings.front();
    const int vx = map.GetVerticesX();
    const int vy = map.GetVerticesY();
    if (shape == "hill") {
        float centre[2] = {}, radius = 0.0f, height = 0.0f;
        if (!reader.Pair("Centre", centre) || !reader.Float("Radius", radius) || !reader.Float("Height", height))
            return false;
        for (int y = 0; y < vy; ++y)
            for (int x = 0; x < vx; ++x) {
                const float d = Distance(static_cast<float>(x), static_cast<float>(y), centre) / radius;
                if (d < 1.0f)
                    map.SetGround(x, y, map.GetGround(x, y) + height * 0.5f * (1.0f + std::cos(3.14159265f * d)));
            }
        return true;
    }
    if (shape == "lake") {
        float centre[2] = {}, radius = 0.0f, depth = 0.0f;
        if (!reader.Pair("Centre", centre) || !reader.Float("Radius", radius) || !reader.Float("Depth", depth))
            return false;
        build.hasWater = true;
        for (int y = 0; y < vy; ++y)
            for (int x = 0; x < vx; ++x) {
                const float d = Distance(static_cast<float>(x), static_cast<float>(y), centre) / radius;
                if (d < 1.2f)
                    build.Water(x, y) = build.ground;
                if (d < 1.0f)
                    map.SetGround(x, y, map.GetGround(x, y) - depth * (1.0f - d * d));
            }
        for (float y = 1.0f; y < static_cast<float>(vy); y += 2.0f)
            for (float x = 1.0f; x < static_cast<float>(vx); x += 2.0f) {
                const float d = Distance(x, y, centre) / radius;
                if (d < 1.0f)
                    build.Flood(static_cast<int>(x / 2.0f), static_cast<int>(y / 2.0f));
                // A mud shore; the bottom is sand.
                if (d >= 0.8f && d < 1.3f)
                    build.Paint(x, y, kMud);
                else if (d < 0.8f)
                    build.Paint(x, y, kSand);
            }
        return true;
    }
    if (shape == "wall") {
        float from[2] = {}, to[2] = {}, door[2] = {}, height = 0.0f;
        if (!reader.Pair("From", from) || !reader.Pair("To", to) || !reader.Pair("Door", door) ||
            !reader.Float("Height", height))
            return false;
        const float dx = to[0] - from[0];
        const float dy = to[1] - from[1];
        const float length = std::sqrt(dx * dx + dy * dy);
        for (int y = 0; y < vy; ++y)
            for (int x = 0; x < vx; ++x) {
                // How far along the ridge and how far from its line the vertex lies.
                const float along = ((static_cast<float>(x) - from[0]) * dx + (static_cast<float>(y) - from[1]) * dy) / length;
                const float across = std::fabs((static_cast<float>(x) - from[0]) * dy - (static_cast<float>(y) - from[1]) * dx) / length;
                const float doorAlong = along + from[0];
                if (along < 0.0f || along > length || across > 1.0f || (doorAlong >= door[0] && doorAlong <= door[1]))
                    continue;
                map.SetGround(x, y, map.GetGround(x, y) + height);
                build.Paint(static_cast<float>(x), static_cast<float>(y), kRock);
            }
        return true;
    }
    if (shape == "path") {
        // A trodden path along the points: it only wears the grass, so it walks as grass does.
        std::vector<float> points;
        float width = 0.0f;
        if (!reader.Points("Points", points) || !reader.Float("Width", width))
            return false;
        const int tilesX = build.TilesX(), tilesY = build.TilesY();
        std::vector<float> nearest(static_cast<size_t>(tilesX * tilesY), 1.0e9f);
        std::vector<uint8_t> on(nearest.size(), 0);
        for (int ty = 0; ty < tilesY; ++ty)
            for (int tx = 0; tx < tilesX; ++tx) {
                const float x = 2.0f * static_cast<float>(tx) + 1.0f;
                const float y = 2.0f * static_cast<float>(ty) + 1.0f;
                float& d = nearest[static_cast<size_t>(ty * tilesX + tx)];
                for (size_t k = 0; k + 3 < points.size(); k += 2) {
                    const float ax = points[k], ay = points[k + 1], bx = points[k + 2], by = points[k + 3];
                    const float lx = bx - ax, ly = by - ay;
                    const float l2 = lx * lx + ly * ly;
                    const float t = l2 > 0.0f ? std::clamp(((x - ax) * lx + (y - ay) * ly) / l2, 0.0f, 1.0f) : 0.0f;
                    d = std::min(d, std::hypot(x - (ax + t * lx), y - (ay + t * ly)));
                }
                on[static_cast<size_t>(ty * tilesX + tx)] = d <= width / 2.0f;
            }
        // A narrow path across the tiles' grid may touch its next tile at a corner only, which would
        // leave grass across it: the nearer of the two tiles beside that corner joins the path.
        const auto at = [&](int tx, int ty) { return static_cast<size_t>(ty * tilesX + tx); };
        for (int ty = 0; ty + 1 < tilesY; ++ty)
            for (int tx = 0; tx + 1 < tilesX; ++tx) {
                const size_t sw = at(tx, ty), se = at(tx + 1, ty), nw = at(tx, ty + 1), ne = at(tx + 1, ty + 1);
                if (on[sw] && on[ne] && !on[se] && !on[nw])
                    on[nearest[se] <= nearest[nw] ? se : nw] = 1;
                else if (on[se] && on[nw] && !on[sw] && !on[ne])
                    on[nearest[sw] <= nearest[ne] ? sw : ne] = 1;
            }
        for (int ty = 0; ty < tilesY; ++ty)
            for (int tx = 0; tx < tilesX; ++tx)
                if (on[at(tx, ty)] && build.Ground(tx, ty) == kGrass)
                    build.Ground(tx, ty) = kPath;
        return true;
    }
    if (shape == "shore") {
        // The sea along one edge of the map: the seabed falls from the land to its depth at the edge,
        // the water lies a little below the land, and a sand beach runs along the shore. The coast
        // wanders so that it does not run straight.
        std::string edge;
        float width = 0.0f, beach = 0.0f, depth = 0.0f;
        if (!reader.Text("Edge", edge) || !reader.Float("Width", width) || !reader.Float("Beach", beach) ||
            !reader.Float("Depth", depth))
            return false;
        if (edge != "north" && edge != "south" && edge != "east" && edge != "west")
            return reader.Fail("Edge", "\"north\", \"south\", \"east\" or \"west\"");
        if (!(width > 0.0f) || beach < 0.0f || !(depth > 0.0f))
            return reader.Fail("Width, Beach and Depth", "positive floats");
        // A long coast may wander in and out by this much besides its small bends.
        float wander = 0.0f;
        if (reader.section.Find("Wander") != nullptr && !reader.Float("Wander", wander))
            return false;
        const float sea = build.ground - 0.3f;
        const auto fromEdge = [&](float x, float y) {
            const float w = static_cast<float>(vx - 1), h = static_cast<float>(vy - 1);
            const float d = edge == "north" ? h - y : edge == "south" ? y : edge == "east" ? w - x : x;
            const float along = edge == "north" || edge == "south" ? x : y;
            return d + 1.6f * std::sin(along * 0.21f) + 0.9f * std::sin(along * 0.53f + 1.3f) +
                   wander * (0.65f * std::sin(along * 0.031f + 0.4f) + 0.35f * std::sin(along * 0.083f + 2.1f));
        };
        build.hasWater = true;
        for (int y = 0; y < vy; ++y)
            for (int x = 0; x < vx; ++x) {
                const float d = fromEdge(static_cast<float>(x), static_cast<float>(y));
                if (d < width + beach + 2.0f)
                    build.Water(x, y) = sea;
                if (d < width + beach) {
                    const float t = std::clamp(d / (width + beach), 0.0f, 1.0f);
                    // Below the sea up to the shore line at t = width / (width + beach), then a beach.
                    const float lowered = (build.ground - sea + depth) * (1.0f - t) * (1.0f - t);
                    map.SetGround(x, y, std::min(map.GetGround(x, y), build.ground + 0.35f - lowered));
                }
            }
        for (int ty = 0; ty < build.TilesY(); ++ty)
            for (int tx = 0; tx < build.TilesX(); ++tx) {
                const float d = fromEdge(2.0f * static_cast<float>(tx) + 1.0f, 2.0f * static_cast<float>(ty) + 1.0f);
                if (d < width + beach && build.Ground(tx, ty) == kGrass)
                    build.Ground(tx, ty) = kSand;
                bool below = false;
                for (int j = 0; j <= 2; ++j)
                    for (int i = 0; i <= 2; ++i)
                        below = below || map.GetGround(2 * tx + i, 2 * ty + j) < sea;
                if (below)
                    build.Flood(tx, ty);
            }
        return true;
    }
    reader.error = reader.source + ":" + std::to_string(reader.section.line) + ": unknown shape \"" + shape + "\"";
    return false;
}

// Grass and mud tiles whose ground rises more than the given height across a tile's two units
// show bare rock; sand, paths and water stay as they are.
void PaintSteepRock(SZoneBuild& build, float rise)
{
    CZoneMap& map = build.map;
    for (int ty = 0; ty < build.TilesY(); ++ty)
        for (int tx = 0; tx < build.TilesX(); ++tx) {
            int& ground = build.Ground(tx, ty);
            if ((ground != kGrass && ground != kMud) || build.watered[static_cast<size_t>(ty * build.TilesX() + tx)])
                continue;
            float low = 1.0e9f, high = -1.0e9f;
            for (int j = 0; j <= 2; ++j)
                for (int i = 0; i <= 2; ++i) {
                    const float h = map.GetGround(2 * tx + i, 2 * ty + j);
                    low = std::min(low, h);
                    high = std::max(high, h);
                }
            if (high - low > rise)
                ground = kRock;
        }
}

// Tile words from the grounds: a ground other than grass blends into the grass tiles that touch it
// (across a side or a corner); flooded tiles get the water tile of their depth on the surface layer.
void WriteTiles(SZoneBuild& build)
{
    CZoneMap& map = build.map;
    const int tx1 = build.TilesX(), ty1 = build.TilesY();
    const auto grassAt = [&](int tx, int ty) {
        if (tx < 0 || ty < 0 || tx >= tx1 || ty >= ty1)
            return false;
        return build.Ground(tx, ty) == kGrass;
    };
    for (int ty = 0; ty < ty1; ++ty)
        for (int tx = 0; tx < tx1; ++tx) {
            const int ground = build.Ground(tx, ty);
            int shape = 0;
            int turns = 0;
            bool blended = false;
            if (ground != kGrass) {
                const int sides = (grassAt(tx, ty - 1) ? kSouth : 0) | (grassAt(tx - 1, ty) ? kWest : 0) |
                                  (grassAt(tx, ty + 1) ? kNorth : 0) | (grassAt(tx + 1, ty) ? kEast : 0);
                const int diagonals = (grassAt(tx - 1, ty - 1) ? kSouthWest : 0) | (grassAt(tx - 1, ty + 1) ? kNorthWest : 0) |
                                      (grassAt(tx + 1, ty + 1) ? kNorthEast : 0) | (grassAt(tx + 1, ty - 1) ? kSouthEast : 0);
                blended = BlendShapeOf(sides, FreeCorners(sides, diagonals), shape, turns);
            }
            if (blended)
                map.SetTile(tx, ty, CZoneMap::TileWord(BlendTile(ground, shape), turns));
            else
                map.SetTile(tx, ty, PlainTile(ground));
            if (build.watered[static_cast<size_t>(ty * tx1 + tx)]) {
                const float depth = build.Water(2 * tx + 1, 2 * ty + 1) - map.GetGround(2 * tx + 1, 2 * ty + 1);
                map.SetUnderwaterTile(tx, ty, depth > kDeepWaterDepth ? groundtiles::kDeepWater : kShallowWater);
            }
        }
}

} // namespace

bool BuildZoneMap(const CRegDocument& document, const std::string& source, CResWriter& archive,
                  groundtiles::SZoneGrounds& grounds, std::string& error)
{
    const CRegSection* head = document.Find("Map");
    if (head == nullptr) {
        error = source + ": no [Map] section";
        return false;
    }
    SShapeReader reader{*head, source, error};
    const CRegKey* name = head->Find("Name");
    int sectorsX = 0;
    int sectorsY = 0;
    float scale = 0.0f;
    float ground = 0.0f;
    if (name == nullptr || name->value.type != ERegType::String)
        return reader.Fail("Name", "a string");
    if (!reader.Int("SectorsX", sectorsX) || !reader.Int("SectorsY", sectorsY) || !reader.Float("HeightScale", scale) ||
        !reader.Float("Ground", ground))
        return false;
    if (sectorsX < 1 || sectorsY < 1 || sectorsX > 32 || sectorsY > 32 || !(scale > 0.0f)) {
        error = source + ": the map needs 1..32 sectors a side and a positive height scale";
        return false;
    }
    CZoneMap map(name->value.strings.front(), sectorsX, sectorsY, scale);
    const CRegKey* kinds = head->Find("MaterialKinds");
    if (kinds == nullptr || kinds->value.type != ERegType::IntArray)
        return reader.Fail("MaterialKinds", "an int array");
    // The tile set of the sample zones (GroundTiles.h): each tile index's AI tile type.
    for (int t = 0; t < kTileClassCount; ++t)
        map.tileTypes.push_back(static_cast<uint8_t>(TileClass(t)));
    map.materialKinds = kinds->value.ints;
    // The terrain's tile textures: 8 x 8 tiles of 64 texels; water looks blue-green and moves,
    // any other surface is a still grey.
    map.textureSize = kTextureSize;
    map.tileSize = kTileSize;
    for (int32_t k : map.materialKinds)
        map.materialLooks.push_back(k == 2 || k == 3 ? CZoneMap::SLook{0.22f, 0.38f, 0.45f, 0.6f, 1.2f, 0.3f}
                                                     : CZoneMap::SLook{0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f});
    for (int y = 0; y < map.GetVerticesY(); ++y)
        for (int x = 0; x < map.GetVerticesX(); ++x)
            map.SetGround(x, y, ground);
    SZoneBuild build(map, ground);
    for (const CRegSection& section : document.sections) {
        if (&section == head)
            continue;
        SShapeReader shape{section, source, error};
        if (!AddShape(build, shape))
            return false;
    }
    // Every sector of a map with water has a water layer.
    if (build.hasWater)
        for (int y = 0; y < map.GetVerticesY(); ++y)
            for (int x = 0; x < map.GetVerticesX(); ++x)
                map.SetWater(x, y, build.Water(x, y));
    // A map may wear its steep slopes down to bare rock.
    if (const CRegKey* rocky = head->Find("RockSlope")) {
        if (rocky->value.type != ERegType::Float || !(rocky->value.floats.front() > 0.0f))
            return reader.Fail("RockSlope", "a positive float");
        PaintSteepRock(build, rocky->value.floats.front());
    }
    WriteTiles(build);
    map.ComputeNormals();
    map.AddTo(archive);
    grounds.tilesX = build.TilesX();
    grounds.tilesY = build.TilesY();
    grounds.grounds = build.grounds;
    grounds.watered = build.watered;
    return true;
}

bool BuildAiInfo(const CRegDocument& tileDesc, const std::string& source, CResWriter& archive, std::string& error)
{
    std::vector<uint8_t> reg;
    if (!CompileReg(tileDesc, reg, error)) {
        error = source + ": " + error;
        return false;
    }
    archive.Add("tileDesc.reg", reg);
    archive.Add("normal.dat", MakeNormalTable());
    return true;
}
