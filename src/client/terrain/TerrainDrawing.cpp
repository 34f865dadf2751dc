// Drawing the terrain: the sectors around the camera, a level of detail per sector with seams toward
// coarser neighbours, one transform per quadrant in view, and the tiles drawn texture slot by
// texture slot as indexed lists of pre-lit, pre-transformed vertices. Also the per-tick animation of
// tiles and water, and the wind that drives the waves.
#include <algorithm>
#include <cmath>
#include <vector>

#include "client/Camera.h"
#include "client/terrain/Terrain.h"
#include "client/terrain/TerrainSector.h"
#include "core/math/IsaacRandom.h"
#include "core/math/Quaternion.h"
#include "render/DXDirect3DDevice.h"
#include "render/TransformPipeline.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"

using namespace terrain;

namespace {

constexpr float kDrawPi = 3.14159265358979f;
// The most vertices one quadrant hands to the transform: 17 x 17 on each of two layers.
constexpr int kScratchVertices = 816;

// Shared by all sectors: the quadrant being transformed. Only grows.
struct STransformScratch {
    // Positions go in four to a block, as the transform takes them; transformed, codes and records
    // hold one entry per vertex in the same order, so records tells where each result belongs.
    std::vector<CPositionBlock> blocks;
    std::vector<CTransformedVertex> transformed;
    std::vector<uint8_t> codes;
    std::vector<STerrainVertex*> records;
};

// The buffer is static, so its content lasts just until the next quadrant is gathered, and two
// threads must not transform at once. It gets its size on first use: 816 vertices make 204 blocks
// of four.
STransformScratch& TransformScratch()
{
    static STransformScratch scratch;
    if (scratch.transformed.size() < kScratchVertices) {
        scratch.blocks.resize(kScratchVertices / 4);
        scratch.transformed.resize(kScratchVertices);
        scratch.codes.resize(kScratchVertices);
        scratch.records.resize(kScratchVertices);
    }
    return scratch;
}

// Shared by all sectors: the vertices and indices of one quadrant's tiles of one slot.
struct SDrawScratch {
    std::vector<CTLVertex> vertices;
    std::vector<uint8_t> codes;
    std::vector<uint16_t> indices;
    std::vector<uint16_t> clipped;
    // After clipping, remap turns an old vertex number into its new one, and kept holds the
    // surviving vertices under the new numbers.
    std::vector<int> remap;
    std::vector<CTLVertex> kept;
};

SDrawScratch& DrawScratch()
{
    static SDrawScratch scratch;
    return scratch;
}

// Enlarges but never shrinks, so v.size() can exceed what the current quadrant uses; callers carry
// their own counts.
template <class T>
void Grow(std::vector<T>& v, size_t n)
{
    if (v.size() < n)
        v.resize(n);
}

// Output-vertex numbers of one tile's triangles by level of detail and seam.
const uint16_t kLevel0[] = {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4, 3, 4, 7, 3, 7, 6, 4, 5, 8, 4, 8, 7};
// Leaves out vertex 1, the middle of the tile's first row: triangles 0, 2, 4 and 2, 5, 4 replace
// the three that used it. The coarser neighbour has no vertex at that place, so using it here
// could open a crack.
const uint16_t kLevel0Lower[] = {0, 2, 4, 0, 4, 3, 2, 5, 4, 3, 4, 7, 3, 7, 6, 4, 5, 8, 4, 8, 7};
// The mirror case: vertex 7, the middle of the last row, is left out.
const uint16_t kLevel0Upper[] = {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4, 3, 4, 6, 4, 8, 6, 4, 5, 8};
// Six vertices in three rows of two, so 2 is the middle of the left side and 3 the middle of the
// right.
const uint16_t kLevel1[] = {0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4};
// Leaves out 2, for a neighbour at level 2 on the side of the lower columns.
const uint16_t kLevel1Lower[] = {0, 1, 3, 0, 3, 4, 3, 5, 4};
// Leaves out 3, for such a neighbour on the side of the higher columns.
const uint16_t kLevel1Upper[] = {0, 1, 2, 1, 5, 2, 2, 5, 4};
const uint16_t kLevel2[] = {0, 1, 3, 0, 3, 2};
// The tile list entries (3 x row + column) that each level keeps.
const int kLevel0Entries[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
// Drops the middle column (entries 1, 4 and 7), which matches the column step of 2 in
// CTerrainSector::Transform. The two must change together, or tiles would read vertices that were
// not transformed at this level.
const int kLevel1Entries[] = {0, 2, 3, 5, 6, 8};
const int kLevel2Entries[] = {0, 2, 6, 8};

CBoundingVolume VolumeOf(const STerrainBox& box)
{
    CBoundingVolume volume;
    volume.flags = box.flags;
    volume.centre = box.centre;
    volume.boxMin = box.minimum;
    volume.boxMax = box.maximum;
    return volume;
}

} // namespace

// --- CTerrain ---------------------------------------------------------------------------------------

void CTerrain::SetViewArea(float x, float y, float radius)
{
    // Turns a coordinate into a sector number, 32 units to a sector, and holds it to the map. With
    // x = 100, radius 40 and 4 columns, 60 gives column 1, and 140 gives 4, which is cut to 3.
    const auto cell = [](float v, int count) {
        const int at = static_cast<int>(std::lround(v - 0.5f)) / 32;
        return std::clamp(at, 0, std::max(count - 1, 0));
    };
    // Without sectors the last row and column lie before the first, so the loops in DrawSlots run
    // zero times.
    if (m_Columns <= 0 || m_Rows <= 0) {
        m_ViewFirstRow = m_ViewFirstColumn = 0;
        m_ViewLastRow = m_ViewLastColumn = -1;
        return;
    }
    m_ViewFirstColumn = cell(x - radius, m_Columns);
    m_ViewLastColumn = cell(x + radius, m_Columns);
    m_ViewFirstRow = cell(y - radius, m_Rows);
    m_ViewLastRow = cell(y + radius, m_Rows);
}

int CTerrain::DrawGround(CD3DVisualizator& context)
{
    // With 5 textures the ground takes slots 0 to 6 and the water 7 to 13; DrawSlots brings both
    // ranges back to textures 0 to 6 by the remainder of a division by 7.
    return DrawLayer(context, 0, m_TextureCount + 1);
}

int CTerrain::DrawWater(CD3DVisualizator& context)
{
    return DrawLayer(context, m_TextureCount + 2, 2 * m_TextureCount + 3);
}

// Puts the terrain's own placement on both matrix stacks around DrawSlots. The pushes and pops sit
// here because DrawSlots has several early returns, and a push left without its pop would shift
// whatever is drawn later.
int CTerrain::DrawLayer(CD3DVisualizator& context, int firstSlot, int lastSlot)
{
    CTransformPipeline* pipeline = context.GetPipeline();
    if (!m_Loaded || pipeline == nullptr)
        return 0;
    float rotation[16] = {};
    CQuaternion::ToMatrix(m_LocalOrientation, rotation);
    // The rotation fills the upper 3 x 3 part and the position goes into the fourth column, so the
    // matrix is meant for column vectors.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m_DrawMatrix[r][c] = rotation[4 * r + c];
    m_DrawMatrix[0][3] = m_LocalPosition.x;
    m_DrawMatrix[1][3] = m_LocalPosition.y;
    m_DrawMatrix[2][3] = m_LocalPosition.z;
    m_DrawMatrix[3][0] = m_DrawMatrix[3][1] = m_DrawMatrix[3][2] = 0.0f;
    m_DrawMatrix[3][3] = 1.0f;
    pipeline->PushMatrix(STACK_TO_SCREEN, &m_DrawMatrix[0][0]);
    pipeline->PushMatrix(STACK_TO_CLIP, &m_DrawMatrix[0][0]);
    const int result = DrawSlots(context, firstSlot, lastSlot);
    pipeline->PopMatrix(STACK_TO_SCREEN);
    pipeline->PopMatrix(STACK_TO_CLIP);
    return result;
}

// Works in passes over the sectors of the view area: level and visibility for each, then seams and
// transform for those in view, then the drawing slot by slot. Ground and water calls each run all
// the passes. Answers 0 if a sector fails to draw, which ends the pass at once.
int CTerrain::DrawSlots(CD3DVisualizator& context, int firstSlot, int lastSlot)
{
    if (!m_Loaded || context.GetPipeline() == nullptr)
        return 0;
    std::vector<CTerrainSector*> visible;
    for (int row = m_ViewFirstRow; row <= m_ViewLastRow; ++row)
        for (int column = m_ViewFirstColumn; column <= m_ViewLastColumn; ++column) {
            CTerrainSector* sector = GetSector(column, row, CTerrainSector::kLit, true);
            if (sector == nullptr)
                continue;
            ChooseSectorLOD(*sector);
            sector->TestVisibility(context);
            if (sector->IsVisible())
                visible.push_back(sector);
        }
    // Seams look at the neighbours' levels, so every level is chosen before any seam.
    for (CTerrainSector* sector : visible) {
        sector->UpdateSeams();
        sector->Transform(*context.GetPipeline());
    }
    // Two ranges of m_TextureCount + 2 slots each, ground first and water second.
    const int slots = 2 * m_TextureCount + 4;
    for (int slot = std::max(firstSlot, 0); slot <= lastSlot && slot < slots; ++slot) {
        bool textureSet = false;
        for (CTerrainSector* sector : visible) {
            if (!sector->HasSlotTiles(slot))
                continue;
            // One texture change per slot: every sector's tiles of it are drawn under it.
            if (!textureSet) {
                // A slot whose number has no entry in m_Textures is drawn with a null texture.
                const size_t texture = static_cast<size_t>(slot % (m_TextureCount + 2));
                context.SetTexture(0, texture < m_Textures.size() ? m_Textures[texture] : nullptr);
                textureSet = true;
            }
            if (!sector->DrawSlot(context, *this, slot))
                return 0;
        }
    }
    return 1;
}

// Measures from the camera to the middle of the sector, halfway between its lowest and highest
// point. Squares are compared, so no root is needed: with lod1 = 50, a distance of 40 gives 1600 <
// 2500 and level 0, while exactly 50 already falls to the next test.
void CTerrain::ChooseSectorLOD(CTerrainSector& sector)
{
    const float dx = g_camera.m_LocalPosition.x - (32.0f * static_cast<float>(sector.GetColumn()) + 16.0f + m_LocalPosition.x);
    const float dy = g_camera.m_LocalPosition.y - (32.0f * static_cast<float>(sector.GetRow()) + 16.0f + m_LocalPosition.y);
    const float dz =
        g_camera.m_LocalPosition.z - ((sector.GetLowestZ() + sector.GetHighestZ()) / 2.0f + m_LocalPosition.z);
    const float d2 = dx * dx + dy * dy + dz * dz;
    if (d2 < g_settings.lod1 * g_settings.lod1)
        sector.SetLOD(0);
    else if (d2 < g_settings.lod2 * g_settings.lod2)
        sector.SetLOD(1);
    else
        sector.SetLOD(2);
}

// Derives the wave numbers that CTerrainSector::Animate reads from a force held to 0..1. Full
// force gives a wave factor of 0.3; zero force gives a factor and phase speed of 0, so the water's
// height stays at its base.
void CTerrain::SetWindForce(float force)
{
    m_WindForce = std::clamp(force, 0.0f, 1.0f);
    m_WaveFactor = 0.3f * m_WindForce;
    m_PhaseSpeed = (-kDrawPi / 21.0f) * m_WindForce;
    // m_WindDirection still carries the step of the previous call, so it is brought back to unit
    // length before a new step is applied. A zero direction is left as it is, which avoids a
    // division by zero.
    const float length = std::sqrt(m_WindDirection.x * m_WindDirection.x + m_WindDirection.y * m_WindDirection.y +
                                   m_WindDirection.z * m_WindDirection.z);
    if (length != 0.0f)
        m_WindDirection = CVector{m_WindDirection.x / length, m_WindDirection.y / length, m_WindDirection.z / length};
    // The calmer the wind, the longer the waves.
    const float step = (kDrawPi / 7.0f) * (std::asin(1.0f - m_WindForce) + 1.5715823f);
    // From here on x and y are the phase a wave gains from one vertex to the next, no longer a
    // unit direction. The step is about 1.41 radians at force 0 and 0.71 at force 1.
    m_WindDirection.x *= step;
    m_WindDirection.y *= step;
}

void CTerrain::SetWind(const CVector& direction, float force)
{
    // The direction must be stored first, since SetWindForce normalises and scales it in place.
    m_WindDirection = direction;
    SetWindForce(force);
}

// --- CTerrainSector ---------------------------------------------------------------------------------

bool CTerrainSector::HasSlotTiles(int slot) const
{
    // Quadrants out of view count too, so a true answer does not promise that DrawSlot will draw
    // something.
    for (int q = 0; q < 4; ++q)
        if (GetSlotTileCount(q, slot) != 0)
            return true;
    return false;
}

// Sets 0 for wholly in view, 1 for crossing the edge of the view and 2 for out of view. Later
// steps skip a quadrant at 2 and clip one at 1.
void CTerrainSector::TestVisibility(CD3DVisualizator& context)
{
    CTransformPipeline* pipeline = context.GetPipeline();
    const auto test = [&](const STerrainBox& box) {
        if (pipeline == nullptr)
            return 2;
        const int r = pipeline->TestBox(VolumeOf(box));
        // A failure or an unknown answer counts as out of view, as does a missing pipeline.
        return r < 0 || r > 2 ? 2 : r;
    };
    m_Visibility = test(m_Box);
    // A sector out of view passes its 2 on to the quadrants without testing them.
    for (int q = 0; q < 4; ++q)
        m_QuadrantVisibility[q] = m_Visibility == 2 ? 2 : test(m_QuadrantBoxes[q]);
}

// The finer sector adapts to the coarser one, so a sector at level 2 has no seams. A seam is noted
// just for a visible neighbour exactly one level coarser.
void CTerrainSector::UpdateSeams()
{
    m_Seams[0] = m_Seams[1] = 0;
    if (m_Lod == 2 || m_Terrain == nullptr)
        return;
    const auto coarser = [&](int column, int row) {
        CTerrainSector* n = m_Terrain->GetSector(column, row, kLit, false);
        return n != nullptr && n->GetLOD() == m_Lod + 1 && n->IsVisible() ? 1 : 0;
    };
    // Going from level 0 to 1 halves the vertices along a row, so the borders with the rows before
    // and after lose their middle vertices.
    if (m_Lod == 0) {
        m_Seams[0] = coarser(m_Column, m_Row - 1);
        m_Seams[1] = coarser(m_Column, m_Row + 1);
    } else {
        // Going from level 1 to 2 halves the rows instead, which thins the borders with the
        // neighbouring columns.
        m_Seams[0] = coarser(m_Column - 1, m_Row);
        m_Seams[1] = coarser(m_Column + 1, m_Row);
    }
}

// Transforms the vertices that the sector's level uses, quadrant by quadrant, and writes the
// results back into the shared vertex records for DrawSlot. It needs the level and visibility set
// beforehand; a sector without records is left alone.
int CTerrainSector::Transform(CTransformPipeline& pipeline)
{
    if (m_Records.empty())
        return m_Visibility;
    STransformScratch& s = TransformScratch();
    // Per layer a quadrant has 17 x 17 = 289 vertices at level 0, 9 x 17 = 153 at level 1 and 9 x
    // 9 = 81 at level 2.
    const int columnStep = m_Lod == 0 ? 1 : 2;
    const int rowStep = m_Lod == 2 ? 2 : 1;
    const int layers = m_TwoLayers ? 2 : 1;
    // The quadrant's vertices into the scratch blocks; answers their count.
    const auto gather = [&](int q) {
        // Quadrants are numbered row by row, so q = 3 starts at column 16 and row 16. The loops
        // include the far edge, which the next quadrant gathers again.
        const int i0 = 16 * (q % 2);
        const int j0 = 16 * (q / 2);
        int n = 0;
        for (int layer = 0; layer < layers; ++layer)
            for (int j = j0; j <= j0 + 16; j += rowStep)
                for (int i = i0; i <= i0 + 16; i += columnStep) {
                    const CVector& p = Position(layer, i, j);
                    CPositionBlock& block = s.blocks[static_cast<size_t>(n / 4)];
                    block.x[n % 4] = p.x;
                    block.y[n % 4] = p.y;
                    block.z[n % 4] = p.z;
                    block.w[n % 4] = 1.0f;
                    s.records[static_cast<size_t>(n)] = &Record(layer, i, j);
                    ++n;
                }
        // The last block's spare places hold a copy of its first position.
        for (int k = n; k % 4 != 0; ++k) {
            // Whole blocks are transformed, so spare places would otherwise feed in positions left
            // from an earlier quadrant. 289 vertices need 73 blocks and leave 3 places to fill.
            CPositionBlock& block = s.blocks[static_cast<size_t>(k / 4)];
            block.x[k % 4] = block.x[0];
            block.y[k % 4] = block.y[0];
            block.z[k % 4] = block.z[0];
            block.w[k % 4] = 1.0f;
        }
        return n;
    };
    for (int q = 0; q < 4; ++q) {
        if (m_QuadrantVisibility[q] == 2)
            continue;
        const int n = gather(q);
        const CBoundingVolume volume = VolumeOf(m_QuadrantBoxes[q]);
        const int result =
            pipeline.TransformMesh(s.blocks.data(), s.transformed.data(), s.codes.data(), (n + 3) / 4, &volume);
        // The transform has the last word on the quadrant: out of view or failed, it is marked 2,
        // so DrawSlot does not read positions that were not written.
        if (result == 2 || result < 0) {
            m_QuadrantVisibility[q] = 2;
            continue;
        }
        m_QuadrantVisibility[q] = result == 1 ? 1 : 0;
        for (int k = 0; k < n; ++k) {
            STerrainVertex& r = *s.records[static_cast<size_t>(k)];
            const CTransformedVertex& t = s.transformed[static_cast<size_t>(k)];
            // Neighbouring quadrants share their edge vertices, and one may lie wholly in view while
            // the other is clipped: each writes and later reads its own kind of position, and only
            // a clipped quadrant writes (and reads) the flags.
            float* place = result == 1 ? r.clipSpace : r.screen;
            place[0] = t.x;
            place[1] = t.y;
            place[2] = t.z;
            place[3] = t.rhw;
            if (result == 1)
                r.clipFlags = s.codes[static_cast<size_t>(k)];
        }
    }
    return m_Visibility;
}

// Builds and draws one triangle list per visible quadrant for the slot. It relies on Transform
// having run at the same level, since it copies positions from the vertex records. Quadrants
// without tiles or out of view are passed over and still count as success.
int CTerrainSector::DrawSlot(CD3DVisualizator& context, CTerrain& terrain, int slot)
{
    if (m_TwoLayers)
        ApplyMaterialLevels();
    CDXDirect3DDevice* device = context.GetDevice();
    CTransformPipeline* pipeline = context.GetPipeline();
    if (device == nullptr || pipeline == nullptr)
        return 0;
    const int* entries = m_Lod == 0 ? kLevel0Entries : (m_Lod == 1 ? kLevel1Entries : kLevel2Entries);
    const int perTile = m_Lod == 0 ? 9 : (m_Lod == 1 ? 6 : 4);
    SDrawScratch& s = DrawScratch();
    for (int q = 0; q < 4; ++q) {
        const size_t tiles = GetSlotTileCount(q, slot);
        if (m_QuadrantVisibility[q] == 2 || tiles == 0)
            continue;
        const std::vector<STileVertexRef>& list = m_TileLists[q][static_cast<size_t>(slot)];
        const std::vector<uint8_t>& edges = m_EdgeFlags[q][static_cast<size_t>(slot)];
        // Tiles do not share vertices here, because each reference brings its own texture
        // coordinates. 64 tiles at level 0 make 576 vertices.
        const size_t vertexCount = tiles * static_cast<size_t>(perTile);
        Grow(s.vertices, vertexCount);
        Grow(s.codes, vertexCount);
        // 24 is the longest pattern, the 8 triangles of kLevel0.
        Grow(s.indices, tiles * 24);
        size_t indexCount = 0;
        for (size_t t = 0; t < tiles; ++t) {
            const size_t base = t * static_cast<size_t>(perTile);
            for (int k = 0; k < perTile; ++k) {
                // The list holds nine references per tile at whatever level; entries picks those
                // that this level uses.
                const STileVertexRef& ref = list[t * 9 + static_cast<size_t>(entries[k])];
                const STerrainVertex& r = *ref.vertex;
                const float* p = m_QuadrantVisibility[q] == 1 ? r.clipSpace : r.screen;
                s.vertices[base + static_cast<size_t>(k)] =
                    CTLVertex{p[0], p[1], p[2], p[3], r.diffuse, r.specular, ref.u, ref.v};
                // In a quadrant wholly in view these flags may be old, which does no harm as the
                // clipper is not run for it.
                s.codes[base + static_cast<size_t>(k)] = r.clipFlags;
            }
            // Bits 1 and 2 mark tiles for the two seams of level 0, bits 4 and 8 those for the
            // seams of level 1.
            const uint8_t edge = edges[t];
            const uint16_t* pattern = nullptr;
            size_t count = 0;
            const auto use = [&](const uint16_t* p, size_t n) {
                pattern = p;
                count = n;
            };
            if (m_Lod == 0) {
                if (m_Seams[0] && (edge & 1))
                    use(kLevel0Lower, std::size(kLevel0Lower));
                else if (m_Seams[1] && (edge & 2))
                    use(kLevel0Upper, std::size(kLevel0Upper));
                else
                    use(kLevel0, std::size(kLevel0));
            } else if (m_Lod == 1) {
                if (m_Seams[0] && (edge & 4))
                    use(kLevel1Lower, std::size(kLevel1Lower));
                else if (m_Seams[1] && (edge & 8))
                    use(kLevel1Upper, std::size(kLevel1Upper));
                else
                    use(kLevel1, std::size(kLevel1));
            } else {
                use(kLevel2, std::size(kLevel2));
            }
            // Patterns count from 0 within a tile. At level 0 the third tile has base 18, so its
            // first triangle 0, 1, 4 becomes 18, 19, 22.
            for (size_t k = 0; k < count; ++k)
                s.indices[indexCount++] = static_cast<uint16_t>(base + pattern[k]);
        }
        CTLVertex* vertices = s.vertices.data();
        int drawnVertices = static_cast<int>(vertexCount);
        const uint16_t* indices = s.indices.data();
        int drawnIndices = static_cast<int>(indexCount);
        if (m_QuadrantVisibility[q] == 1) {
            // Room for the clipper: up to twelve new vertices and seven triangles per triangle.
            const size_t triangles = indexCount / 3;
            // The new vertices are appended to the ones already there, so the space must exist
            // before data() is taken. 512 triangles ask for 6144 more vertices and 10752 indices.
            Grow(s.vertices, vertexCount + triangles * 12);
            Grow(s.codes, vertexCount + triangles * 12);
            Grow(s.clipped, triangles * 21);
            // Both counts go in with the size of the input and are read back as the size of the
            // result.
            int clippedVertices = static_cast<int>(vertexCount);
            int clippedIndices = static_cast<int>(indexCount);
            pipeline->pipeline->ClipTriangles(s.vertices.data(), s.codes.data(), s.indices.data(), s.clipped.data(),
                                              clippedVertices, clippedIndices);
            if (clippedIndices == 0)
                continue;
            // Only the vertices that a kept triangle uses go on, in their order.
            s.remap.assign(static_cast<size_t>(clippedVertices), -1);
            // Marks a used vertex with 0, while unused ones stay at -1.
            for (int k = 0; k < clippedIndices; ++k)
                s.remap[s.clipped[static_cast<size_t>(k)]] = 0;
            Grow(s.kept, static_cast<size_t>(clippedVertices));
            int kept = 0;
            // Each mark is replaced by the vertex's new number. If 1, 4 and 5 of six vertices are
            // used, they become 0, 1 and 2, and a triangle 4, 5, 1 turns into 1, 2, 0.
            for (int k = 0; k < clippedVertices; ++k)
                if (s.remap[static_cast<size_t>(k)] == 0) {
                    s.kept[static_cast<size_t>(kept)] = s.vertices[static_cast<size_t>(k)];
                    s.remap[static_cast<size_t>(k)] = kept++;
                }
            for (int k = 0; k < clippedIndices; ++k)
                s.clipped[static_cast<size_t>(k)] = static_cast<uint16_t>(s.remap[s.clipped[static_cast<size_t>(k)]]);
            // Clipped quadrants were filled from clipSpace, so the projection is still to come;
            // the others already hold screen positions.
            pipeline->pipeline->ProjectClipped(s.kept.data(), kept);
            vertices = s.kept.data();
            drawnVertices = kept;
            indices = s.clipped.data();
            drawnIndices = clippedIndices;
        }
        // Cleared so that the result read after the draw is not one left from an earlier call.
        device->m_Result = 0;
        device->m_Device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 1);
        context.DrawTLTriangles(vertices, drawnVertices, indices, drawnIndices);
        const HRESULT result = device->m_Result;
        // Switched off before the result is tested, so a failed draw does not leave specular
        // colour on for later drawing.
        device->m_Device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 0);
        if (result < 0)
            return 0;
    }
    (void)terrain;
    return 1;
}

// Advances the tile frames and moves the water. It changes texture coordinates, positions and
// specular colours in place, and the next Transform and DrawSlot pick them up.
void CTerrainSector::Animate(CTerrain& terrain, int stamp)
{
    if (m_Records.empty())
        return;
    // Tiles change frame on every third stamp.
    if (stamp % 3 == 0 && (terrain.GetFlags() & CTerrain::kTileAnimation)) {
        for (SAnimatedTile& tile : m_Animated) {
            if (tile.frameCount <= 0)
                continue;
            if (tile.currentFrame == 0 && tile.restartChance < 1000) {
                // A resting tile starts its round again only now and then.
                const int roll = static_cast<int>(GetIsaacRandom().Next() % 1000u) + 1;
                // The roll is 1..1000, so a restartChance of 50 starts the round in 5 of 100 tries
                // on average, and 0 leaves the tile resting at frame 0.
                if (roll > tile.restartChance)
                    continue;
            }
            tile.currentFrame = (tile.currentFrame + 1) % tile.frameCount;
            // The answer holds nine u values followed by nine v values, and v is flipped on the
            // way in.
            const float* uv = terrain.GetTileUV(tile.rotation, tile.firstFrame + tile.currentFrame, 0);
            if (uv == nullptr)
                continue;
            for (int k = 0; k < 9; ++k) {
                tile.first[k].u = uv[k];
                tile.first[k].v = 1.0f - uv[9 + k];
            }
        }
    }
    if (!m_TwoLayers || !(terrain.GetFlags() & CTerrain::kWaterAnimation))
        return;
    const std::vector<STerrainMaterial>& materials = terrain.GetMaterials();
    const float twoPi = 2.0f * kDrawPi;
    const float wx = terrain.GetWindSteps().x;
    const float wy = terrain.GetWindSteps().y;
    const float* phases = terrain.GetWavePhases();
    // The waves start from where the first vertex stands now, the last round's sway included.
    const CVector& first = Position(1, 0, 0);
    // Each row starts at rowPhase, which grows by wy per row, while columnPhase grows by wx per
    // vertex.
    float rowPhase = std::fmod(wx * first.x + wy * first.y + twoPi, twoPi);
    const float t = terrain.GetClientTime() * 0.05f;
    int previous = -1;
    float previousOffset = 0.0f;
    float amplitude = 0.0f;
    float glint[3] = {};
    bool keepsPlace = false;
    for (int j = 0; j <= 32; ++j) {
        float columnPhase = rowPhase;
        // The phase advances in the loop header, so a vertex skipped for its material does not
        // shift the waves after it.
        for (int i = 0; i <= 32; ++i, columnPhase += wx) {
            STerrainVertex& r = Record(1, i, j);
            const int m = r.material;
            if (m < 0 || static_cast<size_t>(m) >= materials.size())
                continue;
            if (m != previous) {
                const STerrainMaterial& material = materials[static_cast<size_t>(m)];
                const float h = material.waveAmplitude;
                amplitude = terrain.GetWaveFactor() * h;
                const float g = terrain.GetWindForce() * h * 50.0f;
                glint[0] = g * material.red;
                glint[1] = g * material.green;
                glint[2] = g * material.blue;
                const float offset = std::fmod(terrain.GetWavePhase() * h, twoPi);
                // Swaps the old material's offset for the new one in both phases, so the rest of
                // this row and the rows below agree. Offsets of 1.0 and then 0.4 add 1.0 and then
                // -0.6, which leaves 0.4.
                rowPhase += offset - previousOffset;
                columnPhase += offset - previousOffset;
                previousOffset = offset;
                keepsPlace = material.kind == STerrainMaterial::kKeepsGroundPlace;
                previous = m;
            }
            const float d = terrain.Sine(phases[j * 33 + i] + columnPhase);
            if (d < 0.0f) {
                // A trough has no glint: the colour goes to zero, and the top byte is kept here as
                // well as on the crests.
                r.specular &= 0xFF000000u;
            } else {
                uint32_t rgb = 0;
                for (int k = 0; k < 3; ++k)
                    rgb = (rgb << 8) | (static_cast<uint32_t>(std::lround(d * glint[k])) & 0xFFu);
                r.specular = (r.specular & 0xFF000000u) | rgb;
            }
            if (keepsPlace)
                continue;
            CVector& p = Position(1, i, j);
            // Offsets are taken from basePosition, so the sway does not add up from tick to tick.
            // With a wave factor of 0.3 and a waveAmplitude of 1, the height moves by up to 0.075
            // and the sideways sway by up to 0.9.
            p.z = d * amplitude * 0.25f + r.basePosition.z;
            // The step is an eighth of a turn per vertex, so columns 0 and 32 are four whole turns
            // apart and sway alike. Sectors that meet there with the same amplitude stay together.
            p.x = terrain.Sine(static_cast<float>(i) * 0.7853981f + t) * amplitude * 3.0f + r.basePosition.x;
            p.y = terrain.Sine(static_cast<float>(j) * 0.7853981f + t) * amplitude * 3.0f + r.basePosition.y;
        }
        rowPhase += wy;
    }
}
