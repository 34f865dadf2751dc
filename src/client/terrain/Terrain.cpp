/*
 * Sets up, loads, ticks and frees the terrain, and hands out its sectors. LoadMap reads the
 * descriptor and textures and sizes the tables, but leaves the grid empty; GetSector fills it on
 * demand from the archive, which stays open for that reason. m_Grid finds a sector by place and
 * m_Cache orders the same sectors by last use, so both must change together. Segment advances the
 * frame stamp that this order is measured by. Init builds the sine, wave and vertex-tile tables,
 * and a texture source must be set before LoadMap can load numbered textures.
 */
#include "client/terrain/Terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "client/terrain/LightLinkPool.h"
#include "client/terrain/TerrainTextureSource.h"
#include "core/base/ReportError.h"
#include "core/base/StringHelpers.h"
#include "core/math/CrtRand.h"
#include "platform/FileSystem.h"
#include "render/materials/Light.h"
#include "render/materials/Material.h"
#include "render/textures/Texture.h"
#include "platform/NoCase.h"

namespace {

constexpr float kPi = 3.14159265358979f;

} // namespace

CTerrain::CTerrain()
{
    Reset();
}

CTerrain::~CTerrain()
{
    Done();
}

int CTerrain::Init()
{
    Reset();
    BuildVertexTiles();
    BuildWavePhases();
    // Entry 128 holds sin(pi/2) = 1 and entry 384 holds -1; Sine() depends on this spacing when it
    // masks its index with 511.
    for (size_t i = 0; i < m_Sine.size(); ++i)
        m_Sine[i] = std::sin(static_cast<float>(i) * kPi / 256.0f);
    m_LocalPosition = CVector{0.0f, 0.0f, 0.0f};
    m_LocalOrientation = CQuaternion();
    return 1;
}

// UnloadMap and the light releases must come before Reset, which overwrites values and frees
// nothing. A second call finds the containers empty. The sound host, if set, is still asked for
// its sound manager here, so it must outlive the terrain or be unset first.
void CTerrain::Done()
{
    UnloadMap();
    for (auto& [key, entry] : m_Lights)
        if (entry.light != nullptr)
            entry.light->Release();
    m_Lights.clear();
    DeleteSectors();
    Reset();
}

// Puts plain values back to their defaults but leaves sectors, textures, the archive, the lights,
// the texture source and the sound host as they are. With a map loaded it would set the column
// count to -1 while the grid still held sectors, so the map has to be unloaded first.
void CTerrain::Reset()
{
    std::fill(&m_DrawMatrix[0][0], &m_DrawMatrix[0][0] + 16, 0.0f);
    std::fill(&m_WorldMatrix[0][0], &m_WorldMatrix[0][0] + 16, 0.0f);
    m_Flags = 0;
    m_BaseName = "none";
    m_ArchivePath.clear();
    m_Loaded = 0;
    m_Columns = m_Rows = -1;
    m_Width = m_Height = 0;
    m_HeightScale = 0;
    m_TextureSize = m_TextureCount = m_TileSize = m_TilesPerRow = m_TilesPerTexture = 0;
    m_Materials.clear();
    m_TileClasses.clear();
    m_TileFrames.clear();
    m_FrameStamp = 1;
    m_LightingPeriod = -1;
    // Segment only counts down from values above 0, so -1 means no periodic relighting.
    m_RelightCountdown = -1;
    std::fill(std::begin(m_Ambient), std::end(m_Ambient), 0.0f);
    std::fill(std::begin(m_SunSlopes), std::end(m_SunSlopes), 0.0f);
    m_SunStepX = m_SunStepY = 0;
    m_LitSector = nullptr;
    m_LitColumn = m_LitRow = 0;
    m_Sun = nullptr;
    m_WindDirection = CVector{0.0f, 0.0f, 1.0f};
    m_WavePhase = 2.0f * kPi;
    // Wind force 0: no waves, no glint.
    SetWindForce(0.0f);
    m_ViewFirstRow = m_ViewFirstColumn = 0;
    // Last before first makes the view area empty, so Segment's loops over it run zero times.
    m_ViewLastRow = m_ViewLastColumn = -1;
    m_ClientTime = 0;
    m_ZoneKind = "none";
    m_LTextureCount = 0;
    m_MaterialLevels.clear();
}

// m_Cache owns the sectors and m_Grid merely points at them, so the deletes go through the list
// and the grid is just cleared.
void CTerrain::DeleteSectors()
{
    for (CTerrainSector* sector : m_Cache)
        delete sector;
    m_Cache.clear();
    m_Grid.clear();
}

void CTerrain::FreeUVTables()
{
    for (int r = 0; r < 4; ++r) {
        m_UVTables[r].clear();
        m_LUVTables[r].clear();
    }
}

// Also LoadMap's cleanup after a failure, so it has to work on a half-loaded map as well as on
// none. Registered lights, flags and the base name are left as they are.
void CTerrain::UnloadMap()
{
    StopAmbientLoops();
    DeleteSectors();
    for (CTexture*& texture : m_Textures)
        ReleaseObjectRef(texture);
    for (CMaterial*& material : m_MaterialRefs)
        ReleaseObjectRef(material);
    m_Textures.clear();
    m_MaterialRefs.clear();
    m_Archive.Close();
    m_Columns = m_Rows = -1;
    m_Loaded = 0;
    // The view area named sectors of this map.
    m_ViewFirstRow = m_ViewFirstColumn = 0;
    m_ViewLastRow = m_ViewLastColumn = -1;
    FreeUVTables();
    m_MaterialLevels.clear();
}

// Replaces the current map, which is gone even when the new one fails to load. m_Loaded becomes 1
// only once the descriptor, the textures and the UV tables are in place, so a failure on the way
// leaves the terrain unloaded.
int CTerrain::LoadMap(const std::string& archivePath, const std::string& islandName, bool dungeon)
{
    UnloadMap();
    // A missing archive is the zone change's to report.
    if (!platform::FileExists(archivePath) || !m_Archive.OpenResource(archivePath.c_str(), false))
        return 0;
    CStringArray names;
    m_Archive.ListResources(names, "*.mp");
    const size_t dot = archivePath.rfind('.');
    m_ArchivePath = dot != std::string::npos && dot > 0 ? archivePath.substr(0, dot) : archivePath;
    const std::string base = names.empty() ? std::string() : names.front().substr(0, names.front().find('.'));
    STerrainDescriptor descriptor;
    {
        CMappedEntry entry(m_Archive, base + ".MP");
        if (names.empty() || entry.Data() == nullptr) {
            UnloadMap();
            ReportError("Unable to open file \"%s\"", archivePath.c_str());
            return 0;
        }
        if (!ReadTerrainDescriptor(entry.Data(), entry.Size(), descriptor)) {
            UnloadMap();
            ReportError("Wrong file format: %s", archivePath.c_str());
            return 0;
        }
    }
    // Texture and sector names are built from m_BaseName, so it is set before LoadTileTextures
    // runs.
    m_BaseName = base.empty() ? "none" : base;
    m_Grid.assign(static_cast<size_t>(descriptor.columns) * static_cast<size_t>(descriptor.rows), nullptr);
    m_Columns = descriptor.columns;
    m_Rows = descriptor.rows;
    m_Width = 32.0f * static_cast<float>(m_Columns);
    m_Height = 32.0f * static_cast<float>(m_Rows);
    m_HeightScale = descriptor.heightScale;
    m_TextureSize = descriptor.textureSize;
    m_TextureCount = descriptor.textureCount;
    m_TileSize = descriptor.tileSize;
    // A texture size of 512 with a tile size of 64 gives 8 tiles per row and 64 per texture.
    m_TilesPerRow = m_TextureSize / m_TileSize;
    m_TilesPerTexture = m_TilesPerRow * m_TilesPerRow;
    m_Materials = std::move(descriptor.materials);
    m_TileClasses = std::move(descriptor.tileClasses);
    const size_t tileCount = m_TileClasses.size();
    // Sixteen more entries of class 15 follow the descriptor's tiles, as many as two "L" textures
    // of 8 tiles need. tileCount is taken before this, so the frame table does not cover them and
    // GetTileFrames answers 0 there.
    m_TileClasses.insert(m_TileClasses.end(), 16, 15);
    m_TileFrames.assign(tileCount, 0);
    for (const auto& [tile, frames] : descriptor.framePairs)
        if (tile < tileCount)
            m_TileFrames[tile] = frames;

    if (!LoadTileTextures(m_TextureCount)) {
        UnloadMap();
        return 0;
    }
    const float s = 1.0f / static_cast<float>(m_TilesPerRow);
    // e is an inset of 8 texels, which keeps a tile's edge from being sampled right beside its
    // neighbour. With 8 tiles of 64 in a row, s = 0.125 and e = 0.125 / 64 * 8 = 0.015625.
    const float e = s / static_cast<float>(m_TileSize) * 8.0f;
    for (int r = 0; r < 4; ++r) {
        m_UVTables[r].assign(static_cast<size_t>(m_TilesPerTexture) * 18, 0.0f);
        for (int w = 0; w < m_TilesPerRow; ++w)
            for (int c = 0; c < m_TilesPerRow; ++c)
                BuildTileUV(&m_UVTables[r][static_cast<size_t>(w * m_TilesPerRow + c) * 18], r, c, w, s, e, true);
        m_LUVTables[r].assign(static_cast<size_t>(m_TilesPerRow) * 18, 0.0f);
        for (int c = 0; c < m_TilesPerRow; ++c)
            BuildTileUV(&m_LUVTables[r][static_cast<size_t>(c) * 18], r, c, 0, s, e, false);
    }
    m_Loaded = 1;
    if (dungeon)
        m_ZoneKind = "Dungeon";
    else if (platform::EqualNoCase(islandName, "Oltra"))
        m_ZoneKind = "Oltra";
    else if (platform::EqualNoCase(islandName, "Kerrowind"))
        m_ZoneKind = "Kerrowind";
    else
        m_ZoneKind = "Tamsk";
    // Has to follow the choice of m_ZoneKind, which is part of the sample paths it probes.
    CountAmbientDaySounds();
    // Turns on the low 16 flags at each load, so ambient sounds switched off by StopAmbientSounds
    // come back with the next map.
    m_Flags |= 0xFFFFu;
    m_MaterialLevels.assign(m_Grid.size(), std::vector<float>(m_Materials.size(), 0.0f));
    return 1;
}

// Fills one slot per numbered texture (base name plus "000", "001" and so on), then up to two more
// for "L00" and "L01". An "L" texture may be absent, but one that exists and does not load fails
// the whole call, as a numbered one does.
int CTerrain::LoadTileTextures(int textureCount)
{
    m_Textures.assign(static_cast<size_t>(textureCount), nullptr);
    m_MaterialRefs.assign(static_cast<size_t>(textureCount), nullptr);
    m_LTextureCount = 0;
    for (int i = 0; i < textureCount + 2; ++i) {
        char name[64];
        if (i < textureCount) {
            std::snprintf(name, sizeof name, "%3.3i", i);
        } else {
            std::snprintf(name, sizeof name, "L%2.2i", i - textureCount);
            // The "L" textures are optional: the list ends at the first one missing.
            if (m_TextureSource == nullptr || !m_TextureSource->HasTextureFile(m_BaseName + name))
                return 1;
            ++m_LTextureCount;
            // The lists were sized for the numbered textures, so each "L" slot is added before
            // index i is written.
            m_Textures.push_back(nullptr);
            m_MaterialRefs.push_back(nullptr);
        }
        if (m_TextureSource == nullptr)
            return 0;
        const std::string textureName = m_BaseName + name;
        CTexture* texture = m_TextureSource->RequestTexture(kTileTextureType, textureName);
        // Stored before it is loaded, so that UnloadMap can release it if LoadTexture fails.
        m_Textures[static_cast<size_t>(i)] = texture;
        CMaterial* material = m_TextureSource->CreateMaterial(MATERIAL_WOOD);
        m_MaterialRefs[static_cast<size_t>(i)] = material;
        if (material != nullptr) {
            material->name = "Wood";
            CMaterialParams& p = material->params;
            std::fill(std::begin(p.diffuse), std::end(p.diffuse), 0.3f);
            p.diffuse[3] = 1.0f;
            std::fill(std::begin(p.ambient), std::end(p.ambient), 0.7f);
            std::fill(std::begin(p.specular), std::end(p.specular), 0.2f);
            std::fill(std::begin(p.emissive), std::end(p.emissive), 0.0f);
            p.power = 5.0f;
        }
        if (texture == nullptr || !m_TextureSource->LoadTexture(texture))
            return 0;
    }
    return 1;
}

// Writes the coordinates of a tile's 3 x 3 vertices, row by row. A numbered tile is a square of
// side s at its column and row; an "L" tile is a strip s wide that spans the full height of the
// texture, so its v runs from e to 1 - e and the row is ignored.
void CTerrain::BuildTileUV(float out[18], int rotation, int column, int row, float s, float e, bool numbered)
{
    const float t = numbered ? s : 1.0f;
    float u[3][3];
    float v[3][3];
    const float us[3] = {e, s / 2.0f, s - e};
    const float vs[3] = {e, t / 2.0f, t - e};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            u[i][j] = us[j];
            v[i][j] = vs[i];
        }
    for (int turn = 0; turn < (rotation & 3); ++turn) {
        float nu[3][3];
        float nv[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                // One quarter turn. The first vertex, which had u = e, takes the values of the top
                // right one, u = s - e, and the first row of vertices now runs down the tile's
                // right edge.
                nu[i][j] = u[j][2 - i];
                nv[i][j] = v[j][2 - i];
            }
        std::copy(&nu[0][0], &nu[0][0] + 9, &u[0][0]);
        std::copy(&nv[0][0], &nv[0][0] + 9, &v[0][0]);
    }
    for (int k = 0; k < 9; ++k) {
        out[k] = u[k / 3][k % 3] + static_cast<float>(column) * s;
        out[9 + k] = v[k / 3][k % 3] + (numbered ? static_cast<float>(row) * s : 0.0f);
    }
}

// The slot chooses between the numbered and the "L" table. The pointer leads into that table and
// is good only until the map is unloaded or replaced.
const float* CTerrain::GetTileUV(int rotation, int tile, int slot) const
{
    if (m_UVTables[0].empty() || tile < 0)
        return nullptr;
    const int r = rotation & 3;
    slot %= (m_TextureCount + 2);
    const std::vector<float>& table = slot >= m_TextureCount ? m_LUVTables[r] : m_UVTables[r];
    // A frame past the table's end (a damaged frame count) wraps rather than reading beyond it.
    const size_t entries = table.size() / 18;
    return &table[(static_cast<size_t>(tile) % entries) * 18];
}

// Numbered textures hold m_TilesPerTexture tiles each, "L" textures 8. With 2 numbered textures of
// 64 tiles, index 70 is slot 1, tile 6; index 130 leaves a rest of 2 and is slot 2, tile 2; index
// 144 would be slot 4 and is refused.
bool CTerrain::GetTileSlot(int index, int& slot, int& tile) const
{
    if (index < 0 || m_TilesPerTexture <= 0)
        return false;
    const int t = index / m_TilesPerTexture;
    if (t < m_TextureCount) {
        slot = t;
        tile = index % m_TilesPerTexture;
        return true;
    }
    const int rest = index - m_TextureCount * m_TilesPerTexture;
    slot = m_TextureCount + rest / 8;
    tile = rest % 8;
    // Only two "L" textures exist; an index past them has no texture to be drawn with.
    return slot < m_TextureCount + 2;
}

// Class 15 also answers for out-of-range indexes and class values, so the result can always index
// a table of 16.
int CTerrain::GetTileClassOf(int index) const
{
    const int tileCount = m_TextureCount * m_TilesPerTexture;
    if (index < 0 || index >= tileCount || static_cast<size_t>(index) >= m_TileClasses.size())
        return 15;
    const int c = m_TileClasses[static_cast<size_t>(index)];
    return c < 0 || c > 15 ? 15 : c;
}

int CTerrain::GetTileFrames(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_TileFrames.size() ? m_TileFrames[static_cast<size_t>(index)] : 0;
}

// Lists for each of a sector's 33 x 33 vertices the tiles of the 16 x 16 grid that touch it. A
// tile spans two vertex steps, so even coordinates lie on tile borders and odd ones in the middle:
// a corner touches up to four tiles, an edge midpoint two, a centre one. Vertex (2, 2) gets tiles
// 0, 16, 1 and 17, while vertex (0, 0) gets just tile 0 because add drops tiles outside the
// sector.
void CTerrain::BuildVertexTiles()
{
    m_VertexTiles.assign(terrain::kLayerVertices, SVertexTiles());
    for (int r = 0; r <= 32; ++r)
        for (int c = 0; c <= 32; ++c) {
            SVertexTiles& v = m_VertexTiles[static_cast<size_t>(r * 33 + c)];
            const auto add = [&](int i, int j) {
                if (i >= 0 && i <= 15 && j >= 0 && j <= 15)
                    v.tiles[v.count++] = j * 16 + i;
            };
            const int hc = c / 2;
            const int hr = r / 2;
            if (c % 2 == 0 && r % 2 == 0) {
                add(hc - 1, hr - 1);
                add(hc - 1, hr);
                add(hc, hr - 1);
                add(hc, hr);
            } else if (c % 2 == 0) {
                add(hc - 1, hr);
                add(hc, hr);
            } else if (r % 2 == 0) {
                add(hc, hr - 1);
                add(hc, hr);
            } else {
                add(hc, hr);
            }
        }
}

// Sums 40 random round bumps, each adding pi/2 at its centre and fading to nothing at its radius
// of 1 to 5 vertices. One table serves all sectors, so opposite edges must hold equal values.
void CTerrain::BuildWavePhases()
{
    m_WavePhases.assign(terrain::kLayerVertices, 0.0f);
    auto at = [&](int i, int j) -> float& { return m_WavePhases[static_cast<size_t>(j * 33 + i)]; };
    for (int n = 0; n < 40; ++n) {
        const int cx = CrtRand() % 33;
        const int cy = CrtRand() % 33;
        const int radius = CrtRand() % 5 + 1;
        const float r2 = static_cast<float>(radius * radius);
        for (int j = 0; j < 33; ++j)
            for (int i = 0; i < 33; ++i) {
                const float d2 = static_cast<float>((i - cx) * (i - cx) + (j - cy) * (j - cy));
                if (d2 < r2)
                    at(i, j) += (1.0f - d2 / r2) * kPi / 2.0f;
            }
    }
    // Edges agree with the neighbouring sector's so the waves meet.
    for (int k = 1; k <= 31; ++k) {
        // Corners belong to two edges at once, so this loop leaves them out and they are averaged
        // as a group of four below.
        const float rows = (at(k, 0) + at(k, 32)) / 2.0f;
        at(k, 0) = at(k, 32) = rows;
        const float columns = (at(0, k) + at(32, k)) / 2.0f;
        at(0, k) = at(32, k) = columns;
    }
    const float corners = (at(0, 0) + at(32, 0) + at(0, 32) + at(32, 32)) / 4.0f;
    at(0, 0) = at(32, 0) = at(0, 32) = at(32, 32) = corners;
}

// One tick: relighting, then the wave phase and frame stamp, then animation of the visible
// sectors, then sounds. The view area is used as a grid index without a check, so it must stay
// within the map.
int CTerrain::Segment()
{
    if (m_RelightCountdown > 0 && --m_RelightCountdown == 0) {
        m_RelightCountdown = m_LightingPeriod;
        SetLighting(m_Sun, m_Ambient);
    }
    for (CTerrainSector* sector : m_Cache)
        if (sector->GetState() & CTerrainSector::kLit)
            sector->TickRelight();
    m_WavePhase += m_PhaseSpeed;
    ++m_FrameStamp;
    // Only what is in view moves; the sectors are looked at in place, so the cache order stays.
    if (m_Loaded)
        for (int row = m_ViewFirstRow; row <= m_ViewLastRow; ++row)
            for (int column = m_ViewFirstColumn; column <= m_ViewLastColumn; ++column) {
                CTerrainSector* sector = m_Grid[static_cast<size_t>(row * m_Columns + column)];
                if (sector != nullptr && (sector->GetState() & CTerrainSector::kLit) && sector->IsVisible())
                    sector->Animate(*this, m_FrameStamp);
            }
    // Runs after the loop over m_Cache because it loads sectors through GetSector, which can
    // reorder that list and delete from it.
    if (m_Flags & kAmbientSounds)
        UpdateAmbientSounds();
    return 1;
}

// Returns the sector at a grid place, or null when it is off the map, not loaded with load false,
// failed to load, or has none of the bits in state. The terrain keeps ownership: a later loading
// call may reuse or delete a sector that has gone unused for more than kCacheFrames frames, so
// don't hold the pointer.
CTerrainSector* CTerrain::GetSector(int column, int row, uint32_t state, bool load)
{
    // With no map loaded both counts are -1, so every coordinate is refused before m_Grid is
    // touched.
    if (column < 0 || row < 0 || column >= m_Columns || row >= m_Rows)
        return nullptr;
    CTerrainSector*& slot = m_Grid[static_cast<size_t>(row * m_Columns + column)];
    const auto answer = [&](CTerrainSector* sector) -> CTerrainSector* {
        if (load)
            sector->Require(state, *this);
        return (sector->GetState() & state) != 0 ? sector : nullptr;
    };
    if (slot != nullptr) {
        // Moving a sector to the front needs a linear search of the list, so it is done once per
        // frame stamp. It keeps the list sorted with the longest unused sector at the back, which
        // the eviction below relies on.
        if (slot->GetLastUse() < m_FrameStamp) {
            slot->SetLastUse(m_FrameStamp);
            m_Cache.remove(slot);
            m_Cache.push_front(slot);
        }
        return answer(slot);
    }
    if (!load)
        return nullptr;
    std::unique_ptr<CTerrainSector> sector;
    // At stamp 1000 a last sector used at 760 is still kept and a new one is allocated; one used
    // at 759 is recycled, and any others that old are deleted.
    if (m_Cache.empty() || m_Cache.back()->GetLastUse() >= m_FrameStamp - kCacheFrames) {
        sector = std::make_unique<CTerrainSector>();
    } else {
        sector.reset(m_Cache.back());
        m_Cache.pop_back();
        // The old grid entry is cleared while the sector still knows its old row and column;
        // otherwise that cell would point at a sector showing another place.
        m_Grid[static_cast<size_t>(sector->GetRow() * m_Columns + sector->GetColumn())] = nullptr;
        while (!m_Cache.empty() && m_Cache.back()->GetLastUse() < m_FrameStamp - kCacheFrames) {
            CTerrainSector* old = m_Cache.back();
            m_Cache.pop_back();
            m_Grid[static_cast<size_t>(old->GetRow() * m_Columns + old->GetColumn())] = nullptr;
            delete old;
        }
    }
    // A sector that fails to load is not kept: the next query tries (and reports) again.
    if (!sector->Load(m_Archive, column, row, m_TextureCount, m_TilesPerTexture, m_BaseName, this))
        return nullptr;
    sector->SetLastUse(m_FrameStamp);
    CTerrainSector* kept = sector.release();
    m_Cache.push_front(kept);
    slot = kept;
    return answer(kept);
}

// There is no range check: the place must lie inside a loaded map.
std::vector<float>& CTerrain::GetMaterialLevels(int column, int row)
{
    return m_MaterialLevels[static_cast<size_t>(row * m_Columns + column)];
}

// Shifts every sector's level by the change in the offset, so differences between sectors survive.
// Going from offset 0 to 0.5 lifts a sector at 0.2 to 0.7; a later 0.3 brings it to 0.5.
void CTerrain::SetMaterialLevel(int material, float level)
{
    if (material < 0 || static_cast<size_t>(material) >= m_Materials.size())
        return;
    const float d = level - m_Materials[static_cast<size_t>(material)].levelOffset;
    m_Materials[static_cast<size_t>(material)].levelOffset = level;
    for (std::vector<float>& levels : m_MaterialLevels)
        levels[static_cast<size_t>(material)] += d;
}
