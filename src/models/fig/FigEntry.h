// The mesh entries of the figure archives: the ".fig" layouts (plain, and "FIG8" with eight morph
// variants) and the older six-variant mesh layout, read into one decoded part. Entries come from the
// disk and may sit at any byte offset of a mapped archive, so every value is copied out byte-wise and
// every count is checked against the entry's bytes before anything is sized from it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "render/AlignedArray.h"
#include "render/RenderTypes.h"

// A (position, normal) pair that the corners use; handed to the lighting with the positions.
struct CFigExtraValue {
    uint16_t position;
    uint16_t normal;
};
static_assert(sizeof(CFigExtraValue) == 4);

// The three morph parameters: a point in the cube of mesh variants. Not clamped: values outside 0..1
// extrapolate.
struct CMorphParams {
    float p1 = 0.0f;
    float p2 = 0.0f;
    float p3 = 0.0f;
};

enum class EFigLayout {
    Plain,  // "FIG" with a version byte other than '8'
    Morph8, // "FIG8"
    Mesh6,  // anything not starting with "FIG": the six-variant mesh layout
};

constexpr uint32_t kFig8Magic = 0x38474946; // "FIG8"
constexpr size_t kFigHeaderSize = 40;
constexpr size_t kMesh6HeaderSize = 252; // the type codes, the six-variant bounds and P

// Where the sections of one entry lie, with their counts; ParseMeshEntryLayout fills it only for an
// entry whose bytes hold every section.
struct CMeshEntryLayout {
    EFigLayout layout = EFigLayout::Plain;
    uint32_t materialType = 0;
    uint32_t textureType = 0;
    uint32_t positionBlockCount = 0;
    uint32_t normalBlockCount = 0;
    uint32_t texCoordCount = 0;
    uint32_t indexCount = 0;
    uint32_t cornerCount = 0;
    uint32_t extraCount = 0;
    size_t boundsOffset = 0;
    size_t positionsOffset = 0;
    size_t normalsOffset = 0;
    size_t texCoordsOffset = 0;
    size_t indicesOffset = 0;
    size_t cornersOffset = 0;
    size_t extrasOffset = 0;
    size_t size = 0; // the bytes the entry occupies; anything after them is not read
};

// True when the data starts with "FIG" (the figure layouts); every reader dispatches on it.
bool IsFigEntry(const uint8_t* data, size_t size);

// Reads the header and the section counts and checks that the entry holds all of them. False for a
// truncated entry or counts that cannot fit.
bool ParseMeshEntryLayout(const uint8_t* data, size_t size, CMeshEntryLayout& out);

// A read-only view of one section: into the entry itself, or into the part's own copy.
template <class T>
struct CMeshSection {
    const T* data = nullptr;
    int count = 0;
};

// One decoded mesh entry. Positions are 16-float blocks with w = 1.0 in all lanes (blended for the
// morph layouts); normal blocks are copied as stored, fourth row included. The other sections are
// views: into the part's own copies, or into the entry when asked and the entry's alignment allows.
class CMeshPartData {
public:
    CMeshPartData() = default;
    CMeshPartData(const CMeshPartData&) = delete;
    CMeshPartData& operator=(const CMeshPartData&) = delete;

    EFigLayout layout = EFigLayout::Plain;
    uint32_t materialType = 0;
    uint32_t textureType = 0;
    // The bounds as the entry gives them (blended), with the sphere and box flags set.
    CBoundingVolume bounds;
    CAlignedArray<CPositionBlock> positions;
    CAlignedArray<CPositionBlock> normals;
    CMeshSection<CTexCoord> texCoords;
    // Whole triangles only: a remainder of one or two indices is left out of the count.
    CMeshSection<uint16_t> indices;
    CMeshSection<CCorner> corners;
    CMeshSection<CFigExtraValue> extras;

    // The copies behind the views when they do not point into the entry.
    CAlignedArray<CTexCoord> ownTexCoords;
    CAlignedArray<uint16_t> ownIndices;
    CAlignedArray<CCorner> ownCorners;
    CAlignedArray<CFigExtraValue> ownExtras;

    void Clear();
};

enum class EMeshSections {
    Copy,        // every section copied into the part
    ViewInEntry, // texture coordinates, indices, corners and extras point into the entry where aligned
};

// Reads a whole entry of any layout. Also rejects an entry whose indices or corners refer past the
// sections they index (drawing would read outside the arrays). The extra values are carried as
// stored (their padding may name a normal past the last): whoever reads them checks them. On false
// the part is left empty.
bool ReadMeshEntry(const uint8_t* data, size_t size, const CMorphParams& morph, CMeshPartData& out,
                   EMeshSections sections = EMeshSections::Copy);

// Only the positions of a whole, valid entry, blended with the parameters (w = 1.0); the morph again
// of a part that was read before. On false the array is left as it was.
bool ReadMeshEntryPositions(const uint8_t* data, size_t size, const CMorphParams& morph,
                            CAlignedArray<CPositionBlock>& out);

// Only the header and the bounds (blended), with the sphere and box flags set; the rest of the entry
// is not looked at. False when the entry is too short for its header and bounds.
bool ReadMeshEntryBounds(const uint8_t* data, size_t size, const CMorphParams& morph, CBoundingVolume& out);

// The blends, exposed for the tests and the tools: variants V0..V7 of the corners (i1, i2, i3) of
// the parameter cube (variant i1 + 2 i2 + 4 i3), and the six-variant blend.
float BlendEightVariants(const float* v, const CMorphParams& morph);
float BlendSixVariants(const float* v, const CMorphParams& morph);
