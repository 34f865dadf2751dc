/*
 * Turns a sector's archive entry into vertex positions, then into records and tile lists for
 * drawing, and lights them when asked. Load has to succeed first and keeps the raw bytes, which
 * BuildMesh reads again; Require then carries out the missing stages in order, with m_State
 * recording those done. The tile lists point into the vertex records and the animated tiles into
 * the tile lists, so neither may be resized after building. Light links hang on the records and
 * come from a shared pool, to which Clear returns them.
 */
#include "client/terrain/TerrainSector.h"

#include <algorithm>

#include "client/terrain/LightLinkPool.h"
#include "client/terrain/Terrain.h"
#include "core/base/ReportError.h"
#include "core/math/IsaacRandom.h"
#include "core/resources/MappedResource.h"

using namespace terrain;

CTerrainSector::CTerrainSector()
{
    ResetFields();
}

// Clear and not plain member destruction, because the light links have to go back to the shared
// pool.
CTerrainSector::~CTerrainSector()
{
    Clear();
}

// Puts the plain members back to their empty values and drops the raw bytes. The records and their
// light links are not touched, so Clear deals with those first.
void CTerrainSector::ResetFields()
{
    m_Column = m_Row = -1;
    m_Lod = 0;
    m_Seams[0] = m_Seams[1] = 0;
    m_TwoLayers = m_SecondTiles = 0;
    m_Data.clear();
    m_Terrain = nullptr;
    m_TextureCount = m_TilesPerTexture = -1;
    m_State = 0;
    m_LastUse = 0;
    m_RelightCountdown = 0;
    m_Visibility = 2;
    std::fill(std::begin(m_QuadrantVisibility), std::end(m_QuadrantVisibility), 2);
    m_Highlight = 0;
}

void CTerrainSector::Clear()
{
    CLightLinkPool& pool = CLightLinkPool::Get();
    // The head is moved on before the link is given back, since the link's next pointer may not be
    // read after that. This has to happen before the records are dropped, or the links would be
    // lost to the pool.
    for (STerrainVertex& record : m_Records)
        while (SLightLink* link = record.lights) {
            record.lights = link->next;
            pool.Give(link);
        }
    m_Records.clear();
    m_Positions.clear();
    for (int q = 0; q < 4; ++q) {
        m_EdgeFlags[q].clear();
        m_TileLists[q].clear();
    }
    m_TileIndices.clear();
    m_TileMaterials.clear();
    m_Animated.clear();
    m_SurfaceMaterials.clear();
    m_ClassCounts.fill(0);
    ResetFields();
}

// Vertices lie row by row, 33 to a row and 8 bytes each. Layer 1, i = 2, j = 3 is at 8712 + 101 x
// 8 = 9520.
const uint8_t* CTerrainSector::VertexBytes(int layer, int i, int j) const
{
    return m_Data.data() + static_cast<size_t>(layer) * kLayerSize + static_cast<size_t>(j * 33 + i) * kVertexSize;
}

// The blocks of 512 bytes follow the vertex layers: 0 holds the ground tiles, 1 the second tiles
// and 2 the surface materials. The start depends on m_TwoLayers, which must be set before the
// first call.
const uint8_t* CTerrainSector::TileBlock(int block) const
{
    return m_Data.data() + kLayerSize * (m_TwoLayers ? 2 : 1) + static_cast<size_t>(block) * kTileBlockSize;
}

// Calls f with the material of each tile that meets at the vertex. The same material can come up
// more than once, and its number is not checked against the descriptor, so callers do that.
// Nothing is called for a sector without a second layer.
template <class F>
void CTerrainSector::ForTouchingMaterials(int i, int j, F&& f) const
{
    if (m_TileMaterials.empty())
        return;
    const SVertexTiles& touching = m_Terrain->GetVertexTiles(i, j);
    for (int k = 0; k < touching.count; ++k) {
        const int m = m_TileMaterials[static_cast<size_t>(touching.tiles[k])];
        if (m != -1)
            f(m);
    }
}

// Reads and checks a sector entry and fills the positions; returns 1, or 0 with the sector left
// empty. Records and tile lists wait for BuildMesh.
int CTerrainSector::Load(CMappedResource& archive, int column, int row, int textureCount, int tilesPerTexture,
                         const std::string& baseName, CTerrain* terrain)
{
    Clear();
    const std::string name = SectorEntryName(baseName, column, row);
    std::vector<uint8_t> bytes;
    {
        uint32_t size = 0;
        uint8_t* data = archive.GetResource(name.c_str(), &size);
        if (data == nullptr) {
            ReportError("Unable to locate resource: %s", name.c_str());
            return 0;
        }
        // The bytes are copied so that the archive's data can be closed here, before any of the
        // checks below returns.
        bytes.assign(data, data + size);
        archive.CloseFile(data);
    }
    // The order matters: the length is tested first, so that the magic and the flags byte exist
    // when they are read. The exact size then makes the later reads by offset stay inside the
    // data.
    if (bytes.size() < kSectorHeader || Read32(bytes.data()) != kSectorMagic || bytes.size() != SectorEntrySize(bytes[4])) {
        ReportError("Wrong format resource: %s", name.c_str());
        return 0;
    }
    const uint8_t flags = bytes[4];
    m_Terrain = terrain;
    m_Column = column;
    m_Row = row;
    m_TextureCount = textureCount;
    m_TilesPerTexture = tilesPerTexture;
    m_Data.assign(bytes.begin() + kSectorHeader, bytes.end());
    m_TwoLayers = (flags & kSecondLayer) ? 1 : 0;
    // A second layer always brings a second tile block, even when its own flag is not set.
    m_SecondTiles = (flags & (kSecondLayer | kSecondTiles)) ? 1 : 0;
    if (m_TwoLayers) {
        const uint8_t* table = TileBlock(2);
        m_TileMaterials.resize(kTileCount);
        for (int t = 0; t < kTileCount; ++t) {
            const uint16_t m = Read16(table + 2 * t);
            m_TileMaterials[static_cast<size_t>(t)] = m == kNoTile ? -1 : m;
        }
    }
    // A stored height of 65535 comes to about 1.0 times the map's height scale.
    const float scale = terrain->GetHeightScale() * kHeightUnit;
    const float x0 = 32.0f * static_cast<float>(column);
    const float y0 = 32.0f * static_cast<float>(row);
    m_Positions.resize(static_cast<size_t>(kLayerVertices * (m_TwoLayers ? 2 : 1)));
    for (int j = 0; j < 33; ++j)
        for (int i = 0; i < 33; ++i) {
            const uint8_t* v = VertexBytes(0, i, j);
            // The first two bytes are signed shifts from the grid place: 127 steps move a vertex
            // by about 0.504 units, 64 by about 0.254.
            Position(0, i, j) = CVector{x0 + static_cast<float>(i) + static_cast<float>(static_cast<int8_t>(v[0])) * kJitterUnit,
                                        y0 + static_cast<float>(j) + static_cast<float>(static_cast<int8_t>(v[1])) * kJitterUnit,
                                        static_cast<float>(Read16(v + 2)) * scale};
        }
    if (m_TwoLayers) {
        const std::vector<STerrainMaterial>& materials = terrain->GetMaterials();
        for (int j = 0; j < 33; ++j)
            for (int i = 0; i < 33; ++i) {
                const float z = static_cast<float>(Read16(VertexBytes(1, i, j) + 2)) * scale;
                int chosen = -1;
                ForTouchingMaterials(i, j, [&](int m) {
                    // Materials the descriptor lacks are no surface.
                    if (static_cast<size_t>(m) >= materials.size())
                        return;
                    // The lowest wave amplitude wins; on a tie the material met first stays.
                    if (chosen == -1 || materials[static_cast<size_t>(m)].waveAmplitude <
                                            materials[static_cast<size_t>(chosen)].waveAmplitude)
                        chosen = m;
                });
                CVector& p = Position(1, i, j);
                // With no material around, the vertex gets its grid place at height 0. BuildMesh
                // gives it material -1, and the lighting skips it.
                if (chosen == -1)
                    p = CVector{x0 + static_cast<float>(i), y0 + static_cast<float>(j), 0.0f};
                else if (materials[static_cast<size_t>(chosen)].kind == STerrainMaterial::kKeepsGroundPlace)
                    p = CVector{Position(0, i, j).x, Position(0, i, j).y, z};
                else
                    p = CVector{x0 + static_cast<float>(i), y0 + static_cast<float>(j), z};
            }
    }
    // Set last, once everything that Require and BuildMesh depend on is in place.
    m_State = kLoaded;
    return 1;
}

// The second layer's tiles follow the 256 of the ground. Before the mesh is built, or without a
// second block, the answer is -1.
int CTerrainSector::GetTileIndex(int layer, int t) const
{
    const size_t at = static_cast<size_t>(layer * kTileCount + t);
    return at < m_TileIndices.size() ? m_TileIndices[at] : -1;
}

// Each tile in a slot has one edge flag, so the number of flags is the number of tiles.
size_t CTerrainSector::GetSlotTileCount(int quadrant, int slot) const
{
    const auto& lists = m_EdgeFlags[quadrant];
    return static_cast<size_t>(slot) < lists.size() ? lists[static_cast<size_t>(slot)].size() : 0;
}

// Makes the vertex records, sorts the tiles by quadrant and slot, and sets up the boxes, light
// links and surface levels. Colours are left to LightRect.
void CTerrainSector::BuildMesh()
{
    CTerrain& terrain = *m_Terrain;
    const std::vector<STerrainMaterial>& materials = terrain.GetMaterials();
    const int layers = m_TwoLayers ? 2 : 1;
    m_Records.assign(static_cast<size_t>(kLayerVertices * layers), STerrainVertex());
    // Starts above any expected height, so the first vertex replaces it. The highest can start at
    // 0 because stored heights are unsigned.
    m_LowestZ = 1.0e30f;
    m_HighestZ = 0.0f;
    for (int layer = 0; layer < layers; ++layer)
        for (int j = 0; j < 33; ++j)
            for (int i = 0; i < 33; ++i) {
                const CVector& p = Position(layer, i, j);
                m_LowestZ = std::min(m_LowestZ, p.z);
                m_HighestZ = std::max(m_HighestZ, p.z);
                STerrainVertex& r = Record(layer, i, j);
                r.alpha = 255;
                r.material = -1;
                if (layer == 1) {
                    int first = -1;
                    ForTouchingMaterials(i, j, [&](int m) {
                        if (first == -1 && static_cast<size_t>(m) < materials.size())
                            first = m;
                    });
                    if (first != -1) {
                        const STerrainMaterial& m = materials[static_cast<size_t>(first)];
                        r.material = static_cast<int16_t>(first);
                        r.alpha = m.alpha;
                        r.materialColour[0] = m.litRed;
                        r.materialColour[1] = m.litGreen;
                        r.materialColour[2] = m.litBlue;
                    }
                    r.basePosition = p;
                    // Positive where the surface lies above the ground; UnderWater treats a
                    // negative depth as no water.
                    Record(0, i, j).waterDepth = p.z - Position(0, i, j).z;
                }
                float n[3];
                UnpackNormal(Read32(VertexBytes(layer, i, j) + 4), n);
                r.normal = CVector{n[0], n[1], n[2]};
            }

    // Tiles: count per quadrant and slot, then fill the lists.
    const int slots = 2 * m_TextureCount + 4;
    const int tileCount = m_TextureCount * m_TilesPerTexture;
    m_TileIndices.assign(static_cast<size_t>(kTileCount * (m_SecondTiles ? 2 : 1)), -1);
    m_ClassCounts.fill(0);
    struct STile {
        int layer, t, slot, tile, quadrant;
    };
    // Tiles are listed first and written afterwards, so every list can get its final size before
    // pointers into it are kept.
    std::vector<STile> listed;
    for (int layer = 0; layer < (m_SecondTiles ? 2 : 1); ++layer) {
        const uint8_t* words = TileBlock(layer);
        for (int t = 0; t < kTileCount; ++t) {
            const uint16_t word = Read16(words + 2 * t);
            // The top two bits are the rotation and the other 14 the tile index: 0x8005 is tile 5
            // with rotation 2.
            if (layer == 0)
                m_TileRotations[static_cast<size_t>(t)] = static_cast<uint8_t>(word >> 14);
            if (layer == 1 && GetSurfaceMaterial(t) == -1)
                continue;
            const int index = word & 0x3FFF;
            m_TileIndices[static_cast<size_t>(layer * kTileCount + t)] = index;
            if (word == kNoTile)
                continue;
            int slot = 0;
            int tile = 0;
            if (!terrain.GetTileSlot(index, slot, tile))
                continue;
            const int column = t % 16;
            const int row = t / 16;
            // Tile 200 is column 8, row 12, which makes quadrant 1 + 2 = 3.
            const int quadrant = (column >= 8 ? 1 : 0) + 2 * (row >= 8 ? 1 : 0);
            // Each layer has m_TextureCount + 2 slots. With 3 textures there are 10 in all, and
            // the second layer starts at slot 5.
            listed.push_back({layer, t, slot + (layer == 1 ? m_TextureCount + 2 : 0), tile, quadrant});
            ++m_ClassCounts[static_cast<size_t>(terrain.GetTileClassOf(index))];
        }
    }
    for (int q = 0; q < 4; ++q) {
        m_EdgeFlags[q].assign(static_cast<size_t>(slots), {});
        m_TileLists[q].assign(static_cast<size_t>(slots), {});
    }
    // The edge flags serve as counters here. The next loop sizes the tile lists from them, nine
    // vertices per tile, and empties them for the real flags.
    for (const STile& s : listed)
        m_EdgeFlags[s.quadrant][static_cast<size_t>(s.slot)].push_back(0);
    for (int q = 0; q < 4; ++q)
        for (int s = 0; s < slots; ++s) {
            m_TileLists[q][static_cast<size_t>(s)].resize(m_EdgeFlags[q][static_cast<size_t>(s)].size() * 9);
            m_EdgeFlags[q][static_cast<size_t>(s)].clear();
        }
    m_Animated.clear();
    for (const STile& s : listed) {
        const uint16_t word = Read16(TileBlock(s.layer) + 2 * s.t);
        const int index = word & 0x3FFF;
        const int rotation = word >> 14;
        auto& flags = m_EdgeFlags[s.quadrant][static_cast<size_t>(s.slot)];
        // The flags already written give this tile's place in its list.
        const size_t n = flags.size();
        STileVertexRef* entries = &m_TileLists[s.quadrant][static_cast<size_t>(s.slot)][n * 9];
        const float* uv = terrain.GetTileUV(rotation, s.tile, s.slot);
        const int frames = terrain.GetTileFrames(index);
        if (index < tileCount && frames != 0) {
            SAnimatedTile a;
            a.first = entries;
            a.rotation = rotation;
            a.firstFrame = s.tile;
            // A random first frame keeps equal tiles from all moving in step.
            a.currentFrame = static_cast<int>(GetIsaacRandom().Next() % static_cast<uint32_t>(frames));
            a.frameCount = frames;
            const int c = terrain.GetTileClassOf(index);
            a.restartChance = c <= 13 ? 1000 : (c == 14 ? 5 : 9);
            m_Animated.push_back(a);
            // The frames of an animation are consecutive tiles, so the coordinates are fetched
            // again for the chosen one.
            uv = terrain.GetTileUV(rotation, s.tile + a.currentFrame, s.slot);
        }
        const int column = s.t % 16;
        const int row = s.t / 16;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                // A tile covers 3 x 3 vertices and shares its border with its neighbours: column
                // 5, row 2 uses vertices 10 to 12 across and 4 to 6 down. The table holds nine u
                // values and then nine v values, and v is turned over.
                STileVertexRef& ref = entries[3 * r + c];
                ref.vertex = &Record(s.layer, 2 * column + c, 2 * row + r);
                ref.u = uv != nullptr ? uv[3 * r + c] : 0.0f;
                ref.v = uv != nullptr ? 1.0f - uv[9 + 3 * r + c] : 0.0f;
            }
        // Bits mark the sector borders a tile touches: 1 first row, 2 last row, 4 first column, 8
        // last column. Tile 0 gets 5.
        uint8_t edge = row == 0 ? 1 : (row == 15 ? 2 : 0);
        if (column == 0)
            edge |= 4;
        if (column == 15)
            edge |= 8;
        flags.push_back(edge);
    }

    // Boxes for the view test.
    const float high = m_HighestZ + 1.0f;
    // One unit is added above and below. Heights from 10 to 20 give 9 to 21, a middle of 15 and
    // extents of -6 and 6.
    const float low = m_LowestZ - 1.0f;
    const float mid = (high - low) * 0.5f + low;
    const float x0 = 32.0f * static_cast<float>(m_Column);
    const float y0 = 32.0f * static_cast<float>(m_Row);
    m_Box = STerrainBox{kBoxKind, CVector{x0 + 16.0f, y0 + 16.0f, mid}, CVector{-16.0f, -16.0f, low - mid},
                        CVector{16.0f, 16.0f, high - mid}};
    for (int q = 0; q < 4; ++q)
        m_QuadrantBoxes[q] = STerrainBox{kBoxKind,
                                         CVector{x0 + (static_cast<float>(q % 2) + 0.5f) * 16.0f,
                                                 y0 + (static_cast<float>(q / 2) + 0.5f) * 16.0f, mid},
                                         CVector{-8.0f, -8.0f, low - mid}, CVector{8.0f, 8.0f, high - mid}};

    // The links hang on the new records, so this has to follow their creation and come before the
    // first light pass.
    terrain.ApplyLightsToSector(*this);
    m_State |= kBuilt;
    if (m_TwoLayers) {
        m_SurfaceMaterials.clear();
        // Lists each material of the surface once, so that the levels below are set and applied
        // once per material.
        for (int k = 0; k < kLayerVertices; ++k) {
            const int m = m_Records[static_cast<size_t>(kLayerVertices + k)].material;
            if (m >= 0 && std::find(m_SurfaceMaterials.begin(), m_SurfaceMaterials.end(), m) == m_SurfaceMaterials.end())
                m_SurfaceMaterials.push_back(static_cast<uint8_t>(m));
        }
        std::vector<float>& levels = terrain.GetMaterialLevels(m_Column, m_Row);
        // The descriptor's offset is entered as a pending change, which ApplyMaterialLevels then
        // adds to the fresh positions.
        for (uint8_t m : m_SurfaceMaterials)
            levels[m] = materials[m].levelOffset;
        ApplyMaterialLevels();
    }
}

// Adds the pending level of each material to its surface vertices. A level is a change, not a
// height: 0.5 raises the vertices by 0.5, and it is then set to 0 so that a second call does not
// raise them again.
void CTerrainSector::ApplyMaterialLevels()
{
    if (!m_TwoLayers || m_Terrain == nullptr || m_Records.empty())
        return;
    std::vector<float>& levels = m_Terrain->GetMaterialLevels(m_Column, m_Row);
    for (uint8_t m : m_SurfaceMaterials) {
        const float d = levels[m];
        if (d == 0.0f)
            continue;
        for (int k = 0; k < kLayerVertices; ++k) {
            STerrainVertex& r = m_Records[static_cast<size_t>(kLayerVertices + k)];
            if (r.material == m) {
                // The base position and the current one move together, so the difference between
                // them is kept.
                r.basePosition.z += d;
                m_Positions[static_cast<size_t>(kLayerVertices + k)].z += d;
            }
        }
        levels[m] = 0.0f;
    }
}

// Brings a loaded sector up to the wanted state, building before lighting because lighting needs
// the records. It does not load: an unloaded sector answers 0. A sector whose lit state was
// cleared by a countdown or a new sun is relit here in full.
uint32_t CTerrainSector::Require(uint32_t state, CTerrain& terrain)
{
    if (!(m_State & kLoaded))
        return 0;
    if (state > 1 && !(m_State & kBuilt))
        BuildMesh();
    if (state > 3 && !(m_State & kLit))
        LightRect(terrain.GetSun(), terrain, false, 0, 0, 32, 32);
    return state & m_State;
}
