// Shared model meshes: parts as ranges of six arrays, their removal, drawing, lighting and
// projection by name.
#include "core/objects/ClassIds.h"
#include "models/mesh/FigureMesh.h"
#include "models/resources/FigureResources.h"
#include "render/materials/Light.h"
#include "render/materials/Material.h"
#include "render/pixel/GraphicsProcessor.h"
#include "MeshTestSupport.h"

namespace {

// RECT is a plain structure without a comparison operator, so the four edges are compared one by
// one.
bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A part whose every value tells which part it belongs to: block positions x = tag, corners and
// indices count from the part's own start.
struct SMeshTestPart {
    std::vector<CPositionBlock> positions;
    std::vector<CPositionBlock> normals;
    std::vector<CTexCoord> texCoords;
    std::vector<CCorner> corners;
    std::vector<CFigExtraValue> extras;
    std::vector<uint16_t> indices;
};

// Makes four vertices per block, with one texture coordinate, corner and extra value for each, and
// three indices per triangle. TaggedPart(2, 2, 3) has 2 position blocks, 8 corners and 9 indices,
// all marked with the tag 2 in x.
SMeshTestPart TaggedPart(float tag, int blocks, int triangles)
{
    SMeshTestPart p;
    for (int b = 0; b < blocks; ++b) {
        CPositionBlock block{};
        CPositionBlock normal{};
        for (int lane = 0; lane < 4; ++lane) {
            block.x[lane] = tag;
            block.y[lane] = float(b);
            block.z[lane] = 5.0f + lane;
            block.w[lane] = 1.0f;
            normal.z[lane] = -1.0f;
        }
        p.positions.push_back(block);
        p.normals.push_back(normal);
        for (int lane = 0; lane < 4; ++lane) {
            // Lane 2 of block 1 is vertex 6. Corners and extras use this number throughout, so
            // each vertex refers to its own position.
            const uint16_t k = uint16_t(4 * b + lane);
            p.texCoords.push_back({tag, float(k)});
            p.corners.push_back({k, k, k});
            p.extras.push_back({k, k});
        }
    }
    // The indices stay within the first block whatever the number of triangles: triangle 3 is (3,
    // 0, 1). A part with triangles therefore needs at least one block.
    for (int t = 0; t < triangles; ++t)
        p.indices.insert(p.indices.end(), {uint16_t(t % 4), uint16_t((t + 1) % 4), uint16_t((t + 2) % 4)});
    return p;
}

// Passes the result of AddPart on: false means that the name was taken and the mesh was left as it
// was.
bool AddTaggedPart(CFigureMesh& mesh, const std::string& name, const SMeshTestPart& p)
{
    return mesh.AddPart(name, p.positions.data(), int(p.positions.size()), p.normals.data(), int(p.normals.size()),
                        p.texCoords.data(), int(p.texCoords.size()), p.corners.data(), int(p.corners.size()),
                        p.extras.data(), int(p.extras.size()), p.indices.data(), int(p.indices.size()));
}

// The part's data as seen through its ranges equals what was added.
void ExpectPartData(const CFigureMesh& mesh, const std::string& name, const SMeshTestPart& p)
{
    const CFigureMesh::SPartRanges* r = mesh.FindPartRanges(name);
    // A failed ASSERT leaves this helper but not the test that called it, which carries on with
    // its next check.
    ASSERT_NE(r, nullptr) << name;
    ASSERT_EQ(r->count[CFigureMesh::POSITIONS], int(p.positions.size()));
    ASSERT_EQ(r->count[CFigureMesh::INDICES], int(p.indices.size()));
    // Inside the arrays: storage behind their ends may still hold stale copies.
    ASSERT_LE(r->start[CFigureMesh::POSITIONS] + r->count[CFigureMesh::POSITIONS], mesh.GetPositions().GetSize());
    ASSERT_LE(r->start[CFigureMesh::TEXCOORDS] + r->count[CFigureMesh::TEXCOORDS], mesh.GetTexCoords().GetSize());
    ASSERT_LE(r->start[CFigureMesh::CORNERS] + r->count[CFigureMesh::CORNERS], mesh.GetCorners().GetSize());
    ASSERT_LE(r->start[CFigureMesh::EXTRAS] + r->count[CFigureMesh::EXTRAS], mesh.GetExtras().GetSize());
    ASSERT_LE(r->start[CFigureMesh::INDICES] + r->count[CFigureMesh::INDICES], mesh.GetIndices().GetSize());
    // Comparing the tag in x is enough to catch a range that points at another part's blocks,
    // because parts in one mesh have different tags.
    for (size_t i = 0; i < p.positions.size(); ++i)
        EXPECT_EQ(mesh.GetPositions()[r->start[CFigureMesh::POSITIONS] + int(i)].x[0], p.positions[i].x[0]) << name;
    for (size_t i = 0; i < p.texCoords.size(); ++i)
        EXPECT_EQ(mesh.GetTexCoords()[r->start[CFigureMesh::TEXCOORDS] + int(i)].s, p.texCoords[i].s) << name;
    // Indices are stored as they were given, counted from the part's own start. Moving a part
    // within the arrays must not change their values, only the start of its range.
    for (size_t i = 0; i < p.indices.size(); ++i)
        EXPECT_EQ(mesh.GetIndices()[r->start[CFigureMesh::INDICES] + int(i)], p.indices[i]) << name;
    for (size_t i = 0; i < p.corners.size(); ++i)
        EXPECT_EQ(mesh.GetCorners()[r->start[CFigureMesh::CORNERS] + int(i)].position, p.corners[i].position);
    for (size_t i = 0; i < p.extras.size(); ++i)
        EXPECT_EQ(mesh.GetExtras()[r->start[CFigureMesh::EXTRAS] + int(i)].normal, p.extras[i].normal);
}

TEST(FigureMeshTest, PartsAreRangesOfTheSharedArrays)
{
    CFigureMesh mesh(nullptr, "hero", 0, 0, 0);
    const SMeshTestPart head = TaggedPart(1, 1, 2), torso = TaggedPart(2, 2, 3);
    // "torso" goes in first although "head" comes before it by name. Ranges follow the order of
    // adding, while the list of names further down comes out sorted.
    ASSERT_TRUE(AddTaggedPart(mesh, "torso", torso));
    ASSERT_TRUE(AddTaggedPart(mesh, "head", head));
    const CFigureMesh::SPartRanges* r = mesh.FindPartRanges("head");
    // "head" lies behind the torso's 2 blocks, 8 corners and 3 * 3 = 9 indices. Its own 6 indices
    // bring the array to 15.
    EXPECT_EQ(r->start[CFigureMesh::POSITIONS], 2);
    EXPECT_EQ(r->start[CFigureMesh::CORNERS], 8);
    EXPECT_EQ(r->start[CFigureMesh::INDICES], 9);
    EXPECT_EQ(mesh.GetIndices().GetSize(), 15);

    // The same name again changes nothing.
    EXPECT_FALSE(AddTaggedPart(mesh, "head", TaggedPart(9, 3, 3)));
    EXPECT_EQ(mesh.GetPositions().GetSize(), 3);
    ExpectPartData(mesh, "head", head);

    std::vector<std::string> names{"first"};
    // The names are added behind what the list already holds, so a caller that reuses a list has
    // to clear it first.
    mesh.GetPartNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"first", "head", "torso"}));
    EXPECT_TRUE(mesh.HasPart("torso"));
    EXPECT_FALSE(mesh.HasPart("Torso"));

    const CPositionBlock* positions = nullptr;
    int blocks = 0, indices = 0;
    // Null may be passed for arrays that the caller does not want.
    ASSERT_TRUE(mesh.GetPartArrays("head", &positions, nullptr, nullptr, &blocks, &indices));
    // The pointer leads straight into the shared array, at the start of the part's range, and is
    // not a copy.
    EXPECT_EQ(positions, mesh.GetPositions().GetData() + 2);
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(indices, 6);
    EXPECT_FALSE(mesh.GetPartArrays("tail", &positions, nullptr, nullptr, &blocks, &indices));

    // 6 C + 8 T + 48 R + 64 P + 64 N + 4 E + 2 I + 176.
    EXPECT_EQ(mesh.GetMemorySize(), 6u * 12 + 8 * 12 + 48 * 2 + 64 * 3 + 64 * 3 + 4 * 12 + 2 * 15 + 176);
    // An empty mesh counts the constant 176 alone. The mesh above, with two parts, three blocks of
    // four vertices and 15 indices, comes to 902.
    EXPECT_EQ(CFigureMesh(nullptr, "empty", 0, 0, 0).GetMemorySize(), 176u);
}

TEST(FigureMeshTest, RemovingAPartKeepsTheOthersOnTheirOwnData)
{
    const SMeshTestPart a = TaggedPart(1, 1, 2), b = TaggedPart(2, 2, 1), c = TaggedPart(3, 1, 3);
    CFigureMesh mesh(nullptr, "hero", 0, 0, 0);
    AddTaggedPart(mesh, "a", a);
    AddTaggedPart(mesh, "b", b);
    AddTaggedPart(mesh, "c", c);
    EXPECT_FALSE(mesh.RemovePart("d"));
    // The part in the middle is removed, so "c" has to move down by the size of "b": its first
    // block goes from 3 to 1, its first corner from 12 to 4 and its first index from 9 to 6.
    ASSERT_TRUE(mesh.RemovePart("b"));
    EXPECT_FALSE(mesh.HasPart("b"));
    EXPECT_EQ(mesh.GetPositions().GetSize(), 2);
    // What stays is the 6 indices of "a" and the 9 of "c".
    EXPECT_EQ(mesh.GetIndices().GetSize(), 15);
    ExpectPartData(mesh, "a", a);
    ExpectPartData(mesh, "c", c);

    // A part without triangles starts at the same index as the part behind it; that one must
    // still move down in the other arrays.
    CFigureMesh flat(nullptr, "flat", 0, 0, 0);
    AddTaggedPart(flat, "a", a);
    // With no triangles in "b", both "b" and "c" start at index 6. Comparing index starts alone
    // would not show that "c" lies behind "b".
    AddTaggedPart(flat, "b", TaggedPart(2, 2, 0));
    AddTaggedPart(flat, "c", c);
    ASSERT_TRUE(flat.RemovePart("b"));
    ExpectPartData(flat, "a", a);
    // The blocks of "c" must now follow directly on the single block of "a", although its index
    // start has not changed.
    ExpectPartData(flat, "c", c);

    // The last part removed: the arrays end where the first one ends.
    ASSERT_TRUE(flat.RemovePart("c"));
    EXPECT_EQ(flat.GetPositions().GetSize(), 1);
    ExpectPartData(flat, "a", a);
}

TEST(FigureMeshTest, PositionsAndColoursByPart)
{
    CFigureMesh mesh(nullptr, "hero", 0, 0, 0);
    AddTaggedPart(mesh, "a", TaggedPart(1, 1, 1));
    AddTaggedPart(mesh, "b", TaggedPart(2, 2, 1));
    // Three blocks are offered for a part of two. The third must be left out, since a write beyond
    // the range would run past this part.
    const SMeshTestPart moved = TaggedPart(7, 3, 0);
    EXPECT_TRUE(mesh.SetPartPositions("b", moved.positions.data(), 3)); // only the part's 2 blocks
    // Block 0 of the shared array belongs to "a", blocks 1 and 2 to "b".
    EXPECT_EQ(mesh.GetPositions()[1].x[0], 7.0f);
    EXPECT_EQ(mesh.GetPositions()[2].x[0], 7.0f);
    EXPECT_EQ(mesh.GetPositions()[0].x[0], 1.0f);
    EXPECT_FALSE(mesh.SetPartPositions("c", moved.positions.data(), 1));

    CAlignedArray<uint32_t> diffuse, specular;
    // The lists belong to the caller and are sized to the part, here 2 blocks of four vertices.
    // They count from the part's own start and not from the start of the shared arrays.
    mesh.FillPartColours("b", 0xFF102030, 0x80000000, diffuse, specular);
    ASSERT_EQ(diffuse.GetSize(), 8);
    ASSERT_EQ(specular.GetSize(), 8);
    EXPECT_EQ(diffuse[7], 0xFF102030u);
    EXPECT_EQ(specular[0], 0x80000000u);
}

// Holds a device, a mesh cache and one mesh with two quads, which are built in memory. The colour
// lists stay in the fixture because a draw gets plain pointers to their data.
class FigureMeshDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        device_ = CreateMeshTestDevice();
        ASSERT_NE(device_, nullptr);
        // The folder need not exist, because the parts are added by hand and no entry is read from
        // an archive.
        resources_ = new CFigureResources(device_, "no such folder/");
        // The fixture takes its own reference to the cache, and below to the mesh. TearDown gives
        // both back with Release.
        resources_->AddRef();
        mesh_ = new CFigureMesh(resources_, "quad", 0, 0, 0);
        mesh_->AddRef();
        // Two quads in front of the camera: one in the left half, one in the right.
        for (const auto& [name, shift] : {std::pair<const char*, float>{"left", -3.0f}, {"right", 1.5f}}) {
            SFigTestMesh quad = MakeQuadAtDepth(1, '1', 5.0f);
            // The whole quad is moved sideways, so the two parts end up next to each other on the
            // screen without overlapping.
            for (CVector& v : quad.vertices[0])
                v.x += shift;
            CMeshPartData data;
            const std::vector<uint8_t> bytes = WriteTestFig(quad);
            ASSERT_TRUE(ReadMeshEntry(bytes.data(), bytes.size(), {}, data));
            // The bytes and the decoded data end with this pass of the loop. From then on the mesh
            // works from what AddPart has put into its own arrays.
            mesh_->AddPart(name, data.positions.GetData(), data.positions.GetSize(), data.normals.GetData(),
                           data.normals.GetSize(), data.texCoords.data, data.texCoords.count, data.corners.data,
                           data.corners.count, data.extras.data, data.extras.count, data.indices.data,
                           data.indices.count);
        }
        // The lists are filled once, for "left". They serve "right" as well, because both quads
        // have four vertices.
        mesh_->FillPartColours("left", 0xFFFFFFFF, 0xFF000000, diffuse_, specular_);
    }
    void TearDown() override
    {
        // SetUp can stop early at a failed ASSERT, which leaves later pointers null. The mesh goes
        // first, then the cache, then the device they were made with.
        if (mesh_ != nullptr)
            mesh_->Release();
        if (resources_ != nullptr)
            resources_->Release();
        if (device_ != nullptr)
            device_->Release();
    }

    // Wraps one draw in a scene of its own and returns the visibility that DrawPart reports. The
    // flags decide whether the part's screen rectangle is kept or cleared.
    int Draw(const char* name, uint32_t flags)
    {
        SFigurePartDraw draw;
        draw.flags = flags;
        draw.diffuse = diffuse_.GetData();
        draw.specular = specular_.GetData();
        device_->m_Device->BeginScene();
        const int result = mesh_->DrawPart(name, draw);
        device_->m_Device->EndScene();
        return result;
    }

    RECT PartRect(const char* name)
    {
        // The start value of -1 differs from the zeros of a cleared rectangle, so the two cannot
        // be confused in a comparison.
        RECT r{-1, -1, -1, -1};
        mesh_->GetPartRect(name, r);
        return r;
    }

    CDXDirect3DDevice* device_ = nullptr;
    CFigureResources* resources_ = nullptr;
    CFigureMesh* mesh_ = nullptr;
    CAlignedArray<uint32_t> diffuse_, specular_;
};

TEST_F(FigureMeshDrawTest, DrawsKeepTheScreenRectanglesOfTheirParts)
{
    // All parts empty: the union is the far-outside start.
    mesh_->UpdateScreenRect();
    // The start is inside out, with the smallest edges at +2000000000 and the largest at
    // -2000000000. The first real rectangle then replaces all four edges by plain minimum and
    // maximum, and the values still fit in 32 bits.
    EXPECT_TRUE(SameRect(mesh_->GetScreenRect(), {2000000000, 2000000000, -2000000000, -2000000000}));

    EXPECT_NE(Draw("left", MESH_DRAWN_BOUNDS), VISIBLE_OUTSIDE);
    EXPECT_NE(Draw("right", MESH_DRAWN_BOUNDS | MESH_CLIP), VISIBLE_OUTSIDE);
    const RECT left = PartRect("left"), right = PartRect("right");
    ASSERT_LT(left.left, left.right);
    ASSERT_LT(right.top, right.bottom);
    // The parts do not overlap in x, which is why the union below can take its left edge from one
    // and its right edge from the other.
    EXPECT_LT(left.right, right.left);
    mesh_->UpdateScreenRect();
    EXPECT_TRUE(SameRect(mesh_->GetScreenRect(), {left.left, std::min(left.top, right.top), right.right,
                                                   std::max(left.bottom, right.bottom)}));

    // A missing part draws nothing and clears nothing; a draw without the bounds bit clears.
    EXPECT_EQ(Draw("middle", MESH_DRAWN_BOUNDS), VISIBLE_OUTSIDE);
    EXPECT_TRUE(SameRect(PartRect("left"), left));
    RECT none;
    EXPECT_FALSE(mesh_->GetPartRect("middle", none));
    // Without the bounds bit the part is drawn, but its stored rectangle is reset to zeros.
    Draw("left", 0);
    EXPECT_TRUE(SameRect(PartRect("left"), {}));
    mesh_->UpdateScreenRect();
    // A cleared rectangle has to be left out of the union. Counted in, its zeros would pull the
    // left and top edges to the corner of the screen.
    EXPECT_TRUE(SameRect(mesh_->GetScreenRect(), right));
}

TEST_F(FigureMeshDrawTest, SpecularFlagTurnsHighlightsOnOnlyAroundTheDraw)
{
    // The start value 7 is neither on nor off, so the final check passes only if GetRenderState
    // has really written the state.
    uint32_t state = 7;
    // Highlights are off before the draw that asks for them, and must be off again after it, so
    // that later draws are not affected.
    device_->m_Device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 0);
    Draw("left", CFigureMesh::kSpecularFlag);
    device_->m_Device->GetRenderState(D3DRENDERSTATE_SPECULARENABLE, &state);
    EXPECT_EQ(state, 0u);
}

TEST_F(FigureMeshDrawTest, OffsetsMoveOnlyTheVerticesThatHaveOne)
{
    // The plain screen transform of the camera: the quad's points, and the same with offsets on
    // the first two vertices only.
    const float* screen = device_->m_Pipeline->Top(STACK_TO_SCREEN);
    CProjectedPoint plain[4], moved[4];
    EXPECT_EQ(mesh_->TransformPart("left", nullptr, 0, screen, plain, 0), 4);
    const CVector offsets[2] = {{0.5f, 0, 0}, {0, -0.5f, 0}};
    // Two offsets are given for four vertices. The count tells TransformPart where the list ends,
    // and the vertices behind it are transformed without an offset.
    EXPECT_EQ(mesh_->TransformPart("left", offsets, 2, screen, moved, 0), 4);
    EXPECT_GT(moved[0].x, plain[0].x);
    EXPECT_EQ(moved[0].y, plain[0].y);
    EXPECT_EQ(moved[1].x, plain[1].x);
    // The check asks just for a change, because whether a lower y in space means a smaller or a
    // larger y on the screen depends on the transform.
    EXPECT_NE(moved[1].y, plain[1].y);
    for (int k = 2; k < 4; ++k) {
        EXPECT_EQ(moved[k].x, plain[k].x);
        EXPECT_EQ(moved[k].y, plain[k].y);
    }
    // The mesh's own positions are untouched; the caller's value reaches the pipeline.
    ITLPipeline* own = device_->m_Pipeline->pipeline;
    // The wrapper hands the work to the real pipeline and notes the value of each call. It is a
    // local object, so the device must get its own pipeline back before this test ends.
    CValueNotingPipeline noting(*own);
    device_->m_Pipeline->pipeline = &noting;
    CProjectedPoint again[4];
    mesh_->TransformPart("left", nullptr, 0, screen, again, 5);
    device_->m_Pipeline->pipeline = own;
    EXPECT_EQ(noting.values, std::vector<int32_t>{5});
    // An undisplaced transform after the displaced one gives the first point again, so the offsets
    // were not written into the mesh.
    EXPECT_EQ(again[0].x, plain[0].x);
    EXPECT_EQ(mesh_->TransformPart("middle", offsets, 2, screen, again, 0), 0);

    // A displaced draw shows the moved vertices: its rectangle grows to the right.
    SFigurePartDraw draw;
    draw.flags = MESH_DRAWN_BOUNDS;
    draw.diffuse = diffuse_.GetData();
    draw.specular = specular_.GetData();
    const CVector far[1] = {{-1.0f, 0, 0}};
    draw.offsets = far;
    draw.offsetCount = 1;
    device_->m_Device->BeginScene();
    mesh_->DrawPart("left", draw);
    // The rectangle is copied between the two draws, because the displaced draw stores its own
    // result for the same part.
    const RECT still = PartRect("left");
    // Both calls get the same record with its offset, but DrawPart leaves the offset aside and
    // DrawPartDisplaced applies it.
    mesh_->DrawPartDisplaced("left", draw);
    device_->m_Device->EndScene();
    // The offset of -1 in x takes the first vertex to the left, so the left edge moves out while
    // the right edge stays with the other vertices.
    EXPECT_LT(PartRect("left").left, still.left);
    EXPECT_EQ(PartRect("left").right, still.right);
}

TEST_F(FigureMeshDrawTest, LightingFillsBothListsFromTheMaterial)
{
    CMaterial material;
    material.Init();
    material.params.emissive[0] = 0.2f;
    material.params.emissive[1] = 0.4f;
    material.params.emissive[2] = 1.0f;
    material.params.specular[0] = 0.5f;
    material.params.specular[1] = 0.999f;
    material.params.specular[2] = 0.0f;
    CAlignedArray<uint32_t> diffuse, specular;
    // With no lights the diffuse colour is the emissive one times 255: 0.2 gives 51 (0x33), 0.4
    // gives 102 (0x66) and 1.0 gives 255. The alpha comes from the argument and not from the
    // material.
    mesh_->LightPart("right", nullptr, 0, &material, 0x80, diffuse, specular);
    ASSERT_EQ(diffuse.GetSize(), 4);
    EXPECT_EQ(diffuse[2], 0x803366FFu); // the alpha given
    EXPECT_EQ(specular[3], 0x80000000u); // without the material's bit 0x10: alpha alone

    // With the bit, the specular colour times 255, truncated.
    material.SetState(material.GetState() | 0x10);
    mesh_->LightPart("right", nullptr, 0, &material, 0x80, diffuse, specular);
    // 0.5 * 255 = 127.5 becomes 127 (0x7F), and 0.999 * 255 = 254.7 becomes 254 (0xFE). Rounding
    // would have given 0x80 and 0xFF.
    EXPECT_EQ(specular[0], 0x807FFE00u);

    // A point light on the side the normals face brightens the quad.
    CLight light;
    light.Init();
    light.SetPosition({1, 1, 1}, {2.0f, 0.5f, 10.0f});
    light.attenuation = 0.001f;
    material.params.diffuse[2] = 1.0f;
    // The light takes the material's colours in at this call, so the diffuse blue has to be set
    // before it.
    light.ApplyMaterial(material.params, 1.0f);
    CLight* lights[] = {&light};
    // The emissive colour is cleared, so that any blue in the result must come from the light.
    material.params.emissive[0] = material.params.emissive[1] = material.params.emissive[2] = 0;
    mesh_->LightPart("right", lights, 1, &material, 0xFF, diffuse, specular);
    // The lowest byte is blue, the one channel in which this test gives the material a diffuse
    // colour.
    EXPECT_GT(diffuse[0] & 0xFF, 0u);
}

TEST_F(FigureMeshDrawTest, RasterisingHandsEveryTriangleToThePixelProcessor)
{
    // The texture has one value throughout, so a pixel that was drawn shows 0x1234 wherever its
    // texel came from. The record keeps bare pointers to both buffers, which must outlive the
    // call.
    std::vector<uint16_t> texture(256 * 256, 0x1234);
    std::vector<uint16_t> target(16 * 16, 0);
    STexturedTriangle record;
    record.target.pixels = target.data();
    record.target.width = record.target.height = record.target.pitch = 16;
    record.target.texture = texture.data();
    // The four corners of the quad at the target's corners.
    const CProjectedPoint points[4] = {{0, 0}, {0, 15}, {15, 0}, {15, 15}};
    EXPECT_EQ(mesh_->RasterisePart("left", points, record), 4);
    // The triangles meet on the line x + y = 15. Pixel (8, 8) has the sum 16 and so lies in the
    // second one, (1, 3, 2).
    EXPECT_EQ(target[8 * 16 + 8], 0x1234);
    // The record holds the last triangle (1, 3, 2): texels of (0, 1), (1, 1), (1, 0) times 255.
    EXPECT_EQ(record.corners[0].v, 255);
    // The corners keep the order of the triangle's indices: corner 1 is vertex 3 with the texture
    // coordinate (1, 1), so its u is 255.
    EXPECT_EQ(record.corners[1].u, 255);
    EXPECT_EQ(record.corners[2].v, 0);
    EXPECT_EQ(mesh_->RasterisePart("middle", points, record), 0);
}

} // namespace
