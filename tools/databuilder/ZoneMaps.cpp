// The data builder's steps for the AI's files: the zone map archive "island.mpr" from
// data/zones/island.txt (a flat ground with shapes laid over it) and "res\aiinfo.res" with the
// tile table from data/ai/tileDesc.txt and the table of normals.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"
#include "writers/ZoneMapWriter.h"
#include "platform/FileSystem.h"

namespace {

constexpr uint16_t kGrass = 0;
constexpr uint16_t kMud = 1;
constexpr uint16_t kRock = 2;
constexpr uint16_t kWaterMaterial = 1;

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

// The tile entry (4 x 4 cells, two world units) around a world point.
void PaintTile(CZoneMap& map, float x, float y, uint16_t tile)
{
    map.SetTile(static_cast<int>(x / 2.0f), static_cast<int>(y / 2.0f), tile);
}

bool AddShape(CZoneMap& map, SShapeReader& reader, float ground, std::string& error)
{
    const CRegKey* kind = reader.section.Find("Kind");
    if (kind == nullptr || kind->value.type != ERegType::String)
        return reader.Fail("Kind", "a string");
    const std::string shape = kind->value.strings.front();
    const int vx = map.GetVerticesX();
    const int vy = map.GetVerticesY();
    if (shape == "hill") {
        float centre[2], radius, height;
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
        float centre[2], radius, depth;
        if (!reader.Pair("Centre", centre) || !reader.Float("Radius", radius) || !reader.Float("Depth", depth))
            return false;
        for (int y = 0; y < vy; ++y)
            for (int x = 0; x < vx; ++x) {
                const float d = Distance(static_cast<float>(x), static_cast<float>(y), centre) / radius;
                map.SetWater(x, y, d < 1.2f ? ground : 0.0f);
                if (d < 1.0f)
                    map.SetGround(x, y, map.GetGround(x, y) - depth * (1.0f - d * d));
            }
        for (float y = 1.0f; y < static_cast<float>(vy); y += 2.0f)
            for (float x = 1.0f; x < static_cast<float>(vx); x += 2.0f) {
                const float d = Distance(x, y, centre) / radius;
                if (d < 1.0f)
                    map.SetWaterMaterial(static_cast<int>(x / 2.0f), static_cast<int>(y / 2.0f), kWaterMaterial);
                if (d >= 0.8f && d < 1.3f)
                    PaintTile(map, x, y, kMud);
            }
        return true;
    }
    if (shape == "wall") {
        float from[2], to[2], door[2], height;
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
                PaintTile(map, static_cast<float>(x), static_cast<float>(y), kRock);
            }
        return true;
    }
    error = reader.source + ":" + std::to_string(reader.section.line) + ": unknown shape \"" + shape + "\"";
    return false;
}

} // namespace

bool BuildZoneMap(const CRegDocument& document, const std::string& source, CResWriter& archive, std::string& error)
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
    const CRegKey* types = head->Find("TileTypes");
    const CRegKey* kinds = head->Find("MaterialKinds");
    if (types == nullptr || kinds == nullptr)
        return reader.Fail("TileTypes and MaterialKinds", "int arrays");
    for (int32_t t : types->value.ints)
        map.tileTypes.push_back(static_cast<uint8_t>(t));
    map.materialKinds = kinds->value.ints;
    // The terrain's tile textures: 8 x 8 tiles of 32 texels; water looks blue-green and moves,
    // any other surface is a still grey.
    map.textureSize = 256;
    map.tileSize = 32;
    for (int32_t k : map.materialKinds)
        map.materialLooks.push_back(k == 2 || k == 3 ? CZoneMap::SLook{0.22f, 0.38f, 0.45f, 0.6f, 1.2f, 0.3f}
                                                     : CZoneMap::SLook{0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f});
    for (int y = 0; y < map.GetVerticesY(); ++y)
        for (int x = 0; x < map.GetVerticesX(); ++x)
            map.SetGround(x, y, ground);
    for (int y = 0; y < 16 * sectorsY; ++y)
        for (int x = 0; x < 16 * sectorsX; ++x)
            map.SetTile(x, y, kGrass);
    for (const CRegSection& section : document.sections) {
        if (&section == head)
            continue;
        SShapeReader shape{section, source, error};
        if (!AddShape(map, shape, ground, error))
            return false;
    }
    map.ComputeNormals();
    map.AddTo(archive);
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
