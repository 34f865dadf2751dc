/*
 * Builds a terrain map in memory as a grid of sectors and serialises it, with a descriptor, into a
 * resource archive. The setters take map-wide vertex or tile coordinates, and two helpers turn
 * these into a sector and an index within it. Heights are stored as 16-bit fractions of the height
 * scale, so reading one back gives the rounded value. Normals are derived from the stored ground
 * heights, so they must be computed after the last height change and before the archive is filled.
 * The AI info archive is written separately and uses no map state.
 */
#include "writers/ZoneMapWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"

namespace {

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& out, float f)
{
    // Copies the bit pattern instead of converting the value: 1.0f becomes 0x3F800000, written as
    // 00 00 80 3F.
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Put32(out, bits);
}

// Writes 8 bytes per vertex whatever is passed: null jitter gives zeros and null normals give
// straight up, which is how the water layer is written.
void PutLayer(std::vector<uint8_t>& out, const uint16_t* heights, const int8_t* jitterX, const int8_t* jitterY,
              const uint32_t* normals)
{
    for (int i = 0; i < CZoneSector::kVertices * CZoneSector::kVertices; ++i) {
        out.push_back(static_cast<uint8_t>(jitterX != nullptr ? jitterX[i] : 0));
        out.push_back(static_cast<uint8_t>(jitterY != nullptr ? jitterY[i] : 0));
        Put16(out, heights[i]);
        Put32(out, normals != nullptr ? normals[i] : CZoneSector::kUp);
    }
}

void PutBlock(std::vector<uint8_t>& out, const uint16_t* entries)
{
    for (int i = 0; i < CZoneSector::kTiles * CZoneSector::kTiles; ++i)
        Put16(out, entries[i]);
}

} // namespace

CZoneSector::CZoneSector()
{
    // Zero would be a valid tile or material index, and a zero normal would unpack to x and y of
    // -1, so these arrays need explicit defaults.
    std::fill(std::begin(underwater), std::end(underwater), kNone);
    std::fill(std::begin(materials), std::end(materials), kNone);
    std::fill(std::begin(normals), std::end(normals), kUp);
}

uint32_t CZoneSector::PackNormal(float x, float y, float z)
{
    // The clamp keeps a field from spilling into its neighbour's bits. For (0, 0, 1) the fields
    // are z 1000, x 1000 and y 1000, which is kUp; an x of -1 gives 0 and an x of 1 gives 2000.
    const auto field = [](float v, long offset, long top) {
        return static_cast<uint32_t>(std::clamp(std::lround(v * 1000.0f) + offset, 0l, top));
    };
    return (field(z, 0, 1023) << 22) | (field(x, 1000, 2047) << 11) | field(y, 1000, 2047);
}

std::vector<uint8_t> CZoneSector::Write() const
{
    std::vector<uint8_t> out;
    Put32(out, CZoneMap::kSectorMagic);
    // These bits tell a reader which optional blocks follow, so they must agree with the
    // conditions below.
    out.push_back(static_cast<uint8_t>((hasWater ? 1 : 0) | (hasUnderwater ? 2 : 0)));
    PutLayer(out, ground, jitterX, jitterY, normals);
    if (hasWater)
        PutLayer(out, water, nullptr, nullptr, nullptr);
    PutBlock(out, tiles);
    // A sector with water carries this block even if no underwater tile was set; its entries are
    // then all kNone.
    if (hasWater || hasUnderwater)
        PutBlock(out, underwater);
    if (hasWater)
        PutBlock(out, materials);
    return out;
}

CZoneMap::CZoneMap(std::string name, int sectorsX, int sectorsY, float heightScale)
    : m_Name(std::move(name)), m_SectorsX(sectorsX), m_SectorsY(sectorsY), m_HeightScale(heightScale),
      m_Sectors(static_cast<size_t>(sectorsX * sectorsY))
{
}

uint16_t CZoneMap::Raw(float height) const
{
    // The scale must not be zero. With a scale of 51.1, a height of 1.5 gives 1923.7 and is stored
    // as 1924; heights outside the range are held at 0 or 65535.
    const float raw = height / m_HeightScale * 65535.0f;
    return static_cast<uint16_t>(std::clamp(std::lround(raw), 0l, 65535l));
}

// Calls f for each sector that stores the vertex. With 2 x 2 sectors, vertex (32, 5) reaches
// sector 0 at local x 32 and sector 1 at local x 0, and (32, 32) reaches all four. Writing through
// here keeps shared borders equal.
template <class F>
void CZoneMap::ForVertex(int vx, int vy, F&& f)
{
    // A vertex on a sector border is stored by both sectors.
    for (int sy = std::max(0, (vy - 1) / 32); sy <= std::min(m_SectorsY - 1, vy / 32); ++sy)
        for (int sx = std::max(0, (vx - 1) / 32); sx <= std::min(m_SectorsX - 1, vx / 32); ++sx) {
            const int lx = vx - 32 * sx;
            const int ly = vy - 32 * sy;
            // Division truncates towards zero, so a vx of -1 still selects sector 0; this check
            // drops it.
            if (lx >= 0 && lx <= 32 && ly >= 0 && ly <= 32)
                f(Sector(sx, sy), ly * CZoneSector::kVertices + lx);
        }
}

template <class F>
void CZoneMap::ForTile(int tx, int ty, F&& f)
{
    if (tx < 0 || ty < 0 || tx >= 16 * m_SectorsX || ty >= 16 * m_SectorsY)
        return;
    // Tiles are not shared between sectors: tx 18 is column 2 of sector 1.
    f(Sector(tx / 16, ty / 16), (ty % 16) * CZoneSector::kTiles + tx % 16);
}

void CZoneMap::SetGround(int vx, int vy, float height)
{
    const uint16_t raw = Raw(height);
    ForVertex(vx, vy, [&](CZoneSector& s, int i) { s.ground[i] = raw; });
}

void CZoneMap::SetWater(int vx, int vy, float height)
{
    const uint16_t raw = Raw(height);
    ForVertex(vx, vy, [&](CZoneSector& s, int i) {
        // The layer is written whole, so vertices of the sector that are never set keep water
        // height 0. A border vertex turns the layer on in its neighbours too.
        s.hasWater = true;
        s.water[i] = raw;
    });
}

float CZoneMap::GetWater(int vx, int vy) const
{
    // The last vertex has no sector of its own: with two sectors, 64 / 32 = 2 is held to 1 and
    // read at local 32. Coordinates must lie on the map, as nothing else checks them.
    const int sx = std::min(vx / 32, m_SectorsX - 1);
    const int sy = std::min(vy / 32, m_SectorsY - 1);
    const CZoneSector& s = m_Sectors[static_cast<size_t>(sy * m_SectorsX + sx)];
    return static_cast<float>(s.water[(vy - 32 * sy) * CZoneSector::kVertices + vx - 32 * sx]) * m_HeightScale / 65535.0f;
}

float CZoneMap::GetGround(int vx, int vy) const
{
    const int sx = std::min(vx / 32, m_SectorsX - 1);
    const int sy = std::min(vy / 32, m_SectorsY - 1);
    const CZoneSector& s = m_Sectors[static_cast<size_t>(sy * m_SectorsX + sx)];
    return static_cast<float>(s.ground[(vy - 32 * sy) * CZoneSector::kVertices + vx - 32 * sx]) * m_HeightScale / 65535.0f;
}

void CZoneMap::SetTile(int tx, int ty, uint16_t index)
{
    ForTile(tx, ty, [&](CZoneSector& s, int i) { s.tiles[i] = index; });
}

void CZoneMap::SetUnderwaterTile(int tx, int ty, uint16_t index)
{
    ForTile(tx, ty, [&](CZoneSector& s, int i) {
        s.hasUnderwater = true;
        s.underwater[i] = index;
    });
}

void CZoneMap::SetWaterMaterial(int tx, int ty, uint16_t material)
{
    // Does not turn the water layer on; the entry is written only if SetWater has touched the
    // sector.
    ForTile(tx, ty, [&](CZoneSector& s, int i) { s.materials[i] = material; });
}

std::vector<uint8_t> CZoneMap::WriteDescriptor() const
{
    std::vector<uint8_t> out;
    Put32(out, kDescriptorMagic);
    PutFloat(out, m_HeightScale);
    Put32(out, static_cast<uint32_t>(m_SectorsX));
    Put32(out, static_cast<uint32_t>(m_SectorsY));
    Put32(out, static_cast<uint32_t>(tileLimit));
    Put32(out, static_cast<uint32_t>(textureSize));
    Put32(out, static_cast<uint32_t>(tileTypes.size()));
    Put32(out, static_cast<uint32_t>(tileSize));
    Put16(out, static_cast<uint16_t>(materialKinds.size()));
    // Frame pairs take precedence over extraCount, and the same choice is made again for the
    // entries at the end, so the count matches what follows.
    Put32(out, static_cast<uint32_t>(framePairs.empty() ? extraCount : static_cast<int32_t>(framePairs.size())));
    for (size_t m = 0; m < materialKinds.size(); ++m) {
        Put32(out, static_cast<uint32_t>(materialKinds[m]));
        const SLook look = m < materialLooks.size() ? materialLooks[m] : SLook();
        for (float f : {look.red, look.green, look.blue, look.opacity, look.brightness, look.waveAmplitude})
            PutFloat(out, f);
        // Pads the record to 44 bytes: 4 for the kind, 24 for the six floats and 16 zeros.
        out.resize(out.size() + 16, 0);
    }
    for (uint8_t type : tileTypes) {
        out.push_back(type);
        out.resize(out.size() + 3, 0);
    }
    if (framePairs.empty())
        out.resize(out.size() + 4 * static_cast<size_t>(extraCount), 0);
    for (const auto& [tile, frames] : framePairs) {
        Put16(out, tile);
        Put16(out, frames);
    }
    return out;
}

std::string CZoneMap::SectorName(int sx, int sy) const
{
    char digits[16];
    // Column first, each padded to three digits: sector (2, 11) gives "002011".
    std::snprintf(digits, sizeof digits, "%3.3i%3.3i", sx, sy);
    return m_Name + digits + ".SEC";
}

void CZoneMap::ComputeNormals()
{
    const int vx = GetVerticesX();
    const int vy = GetVerticesY();
    // Neighbours beyond the map edge repeat the edge vertex, so the slope there comes from one
    // side only and is halved.
    const auto at = [&](int x, int y) { return GetGround(std::clamp(x, 0, vx - 1), std::clamp(y, 0, vy - 1)); };
    for (int y = 0; y < vy; ++y)
        for (int x = 0; x < vx; ++x) {
            // The surface normal is (-slope x, -slope y, 1) before scaling. Ground rising 1 per
            // unit along x gives (-0.707, 0, 0.707), packed as x 293, y 1000, z 707.
            const float nx = -(at(x + 1, y) - at(x - 1, y)) * 0.5f;
            const float ny = -(at(x, y + 1) - at(x, y - 1)) * 0.5f;
            const float length = std::sqrt(nx * nx + ny * ny + 1.0f);
            const uint32_t packed = CZoneSector::PackNormal(nx / length, ny / length, 1.0f / length);
            // Both sides of a sector border get the same normal, so the shading has no seam.
            ForVertex(x, y, [&](CZoneSector& s, int i) { s.normals[i] = packed; });
        }
}

void CZoneMap::AddTo(CResWriter& archive) const
{
    archive.Add(m_Name + ".MP", WriteDescriptor());
    for (int sy = 0; sy < m_SectorsY; ++sy)
        for (int sx = 0; sx < m_SectorsX; ++sx)
            archive.Add(SectorName(sx, sy), m_Sectors[static_cast<size_t>(sy * m_SectorsX + sx)].Write());
}

std::vector<uint8_t> MakeNormalTable()
{
    std::vector<uint8_t> out;
    const int count = 1024;
    for (int i = 0; i < count; ++i) {
        // Points spread evenly over the sphere along a spiral.
        const double z = 1.0 - (2.0 * i + 1.0) / count;
        // The radius of the sphere's circle at height z. The half-step in z keeps it above 0, so
        // no point falls exactly on a pole.
        const double r = std::sqrt(1.0 - z * z);
        const double a = 2.399963229728653 * i;
        // Scaling by 127 keeps each component within a signed byte.
        for (double v : {r * std::cos(a), r * std::sin(a), z})
            out.push_back(static_cast<uint8_t>(static_cast<int8_t>(std::lround(v * 127.0))));
        out.push_back(0);
    }
    return out;
}

bool WriteAiInfo(const std::string& path, const std::string& tileDescSource, std::string& error)
{
    std::vector<uint8_t> reg;
    // Compiled first, so a source that fails leaves the output path untouched.
    if (!CompileRegSource(tileDescSource, "tileDesc", reg, error))
        return false;
    CResWriter info;
    info.Add("tileDesc.reg", reg);
    info.Add("normal.dat", MakeNormalTable());
    if (!info.Write(path)) {
        error = path + ": " + info.GetError();
        return false;
    }
    return true;
}
