#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/objects/BaseManager.h"
#include "models/FigTestEntries.h"
#include "MeshTestSupport.h"
#include "models/figures/Figure.h"
#include "models/manager/FigureManager.h"
#include "models/figures/FigureClientSpecific.h"
#include "models/interface/I3DFigure.h"
#include "render/TLPipeline.h"
#include "render/pixel/GraphicsProcessor.h"

namespace {

// Builds the figure kinds by the figure manager's type keys, as the figure manager registers them.
class CFigureKindsManager : public CBaseManager {
public:
    const char* GetClassName() const override { return "CFigureKindsManager"; }
    ClassId GetClassId() const override { return ClassId::CFigureManager; }
    CBaseObject* CreateInstance(int32_t type) override { return CreateFigureInstance(type); }
};

// The cursor is a local copy, so its advance is lost; tests that check the advance call LoadMesh
// themselves. A temporary buffer suits figures that copy their sections, but a CSimpleFigure keeps
// pointers into the bytes, so its buffer has to outlive it.
template <class Figure>
bool LoadInto(Figure& figure, const std::vector<uint8_t>& bytes, const CMorphParams& morph = {})
{
    const uint8_t* cursor = bytes.data();
    return figure.LoadMesh(cursor, bytes.size(), morph);
}

// Positions lie in blocks of four with separate x, y and z lanes: vertex 5 is lane 1 of block 1.
// The index is not checked against the block count.
CVector VertexOf(const CFigure& figure, int k)
{
    const CPositionBlock& b = figure.m_View.positions[k / 4];
    return {b.x[k % 4], b.y[k % 4], b.z[k % 4]};
}

// The simple and the morph key both yield ClassId::CFigure, so the class id cannot tell these two
// kinds apart; GetType keeps the key that can.
TEST(FigureTest, ClassIdsDifferFromTheTypeKeys)
{
    CFigureKindsManager manager;
    ASSERT_EQ(manager.Create(nullptr), 1);
    struct {
        int32_t key;
        ClassId id;
        const char* name;
    } cases[] = {{FIGURE_TYPE_SIMPLE, ClassId::CFigure, "CFigure"},
                 {FIGURE_TYPE_MORPH, ClassId::CFigure, "CFigure"},
                 {FIGURE_TYPE_INTERFACE, ClassId::CI3DFigure, "CI3DFigure"},
                 {FIGURE_TYPE_SKY, ClassId::CSkyObject, nullptr}};
    for (const auto& c : cases) {
        CBaseObject* figure = manager.RegisterInstant(c.key, -1);
        ASSERT_NE(figure, nullptr);
        EXPECT_EQ(figure->GetType(), c.key);
        EXPECT_EQ(figure->GetClassId(), c.id) << c.key;
        // A null name in the table means the name is not compared, as for the sky object.
        if (c.name != nullptr) {
            EXPECT_STREQ(figure->GetClassName(), c.name);
        }
    }
    CFakeFigure fake;
    EXPECT_EQ(fake.GetClassId(), ClassId::CFakeFigure);
    EXPECT_STREQ(fake.GetClassName(), "CFakeFigure");
    EXPECT_EQ(fake.Init(), 1);
    // The figures came from the manager, so it destroys them; the test deletes none itself.
    manager.DestroyAll();
}

// Runs the same sequence on both figure kinds through a CFigure pointer: load, ignored second
// load, Done, Init, fresh load.
TEST(FigureTest, MeshLoadsOnceUntilDoneAndInit)
{
    for (int kind = 0; kind < 2; ++kind) {
        std::unique_ptr<CFigure> figure(kind == 0 ? static_cast<CFigure*>(new CMorphFigure)
                                                  : static_cast<CFigure*>(new CSimpleFigure));
        figure->Init();
        std::vector<uint8_t> first = WriteTestFig(MakeTestQuad(8, '8'));
        // With the first weight at 1 this entry puts vertex 0 at x = 1, while the plain quad
        // loaded later has it at 0. The x value therefore tells which of the two entries the
        // figure holds.
        ASSERT_TRUE(LoadInto(*figure, first, {1, 0, 0}));
        EXPECT_TRUE(figure->IsMeshLoaded());
        EXPECT_EQ(VertexOf(*figure, 0).x, 1.0f);
        EXPECT_EQ(figure->m_Diffuse.GetSize(), 4);
        // A second load changes nothing and leaves the cursor where it is.
        std::vector<uint8_t> second = WriteTestFig(MakeTestQuad(1));
        const uint8_t* cursor = second.data();
        // The answer is true although nothing was read, so a caller must look at the cursor, not
        // at the result, to learn whether the entry was consumed.
        EXPECT_TRUE(figure->LoadMesh(cursor, second.size(), {}));
        EXPECT_EQ(cursor, second.data());
        EXPECT_EQ(VertexOf(*figure, 0).x, 1.0f);
        figure->Done();
        EXPECT_EQ(figure->m_View.positionBlockCount, 0);
        figure->Init();
        cursor = second.data();
        ASSERT_TRUE(figure->LoadMesh(cursor, second.size(), {}));
        // A load that does its work leaves the cursor exactly behind the entry, where a following
        // entry would start.
        EXPECT_EQ(cursor, second.data() + second.size());
        EXPECT_EQ(VertexOf(*figure, 0).x, 0.0f);
        figure->Done();
    }
}

// Loading reads the bounds, fits the volume to the positions and sizes the colour lists; the other
// layout starts its specular colours black and opaque.
TEST(FigureTest, LoadingFillsBoundsVolumeAndColourLists)
{
    CMorphFigure figure;
    figure.Init();
    SFigTestMesh mesh = MakeTestQuad(6);
    // The buffer is a temporary that is gone after this statement, so the checks below read data
    // the figure holds itself.
    ASSERT_TRUE(LoadInto(figure, WriteTestMesh6(mesh)));
    EXPECT_EQ(figure.m_MaterialType, 17u);
    EXPECT_EQ(figure.m_TextureType, 3u);
    // This radius is taken from the entry, whereas m_Volume is computed from the positions; the
    // two need not agree.
    EXPECT_EQ(figure.m_EntryBounds.radius, 0.75f);
    EXPECT_EQ(figure.m_Volume.flags, uint32_t(BOUNDING_SPHERE | BOUNDING_BOX));
    EXPECT_EQ(figure.m_Volume.centre.x, 0.5f); // fitted to the quad
    // boxMax is measured from the centre: a quad from 0 to 1 in y gives 0.5, not 1.
    EXPECT_EQ(figure.m_Volume.boxMax.y, 0.5f);
    EXPECT_EQ(figure.m_Volume.centre.z, 0.25f);
    ASSERT_EQ(figure.m_Specular.GetSize(), 4);
    EXPECT_EQ(figure.m_Specular[3], 0xFF000000u);

    // A rejected entry leaves the figure empty and unloaded.
    CMorphFigure broken;
    broken.Init();
    std::vector<uint8_t> bytes = WriteTestFig(MakeTestQuad(1));
    // One missing byte at the very end is the smallest possible cut: what comes before it is
    // intact, yet the entry must be rejected as a whole.
    bytes.resize(bytes.size() - 1);
    EXPECT_FALSE(LoadInto(broken, bytes));
    EXPECT_FALSE(broken.IsMeshLoaded());
    EXPECT_EQ(broken.m_View.positions, nullptr);
    EXPECT_EQ(broken.m_View.cornerCount, 0);
}

TEST(FigureTest, SimpleFigurePointsIntoItsEntry)
{
    std::vector<uint8_t> bytes = WriteTestFig(MakeTestQuad(1));
    // An aligned copy: the sections lie at even offsets, aligned for their values.
    std::unique_ptr<uint64_t[]> storage(new uint64_t[bytes.size() / 8 + 1]);
    auto* entry = reinterpret_cast<uint8_t*>(storage.get());
    // The array has size / 8 + 1 words, so the copy fits whatever the remainder: 30 bytes get 4
    // words, which is 32 bytes.
    std::memcpy(entry, bytes.data(), bytes.size());
    CSimpleFigure figure;
    figure.Init();
    const uint8_t* cursor = entry;
    ASSERT_TRUE(figure.LoadMesh(cursor, bytes.size(), {}));
    const uint8_t* begin = entry;
    const uint8_t* end = entry + bytes.size();
    // The casts to void pointers let views of different element types share one list.
    for (const void* view : {static_cast<const void*>(figure.m_View.texCoords),
                             static_cast<const void*>(figure.m_View.indices),
                             static_cast<const void*>(figure.m_View.corners),
                             static_cast<const void*>(figure.m_View.extras)}) {
        EXPECT_GE(static_cast<const uint8_t*>(view), begin);
        EXPECT_LT(static_cast<const uint8_t*>(view), end);
    }
    // The entry ends with the four corners of 6 bytes each, 24 in all, followed by one more
    // section of 16 bytes. Counting back from the end avoids depending on the sections in front.
    const size_t cornersAt = bytes.size() - 16 - 24;
    uint16_t changed = 3;
    // Writing to the raw entry after the load and seeing the change through the view proves that
    // the corners were not copied.
    std::memcpy(entry + cornersAt, &changed, 2); // corner 0's position
    EXPECT_EQ(figure.m_View.corners[0].position, 3);
    // Positions and normals are the figure's own.
    EXPECT_TRUE(reinterpret_cast<const uint8_t*>(figure.m_View.positions) < begin ||
                reinterpret_cast<const uint8_t*>(figure.m_View.positions) >= end);
    // Done runs while the entry still exists; storage is also declared before the figure and so is
    // destroyed after it.
    figure.Done();
}

TEST(FigureTest, MirroringTwiceIsTheIdentity)
{
    for (int axis = 0; axis < 2; ++axis) {
        CMorphFigure figure;
        figure.Init();
        ASSERT_TRUE(LoadInto(figure, WriteTestFig(MakeTestQuad(8, '8')), {0.3f, 0.6f, 0.2f}));
        // Gives one normal an x and another a y, so that mirroring either axis has a nonzero
        // normal component to work on.
        figure.m_Normals[0].x[1] = 0.5f;
        figure.m_Normals[0].y[2] = -0.25f;
        // One block is 4 vertices x 4 floats x 4 bytes = 64 bytes, and two triangles are 6 indices
        // x 2 bytes = 12.
        std::vector<uint8_t> positions(64), normals(64), indices(12);
        std::memcpy(positions.data(), figure.m_Positions.GetData(), 64);
        std::memcpy(normals.data(), figure.m_Normals.GetData(), 64);
        std::memcpy(indices.data(), figure.m_Indices.GetData(), 12);
        const float x1 = figure.m_Positions[0].x[1], y1 = figure.m_Positions[0].y[1];
        axis == 0 ? figure.MirrorX() : figure.MirrorY();
        EXPECT_EQ(figure.m_Positions[0].x[1], axis == 0 ? -x1 : x1);
        EXPECT_EQ(figure.m_Positions[0].y[1], axis == 1 ? -y1 : y1);
        // Reflecting one axis reverses the winding, so each triangle swaps its first two indices;
        // without the swap, front faces would turn into back faces.
        EXPECT_EQ(figure.m_Indices[0], 1); // (0, 1, 2) turned to (1, 0, 2)
        EXPECT_EQ(figure.m_Indices[1], 0);
        EXPECT_EQ(figure.m_Indices[3], 3); // (1, 3, 2) turned to (3, 1, 2)
        axis == 0 ? figure.MirrorX() : figure.MirrorY();
        // Comparing bytes is stricter than comparing floats: a zero that came back as negative
        // zero would equal the original as a float but fail here.
        EXPECT_EQ(std::memcmp(positions.data(), figure.m_Positions.GetData(), 64), 0);
        EXPECT_EQ(std::memcmp(normals.data(), figure.m_Normals.GetData(), 64), 0);
        EXPECT_EQ(std::memcmp(indices.data(), figure.m_Indices.GetData(), 12), 0);
        figure.Done();
    }
}

TEST(FigureTest, FarPartsAddNothingToTheOwnersBox)
{
    // One distance lies just inside the limit of 10000 and one just outside.
    for (float distance : {9999.0f, 10001.0f}) {
        CMorphFigure figure;
        figure.Init();
        ASSERT_TRUE(LoadInto(figure, WriteTestFig(MakeTestQuad(1))));
        figure.m_LocalPosition = {distance, 0, 0};
        // Has to follow the change of m_LocalPosition, since it builds the world matrix from it;
        // the translation starts at element 12.
        figure.SetWorldTransform(CQuaternion{}, CVector{});
        // The box starts inside out, so the first real point replaces both ends, and untouched
        // values show that the part was skipped.
        float maxX = -1e30f, maxY = -1e30f, maxZ = -1e30f, minX = 1e30f, minY = 1e30f, minZ = 1e30f;
        figure.AccumulateWorldBox(maxX, maxY, maxZ, minX, minY, minZ);
        if (distance < 10000.0f) {
            // The quad runs from 0 to 1 in x, so at 9999 it covers 9999 to 10000.
            EXPECT_EQ(minX, 9999.0f);
            EXPECT_EQ(maxX, 10000.0f);
            EXPECT_EQ(minZ, 0.25f);
            EXPECT_EQ(figure.m_WorldMatrix[12], 9999.0f);
        } else {
            EXPECT_EQ(maxX, -1e30f);
            EXPECT_EQ(minX, 1e30f);
        }
        figure.Done();
    }
}

// Offsets move the first vertices only; offsets beyond the vertices are ignored.
TEST(FigureTest, VertexOffsetsMoveOnlyTheVerticesTheyName)
{
    CMorphFigure figure;
    figure.Init();
    ASSERT_TRUE(LoadInto(figure, WriteTestFig(MakeTestQuad(1))));
    // Two offsets for four vertices: vertex 1 goes from y = 1 to 21, while vertices 2 and 3 keep
    // their places.
    figure.SetVertexOffsets({{10, 0, 0}, {0, 20, 0}});
    CAlignedArray<CPositionBlock> moved;
    figure.ApplyVertexOffsets(moved);
    EXPECT_EQ(moved[0].x[0], 10.0f);
    EXPECT_EQ(moved[0].y[1], 21.0f);
    EXPECT_EQ(moved[0].x[2], 1.0f);
    EXPECT_EQ(moved[0].y[3], 1.0f);
    EXPECT_EQ(moved[0].w[3], 1.0f);
    EXPECT_EQ(figure.m_Positions[0].x[0], 0.0f) << "the figure's own positions stay";
    // Nine offsets would fill three blocks, but the figure has one. The first four are used,
    // taking vertex 3 from x = 1 to 2, and the result stays one block long.
    figure.SetVertexOffsets(std::vector<CVector>(9, CVector{1, 1, 1}));
    figure.ApplyVertexOffsets(moved);
    EXPECT_EQ(moved[0].x[3], 2.0f);
    EXPECT_EQ(moved.GetSize(), 1);

    // The shadow projection applies them too, hands the caller's value to the pipeline, and
    // answers 4 P.
    std::unique_ptr<ITLPipeline> own = GetTLPipeline();
    CValueNotingPipeline pipeline(*own);
    // With the identity matrix the projected points equal the offset model positions, so they can
    // be checked directly.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CProjectedPoint points[4];
    // Replaces the nine offsets rather than adding to them, which is why points[3].x below is 1
    // and not 2.
    figure.SetVertexOffsets({{10, 0, 0}});
    // The answer counts whole blocks, four points for each of the P position blocks, so the
    // caller's array needs room for the padding lanes too.
    EXPECT_EQ(figure.ProjectVertices(pipeline, identity, points, 77), 4);
    EXPECT_EQ(pipeline.values, std::vector<int32_t>{77});
    EXPECT_EQ(points[0].x, 10);
    EXPECT_EQ(points[3].x, 1);
    EXPECT_EQ(points[3].y, 1);
    figure.Done();
}

// Keeps what the two triangle calls receive and ignores the rest. Records are stored by value
// because the caller may refill the same one for its next triangle.
class CRecordingProcessor : public IGraphicsProcessor {
public:
    void PrepareRowConversion(int, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void ConvertRow(uint16_t*, const uint32_t*, int, int) override {}
    void BlendLayer(uint32_t*, const uint32_t*, int, bool) override {}
    void HalvePicture(uint32_t*, const uint32_t*, int) override {}
    void DrawTexturedTriangle(const STexturedTriangle& t) override { textured.push_back(t); }
    void DrawSilhouetteTriangle(const STexturedTriangle& t) override { silhouettes.push_back(t); }
    void DecodeDXT(uint16_t*, const uint8_t*, int, int, int) override {}
    void BlurShadow(uint16_t*, int, int) override {}
    void DarkenShadow(uint16_t*, int, int) override {}
    std::vector<STexturedTriangle> textured, silhouettes;
};

TEST(FigureTest, RasterisedTrianglesCarryTheirTexels)
{
    CMorphFigure figure;
    figure.Init();
    ASSERT_TRUE(LoadInto(figure, WriteTestFig(MakeTestQuad(1))));
    figure.m_TexCoords[1] = {0.5f, 0.25f};
    const CProjectedPoint projected[4] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    CRecordingProcessor processor;
    STexturedTriangle record;
    // The answer is not the number of triangles: it is 4 although two arrive.
    EXPECT_EQ(figure.RasterizeTriangles(processor, projected, record), 4);
    ASSERT_EQ(processor.textured.size(), 2u);
    EXPECT_EQ(processor.textured[0].corners[1].x, 3);
    EXPECT_EQ(processor.textured[0].corners[1].u, 128); // round(0.5 x 255)
    EXPECT_EQ(processor.textured[0].corners[1].v, 64);  // round(0.25 x 255)
    // The second triangle is (1, 3, 2), so its corner 1 is vertex 3, with y = 8 and a u of 1,
    // which becomes 255.
    EXPECT_EQ(processor.textured[1].corners[1].y, 8);
    EXPECT_EQ(processor.textured[1].corners[1].u, 255);
    // The operation in the target selects the processor call: with 1 the same two triangles arrive
    // as silhouettes.
    record.target.operation = 1;
    figure.RasterizeTriangles(processor, projected, record);
    EXPECT_EQ(processor.silhouettes.size(), 2u);
    figure.Done();
}

TEST(FigureTest, FigureRecordsRoundTripAndBrokenOnesAreRefused)
{
    CMorphFigure figure;
    figure.Init();
    ASSERT_TRUE(LoadInto(figure, WriteTestFig(MakeTestQuad(8, '8')), {0.5f, 0, 0}));
    figure.SetName("torso");
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(figure.WriteData(file));
    const long size = std::ftell(file);
    // 297 bytes: a length and the five letters of the name without a terminator, then counted
    // sections. One block takes 64 bytes, four texture coordinates 32, four corners 24, four
    // extras 16 and six indices 12.
    EXPECT_EQ(size, 4 + 5 + 4 + 64 + 4 + 64 + 4 + 32 + 4 + 4 + 24 + 4 + 16 + 4 + 12 + 40 + 8);

    // C requires a repositioning between writing to a stream and reading from it.
    std::rewind(file);
    CMorphFigure copy;
    copy.Init();
    ASSERT_TRUE(copy.ReadPlacement(file));
    EXPECT_STREQ(copy.GetName(), "torso");
    // The record holds the blended positions, so the copy matches without being given any morph
    // weights.
    EXPECT_EQ(std::memcmp(copy.m_Positions.GetData(), figure.m_Positions.GetData(), 64), 0);
    EXPECT_EQ(copy.m_Indices.GetSize(), 6);
    EXPECT_EQ(copy.m_Extras[2].position, 2);
    EXPECT_EQ(copy.m_EntryBounds.radius, figure.m_EntryBounds.radius);
    EXPECT_EQ(copy.m_TextureType, 3u);
    EXPECT_EQ(copy.m_View.cornerCount, 4);

    // Every cut of the record, and a count that the file cannot hold, is refused.
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    std::rewind(file);
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    // The cuts fall at 0, 7 and so on up to 294 of 297 bytes. They include an empty file and, as 7
    // is odd, hit the four-byte fields at varying places.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        FILE* shorter = std::tmpfile();
        std::fwrite(bytes.data(), 1, cut, shorter);
        std::rewind(shorter);
        CMorphFigure refused;
        refused.Init();
        EXPECT_FALSE(refused.ReadData(shorter)) << cut;
        EXPECT_EQ(refused.m_View.positions, nullptr);
        std::fclose(shorter);
    }
    std::vector<uint8_t> huge = bytes;
    const uint32_t count = 0x7FFFFFFF;
    // Offset 9 is the 4-byte name length plus the 5 letters of "torso". The count claims about 128
    // GiB of blocks in a 297-byte file.
    std::memcpy(huge.data() + 9, &count, 4); // the position block count
    FILE* spoilt = std::tmpfile();
    std::fwrite(huge.data(), 1, huge.size(), spoilt);
    std::rewind(spoilt);
    CMorphFigure refused;
    refused.Init();
    EXPECT_FALSE(refused.ReadData(spoilt));
    std::fclose(spoilt);
    figure.Done();
    copy.Done();
}

TEST(FigureTest, CopyFromSharesTheReadOnlySections)
{
    CMorphFigure source;
    source.Init();
    ASSERT_TRUE(LoadInto(source, WriteTestFig(MakeTestQuad(1))));
    source.SetName("head");
    source.m_TexOffsetU = 0.5f;
    source.m_LocalPosition = {1, 2, 3};
    CMorphFigure copy;
    copy.Init();
    // Source and copy start with different offsets, so the 0 checked below shows that the value is
    // reset, neither taken over nor kept.
    copy.m_TexOffsetU = 0.25f;
    copy.CopyFrom(source);
    EXPECT_STREQ(copy.GetName(), "head");
    EXPECT_EQ(copy.m_View.corners, source.m_View.corners);
    EXPECT_EQ(copy.m_View.indexCount, 6);
    // Positions are not shared, so the vertices of a fresh copy cannot be read through its view.
    EXPECT_EQ(copy.m_View.positions, nullptr);
    EXPECT_EQ(copy.m_TexOffsetU, 0.0f);
    EXPECT_EQ(copy.m_LocalPosition.y, 2.0f);
    EXPECT_EQ(copy.m_TextureType, 3u);
    // The copy goes first because its view still points at sections that belong to the source.
    copy.Done();
    source.Done();
}

TEST(FigureTest, ClientHalvesAreCountedAndPointBack)
{
    CMorphFigure figure;
    figure.Init();
    CFigureClientSpecific first, second;
    first.Init();
    second.Init();
    figure.SetClientSpecific(&first);
    EXPECT_EQ(first.GetFigure(), &figure);
    EXPECT_EQ(first.GetRefCount(), 1);
    // Attaching another half first detaches the old one: its back pointer is cleared and its count
    // falls from 1 to 0. The halves are local objects, so a count of 0 must not delete them.
    figure.SetClientSpecific(&second);
    EXPECT_EQ(first.GetFigure(), nullptr);
    EXPECT_EQ(first.GetRefCount(), 0);
    EXPECT_EQ(second.GetFigure(), &figure);
    // The halves are declared after the figure and destroyed before it, so the figure has to let
    // go of its half here, not in its destructor.
    figure.Done();
    EXPECT_EQ(second.GetFigure(), nullptr);
    EXPECT_EQ(second.GetRefCount(), 0);
    EXPECT_EQ(figure.GetClientSpecific(), nullptr);
}

} // namespace
