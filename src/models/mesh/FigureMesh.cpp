/*
 * Gathers the geometry of many named parts into six shared arrays and draws, lights, projects or
 * rasterises one part at a time. A part stores only a start and a count for each array; its
 * indices and corner references count from its own starts, so its data can move without being
 * rewritten. AddPart appends, and RemovePart closes the gap and shifts the later starts. Drawing
 * leaves a rectangle in the part's record, so UpdateScreenRect, which merges them, belongs after
 * the draws. RasterisePart likewise needs the points that TransformPart fills.
 */
#include "models/mesh/FigureMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "models/figures/FigureLighting.h"
#include "models/resources/FigureResources.h"
#include "render/DXDirect3DDevice.h"
#include "render/TransformPipeline.h"
#include "render/materials/Light.h"
#include "render/materials/Material.h"
#include "render/pixel/GraphicsProcessor.h"

namespace {

// Positions moved by vertex offsets, shared by every mesh: the main thread draws one part at a time.
CAlignedArray<CPositionBlock>& DisplacedScratch()
{
    static CAlignedArray<CPositionBlock> scratch;
    return scratch;
}

// Puts a part's items at the end of a shared array and reports where: adding 3 to an array of 10
// gives start 10, added 3 and size 13. A null pointer or a count below 1 adds nothing, yet start
// is still set, because RemovePart compares the starts of empty ranges too.
template <class T>
void AppendRange(CAlignedArray<T>& array, const T* items, int count, int& start, int& added)
{
    start = array.GetSize();
    added = count > 0 && items != nullptr ? count : 0;
    if (added == 0)
        return;
    array.SetSize(start + added);
    std::memcpy(static_cast<void*>(array.GetData() + start), items, sizeof(T) * added);
}

// Moves the elements behind [start, start + count) down over it; the storage stays.
template <class T>
void EraseRange(CAlignedArray<T>& array, int start, int count)
{
    if (count <= 0)
        return;
    const int size = array.GetSize();
    // The regions can overlap, hence memmove. With size 10, start 2 and count 3, elements 5 to 9
    // move to 2 to 6 and the size becomes 7.
    std::memmove(static_cast<void*>(array.GetData() + start), array.GetData() + start + count,
                 sizeof(T) * (size - start - count));
    if (size - count == 0)
        array.Empty();
    else
        array.SetSize(size - count);
}

// Empty as Windows counts it: nothing between the edges.
bool IsEmptyRect(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// Far outside any screen, so that the first non-empty rectangle replaces it.
constexpr int32_t kNoRectLow = 2000000000;
constexpr int32_t kNoRectHigh = -2000000000;

} // namespace

// The owner is kept as a plain pointer, so it must outlive the mesh. Null is accepted: device and
// pipeline then come back null.
CFigureMesh::CFigureMesh(CFigureResources* owner, const std::string& name, float p1, float p2, float p3)
    : m_Name(name), m_Morph{p1, p2, p3}, m_Owner(owner)
{
}

int CFigureMesh::Release()
{
    // The count is copied because the mesh may be gone by the return; after an answer of 0 or less
    // the caller's pointer is dead.
    const int count = --m_Count;
    if (count <= 0)
        delete this;
    return count;
}

CFigureMesh::SPart* CFigureMesh::FindPart(const std::string& name)
{
    auto it = m_Parts.find(name);
    return it == m_Parts.end() ? nullptr : &it->second;
}

const CFigureMesh::SPart* CFigureMesh::FindPart(const std::string& name) const
{
    auto it = m_Parts.find(name);
    return it == m_Parts.end() ? nullptr : &it->second;
}

CFigureMesh::SPartRecord* CFigureMesh::FindPartRecord(const std::string& name)
{
    SPart* part = FindPart(name);
    return part == nullptr ? nullptr : &part->record;
}

const CFigureMesh::SPartRanges* CFigureMesh::FindPartRanges(const std::string& name) const
{
    const SPart* part = FindPart(name);
    return part == nullptr ? nullptr : &part->ranges;
}

bool CFigureMesh::GetPartRect(const char* name, RECT& out) const
{
    const SPart* part = name != nullptr ? FindPart(name) : nullptr;
    if (part == nullptr)
        return false;
    out = part->record.rect;
    return true;
}

CDXDirect3DDevice* CFigureMesh::GetDevice() const
{
    return m_Owner == nullptr ? nullptr : m_Owner->GetDevice();
}

CTransformPipeline* CFigureMesh::GetPipeline() const
{
    return m_Owner == nullptr ? nullptr : m_Owner->GetPipeline();
}

bool CFigureMesh::AddPart(const std::string& name, const CPositionBlock* positions, int positionCount,
                          const CPositionBlock* normals, int normalCount, const CTexCoord* texCoords,
                          int texCoordCount, const CCorner* corners, int cornerCount, const CFigExtraValue* extras,
                          int extraCount, const uint16_t* indices, int indexCount)
{
    // Tested before anything is appended, so a refused duplicate leaves the arrays as they were.
    if (m_Parts.count(name) != 0)
        return false;
    SPart part;
    SPartRanges& r = part.ranges;
    // Indices and corner references are copied as given, relative to the part's own first
    // elements. That is why no base is added to them here.
    AppendRange(m_Positions, positions, positionCount, r.start[POSITIONS], r.count[POSITIONS]);
    AppendRange(m_Normals, normals, normalCount, r.start[NORMALS], r.count[NORMALS]);
    AppendRange(m_TexCoords, texCoords, texCoordCount, r.start[TEXCOORDS], r.count[TEXCOORDS]);
    AppendRange(m_Corners, corners, cornerCount, r.start[CORNERS], r.count[CORNERS]);
    AppendRange(m_Extras, extras, extraCount, r.start[EXTRAS], r.count[EXTRAS]);
    AppendRange(m_Indices, indices, indexCount, r.start[INDICES], r.count[INDICES]);
    m_Parts.emplace(name, part);
    return true;
}

bool CFigureMesh::RemovePart(const std::string& name)
{
    auto it = m_Parts.find(name);
    if (it == m_Parts.end())
        return false;
    // A copy, because erasing the entry destroys the ranges that the calls below need.
    const SPartRanges removed = it->second.ranges;
    m_Parts.erase(it);
    EraseRange(m_Positions, removed.start[POSITIONS], removed.count[POSITIONS]);
    EraseRange(m_Normals, removed.start[NORMALS], removed.count[NORMALS]);
    EraseRange(m_TexCoords, removed.start[TEXCOORDS], removed.count[TEXCOORDS]);
    EraseRange(m_Corners, removed.start[CORNERS], removed.count[CORNERS]);
    EraseRange(m_Extras, removed.start[EXTRAS], removed.count[EXTRAS]);
    EraseRange(m_Indices, removed.start[INDICES], removed.count[INDICES]);
    // Each array is fixed up on its own: a part that lies behind the removed one in the arrays has
    // greater starts there. Deciding by the index start alone would miss a part behind one that has
    // no triangles (both start at the same index) and leave its ranges on the wrong data.
    for (auto& [partName, part] : m_Parts) {
        for (int a = 0; a < ARRAY_COUNT; ++a) {
            // If the removed part had 3 position blocks from 2, a part starting at 5 now starts at
            // 2, where its data has moved. Equal starts need no change: at most one of the two
            // parts has elements in that array.
            if (part.ranges.start[a] > removed.start[a])
                part.ranges.start[a] -= removed.count[a];
        }
    }
    return true;
}

bool CFigureMesh::HasPart(const std::string& name) const
{
    return m_Parts.count(name) != 0;
}

void CFigureMesh::GetPartNames(std::vector<std::string>& out) const
{
    // Names go behind what out already holds; it is not cleared first.
    for (const auto& entry : m_Parts)
        out.push_back(entry.first);
}

bool CFigureMesh::LoadPart(const std::string& name)
{
    if (HasPart(name))
        return true;
    return m_Owner != nullptr && m_Owner->LoadPart(this, name);
}

bool CFigureMesh::GetPartArrays(const std::string& name, const CPositionBlock** positions, const CCorner** corners,
                                const uint16_t** indices, int* blockCount, int* indexCount) const
{
    const SPart* part = FindPart(name);
    if (part == nullptr)
        return false;
    // Each output is optional. The pointers lead into the shared arrays, so AddPart and RemovePart
    // can make them stale.
    const SPartRanges& r = part->ranges;
    if (positions != nullptr)
        *positions = m_Positions.GetData() + r.start[POSITIONS];
    if (corners != nullptr)
        *corners = m_Corners.GetData() + r.start[CORNERS];
    if (indices != nullptr)
        *indices = m_Indices.GetData() + r.start[INDICES];
    if (blockCount != nullptr)
        *blockCount = r.count[POSITIONS];
    if (indexCount != nullptr)
        *indexCount = r.count[INDICES];
    return true;
}

bool CFigureMesh::SetPartPositions(const std::string& name, const CPositionBlock* positions, int count)
{
    SPart* part = FindPart(name);
    if (part == nullptr)
        return false;
    // The smaller count wins, since writing past the part's own blocks would overwrite its
    // neighbour's positions. With 5 blocks stored and 3 given, the last 2 stay as they were.
    const int n = std::min(part->ranges.count[POSITIONS], count);
    if (n > 0 && positions != nullptr)
        std::memcpy(static_cast<void*>(m_Positions.GetData() + part->ranges.start[POSITIONS]), positions,
                    sizeof(CPositionBlock) * n);
    return true;
}

void CFigureMesh::FillPartColours(const char* name, uint32_t diffuse, uint32_t specular,
                                  CAlignedArray<uint32_t>& diffuseList, CAlignedArray<uint32_t>& specularList)
{
    const SPart* part = name != nullptr ? FindPart(name) : nullptr;
    if (part == nullptr)
        return;
    // A normal block carries four vertices, so 3 blocks need 12 colours in each list.
    const int n = 4 * part->ranges.count[NORMALS];
    diffuseList.SetSize(n);
    specularList.SetSize(n);
    for (int i = 0; i < n; ++i) {
        diffuseList[i] = diffuse;
        specularList[i] = specular;
    }
}

const CPositionBlock* CFigureMesh::DisplacedPositions(const SPart& part, const CVector* offsets,
                                                      int offsetCount) const
{
    const int blocks = part.ranges.count[POSITIONS];
    const CPositionBlock* source = m_Positions.GetData() + part.ranges.start[POSITIONS];
    if (offsets == nullptr || offsetCount <= 0 || blocks == 0)
        return source;
    CAlignedArray<CPositionBlock>& scratch = DisplacedScratch();
    scratch.Reserve(blocks);
    const int vertices = 4 * blocks;
    for (int k = 0; k < vertices; ++k) {
        // Vertex k sits in block k / 4 at lane k % 4, so offset 6 moves lane 2 of block 1.
        // Vertices past the end of the offsets are copied unmoved.
        const CPositionBlock& from = source[k / 4];
        CPositionBlock& to = scratch[k / 4];
        const int lane = k % 4;
        to.x[lane] = from.x[lane];
        to.y[lane] = from.y[lane];
        to.z[lane] = from.z[lane];
        if (k < offsetCount) {
            to.x[lane] += offsets[k].x;
            to.y[lane] += offsets[k].y;
            to.z[lane] += offsets[k].z;
        }
    }
    return scratch.GetData();
}

// Common path of the four public draw calls: fills a mesh record with pointers to the part's
// ranges, runs one device draw and stores the resulting screen rectangle in the part. An unknown
// part or a null device answers VISIBLE_OUTSIDE before anything is drawn.
int CFigureMesh::Draw(const char* name, const SFigurePartDraw& draw, bool displaced, bool twoLayers)
{
    SPart* found = name != nullptr ? FindPart(name) : nullptr;
    if (found == nullptr)
        return VISIBLE_OUTSIDE;
    SPart& part = *found;
    CDXDirect3DDevice* device = GetDevice();
    if (device == nullptr)
        return VISIBLE_OUTSIDE;
    const SPartRanges& r = part.ranges;
    CMeshRecord mesh;
    mesh.positions = displaced ? DisplacedPositions(part, draw.offsets, draw.offsetCount)
                               : m_Positions.GetData() + r.start[POSITIONS];
    mesh.positionBlockCount = r.count[POSITIONS];
    mesh.normals = m_Normals.GetData() + r.start[NORMALS];
    mesh.normalBlockCount = r.count[NORMALS];
    mesh.diffuse = draw.diffuse;
    mesh.specular = draw.specular;
    mesh.texCoords = m_TexCoords.GetData() + r.start[TEXCOORDS];
    mesh.texCoordCount = r.count[TEXCOORDS];
    mesh.corners = m_Corners.GetData() + r.start[CORNERS];
    mesh.cornerCount = r.count[CORNERS];
    // The device passes the extra values on unread.
    mesh.extra = reinterpret_cast<const float*>(m_Extras.GetData() + r.start[EXTRAS]);
    mesh.extraCount = r.count[EXTRAS];
    mesh.indices = m_Indices.GetData() + r.start[INDICES];
    mesh.indexCount = r.count[INDICES];
    mesh.uOffset = draw.uOffset;
    mesh.vOffset = draw.vOffset;
    mesh.specularAlpha = 255;
    mesh.flags = draw.flags;
    // The state is switched on just around a single-layer draw and afterwards set to 0, not to its
    // earlier value, so other drawing has to expect it off.
    const bool specularOn = (draw.flags & kSpecularFlag) != 0 && !twoLayers && device->m_Device != nullptr;
    if (specularOn)
        device->m_Device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 1);
    const int result =
        twoLayers ? device->DrawMeshTwoLayers(draw.base, draw.overlay, mesh) : device->DrawMesh(mesh);
    if (specularOn)
        device->m_Device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 0);
    // The bounds belong to the device, so they are copied here, right after the draw. Without the
    // flag, or with the part outside, the rectangle is cleared, which makes UpdateScreenRect skip
    // the part.
    if ((draw.flags & MESH_DRAWN_BOUNDS) != 0 && result != VISIBLE_OUTSIDE)
        part.record.rect = device->m_DrawnBounds;
    else
        part.record.rect = RECT{};
    return result;
}

int CFigureMesh::DrawPart(const char* name, const SFigurePartDraw& draw)
{
    return Draw(name, draw, false, false);
}

int CFigureMesh::DrawPartDisplaced(const char* name, const SFigurePartDraw& draw)
{
    return Draw(name, draw, true, false);
}

int CFigureMesh::DrawPartTwoLayers(const char* name, const SFigurePartDraw& draw)
{
    return Draw(name, draw, false, true);
}

int CFigureMesh::DrawPartTwoLayersDisplaced(const char* name, const SFigurePartDraw& draw)
{
    return Draw(name, draw, true, true);
}

void CFigureMesh::LightPart(const char* name, CLight* const* lights, int lightCount, CMaterial* material,
                            uint8_t alpha, CAlignedArray<uint32_t>& diffuseList, CAlignedArray<uint32_t>& specularList)
{
    const SPart* part = name != nullptr ? FindPart(name) : nullptr;
    if (part == nullptr)
        return;
    const SPartRanges& r = part->ranges;
    const int n = 4 * r.count[NORMALS];
    diffuseList.SetSize(n);
    specularList.SetSize(n);
    const float emissive[3] = {material != nullptr ? material->params.emissive[0] : 0.0f,
                               material != nullptr ? material->params.emissive[1] : 0.0f,
                               material != nullptr ? material->params.emissive[2] : 0.0f};
    // Without a pipeline the lighting still runs, given a null pipeline light and kNoAmbient.
    CTransformPipeline* pipeline = GetPipeline();
    LightFigureColours(m_Positions.GetData() + r.start[POSITIONS], r.count[POSITIONS],
                       m_Normals.GetData() + r.start[NORMALS], r.count[NORMALS], diffuseList.GetData(),
                       m_Extras.GetData() + r.start[EXTRAS], r.count[EXTRAS], lights, lightCount,
                       pipeline != nullptr ? pipeline->GetLight() : nullptr,
                       pipeline != nullptr ? pipeline->GetAmbient() : kNoAmbient, emissive, alpha);
    // Alpha takes the top byte; the colour below it stays black unless bit 0x10 of the material's
    // state is set.
    uint32_t specular = uint32_t(alpha) << 24;
    if (material != nullptr && (material->GetState() & 0x10) != 0) {
        auto channel = [&](int i) {
            // Clamping keeps a channel within its 8 bits, and the conversion drops the fraction.
            // With alpha 255 and specular 1, 0.5, 0 the word becomes 0xFFFF7F00.
            return static_cast<uint32_t>(std::clamp(material->params.specular[i], 0.0f, 1.0f) * 255.0f);
        };
        specular |= channel(0) << 16 | channel(1) << 8 | channel(2);
    }
    for (int i = 0; i < n; ++i)
        specularList[i] = specular;
}

// Projects the part's positions, displaced if offsets are given. The caller's points need room for
// four per position block: 3 blocks answer 12. An answer of 0 means that nothing was projected.
int CFigureMesh::TransformPart(const std::string& name, const CVector* offsets, int offsetCount, const float* matrix,
                               CProjectedPoint* points, int value)
{
    const SPart* part = FindPart(name);
    if (part == nullptr)
        return 0;
    const int blocks = part->ranges.count[POSITIONS];
    CTransformPipeline* pipeline = GetPipeline();
    // Without the cache's pipeline nothing is projected.
    if (pipeline == nullptr)
        return 0;
    if (blocks == 0)
        return 0;
    pipeline->pipeline->ProjectBlocks(matrix, DisplacedPositions(*part, offsets, offsetCount), points, blocks, value);
    return 4 * blocks;
}

void CFigureMesh::UpdateScreenRect()
{
    // Starts inside out, so the first non-empty rectangle sets all four edges. If every part is
    // skipped, the inverted rectangle is stored, which IsEmptyRect counts as empty.
    RECT rect{kNoRectLow, kNoRectLow, kNoRectHigh, kNoRectHigh};
    for (const auto& entry : m_Parts) {
        const RECT& r = entry.second.record.rect;
        if (IsEmptyRect(r))
            continue;
        rect.left = std::min(rect.left, r.left);
        rect.top = std::min(rect.top, r.top);
        rect.right = std::max(rect.right, r.right);
        rect.bottom = std::max(rect.bottom, r.bottom);
    }
    m_ScreenRect = rect;
}

// Sends the part's triangles to the graphics processor, using points that TransformPart filled for
// the same part. Only the corners of record are written here; its other settings are left as the
// caller passed them.
int CFigureMesh::RasterisePart(const std::string& name, const CProjectedPoint* points, STexturedTriangle& record)
{
    const SPart* part = FindPart(name);
    if (part == nullptr)
        return 0;
    const SPartRanges& r = part->ranges;
    const CTexCoord* texCoords = m_TexCoords.GetData() + r.start[TEXCOORDS];
    const CCorner* corners = m_Corners.GetData() + r.start[CORNERS];
    const uint16_t* indices = m_Indices.GetData() + r.start[INDICES];
    IGraphicsProcessor* processor = GetGraphicsProcessor();
    // Takes whole triangles only: 7 indices give two, and the last index is ignored.
    for (int i = 0; i + 2 < r.count[INDICES]; i += 3) {
        for (int c = 0; c < 3; ++c) {
            // The index picks a corner, and the corner picks position and texture coordinate
            // separately, so corners can share a position while differing in texture.
            const CCorner& corner = corners[indices[i + c]];
            SPixelCorner& out = record.corners[c];
            out.x = points[corner.position].x;
            out.y = points[corner.position].y;
            const CTexCoord& t = texCoords[corner.texCoord];
            // Maps 0 to 1 onto 0 to 255, rounded to nearest: 0.5 gives 128. Coordinates outside
            // that range are not clamped here.
            out.u = static_cast<int32_t>(std::lround(t.s * 255.0f));
            out.v = static_cast<int32_t>(std::lround(t.t * 255.0f));
        }
        processor->DrawTexturedTriangle(record);
    }
    return 4 * r.count[POSITIONS];
}

// Adds up fixed byte weights, so a change to an element's layout has to be followed here by hand.
// One part with 10 position and 10 normal blocks and nothing else gives 48 + 640 + 640 + 176 =
// 1504.
size_t CFigureMesh::GetMemorySize() const
{
    return 6 * size_t(m_Corners.GetSize()) + 8 * size_t(m_TexCoords.GetSize()) + 48 * m_Parts.size() +
           64 * size_t(m_Positions.GetSize()) + 64 * size_t(m_Normals.GetSize()) + 4 * size_t(m_Extras.GetSize()) +
           2 * size_t(m_Indices.GetSize()) + 176;
}
