/*
 * Checks the readers of mesh entries and part lists against entries written to memory by test
 * helpers. The usual path is to build a small quad, change one thing in it, write it as bytes,
 * read it back through ReadMeshEntry and compare the resulting part with the mesh. Three layouts
 * are covered: one stored variant, eight variants and six variants, the latter two blended by
 * three morph parameters. Cut or inconsistent entries have to be refused and leave nothing behind.
 * The last test reads real archives and needs the game directory to be present.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "models/FigTestEntries.h"
#include "models/fig/FigEntry.h"
#include "models/fig/LinkEntry.h"

namespace {

// Written in the same form as the blend under test. The comparisons are exact, and an equivalent
// formula such as (1 - t) x + t y could round differently.
float LerpRef(float x, float y, float t) { return x + t * (y - x); }

// Where a test passes a temporary vector, it looks afterwards only at counts, bounds and the
// part's own blocks, not at section data that could refer to the bytes.
bool ReadBytes(const std::vector<uint8_t>& bytes, const CMorphParams& morph, CMeshPartData& part)
{
    return ReadMeshEntry(bytes.data(), bytes.size(), morph, part);
}

// Vertex k of the part, from its blocks.
CVector VertexOf(const CMeshPartData& part, int k)
{
    // Four vertices share a block, stored as rows of x, y, z and w: vertex 5 would be lane 1 of
    // block 1.
    const CPositionBlock& b = part.positions[k / 4];
    return {b.x[k % 4], b.y[k % 4], b.z[k % 4]};
}

TEST(FigEntryTest, PlainLayoutIsReadAsStored)
{
    SFigTestMesh mesh = MakeTestQuad(1);
    std::vector<uint8_t> bytes = WriteTestFig(mesh);
    // The sum follows the entry: header, bounds, four positions of 12 bytes, one normal block of
    // 64, four texture coordinates of 8, six indices of 2, four corners of 6 and four extras of 4,
    // together 276 bytes.
    ASSERT_EQ(bytes.size(), 40u + 40 + 48 + 64 + 8 * 4 + 2 * 6 + 6 * 4 + 4 * 4);

    CMeshPartData part;
    ASSERT_TRUE(ReadBytes(bytes, {0.3f, 0.7f, 0.1f}, part)); // one variant: the parameters do nothing
    EXPECT_EQ(part.layout, EFigLayout::Plain);
    EXPECT_EQ(part.materialType, 17u);
    EXPECT_EQ(part.textureType, 3u);
    EXPECT_EQ(part.bounds.flags, uint32_t(BOUNDING_SPHERE | BOUNDING_BOX));
    EXPECT_EQ(part.bounds.centre.x, 0.5f);
    EXPECT_EQ(part.bounds.boxMin.y, -0.5f);
    EXPECT_EQ(part.bounds.boxMax.y, 0.5f);
    EXPECT_EQ(part.bounds.radius, 0.75f);
    ASSERT_EQ(part.positions.GetSize(), 1);
    for (int k = 0; k < 4; ++k) {
        CVector v = VertexOf(part, k);
        EXPECT_EQ(v.x, mesh.vertices[0][k].x);
        EXPECT_EQ(v.y, mesh.vertices[0][k].y);
        EXPECT_EQ(v.z, 0.25f);
        // The entry stores three floats a position, so the reader has to supply this fourth row
        // itself.
        EXPECT_EQ(part.positions[0].w[k], 1.0f);
        EXPECT_EQ(part.normals[0].w[k], 0.5f) << "the fourth row of a normal block is copied as stored";
    }
    ASSERT_EQ(part.texCoords.count, 4);
    EXPECT_EQ(part.texCoords.data[3].s, 1.0f);
    ASSERT_EQ(part.indices.count, 6);
    EXPECT_EQ(part.indices.data[4], 3);
    ASSERT_EQ(part.corners.count, 4);
    EXPECT_EQ(part.corners.data[2].texCoord, 2);
    ASSERT_EQ(part.extras.count, 4);
    EXPECT_EQ(part.extras.data[3].normal, 3);
}

// Only the character '8' selects the eight-variant layout. The list takes its neighbours '7' and
// '9', a letter and a zero byte to show that there is no range check and no refusal.
TEST(FigEntryTest, AnyVersionByteButEightIsPlainAndField28IsIgnored)
{
    SFigTestMesh mesh = MakeTestQuad(1);
    CMeshPartData reference;
    ASSERT_TRUE(ReadBytes(WriteTestFig(mesh), {}, reference));
    for (char version : {'0', '1', '7', '9', 'X', '\0'}) {
        for (uint32_t field28 : {0u, 0xFFFFFFFFu, 12345u}) {
            mesh.version = version;
            mesh.field28 = field28;
            CMeshPartData part;
            ASSERT_TRUE(ReadBytes(WriteTestFig(mesh), {}, part)) << int(version);
            EXPECT_EQ(part.layout, EFigLayout::Plain);
            // 64 bytes are the one block of the quad, compared bit for bit.
            EXPECT_EQ(std::memcmp(part.positions.GetData(), reference.positions.GetData(), 64), 0);
            EXPECT_EQ(part.bounds.radius, reference.bounds.radius);
        }
    }
}

// The corners of the parameter cube pick variants i1 + 2 i2 + 4 i3, each computed as x + 1 (y - x).
TEST(FigEntryTest, EightVariantCornersPickTheirVariant)
{
    SFigTestMesh mesh = MakeTestQuad(8, '8');
    std::vector<uint8_t> bytes = WriteTestFig(mesh);
    // Only bounds and positions are stored eight times, 8 x 40 and 8 x 48 bytes. Normals, texture
    // coordinates, indices, corners and extras appear once and serve every variant.
    ASSERT_EQ(bytes.size(), 40u + 320 + 384 + 64 + 8 * 4 + 2 * 6 + 6 * 4 + 4 * 4);
    struct {
        CMorphParams morph;
        int variant;
    } cases[] = {{{0, 0, 0}, 0}, {{1, 0, 0}, 1}, {{0, 1, 0}, 2}, {{0, 0, 1}, 4}, {{1, 1, 0}, 3}, {{1, 1, 1}, 7}};
    for (const auto& c : cases) {
        CMeshPartData part;
        ASSERT_TRUE(ReadBytes(bytes, c.morph, part));
        EXPECT_EQ(part.layout, EFigLayout::Morph8);
        for (int k = 0; k < 4; ++k) {
            CVector v = VertexOf(part, k);
            EXPECT_EQ(v.x, mesh.vertices[c.variant][k].x) << c.variant;
            EXPECT_EQ(v.y, mesh.vertices[c.variant][k].y) << c.variant;
            EXPECT_EQ(v.z, mesh.vertices[c.variant][k].z) << c.variant;
            EXPECT_EQ(part.positions[0].w[k], 1.0f);
        }
        // The bounds go through the same blend as the vertices, so at a corner they are those of
        // the chosen variant.
        EXPECT_EQ(part.bounds.centre.y, mesh.bounds[c.variant].centre[1]);
        EXPECT_EQ(part.bounds.boxMax.y, mesh.bounds[c.variant].boxMax[1]);
        EXPECT_EQ(part.bounds.radius, mesh.bounds[c.variant].radius);
    }
}

// Fixes the order of the steps: four blends by p1, two by p2 and one by p3. The comparison is
// exact, so another order can fail through rounding even though it is equal on paper.
TEST(FigEntryTest, EightVariantBlendFollowsTheThreeSteps)
{
    const float v[8] = {0.1f, 1.3f, -2.7f, 3.9f, 5.05f, -6.6f, 7.77f, 8.125f};
    struct {
        CMorphParams morph;
    } cases[] = {{{0.25f, 0.5f, 0.75f}}, {{1.0f, 0.0f, 0.0f}}, {{2.0f, -1.0f, 1.5f}}, {{0.0f, 0.0f, 0.0f}}};
    for (const auto& c : cases) {
        const CMorphParams& m = c.morph;
        // For p1 = 0.25 the first pair, 0.1 and 1.3, blends to about 0.4 before p2 is applied.
        float lower = LerpRef(LerpRef(v[0], v[1], m.p1), LerpRef(v[2], v[3], m.p1), m.p2);
        float upper = LerpRef(LerpRef(v[4], v[5], m.p1), LerpRef(v[6], v[7], m.p1), m.p2);
        EXPECT_EQ(BlendEightVariants(v, m), LerpRef(lower, upper, m.p3));
    }
    // The expected value is the computed step and not v[1] itself, because the subtraction and
    // addition may round.
    EXPECT_EQ(BlendEightVariants(v, {1, 0, 0}), v[0] + 1.0f * (v[1] - v[0]));
    EXPECT_EQ(BlendEightVariants(v, {0, 0, 0}), v[0]);
}

TEST(FigEntryTest, ParametersOutsideTheCubeExtrapolate)
{
    SFigTestMesh mesh = MakeTestQuad(8, '8');
    CMeshPartData part;
    ASSERT_TRUE(ReadBytes(WriteTestFig(mesh), {2.0f, 0.0f, -1.0f}, part));
    // Variant v moves x by v and z by 100 v: p1 = 2 goes twice the step to variant 1, p3 = -1 once
    // the step to variant 4 backwards.
    CVector v = VertexOf(part, 3);
    EXPECT_EQ(v.x, 1.0f + 2.0f * 1.0f - 4.0f);
    EXPECT_EQ(v.z, 0.25f + 2.0f * 100.0f - 400.0f);
    // The result is -1.25: the radius is extrapolated like any other value and is not held at
    // zero.
    EXPECT_EQ(part.bounds.radius, 0.75f + 2.0f - 4.0f);
}

// This layout has no variant for every corner of the cube. The first three blend 0 to 1 by p1 and
// then towards 2 by p2, the last three do the same with 3, 4 and 5, and p3 blends between the two
// results.
TEST(FigEntryTest, SixVariantLayoutBlendsItsCorners)
{
    SFigTestMesh mesh = MakeTestQuad(6);
    // The two records take 104 bytes between the texture coordinates and the corners, and the
    // reader has to step over them to find what follows.
    mesh.records = 2;
    std::vector<uint8_t> bytes = WriteTestMesh6(mesh);
    // Here the counts are not gathered in a header: a 4-byte count precedes each section. The
    // position count is the last 4 of the first 252 bytes, and the indices come last.
    ASSERT_EQ(bytes.size(), 252u + 288 + 4 + 64 + 4 + 32 + 4 + 104 + 4 + 24 + 4 + 16 + 4 + 12);
    struct {
        CMorphParams morph;
        int variant;
    } cases[] = {{{0, 0, 0}, 0}, {{1, 0, 0}, 1}, {{0, 1, 0}, 2}, {{0, 0, 1}, 3}, {{1, 0, 1}, 4}, {{1, 1, 1}, 5}};
    for (const auto& c : cases) {
        CMeshPartData part;
        ASSERT_TRUE(ReadBytes(bytes, c.morph, part));
        EXPECT_EQ(part.layout, EFigLayout::Mesh6);
        for (int k = 0; k < 4; ++k) {
            CVector v = VertexOf(part, k);
            EXPECT_EQ(v.x, mesh.vertices[c.variant][k].x) << c.variant;
            EXPECT_EQ(v.z, mesh.vertices[c.variant][k].z) << c.variant;
            EXPECT_EQ(part.positions[0].w[k], 1.0f);
        }
        EXPECT_EQ(part.bounds.centre.x, mesh.bounds[c.variant].centre[0]);
        EXPECT_EQ(part.bounds.radius, mesh.bounds[c.variant].radius);
    }
    CMeshPartData part;
    ASSERT_TRUE(ReadBytes(bytes, {0.5f, 0.25f, 0.5f}, part));
    const float v[6] = {0, 1, 2, 3, 4, 5};
    // Worked through: the first half gives 0.5 and then 0.875, the second 3.5 and then 3.875, and
    // halfway between them lies 2.375.
    EXPECT_EQ(BlendSixVariants(v, {0.5f, 0.25f, 0.5f}),
              LerpRef(LerpRef(LerpRef(0, 1, 0.5f), 2, 0.25f), LerpRef(LerpRef(3, 4, 0.5f), 5, 0.25f), 0.5f));
    EXPECT_EQ(part.materialType, 17u);
    EXPECT_EQ(part.textureType, 3u);
    ASSERT_EQ(part.indices.count, 6);
    EXPECT_EQ(part.indices.data[5], 2);
    EXPECT_EQ(part.extras.count, 4);
}

// An entry without geometry is valid and differs from a refused one by its return value and its
// bounds.
TEST(FigEntryTest, NoPositionsStillCarriesBounds)
{
    for (int variants : {1, 8, 6}) {
        SFigTestMesh mesh = MakeTestQuad(variants, variants == 8 ? '8' : '1');
        for (auto& v : mesh.vertices)
            v.clear();
        mesh.normals.clear();
        mesh.texCoords.clear();
        mesh.indices.clear();
        mesh.corners.clear();
        mesh.extras.clear();
        std::vector<uint8_t> bytes = variants == 6 ? WriteTestMesh6(mesh) : WriteTestFig(mesh);
        CMeshPartData part;
        ASSERT_TRUE(ReadBytes(bytes, {1, 0, 0}, part)) << variants;
        EXPECT_EQ(part.positions.GetSize(), 0);
        EXPECT_EQ(part.normals.GetSize(), 0);
        EXPECT_EQ(part.indices.count, 0);
        // The parameters choose variant 1, whose radius is one larger than the 0.75 of variant 0.
        // The plain layout has a single variant and keeps 0.75.
        EXPECT_EQ(part.bounds.radius, variants == 1 ? 0.75f : 1.75f);
        EXPECT_EQ(part.bounds.flags, uint32_t(BOUNDING_SPHERE | BOUNDING_BOX));
    }
}

// Every cut of an entry is rejected and leaves the part empty; bytes after the entry are not read.
TEST(FigEntryTest, TruncatedEntriesAreRejected)
{
    std::vector<std::vector<uint8_t>> entries = {WriteTestFig(MakeTestQuad(1)), WriteTestFig(MakeTestQuad(8, '8')),
                                                 WriteTestMesh6(MakeTestQuad(6))};
    for (const auto& bytes : entries) {
        for (size_t size = 0; size < bytes.size(); ++size) {
            CMeshPartData part;
            // Fills the part from a good entry first, so the empty results below show that a
            // refusal clears it.
            ReadBytes(WriteTestFig(MakeTestQuad(1)), {}, part);
            EXPECT_FALSE(ReadMeshEntry(bytes.data(), size, {}, part)) << size;
            EXPECT_EQ(part.positions.GetSize(), 0);
            EXPECT_EQ(part.corners.count, 0);
            CAlignedArray<CPositionBlock> positions;
            // The positions-only reader also refuses an entry whose cut lies behind the positions,
            // so it checks the whole layout before it reads.
            EXPECT_FALSE(ReadMeshEntryPositions(bytes.data(), size, {}, positions));
        }
        std::vector<uint8_t> longer = bytes;
        longer.resize(bytes.size() + 7, 0xEE);
        CMeshPartData part;
        EXPECT_TRUE(ReadBytes(longer, {}, part));
        CMeshEntryLayout layout;
        ASSERT_TRUE(ParseMeshEntryLayout(longer.data(), longer.size(), layout));
        // The layout reports the entry's own length, without the 7 bytes added behind it.
        EXPECT_EQ(layout.size, bytes.size());
    }
}

// Puts each of the six counts in the header out of range in turn. The chosen values include ones
// whose byte size wraps in 32 bits: 0x80000000 indices of 2 bytes, or 0x04000000 blocks of 64,
// come to exactly 0. Even 1000 of the smallest element need 2000 bytes, more than the 892 of the
// entry.
TEST(FigEntryTest, CountsThatCannotFitAreRejected)
{
    std::vector<uint8_t> fig = WriteTestFig(MakeTestQuad(8, '8'));
    for (size_t field = 4; field <= 24; field += 4) {
        for (uint32_t count : {0xFFFFFFFFu, 0x80000000u, 0x04000000u, 1000u}) {
            std::vector<uint8_t> bytes = fig;
            std::memcpy(bytes.data() + field, &count, 4);
            CMeshPartData part;
            EXPECT_FALSE(ReadBytes(bytes, {}, part)) << field << " " << count;
        }
    }
    std::vector<uint8_t> mesh6 = WriteTestMesh6(MakeTestQuad(6));
    uint32_t huge = 0xFFFFFFFFu;
    // Byte 248 holds the position count, directly behind the six bounds.
    std::memcpy(mesh6.data() + 248, &huge, 4);
    CMeshPartData part;
    EXPECT_FALSE(ReadBytes(mesh6, {}, part));
}

// Drawing indexes corners by the indices and positions, colours and texture coordinates by the
// corners: a reference past its section is refused, not read.
TEST(FigEntryTest, ReferencesPastTheirSectionsAreRejected)
{
    // The quad has four corners, positions and texture coordinates, so 0 to 3 are valid and 4 is
    // the first reference out of range. The entry's size stays right; only a look at the values
    // can find the error.
    struct {
        const char* name;
        void (*spoil)(SFigTestMesh&);
    } cases[] = {
        {"index", [](SFigTestMesh& m) { m.indices[5] = 4; }},
        {"corner position", [](SFigTestMesh& m) { m.corners[1].position = 4; }},
        {"corner colour", [](SFigTestMesh& m) { m.corners[1].colour = 4; }},
        {"corner texture coordinate", [](SFigTestMesh& m) { m.corners[1].texCoord = 4; }},
    };
    for (const auto& c : cases) {
        SFigTestMesh mesh = MakeTestQuad(1);
        c.spoil(mesh);
        CMeshPartData part;
        EXPECT_FALSE(ReadBytes(WriteTestFig(mesh), {}, part)) << c.name;
        SFigTestMesh mesh6 = MakeTestQuad(6);
        c.spoil(mesh6);
        EXPECT_FALSE(ReadBytes(WriteTestMesh6(mesh6), {}, part)) << c.name;
    }
}

TEST(FigEntryTest, AnIndexRemainderIsLeftOutOfTheTriangles)
{
    SFigTestMesh mesh = MakeTestQuad(1);
    mesh.indices.push_back(0);
    mesh.indices.push_back(1);
    CMeshPartData part;
    ASSERT_TRUE(ReadBytes(WriteTestFig(mesh), {}, part));
    // Eight indices make two triangles with two left over, so the count goes down to 6 and the
    // entry is still accepted.
    EXPECT_EQ(part.indices.count, 6);
}

// Entries sit at any offset of a mapped archive: the values come out the same, and views point into
// the entry only where the entry's alignment allows.
TEST(FigEntryTest, EntriesAtAnyOffsetReadTheSameAndViewOnlyWhereAligned)
{
    std::vector<uint8_t> bytes = WriteTestFig(MakeTestQuad(8, '8'));
    CMeshPartData reference;
    ASSERT_TRUE(ReadBytes(bytes, {0.5f, 0.5f, 0.5f}, reference));
    for (size_t offset = 0; offset < 8; ++offset) {
        std::vector<uint8_t> buffer(bytes.size() + 16);
        // Rounds up to a multiple of 16 and adds the offset, so the alignment of the entry is
        // known whatever address the vector got.
        uint8_t* start = buffer.data() + (16 - reinterpret_cast<uintptr_t>(buffer.data()) % 16) % 16 + offset;
        if (start + bytes.size() > buffer.data() + buffer.size())
            start -= 8;
        // Stepping back by 8 above keeps the entry inside the buffer without changing its address
        // modulo 8, so the offset under test remains the same.
        std::memcpy(start, bytes.data(), bytes.size());
        CMeshPartData part;
        ASSERT_TRUE(ReadMeshEntry(start, bytes.size(), {0.5f, 0.5f, 0.5f}, part, EMeshSections::ViewInEntry));
        EXPECT_EQ(std::memcmp(part.positions.GetData(), reference.positions.GetData(), 64), 0);
        EXPECT_EQ(std::memcmp(part.corners.data, reference.corners.data, 24), 0);
        EXPECT_EQ(std::memcmp(part.texCoords.data, reference.texCoords.data, 32), 0);
        // Counted from the end: the extras take the last 16 bytes and the corners the 24 before
        // them.
        const uint8_t* corners = start + bytes.size() - 16 - 24;
        bool inEntry = reinterpret_cast<const uint8_t*>(part.corners.data) == corners;
        // Corners consist of 2-byte fields and may be viewed at even addresses only. They lie 852
        // bytes into the entry, so even offsets give a view and odd ones a copy, with equal
        // contents as compared above.
        EXPECT_EQ(inEntry, reinterpret_cast<uintptr_t>(corners) % 2 == 0) << offset;
        CMeshPartData copy;
        ASSERT_TRUE(ReadMeshEntry(start, bytes.size(), {}, copy, EMeshSections::Copy));
        // In copy mode the data belongs to the part even where the alignment would have allowed a
        // view.
        EXPECT_EQ(copy.corners.data, copy.ownCorners.GetData());
    }
}

// Bounds can be had from the front of an entry without the sections behind them, which the mesh
// reader would refuse as cut short. The limits are 40 + 40 bytes, 40 + 8 x 40, and 248 in the
// six-variant layout.
TEST(FigEntryTest, BoundsOnlyNeedTheHeaderAndTheBounds)
{
    struct {
        std::vector<uint8_t> bytes;
        size_t boundsEnd;
    } cases[] = {{WriteTestFig(MakeTestQuad(1)), 80}, {WriteTestFig(MakeTestQuad(8, '8')), 360},
                 {WriteTestMesh6(MakeTestQuad(6)), 248}};
    for (const auto& c : cases) {
        CBoundingVolume volume;
        EXPECT_TRUE(ReadMeshEntryBounds(c.bytes.data(), c.boundsEnd, {0, 0, 1}, volume)) << c.boundsEnd;
        EXPECT_FALSE(ReadMeshEntryBounds(c.bytes.data(), c.boundsEnd - 1, {0, 0, 1}, volume)) << c.boundsEnd;
        CMeshPartData part;
        ASSERT_TRUE(ReadBytes(c.bytes, {0, 0, 1}, part));
        // Both paths have to blend alike: p3 = 1 picks variant 4 of eight but variant 3 of six.
        EXPECT_EQ(std::memcmp(&volume, &part.bounds, sizeof volume), 0) << c.boundsEnd;
    }
}

// A part list starts with its count, and each name is preceded by its length. The root part has an
// empty parent name.
TEST(FigEntryTest, LinkEntriesListPartsWithTheirParents)
{
    std::vector<uint8_t> bytes = WriteTestLink({{"torso", ""}, {"head", "torso"}, {"arm_l", "torso"}});
    std::vector<CLinkPair> pairs;
    ASSERT_TRUE(ReadLinkEntry(bytes.data(), bytes.size(), pairs));
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[1].part, "head");
    EXPECT_EQ(pairs[1].parent, "torso");
    EXPECT_EQ(pairs[0].parent, "");

    for (size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_FALSE(ReadLinkEntry(bytes.data(), size, pairs)) << size;
        // When size 0 is tried, the list still holds the three pairs read above, so this shows
        // that a refusal empties it.
        EXPECT_TRUE(pairs.empty());
    }
    uint32_t huge = 0x7FFFFFFF;
    std::vector<uint8_t> spoilt = bytes;
    std::memcpy(spoilt.data(), &huge, 4);
    // The count promises far more pairs than the bytes can hold and has to be refused, as does the
    // oversized name length below.
    EXPECT_FALSE(ReadLinkEntry(spoilt.data(), spoilt.size(), pairs));
    spoilt = bytes;
    std::memcpy(spoilt.data() + 4, &huge, 4); // the first name's length
    EXPECT_FALSE(ReadLinkEntry(spoilt.data(), spoilt.size(), pairs));
    std::vector<uint8_t> empty = WriteTestLink({});
    // A list of zero pairs is a success with no pairs, unlike the refusals above, which leave the
    // same empty list.
    EXPECT_TRUE(ReadLinkEntry(empty.data(), empty.size(), pairs));
    EXPECT_TRUE(pairs.empty());
}

} // namespace

#include "core/resources/MappedViewResource.h"

namespace {

// The game's readers take every sample figure of the installation as it lies in the mapped archive:
// the part lists, and every part, at whatever offset the archive put it.
TEST(FigEntryTest, TheSampleFiguresAreReadInPlace)
{
    // The views made below point into the mapping, so the archive is declared outside the loops
    // and stays open while the parts are used.
    CMappedViewResource archive;
    ASSERT_EQ(archive.Open(BRANTOVELLE_GAME_DIR "/res/figures.res", false), 1);
    int parts = 0;
    for (const char* model : {"hut", "pine", "well", "chest", "torch", "arrow"}) {
        uint32_t size = 0;
        const uint8_t* data = archive.GetResource((std::string(model) + ".lnk").c_str(), &size);
        ASSERT_NE(data, nullptr) << model;
        std::vector<CLinkPair> pairs;
        ASSERT_TRUE(ReadLinkEntry(data, size, pairs)) << model;
        for (const CLinkPair& pair : pairs) {
            // Part names in the list lack the model's name, so the resource name is put together
            // from model, part and extension.
            data = archive.GetResource((model + pair.part + ".fig").c_str(), &size);
            ASSERT_NE(data, nullptr) << model << pair.part;
            CMeshPartData part;
            ASSERT_TRUE(ReadMeshEntry(data, size, {0.5f, 0.5f, 0.5f}, part, EMeshSections::ViewInEntry))
                << model << pair.part;
            EXPECT_GT(part.indices.count, 0) << model << pair.part;
            EXPECT_EQ(part.layout, EFigLayout::Plain);
            ++parts;
        }
    }
    // Guards against a run that passes because the lists were empty: six models with hardly a part
    // between them would fail here.
    EXPECT_GT(parts, 7);
    // The human is a model set: its parts, eight-variant, lie in its ".mod" archive.
    uint32_t size = 0;
    const uint8_t* image = archive.GetResource("Human.mod", &size);
    ASSERT_NE(image, nullptr);
    CMappedViewResource mod;
    // The inner archive is opened on bytes lying in the outer one. It is declared later and so
    // destroyed first, before the mapping it was attached to goes away.
    ASSERT_EQ(mod.Attach(image, size), 1);
    // Inside the model set the part list is stored under the bare model name, and the parts below
    // under their own names, without prefix or extension.
    const uint8_t* data = mod.GetResource("Human", &size);
    ASSERT_NE(data, nullptr);
    std::vector<CLinkPair> pairs;
    ASSERT_TRUE(ReadLinkEntry(data, size, pairs));
    ASSERT_EQ(pairs.size(), 48u);
    for (const CLinkPair& pair : pairs) {
        data = mod.GetResource(pair.part.c_str(), &size);
        ASSERT_NE(data, nullptr) << pair.part;
        CMeshPartData part;
        ASSERT_TRUE(ReadMeshEntry(data, size, {0.5f, 0.5f, 0.5f}, part)) << pair.part;
        EXPECT_EQ(part.layout, EFigLayout::Morph8) << pair.part;
    }
}

} // namespace
