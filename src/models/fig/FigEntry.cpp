/*
 * Reads a mesh entry in one of three layouts and blends its morph variants into one mesh. A parser
 * first turns the entry into a table of counts and offsets, checking that every section lies
 * inside the given size; the readers then rely on that table and do no bounds checks of their own.
 * Bounds and positions are blended from the variants, while normals and the remaining sections are
 * taken as stored. ReadMeshEntry delivers the whole mesh; two smaller entry points deliver only
 * the positions or only the bounds.
 */
#include "models/fig/FigEntry.h"

#include <cstring>
#include <limits>

namespace {

// Sizes in bytes. Plain bounds are ten floats, and a plain position block is three axes of four
// floats. The morph layouts store each of these values once per variant, hence 320 and 384 for
// eight variants and 288 for six.
constexpr size_t kPlainBoundsSize = 40;
constexpr size_t kMorphBoundsSize = 320;
constexpr size_t kPlainBlockSize = 48;
constexpr size_t kMorphBlockSize = 384;
constexpr size_t kMesh6BlockSize = 288;
constexpr size_t kNormalBlockSize = 64;
constexpr size_t kMesh6RecordSize = 52;

// Arrays are indexed with int; a section larger than this is no mesh.
constexpr uint64_t kMaxSectionCount = static_cast<uint64_t>(std::numeric_limits<int>::max()) / 64;

// Copied bytewise because a field may lie at an address not aligned for its type; the value is
// taken in the machine's byte order.
uint32_t ReadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

float ReadF32(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

float Lerp(float x, float y, float t) { return x + t * (y - x); }

// Adds a section of count records of the given size at the cursor; false when it does not fit.
bool TakeSection(uint64_t count, size_t recordSize, uint64_t& cursor, size_t size)
{
    // The count is limited before it is multiplied: at most 33554431 records of 384 bytes stay far
    // below the range of 64 bits, so the end cannot wrap round and pass the size check.
    if (count > kMaxSectionCount)
        return false;
    uint64_t end = cursor + count * recordSize;
    if (end > size)
        return false;
    cursor = end;
    return true;
}

// A counted section of the six-variant layout: the 32-bit count, then the records.
bool TakeCountedSection(const uint8_t* data, size_t size, uint64_t& cursor, size_t recordSize, uint32_t& count,
                        size_t& offset)
{
    // After a failure the cursor, count and offset may already have changed, so a caller must give
    // up the whole parse.
    if (cursor + 4 > size)
        return false;
    count = ReadU32(data + cursor);
    cursor += 4;
    offset = static_cast<size_t>(cursor);
    return TakeSection(count, recordSize, cursor, size);
}

// The number of stored variants per blended value; BlendAt keeps them in an array of eight, so a
// layout with more needs a larger one there.
int VariantCount(EFigLayout layout)
{
    switch (layout) {
    case EFigLayout::Morph8:
        return 8;
    case EFigLayout::Mesh6:
        return 6;
    default:
        return 1;
    }
}

// One value of v variants, each strideBytes apart.
float BlendAt(const uint8_t* p, size_t strideBytes, EFigLayout layout, const CMorphParams& morph)
{
    float v[8];
    int n = VariantCount(layout);
    // The stride depends on what is stored together: 12 bytes between variants of a vector, 16
    // between variants of four lanes and 4 between variants of a lone float.
    for (int i = 0; i < n; ++i)
        v[i] = ReadF32(p + i * strideBytes);
    if (layout == EFigLayout::Morph8)
        return BlendEightVariants(v, morph);
    if (layout == EFigLayout::Mesh6)
        return BlendSixVariants(v, morph);
    return v[0];
}

void ReadBounds(const uint8_t* data, const CMeshEntryLayout& layout, const CMorphParams& morph, CBoundingVolume& out)
{
    // All variants of the centre come first, then those of the box minimum, the box maximum and
    // the radius. With eight variants a vector group takes 96 bytes, so the minimum's y starts at
    // 96 + 4 = 100, its next variant lies at 112, and the radii start at 288 and end at 320.
    const uint8_t* b = data + layout.boundsOffset;
    int variants = VariantCount(layout.layout);
    size_t vectorGroup = 12 * variants; // the variants of one vector
    float values[10];
    for (int group = 0; group < 3; ++group)
        for (int axis = 0; axis < 3; ++axis)
            values[group * 3 + axis] = BlendAt(b + group * vectorGroup + axis * 4, 12, layout.layout, morph);
    values[9] = BlendAt(b + 3 * vectorGroup, 4, layout.layout, morph);
    // Starting from a fresh volume keeps values of an earlier read out of the fields not set
    // below.
    out = CBoundingVolume{};
    out.flags = BOUNDING_SPHERE | BOUNDING_BOX;
    out.centre.Set(values[0], values[1], values[2]);
    out.boxMin.Set(values[3], values[4], values[5]);
    out.boxMax.Set(values[6], values[7], values[8]);
    out.radius = values[9];
}

void ReadPositions(const uint8_t* data, const CMeshEntryLayout& layout, const CMorphParams& morph,
                   CAlignedArray<CPositionBlock>& out)
{
    // Within a block the order is axis, then variant, then lane. With six variants an axis takes
    // 96 bytes and a block 288, so lane 2 of y in variant 3 lies at 96 + 3 * 16 + 2 * 4 = 152.
    int variants = VariantCount(layout.layout);
    size_t group = 16 * variants; // the lanes of every variant of one axis
    size_t blockSize = 3 * group;
    out.SetSize(static_cast<int>(layout.positionBlockCount));
    for (uint32_t i = 0; i < layout.positionBlockCount; ++i) {
        const uint8_t* block = data + layout.positionsOffset + i * blockSize;
        CPositionBlock& target = out[static_cast<int>(i)];
        float* axes[3] = {target.x, target.y, target.z};
        for (int axis = 0; axis < 3; ++axis)
            for (int lane = 0; lane < 4; ++lane)
                axes[axis][lane] = BlendAt(block + axis * group + lane * 4, 16, layout.layout, morph);
        for (float& w : target.w)
            w = 1.0f;
    }
}

// Copies a section into the part's own array and points the view at it. The size of T must equal
// the record size the parsers checked, or the copy would run past the section.
template <class T>
void CopySection(const uint8_t* source, uint32_t count, CAlignedArray<T>& own, CMeshSection<T>& view)
{
    own.SetSize(static_cast<int>(count));
    if (count != 0)
        std::memcpy(static_cast<void*>(own.GetData()), source, sizeof(T) * count);
    view.data = own.GetData();
    view.count = static_cast<int>(count);
}

// Points the view straight into the entry when the caller asked for that and the address suits T;
// an empty or misaligned section goes through the copy instead. A view into the entry is valid
// only as long as the entry's bytes are, so callers must keep them.
template <class T>
void TakeSectionView(const uint8_t* source, uint32_t count, EMeshSections sections, CAlignedArray<T>& own,
                     CMeshSection<T>& view)
{
    if (sections == EMeshSections::ViewInEntry && count != 0 &&
        reinterpret_cast<uintptr_t>(source) % alignof(T) == 0) {
        view.data = reinterpret_cast<const T*>(source);
        view.count = static_cast<int>(count);
        return;
    }
    CopySection(source, count, own, view);
}

// Every reference that drawing follows stays inside the section it indexes.
bool ReferencesFit(const uint8_t* data, const CMeshEntryLayout& layout)
{
    // Each block holds four lanes, so three position blocks allow corner positions 0 to 11. Unused
    // lanes of a last block count as valid.
    uint64_t vertices = 4ull * layout.positionBlockCount;
    uint64_t normals = 4ull * layout.normalBlockCount;
    for (uint32_t i = 0; i < layout.indexCount; ++i) {
        uint16_t index;
        std::memcpy(&index, data + layout.indicesOffset + 2 * i, 2);
        if (index >= layout.cornerCount)
            return false;
    }
    for (uint32_t i = 0; i < layout.cornerCount; ++i) {
        CCorner corner;
        std::memcpy(&corner, data + layout.cornersOffset + 6 * i, 6);
        // The corner's colour field is checked against the normals, as it indexes them.
        if (corner.position >= vertices || corner.colour >= normals || corner.texCoord >= layout.texCoordCount)
            return false;
    }
    // The extra values are carried as stored: padding pairs may name a normal past the last one,
    // so whoever reads them checks them against the counts.
    return true;
}

bool ParseFigLayout(const uint8_t* data, size_t size, CMeshEntryLayout& out)
{
    if (size < kFigHeaderSize)
        return false;
    CMeshEntryLayout layout;
    // The caller has matched the first three bytes already; any entry whose whole first word is
    // not the eight-variant magic is read as plain.
    layout.layout = ReadU32(data) == kFig8Magic ? EFigLayout::Morph8 : EFigLayout::Plain;
    bool morph = layout.layout == EFigLayout::Morph8;
    layout.positionBlockCount = ReadU32(data + 4);
    layout.normalBlockCount = ReadU32(data + 8);
    layout.texCoordCount = ReadU32(data + 12);
    layout.indexCount = ReadU32(data + 16);
    layout.cornerCount = ReadU32(data + 20);
    layout.extraCount = ReadU32(data + 24);
    // The word at 28 carries nothing.
    layout.materialType = ReadU32(data + 32);
    layout.textureType = ReadU32(data + 36);

    // All counts stand in the header, so the sections follow one another without gaps. In a plain
    // entry with two position blocks the positions start 40 bytes after the header and the normals
    // 136 bytes after it.
    uint64_t cursor = kFigHeaderSize;
    layout.boundsOffset = kFigHeaderSize;
    if (!TakeSection(1, morph ? kMorphBoundsSize : kPlainBoundsSize, cursor, size))
        return false;
    layout.positionsOffset = static_cast<size_t>(cursor);
    if (!TakeSection(layout.positionBlockCount, morph ? kMorphBlockSize : kPlainBlockSize, cursor, size))
        return false;
    layout.normalsOffset = static_cast<size_t>(cursor);
    if (!TakeSection(layout.normalBlockCount, kNormalBlockSize, cursor, size))
        return false;
    layout.texCoordsOffset = static_cast<size_t>(cursor);
    if (!TakeSection(layout.texCoordCount, 8, cursor, size))
        return false;
    layout.indicesOffset = static_cast<size_t>(cursor);
    if (!TakeSection(layout.indexCount, 2, cursor, size))
        return false;
    layout.cornersOffset = static_cast<size_t>(cursor);
    if (!TakeSection(layout.cornerCount, 6, cursor, size))
        return false;
    layout.extrasOffset = static_cast<size_t>(cursor);
    if (!TakeSection(layout.extraCount, 4, cursor, size))
        return false;
    layout.size = static_cast<size_t>(cursor);
    // Written only once every section has fitted, so a failed parse leaves the caller's table as
    // it was.
    out = layout;
    return true;
}

bool ParseMesh6Layout(const uint8_t* data, size_t size, CMeshEntryLayout& out)
{
    if (size < kMesh6HeaderSize)
        return false;
    CMeshEntryLayout layout;
    layout.layout = EFigLayout::Mesh6;
    layout.materialType = ReadU32(data);
    layout.textureType = ReadU32(data + 4);
    layout.boundsOffset = 8;
    // Two words and the bounds come first: ten floats in six variants take 240 bytes, from 8 to
    // 248. From there each section carries its own count in front.
    uint64_t cursor = 248;
    if (!TakeCountedSection(data, size, cursor, kMesh6BlockSize, layout.positionBlockCount, layout.positionsOffset))
        return false;
    if (!TakeCountedSection(data, size, cursor, kNormalBlockSize, layout.normalBlockCount, layout.normalsOffset))
        return false;
    if (!TakeCountedSection(data, size, cursor, 8, layout.texCoordCount, layout.texCoordsOffset))
        return false;
    // These records are checked for size and stepped over; their count and offset go no further,
    // but without this step the corners would be read from the wrong place.
    uint32_t records = 0;
    size_t recordsOffset = 0;
    if (!TakeCountedSection(data, size, cursor, kMesh6RecordSize, records, recordsOffset))
        return false;
    if (!TakeCountedSection(data, size, cursor, 6, layout.cornerCount, layout.cornersOffset))
        return false;
    if (!TakeCountedSection(data, size, cursor, 4, layout.extraCount, layout.extrasOffset))
        return false;
    // The indices come last here, while in the other layouts they stand before the corners.
    if (!TakeCountedSection(data, size, cursor, 2, layout.indexCount, layout.indicesOffset))
        return false;
    layout.size = static_cast<size_t>(cursor);
    out = layout;
    return true;
}

} // namespace

float BlendEightVariants(const float* v, const CMorphParams& morph)
{
    // Bit 0 of a variant's number goes with p1, bit 1 with p2 and bit 2 with p3: parameters 1, 0,
    // 1 give v[5], and three times 0.5 gives the mean of all eight. Nothing is clamped, so a
    // parameter outside 0 to 1 extrapolates.
    float e01 = Lerp(v[0], v[1], morph.p1);
    float e23 = Lerp(v[2], v[3], morph.p1);
    float e45 = Lerp(v[4], v[5], morph.p1);
    float e67 = Lerp(v[6], v[7], morph.p1);
    float lower = Lerp(e01, e23, morph.p2);
    float upper = Lerp(e45, e67, morph.p2);
    return Lerp(lower, upper, morph.p3);
}

float BlendSixVariants(const float* v, const CMorphParams& morph)
{
    // Each half has three variants: p1 blends the first two, and p2 blends that result towards the
    // third. With p1 and p2 at 0.5 and p3 at 0 the weights are 0.25, 0.25 and 0.5; with p2 at 1
    // the first parameter has no effect.
    float lower = Lerp(Lerp(v[0], v[1], morph.p1), v[2], morph.p2);
    float upper = Lerp(Lerp(v[3], v[4], morph.p1), v[5], morph.p2);
    return Lerp(lower, upper, morph.p3);
}

bool IsFigEntry(const uint8_t* data, size_t size)
{
    return size >= 3 && data[0] == 'F' && data[1] == 'I' && data[2] == 'G';
}

bool ParseMeshEntryLayout(const uint8_t* data, size_t size, CMeshEntryLayout& out)
{
    if (data == nullptr)
        return false;
    // The six-variant layout has no magic of its own, so every entry that does not begin with the
    // three letters is tried as one.
    return IsFigEntry(data, size) ? ParseFigLayout(data, size, out) : ParseMesh6Layout(data, size, out);
}

void CMeshPartData::Clear()
{
    layout = EFigLayout::Plain;
    materialType = textureType = 0;
    bounds = CBoundingVolume{};
    positions.SetSize(0);
    normals.SetSize(0);
    // The views are emptied along with the arrays they may point into, so none is left referring
    // to old data.
    texCoords = {};
    indices = {};
    corners = {};
    extras = {};
    ownTexCoords.SetSize(0);
    ownIndices.SetSize(0);
    ownCorners.SetSize(0);
    ownExtras.SetSize(0);
}

bool ReadMeshEntry(const uint8_t* data, size_t size, const CMorphParams& morph, CMeshPartData& out,
                   EMeshSections sections)
{
    out.Clear();
    CMeshEntryLayout layout;
    // The references are checked only after the parse has succeeded, since the check uses its
    // offsets. On failure the part stays cleared.
    if (!ParseMeshEntryLayout(data, size, layout) || !ReferencesFit(data, layout))
        return false;
    out.layout = layout.layout;
    out.materialType = layout.materialType;
    out.textureType = layout.textureType;
    ReadBounds(data, layout, morph, out.bounds);
    ReadPositions(data, layout, morph, out.positions);
    out.normals.SetSize(static_cast<int>(layout.normalBlockCount));
    // The morph parameters do not touch the normals: each block is copied as stored, in every
    // layout.
    if (layout.normalBlockCount != 0)
        std::memcpy(static_cast<void*>(out.normals.GetData()), data + layout.normalsOffset,
                    kNormalBlockSize * layout.normalBlockCount);
    TakeSectionView(data + layout.texCoordsOffset, layout.texCoordCount, sections, out.ownTexCoords, out.texCoords);
    TakeSectionView(data + layout.indicesOffset, layout.indexCount, sections, out.ownIndices, out.indices);
    // Keeps whole triples only: eight indices become six. The surplus stays in the data but
    // outside the view's count.
    out.indices.count -= out.indices.count % 3;
    TakeSectionView(data + layout.cornersOffset, layout.cornerCount, sections, out.ownCorners, out.corners);
    TakeSectionView(data + layout.extrasOffset, layout.extraCount, sections, out.ownExtras, out.extras);
    return true;
}

bool ReadMeshEntryPositions(const uint8_t* data, size_t size, const CMorphParams& morph,
                            CAlignedArray<CPositionBlock>& out)
{
    CMeshEntryLayout layout;
    // Corners and indices are not checked here, because only positions are read. On failure the
    // output array keeps its contents.
    if (!ParseMeshEntryLayout(data, size, layout))
        return false;
    ReadPositions(data, layout, morph, out);
    return true;
}

bool ReadMeshEntryBounds(const uint8_t* data, size_t size, const CMorphParams& morph, CBoundingVolume& out)
{
    if (data == nullptr)
        return false;
    CMeshEntryLayout layout;
    // Only the layout and the bounds offset are filled in, which is all ReadBounds uses. The
    // section counts are not looked at, so bounds can be read even from an entry whose later
    // sections would not fit.
    if (IsFigEntry(data, size)) {
        if (size < kFigHeaderSize)
            return false;
        layout.layout = ReadU32(data) == kFig8Magic ? EFigLayout::Morph8 : EFigLayout::Plain;
        layout.boundsOffset = kFigHeaderSize;
        size_t needed = kFigHeaderSize + (layout.layout == EFigLayout::Morph8 ? kMorphBoundsSize : kPlainBoundsSize);
        if (size < needed)
            return false;
    } else {
        if (size < 248)
            return false;
        layout.layout = EFigLayout::Mesh6;
        layout.boundsOffset = 8;
    }
    ReadBounds(data, layout, morph, out);
    return true;
}
