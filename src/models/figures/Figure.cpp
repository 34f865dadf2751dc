/*
 * Loads one mesh part of a figure, keeps its bounds and colour lists, projects and rasterizes it,
 * and saves it to a record or reads it back. Drawing, fitting and writing go through m_View, a set
 * of pointers and counts that the loaders fill, so the base class need not know who owns the
 * arrays. CMorphFigure copies each section into arrays of its own, which it can mirror in place,
 * while CSimpleFigure keeps the decoded part and may point into the entry's bytes. A load parses
 * the entry, sets the bounds, points the view at the data, refits the volume and moves the
 * caller's cursor past the entry. For software drawing, ProjectVertices has to run first, since
 * RasterizeTriangles reads its output.
 */
#include "models/figures/Figure.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "models/figures/FigureClientSpecific.h"
#include "render/TLPipeline.h"
#include "render/pixel/GraphicsProcessor.h"

namespace {

// The pipeline that fits bounding volumes; figures are loaded before and without a device.
ITLPipeline& BoundsFitter()
{
    // Built on the first call and shared by every figure until the program ends.
    static std::unique_ptr<ITLPipeline> pipeline = GetTLPipeline();
    return *pipeline;
}

// An empty section may come with a null pointer: with a count of zero the data is not read and the
// array only shrinks to nothing.
template <class T>
void CopyIntoArray(CAlignedArray<T>& out, const T* data, int count)
{
    out.SetSize(count);
    if (count > 0)
        std::memcpy(static_cast<void*>(out.GetData()), data, sizeof(T) * count);
}

// Zero values count as success without a call to fwrite, so the null pointer of an empty section
// can be passed.
template <class T>
bool WriteValues(FILE* file, const T* data, size_t count)
{
    return count == 0 || std::fwrite(data, sizeof(T), count, file) == count;
}

template <class T>
bool WriteCounted(FILE* file, const T* data, int count)
{
    // A negative count is written as 0, so the count in the record matches the number of values
    // after it.
    const uint32_t n = static_cast<uint32_t>(std::max(count, 0));
    return std::fwrite(&n, 4, 1, file) == 1 && WriteValues(file, data, n);
}

// The bytes from the file's position to its end, or -1 when the file cannot tell.
long RemainingBytes(FILE* file)
{
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long end = std::ftell(file);
    // The old position is restored because the caller goes on reading from there.
    std::fseek(file, here, SEEK_SET);
    return end < here ? -1 : end - here;
}

// A counted array of the record: the count is checked against what the file still holds before
// the array is sized from it.
template <class T>
bool ReadCounted(FILE* file, CAlignedArray<T>& out)
{
    uint32_t count;
    if (std::fread(&count, 4, 1, file) != 1)
        return false;
    const long remaining = RemainingBytes(file);
    // The product is taken in 64 bits: 0x40000000 elements of 4 bytes would wrap to 0 in 32 bits
    // and pass the test.
    if (remaining < 0 || static_cast<uint64_t>(count) * sizeof(T) > static_cast<uint64_t>(remaining))
        return false;
    out.SetSize(static_cast<int>(count));
    return count == 0 || std::fread(out.GetData(), sizeof(T), count, file) == count;
}

// The vector is set only once all three floats are read, so a short file leaves it unchanged.
bool ReadVector(FILE* file, CVector& v)
{
    float f[3];
    if (std::fread(f, 4, 3, file) != 3)
        return false;
    v.Set(f[0], f[1], f[2]);
    return true;
}

} // namespace

// ---- CFigure ----

// Done lets the half go; a manager that deletes its instances at the end may already have deleted
// the halves, so the destructor does not touch it.
CFigure::~CFigure() = default;

int CFigure::Init()
{
    m_View = {};
    m_TexOffsetU = m_TexOffsetV = 0.0f;
    m_MaterialType = m_TextureType = 0;
    m_EntryBounds = {};
    m_Volume = {};
    m_UniformDiffuse = m_UniformSpecular = 0xFFFFFFFF;
    ClearPartBlock();
    SetClientSpecific(nullptr);
    SetState(0);
    return 1;
}

// Runs both at Init and at teardown, so a reused figure starts without an owner. The owner pointer
// is only dropped; nothing is released through it.
void CFigure::ClearPartBlock()
{
    m_Owner = nullptr;
    m_PartFlags = 0;
    std::fill(std::begin(m_LinkValues), std::end(m_LinkValues), 0.0f);
    std::fill(std::begin(m_Attachment), std::end(m_Attachment), 0u);
    std::fill(std::begin(m_DisplayValues), std::end(m_DisplayValues), 0.0f);
}

// The teardown common to all figures. The derived Done methods free their mesh storage first and
// then call this, which empties the view that still points at that storage.
void CFigure::DoneFigure()
{
    m_Name.clear();
    m_Prefix.clear();
    m_VertexOffsets.clear();
    // Clearing a vector keeps its capacity, so the memory has to be given back separately.
    m_VertexOffsets.shrink_to_fit();
    m_Diffuse.SetSize(0);
    m_Specular.SetSize(0);
    m_View = {};
    m_MaterialType = m_TextureType = 0;
    ClearPartBlock();
    SetClientSpecific(nullptr);
    SetState(0);
}

void CFigure::Done() { DoneFigure(); }

// The figure holds one reference to the attached half, and the half holds a plain pointer back.
// Passing null detaches the current half and gives its reference up.
void CFigure::SetClientSpecific(CFigureClientSpecific* half)
{
    if (m_ClientSpecific != nullptr) {
        CFigureClientSpecific* previous = m_ClientSpecific;
        // Cleared before the old half is called, so that code reached from SetFigure or Release
        // finds no half attached here.
        m_ClientSpecific = nullptr;
        previous->SetFigure(nullptr);
        previous->Release();
    }
    m_ClientSpecific = half;
    if (half != nullptr) {
        half->SetFigure(this);
        half->AddRef();
    }
}

// The base figure has no geometry to read: it leaves the cursor where it is and only marks itself
// loaded.
bool CFigure::LoadMesh(const uint8_t*&, size_t, const CMorphParams&)
{
    SetMeshLoaded();
    return true;
}

// Fits m_Volume to the stored positions, without the vertex offsets. A mesh with no blocks keeps
// the volume it had, and m_EntryBounds is never touched here.
void CFigure::UpdateBounds()
{
    if (m_View.positionBlockCount > 0)
        BoundsFitter().FitBoundingVolume(m_Volume, m_View.positions, m_View.positionBlockCount);
}

// Keeps two copies: m_EntryBounds holds the entry's own values, which WriteData saves, while
// m_Volume is the working volume that UpdateBounds may refit.
void CFigure::SetBoundsFromEntry(const CBoundingVolume& entryBounds)
{
    m_EntryBounds.centre = entryBounds.centre;
    m_EntryBounds.boxMin = entryBounds.boxMin;
    m_EntryBounds.boxMax = entryBounds.boxMax;
    m_EntryBounds.radius = entryBounds.radius;
    m_Volume.centre = entryBounds.centre;
    m_Volume.radius = entryBounds.radius;
    m_Volume.boxMin = entryBounds.boxMin;
    m_Volume.boxMax = entryBounds.boxMax;
    // The flags are added, not assigned, so others already set on the volume survive.
    m_Volume.flags |= BOUNDING_SPHERE | BOUNDING_BOX;
}

// One diffuse and one specular colour per normal lane: 3 normal blocks give 12 entries in each
// list, all starting at 0.
void CFigure::SizeColourLists(int normalBlockCount)
{
    m_Diffuse.SetSize(4 * normalBlockCount);
    m_Specular.SetSize(4 * normalBlockCount);
    FillColourLists(0, 0);
}

void CFigure::FillColourLists(uint32_t diffuse, uint32_t specular)
{
    std::fill_n(m_Diffuse.GetData(), m_Diffuse.GetSize(), diffuse);
    std::fill_n(m_Specular.GetData(), m_Specular.GetSize(), specular);
}

// The list may be shorter or longer than the mesh. An empty one gives its memory back and makes
// ProjectVertices use the stored positions directly.
void CFigure::SetVertexOffsets(const std::vector<CVector>& offsets)
{
    m_VertexOffsets = offsets;
    if (offsets.empty())
        m_VertexOffsets.shrink_to_fit();
}

// Writes shifted copies and leaves the stored positions alone, so offsets never add up from one
// call to the next. Vertices beyond the end of the offset list stay in place, and surplus offsets
// are ignored.
void CFigure::ApplyVertexOffsets(CAlignedArray<CPositionBlock>& out) const
{
    CopyIntoArray(out, m_View.positions, m_View.positionBlockCount);
    const int vertices = 4 * m_View.positionBlockCount;
    const int count = std::min(vertices, static_cast<int>(m_VertexOffsets.size()));
    for (int k = 0; k < count; ++k) {
        // Vertex k sits in lane k % 4 of block k / 4: vertex 6 is lane 2 of block 1.
        CPositionBlock& block = out[k / 4];
        block.x[k % 4] += m_VertexOffsets[k].x;
        block.y[k % 4] += m_VertexOffsets[k].y;
        block.z[k % 4] += m_VertexOffsets[k].z;
    }
}

void CFigure::SetWorldTransform(const CQuaternion& parentOrientation, const CVector& parentPosition)
{
    // The placement has to be updated first, because the matrix is then taken from it.
    UpdateWorldPlacement(parentOrientation, parentPosition);
    GetWorldMatrix(m_WorldMatrix);
}

// Only widens the six values it is given, so one box can be gathered over several parts; the
// caller must start them off.
void CFigure::AccumulateWorldBox(float& maxX, float& maxY, float& maxZ, float& minX, float& minY, float& minZ) const
{
    // A part placed more than 10000 units from its owner is not part of the owner's box.
    if (m_LocalPosition.Dot(m_LocalPosition) > 100000000.0f)
        return;
    float m[16];
    GetWorldMatrix(m);
    const CVector& c = m_Volume.centre;
    for (int corner = 0; corner < 8; ++corner) {
        // The bits of the corner number choose min or max per axis: corner 5 (binary 101) takes
        // max x, min y and max z. The box is stored relative to the centre, hence the added c.
        const float x = c.x + ((corner & 1) ? m_Volume.boxMax.x : m_Volume.boxMin.x);
        const float y = c.y + ((corner & 2) ? m_Volume.boxMax.y : m_Volume.boxMin.y);
        const float z = c.z + ((corner & 4) ? m_Volume.boxMax.z : m_Volume.boxMin.z);
        // Points are row vectors here, so the translation is in elements 12 to 14.
        const float wx = x * m[0] + y * m[4] + z * m[8] + m[12];
        const float wy = x * m[1] + y * m[5] + z * m[9] + m[13];
        const float wz = x * m[2] + y * m[6] + z * m[10] + m[14];
        maxX = std::max(maxX, wx);
        maxY = std::max(maxY, wy);
        maxZ = std::max(maxZ, wz);
        minX = std::min(minX, wx);
        minY = std::min(minY, wy);
        minZ = std::min(minZ, wz);
    }
}

// Projects whole blocks, so out must have room for four points per block, any padding lanes
// included. The result is that number of points.
int CFigure::ProjectVertices(ITLPipeline& pipeline, const float* matrix, CProjectedPoint* out, int32_t value)
{
    const int blocks = m_View.positionBlockCount;
    const CPositionBlock* positions = m_View.positions;
    if (!m_VertexOffsets.empty()) {
        // The shifted positions go to a scratch array kept in the figure, which has to stay
        // unchanged until the projection is done.
        ApplyVertexOffsets(m_ProjectScratch);
        positions = m_ProjectScratch.GetData();
    }
    if (blocks > 0)
        pipeline.ProjectBlocks(matrix, positions, out, blocks, value);
    return 4 * blocks;
}

int CFigure::RasterizeTriangles(IGraphicsProcessor& processor, const CProjectedPoint* projected,
                                STexturedTriangle& record)
{
    // Texture coordinates are converted once per entry, not once per corner that uses them. Each
    // takes two slots, u then v, and 0..1 maps to 0..255: 0.5 gives 127.5, which rounds to 128.
    m_TexelScratch.Reserve(2 * m_View.texCoordCount);
    for (int i = 0; i < m_View.texCoordCount; ++i) {
        m_TexelScratch[2 * i] = static_cast<int32_t>(std::lround(m_View.texCoords[i].s * 255.0f));
        m_TexelScratch[2 * i + 1] = static_cast<int32_t>(std::lround(m_View.texCoords[i].t * 255.0f));
    }
    for (int i = 0; i + 2 < m_View.indexCount; i += 3) {
        for (int c = 0; c < 3; ++c) {
            // Each index names a corner, and the corner names its position and texture coordinate
            // separately. Nothing is range-checked here; the loaders have already rejected
            // references that leave their arrays.
            const CCorner& corner = m_View.corners[m_View.indices[i + c]];
            // Only position and texture coordinates are replaced for each triangle; the target and
            // the rest of the record stay as the caller set them.
            SPixelCorner& out = record.corners[c];
            out.x = projected[corner.position].x;
            out.y = projected[corner.position].y;
            out.u = m_TexelScratch[2 * corner.texCoord];
            out.v = m_TexelScratch[2 * corner.texCoord + 1];
        }
        if (record.target.operation == 0)
            processor.DrawTexturedTriangle(record);
        else
            processor.DrawSilhouetteTriangle(record);
    }
    return 4 * m_View.positionBlockCount;
}

// Shares the other figure's corners, extras, indices and texture coordinates by pointer, so that
// figure's storage must outlive this use of them. The view's positions and normals are not taken
// over: this figure has to supply its own, with enough vertices for the shared corners.
void CFigure::CopyFrom(const CFigure& other)
{
    CopyPlacement(other);
    m_Name = other.m_Name;
    m_View.corners = other.m_View.corners;
    m_View.cornerCount = other.m_View.cornerCount;
    m_View.extras = other.m_View.extras;
    m_View.extraCount = other.m_View.extraCount;
    m_View.indices = other.m_View.indices;
    m_View.indexCount = other.m_View.indexCount;
    m_View.texCoords = other.m_View.texCoords;
    m_View.texCoordCount = other.m_View.texCoordCount;
    m_EntryBounds = other.m_EntryBounds;
    m_MaterialType = other.m_MaterialType;
    m_TextureType = other.m_TextureType;
    m_TexOffsetU = m_TexOffsetV = 0.0f;
}

// The order of the fields is the format: ReadData reads them back in the same sequence, so a
// change here needs the same change there. Once one write fails, the later ones are skipped.
bool CFigure::WriteData(FILE* file)
{
    const uint32_t nameLength = static_cast<uint32_t>(m_Name.size());
    const uint32_t zero = 0;
    bool ok = std::fwrite(&nameLength, 4, 1, file) == 1 && WriteValues(file, m_Name.data(), nameLength);
    ok = ok && WriteCounted(file, m_View.positions, m_View.positionBlockCount);
    ok = ok && WriteCounted(file, m_View.normals, m_View.normalBlockCount);
    ok = ok && WriteCounted(file, m_View.texCoords, m_View.texCoordCount);
    // A fixed zero word between texture coordinates and corners; ReadData reads it and drops it.
    ok = ok && std::fwrite(&zero, 4, 1, file) == 1;
    ok = ok && WriteCounted(file, m_View.corners, m_View.cornerCount);
    ok = ok && WriteCounted(file, m_View.extras, m_View.extraCount);
    ok = ok && WriteCounted(file, m_View.indices, m_View.indexCount);
    // Saves the bounds as the entry gave them, not the volume fitted afterwards.
    const CVector* vectors[3] = {&m_EntryBounds.centre, &m_EntryBounds.boxMin, &m_EntryBounds.boxMax};
    for (const CVector* v : vectors) {
        const float f[3] = {v->x, v->y, v->z};
        ok = ok && std::fwrite(f, 4, 3, file) == 3;
    }
    ok = ok && std::fwrite(&m_EntryBounds.radius, 4, 1, file) == 1;
    ok = ok && std::fwrite(&m_MaterialType, 4, 1, file) == 1;
    ok = ok && std::fwrite(&m_TextureType, 4, 1, file) == 1;
    return ok;
}

// ---- CMorphFigure ----

int CMorphFigure::Init() { return CFigure::Init(); }

// Leaves m_View alone, so each caller must also empty or rebuild the view before it is used again.
void CMorphFigure::FreeArrays()
{
    m_Positions.SetSize(0);
    m_Normals.SetSize(0);
    m_Corners.SetSize(0);
    m_Extras.SetSize(0);
    m_Indices.SetSize(0);
    m_TexCoords.SetSize(0);
}

void CMorphFigure::Done()
{
    FreeArrays();
    DoneFigure();
}

// Has to follow every change of an array's size, as the view holds raw pointers and counts. It
// also sizes the colour lists to match the normals.
void CMorphFigure::RebuildMeshView()
{
    m_View.positions = m_Positions.GetData();
    m_View.positionBlockCount = m_Positions.GetSize();
    m_View.normals = m_Normals.GetData();
    m_View.normalBlockCount = m_Normals.GetSize();
    m_View.texCoords = m_TexCoords.GetData();
    m_View.texCoordCount = m_TexCoords.GetSize();
    m_View.corners = m_Corners.GetData();
    m_View.cornerCount = m_Corners.GetSize();
    m_View.extras = m_Extras.GetData();
    m_View.extraCount = m_Extras.GetSize();
    m_View.indices = m_Indices.GetData();
    m_View.indexCount = m_Indices.GetSize();
    m_Diffuse.SetSize(4 * m_Normals.GetSize());
    m_Specular.SetSize(4 * m_Normals.GetSize());
}

// Picks the reader from the first bytes of the entry. A loaded figure reports success without
// moving the cursor, and a null cursor ends in ReadOtherMesh, which refuses it.
bool CMorphFigure::LoadMesh(const uint8_t*& cursor, size_t size, const CMorphParams& morph)
{
    if (IsMeshLoaded())
        return true;
    if (cursor != nullptr && IsFigEntry(cursor, size))
        return ReadFig(cursor, size, morph);
    return ReadOtherMesh(cursor, size, morph);
}

// Can be called directly as well as through LoadMesh, so it repeats the loaded, null and layout
// tests.
bool CMorphFigure::ReadFig(const uint8_t*& cursor, size_t size, const CMorphParams& morph)
{
    if (IsMeshLoaded())
        return true;
    return cursor != nullptr && IsFigEntry(cursor, size) && ReadEntry(cursor, size, morph);
}

bool CMorphFigure::ReadOtherMesh(const uint8_t*& cursor, size_t size, const CMorphParams& morph)
{
    if (IsMeshLoaded())
        return true;
    return cursor != nullptr && !IsFigEntry(cursor, size) && ReadEntry(cursor, size, morph);
}

// Moves the cursor only on success; on failure the mesh is emptied and the cursor still points at
// the refused entry.
bool CMorphFigure::ReadEntry(const uint8_t*& cursor, size_t size, const CMorphParams& morph)
{
    CMeshPartData part;
    CMeshEntryLayout layout;
    // The layout is parsed separately because the decoded part does not carry the entry's size in
    // bytes, which the cursor needs.
    if (!ParseMeshEntryLayout(cursor, size, layout) || !ReadMeshEntry(cursor, size, morph, part)) {
        FreeArrays();
        m_View = {};
        return false;
    }
    m_MaterialType = part.materialType;
    m_TextureType = part.textureType;
    SetBoundsFromEntry(part.bounds);
    // The part is local and its copies go with it, so every section is copied into the figure's
    // own arrays.
    CopyIntoArray(m_Positions, part.positions.GetData(), part.positions.GetSize());
    CopyIntoArray(m_Normals, part.normals.GetData(), part.normals.GetSize());
    CopyIntoArray(m_TexCoords, part.texCoords.data, part.texCoords.count);
    CopyIntoArray(m_Indices, part.indices.data, part.indices.count);
    CopyIntoArray(m_Corners, part.corners.data, part.corners.count);
    CopyIntoArray(m_Extras, part.extras.data, part.extras.count);
    RebuildMeshView();
    UpdateBounds();
    // Comes after RebuildMeshView, which gives the colour lists their size; filling earlier would
    // miss entries.
    FillColourLists(0, layout.layout == EFigLayout::Mesh6 ? 0xFF000000 : 0);
    cursor += layout.size;
    SetMeshLoaded();
    return true;
}

// Works in place without resizing, so the view's pointers stay valid. Neither m_Volume nor
// m_EntryBounds is changed. A second call restores the mesh, winding included.
void CMorphFigure::MirrorX()
{
    for (int i = 0; i < m_Positions.GetSize(); ++i)
        for (float& x : m_Positions[i].x)
            x = -x;
    for (int i = 0; i < m_Normals.GetSize(); ++i)
        for (float& x : m_Normals[i].x)
            x = -x;
    // Mirroring turns the winding: swapping two corners keeps the triangles front-facing.
    for (int i = 0; i + 2 < m_Indices.GetSize(); i += 3)
        std::swap(m_Indices[i], m_Indices[i + 1]);
}

void CMorphFigure::MirrorY()
{
    for (int i = 0; i < m_Positions.GetSize(); ++i)
        for (float& y : m_Positions[i].y)
            y = -y;
    for (int i = 0; i < m_Normals.GetSize(); ++i)
        for (float& y : m_Normals[i].y)
            y = -y;
    // The same swap as in MirrorX: triangle 0, 1, 2 becomes 1, 0, 2. Mirroring in both axes
    // amounts to a half turn, and the two swaps then cancel out.
    for (int i = 0; i + 2 < m_Indices.GetSize(); i += 3)
        std::swap(m_Indices[i], m_Indices[i + 1]);
}

// Reads what WriteData wrote. The old mesh is dropped first, so a failure leaves no mesh, while
// the name, bounds and types are replaced only after the whole record has passed its checks.
bool CMorphFigure::ReadData(FILE* file)
{
    FreeArrays();
    m_View = {};
    uint32_t nameLength;
    if (file == nullptr || std::fread(&nameLength, 4, 1, file) != 1)
        return false;
    const long remaining = RemainingBytes(file);
    // Checked before the string is sized, so a damaged length cannot ask for more memory than the
    // file has bytes.
    if (remaining < 0 || nameLength > static_cast<uint64_t>(remaining))
        return false;
    std::string name(nameLength, '\0');
    if (nameLength != 0 && std::fread(name.data(), 1, nameLength, file) != nameLength)
        return false;
    uint32_t ignored;
    CFigureBounds bounds;
    uint32_t types[2];
    bool ok = ReadCounted(file, m_Positions) && ReadCounted(file, m_Normals) && ReadCounted(file, m_TexCoords) &&
              std::fread(&ignored, 4, 1, file) == 1 && ReadCounted(file, m_Corners) && ReadCounted(file, m_Extras) &&
              ReadCounted(file, m_Indices) && ReadVector(file, bounds.centre) && ReadVector(file, bounds.boxMin) &&
              ReadVector(file, bounds.boxMax) && std::fread(&bounds.radius, 4, 1, file) == 1 &&
              std::fread(types, 4, 2, file) == 2;
    // Drawing follows every reference: one that leaves its array makes the record unusable.
    const int vertices = 4 * m_Positions.GetSize(), normals = 4 * m_Normals.GetSize();
    for (int i = 0; ok && i < m_Indices.GetSize(); ++i)
        ok = m_Indices[i] < m_Corners.GetSize();
    // Colours are checked against the normals because the colour lists have one entry per normal.
    // With 2 position blocks, positions 0 to 7 are valid. The extras are not checked here.
    for (int i = 0; ok && i < m_Corners.GetSize(); ++i)
        ok = m_Corners[i].position < vertices && m_Corners[i].colour < normals &&
             m_Corners[i].texCoord < m_TexCoords.GetSize();
    if (!ok) {
        FreeArrays();
        return false;
    }
    // Keeps whole triangles only: 8 indices become 6.
    m_Indices.SetSize(m_Indices.GetSize() - m_Indices.GetSize() % 3);
    m_Name = name;
    CBoundingVolume volume;
    volume.centre = bounds.centre;
    volume.boxMin = bounds.boxMin;
    volume.boxMax = bounds.boxMax;
    volume.radius = bounds.radius;
    SetBoundsFromEntry(volume);
    m_MaterialType = types[0];
    m_TextureType = types[1];
    RebuildMeshView();
    return true;
}

// ---- CSimpleFigure ----

int CSimpleFigure::Init() { return CFigure::Init(); }

void CSimpleFigure::Done()
{
    m_Part.Clear();
    DoneFigure();
}

// Same dispatch as in CMorphFigure: an entry that does not start with "FIG" goes to the other
// reader, and a loaded figure keeps its mesh.
bool CSimpleFigure::LoadMesh(const uint8_t*& cursor, size_t size, const CMorphParams& morph)
{
    if (IsMeshLoaded())
        return true;
    if (cursor != nullptr && IsFigEntry(cursor, size))
        return ReadFig(cursor, size, morph);
    return ReadOtherMesh(cursor, size, morph);
}

bool CSimpleFigure::ReadFig(const uint8_t*& cursor, size_t size, const CMorphParams& morph)
{
    if (IsMeshLoaded())
        return true;
    return cursor != nullptr && IsFigEntry(cursor, size) && ReadEntry(cursor, size, morph);
}

bool CSimpleFigure::ReadOtherMesh(const uint8_t*& cursor, size_t size, const CMorphParams& morph)
{
    if (IsMeshLoaded())
        return true;
    return cursor != nullptr && !IsFigEntry(cursor, size) && ReadEntry(cursor, size, morph);
}

// Texture coordinates, indices, corners and extras may stay in the entry's bytes, so these must
// remain mapped and unchanged while the figure uses its view. Positions and normals are always the
// part's own.
bool CSimpleFigure::ReadEntry(const uint8_t*& cursor, size_t size, const CMorphParams& morph)
{
    CMeshEntryLayout layout;
    if (!ParseMeshEntryLayout(cursor, size, layout) ||
        !ReadMeshEntry(cursor, size, morph, m_Part, EMeshSections::ViewInEntry)) {
        m_View = {};
        return false;
    }
    m_MaterialType = m_Part.materialType;
    m_TextureType = m_Part.textureType;
    SetBoundsFromEntry(m_Part.bounds);
    m_View.positions = m_Part.positions.GetData();
    m_View.positionBlockCount = m_Part.positions.GetSize();
    m_View.normals = m_Part.normals.GetData();
    m_View.normalBlockCount = m_Part.normals.GetSize();
    m_View.texCoords = m_Part.texCoords.data;
    m_View.texCoordCount = m_Part.texCoords.count;
    m_View.indices = m_Part.indices.data;
    m_View.indexCount = m_Part.indices.count;
    m_View.corners = m_Part.corners.data;
    m_View.cornerCount = m_Part.corners.count;
    m_View.extras = m_Part.extras.data;
    m_View.extraCount = m_Part.extras.count;
    // Sizes both lists and fills them with 0, so only the six-variant layout needs a second fill
    // for its specular value.
    SizeColourLists(m_Part.normals.GetSize());
    if (layout.layout == EFigLayout::Mesh6)
        FillColourLists(0, 0xFF000000);
    UpdateBounds();
    // Steps over exactly the bytes the entry occupies, leaving the cursor at whatever follows it.
    cursor += layout.size;
    SetMeshLoaded();
    return true;
}
