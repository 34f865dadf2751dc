/*
 * Checks the loading of AMF scenes, from its single steps up to whole files. The first tests call
 * name parsing, mapping paths, mesh building and the node hierarchy directly on hand-built data.
 * The SceneFileTest cases build a scene in memory, write it to a temporary directory and load it,
 * as a rule beside a mapping file compiled from kRoomMapping. RoomScene is their common starting
 * point, so its numbers stand behind many expected values. Two kinds of failure are told apart: a
 * load that returns 0 and leaves no figures, and a thrown CFatalReport whose text is compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "models/scenes/AMFFile.h"
#include "models/scenes/SceneHierarchy.h"
#include "models/scenes/SceneLoader.h"
#include "models/scenes/SceneMesh.h"
#include "platform/MessageBox.h"
#include "support/QuietFatalReports.h"
#include "support/TempDir.h"
#include "writers/AMFWriter.h"
#include "writers/RegCompiler.h"

namespace {

// Wider than the 0.000005 gap that the weld test expects to be merged, so a check with this
// tolerance cannot tell two such positions apart; that test counts positions instead.
constexpr float kSceneEps = 1e-5f;

// The checks are not fatal, so all three coordinates are reported. A failure names the line in
// this helper, not the caller's.
void ExpectNear3(const CVector& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, kSceneEps);
    EXPECT_NEAR(v.y, y, kSceneEps);
    EXPECT_NEAR(v.z, z, kSceneEps);
}

// Built from the whole range, so zero bytes in the binary data are kept; construction from a plain
// char pointer would stop at the first one.
std::string SceneBytesText(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A room with a table standing in it at (1, 1, 0): two boxes, the table a child of the room.
CAMFSourceScene RoomScene()
{
    CAMFSourceScene scene;
    // Two is the smallest count used here that loads; a single frame is refused in
    // BrokenFilesLoadNothing. It has to agree with the 2 passed to MakeAMFBox below, since raising
    // it alone to 3 leaves keys missing.
    scene.frameCount = 2;
    scene.objects.push_back(MakeAMFBox("room", "", "room.um.wo", {0, 0, 0}, {2, 2, 1}, {0, 0, 0}, 2));
    // The corners are given about the table's own origin and its place in the room separately. The
    // load test expects both back that way: corners at 0.5 either side in x and y, and a local
    // position of (1, 1, 0).
    scene.objects.push_back(MakeAMFBox("table", "room", "table.nn.wo", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0.5f}, {1, 1, 0}, 2));
    CAMFMaterial wood;
    wood.name = "table.nn.wo";
    // Spelled with a capital, while the mapping section is [planks.bmp]. The load test still
    // expects the mapped coordinates, so the section must be found regardless of case.
    wood.texture = "Planks.bmp";
    wood.third = "none";
    wood.diffuse[0] = 0.5f;
    // After loading, alpha is found as the fourth diffuse component, params.diffuse[3].
    wood.alpha = 0.75f;
    wood.power = 4.0f;
    scene.materials.push_back(wood);
    // Copied once wood is complete, so the two differ only in name and texture. The wood goes
    // first although the room is the first object, which lets the load test see that materials
    // keep their own order.
    CAMFMaterial walls = wood;
    walls.name = "room.um.wo";
    walls.texture = "walls.bmp";
    scene.materials.push_back(walls);
    return scene;
}

// The planks are the piece (64, 0, 64 x 64) of a 256 x 256 texture; the walls' section lacks its values.
constexpr const char* kRoomMapping = R"([Dimentions]
int Width = 256
int Height = 256
[planks.bmp]
string Main Texture Name = "Camp.bmp"
int X = 64
int Y = 0
int Width = 64
int Height = 64
[walls.bmp]
string Main Texture Name = "camp.bmp"
)";

// GoogleTest builds a new fixture for each test, so both members are set up before a test's body
// and torn down after it.
class SceneFileTest : public ::testing::Test {
protected:
    // Writes the scene and its mapping file and loads it with the mapping path given.
    int Load(const CAMFSourceScene& source, CLoadedScene& out, const char* name = "room.amf")
    {
        // The name's extension matters: ".amf" scenes are mapped and welded, others are not. A
        // second load under the same name writes to the same path.
        const std::string path = dir.Write(std::string("scenes/") + name, SceneBytesText(WriteAMFScene(source)));
        return LoadAMFScene(path, MappingFile(), out);
    }
    std::string MappingFile()
    {
        // The mapping is compiled from its text on each call and written to the same path. A
        // compile error is reported with its message, but the path is still returned.
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(CompileRegSource(kRoomMapping, "room.reg", bytes, error)) << error;
        return dir.Write("Ini's/room.reg", SceneBytesText(bytes));
    }
    // The text of the fatal report the load gives.
    std::string FatalText(const CAMFSourceScene& source, const std::string& mapping = "")
    {
        // An empty mapping stands for the usual compiled one. If the load returns without
        // throwing, whatever its result, the text is empty and the caller's comparison fails.
        const std::string path = dir.Write("scenes/bad.amf", SceneBytesText(WriteAMFScene(source)));
        CLoadedScene out;
        try {
            LoadAMFScene(path, mapping.empty() ? MappingFile() : mapping, out);
        } catch (const CFatalReport& report) {
            // A fatal report in mid-load must not leave half the figures behind in the output.
            EXPECT_TRUE(out.figures.empty());
            return report.what();
        }
        return "";
    }

    CQuietFatalReports quiet;
    TempDir dir;
};

} // namespace

TEST(SceneMaterialNameTest, NamesGiveTheirTextureAndMaterialTypes)
{
    struct Case {
        const char* name;
        int32_t textureType;
        int32_t materialType;
    };
    // A name has its types read only when it has exactly three parts: "box.um.le" gives um = 1 and
    // le = 17. Other names, such as "a.b.c.d" or the empty one, get 1 and 21 without complaint,
    // even though "b" and "c" are no known types.
    const Case cases[] = {
        {"box.um.le", 1, 17}, {"box.NN.CR", 0, 25}, {"box.um", 1, 21},   {"a.b.c.d", 1, 21}, {"box", 1, 21},
        {"x.nn.sk", 0, 21},   {"x.at4.cl", 16, 20}, {"x.sps.wt", 12, 24}, {"", 1, 21},
    };
    for (const Case& c : cases) {
        // No case expects -1, so an output left unwritten shows up as a mismatch.
        int32_t textureType = -1, materialType = -1;
        EXPECT_EQ(ParseMaterialName(c.name, textureType, materialType), 1);
        EXPECT_EQ(textureType, c.textureType) << c.name;
        EXPECT_EQ(materialType, c.materialType) << c.name;
    }
}

TEST(SceneMaterialNameTest, UnknownTypesAreFatal)
{
    CQuietFatalReports quiet;
    int32_t t = 0, m = 0;
    // FAIL is reached only when nothing is thrown. The report quotes the type in lower case, "xx",
    // since types are matched that way, but the whole name as it was given.
    try {
        ParseMaterialName("box.XX.le", t, m);
        FAIL();
    } catch (const CFatalReport& report) {
        EXPECT_STREQ(report.what(), "ParseMaterialName.\n Unknown texture type \"xx\" in material \"box.XX.le\"\n");
    }
    // The texture part is valid here, so that parsing gets as far as the material part.
    try {
        ParseMaterialName("box.um.Zz", t, m);
        FAIL();
    } catch (const CFatalReport& report) {
        EXPECT_STREQ(report.what(), "ParseMaterialName.\n Unknown material type \"zz\" in material \"box.um.Zz\"\n");
    }
}

TEST(SceneMappingPathTest, MappingFilesAreNamedAfterTheScene)
{
    // Only a path with the lower-case "scenes" directory is moved to "Ini's"; the others keep
    // their directory and change just the extension.
    const std::pair<const char*, const char*> cases[] = {
        {"scenes\\hall.amf", "Ini's\\hall.reg"},
        {"data\\hall.amf", "data\\hall.reg"},
        {"Scenes\\hall.amf", "Scenes\\hall.reg"}, // both tests are case-sensitive
    };
    for (const auto& [scene, mapping] : cases)
        EXPECT_EQ(SceneMappingPath(scene, ""), mapping);
    // A mapping path that is not empty wins and is returned unchanged, whatever the scene is
    // called.
    EXPECT_EQ(SceneMappingPath("scenes\\hall.amf", "other\\x.reg"), "other\\x.reg");
}

TEST(SceneMeshTest, SplitThenWeldKeepsDistinctTextureCoordinatesApart)
{
    const CAMFSourceObject box = MakeAMFBox("box", "", "b.um.wo", {0, 0, 0}, {1, 1, 1}, {}, 2);
    CSceneObject object;
    object.positions = box.vertices;
    object.texCoords = box.texCoords;
    // A source face lists three position indices and then three coordinate indices. The position
    // indices also fill the face's third triple.
    for (const auto& f : box.faces)
        object.faces.push_back({{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[0], f[1], f[2]}, {}, 0});
    object.groups = box.groups;
    // The morph frame repeats the base vertices, so split and weld have to reorder and merge it
    // exactly as they do the positions.
    std::vector<CAMFMorphFrame> frames{{1, box.vertices}};

    // The split makes one vertex for each distinct pair of position and coordinate, so the size of
    // this set is the expected count. Afterwards a single index serves for both, which is why p
    // and t must agree.
    std::set<std::pair<uint32_t, uint32_t>> pairs;
    for (const auto& f : box.faces) {
        for (int k = 0; k < 3; ++k)
            pairs.insert({f[k], f[3 + k]});
    }
    SplitByTexCoord(object, frames);
    ASSERT_EQ(object.positions.size(), pairs.size());
    ASSERT_EQ(frames[0].vertices.size(), pairs.size());
    for (const CAMFFace& face : object.faces) {
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(face.p[k], face.t[k]);
    }

    // Welding merges the split vertices back to the box's 8 corners and 4 coordinates, and the
    // morph frame shrinks with them.
    WeldSceneObject(object, frames);
    EXPECT_EQ(object.positions.size(), 8u);
    EXPECT_EQ(object.texCoords.size(), 4u);
    EXPECT_EQ(frames[0].vertices.size(), 8u);
    // Every face names the same corners as before, by position and coordinate.
    for (size_t i = 0; i < box.faces.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            // Split and weld renumber the vertices but keep the faces in order, so face i can be
            // held against source face i by value.
            const CVector& p = object.positions[object.faces[i].p[k]];
            const CVector& expected = box.vertices[box.faces[i][k]];
            ExpectNear3(p, expected.x, expected.y, expected.z);
            const CTexCoord& t = object.texCoords[object.faces[i].t[k]];
            EXPECT_EQ(t.s, box.texCoords[box.faces[i][3 + k]].s);
            EXPECT_EQ(t.t, box.texCoords[box.faces[i][3 + k]].t);
        }
    }
}

TEST(SceneMeshTest, WeldToleranceBlocksNormalsCornersAndBounds)
{
    CSceneObject object;
    // Positions 1 and 0 are 0.000005 apart (welded), 2 is 0.00002 from 0 (kept).
    object.positions = {{0, 0, 0}, {0.000005f, 0, 0}, {0.00002f, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    object.texCoords = {{0, 0}};
    object.faces.push_back({{0, 5, 3}, {0, 0, 0}, {0, 5, 3}, {}, 0});
    object.faces.push_back({{1, 4, 5}, {0, 0, 0}, {1, 4, 5}, {}, 0});
    object.faces.push_back({{3, 3, 4}, {0, 0, 0}, {3, 3, 4}, {}, 0}); // degenerate
    std::vector<CAMFMorphFrame> frames;
    WeldSceneObject(object, frames);
    // Old positions 0 and 1 become 0, and 2, 3, 4 and 5 move down to 1, 2, 3 and 4. The faces are
    // now (0, 4, 2), (0, 3, 4) and (2, 2, 3); the checks below use these new numbers.
    ASSERT_EQ(object.positions.size(), 5u);
    EXPECT_EQ(object.faces[1].p[0], 0u);

    BuildScenePositionBlocks(object);
    // Five positions take two blocks of four lanes, with three lanes to spare. Position 0 is the
    // origin, so only w = 1 tells the padding from lanes left at zero.
    ASSERT_EQ(object.positionBlocks.size(), 2u);
    const CPositionBlock& last = object.positionBlocks[1];
    EXPECT_EQ(last.x[0], 1.0f); // position 4
    for (int lane = 1; lane < 4; ++lane) {
        EXPECT_EQ(last.x[lane], 0.0f); // position 0
        EXPECT_EQ(last.w[lane], 1.0f);
    }

    BuildSceneNormals(object);
    ASSERT_EQ(object.normals.size(), 5u);
    EXPECT_EQ(object.faces[2].normal.Length(), 0.0f);
    // Position 1 is in no face; 2 in the first face and the degenerate one, which adds nothing.
    ExpectNear3(object.normals[1], 0, 0, 0);
    ExpectNear3(object.normals[2], 0, 0, 1); // face (0, 4, 2): (p2 - p1) x (p0 - p1)
    // Position 0 is in the faces with normals (0, 0, 1) and (0, 1, 0). Their sum (0, 1, 1) scaled
    // to length one gives 0.7071 in y and z.
    const float half = std::sqrt(0.5f);
    ExpectNear3(object.normals[0], 0, half, half);
    // Normals are blocked in fours as well. Lane 3 of the second block is a spare one and must
    // hold a usable normal, not zeros.
    ASSERT_EQ(object.normalBlocks.size(), 2u);
    ExpectNear3({object.normalBlocks[1].x[3], object.normalBlocks[1].y[3], object.normalBlocks[1].z[3]},
                object.normals[4].x, object.normals[4].y, object.normals[4].z);

    BuildSceneCorners(object);
    // The used positions 0, 2, 3 and 4, each with its own normal and the one coordinate.
    ASSERT_EQ(object.corners.size(), 4u);
    for (size_t i = 1; i < object.corners.size(); ++i)
        EXPECT_LT(object.corners[i - 1].position, object.corners[i].position);
    // Three faces give nine indices, the degenerate face included. Index 7, for example, is corner
    // 7 % 3 = 1 of face 7 / 3 = 2.
    ASSERT_EQ(object.indices.size(), 9u);
    for (size_t i = 0; i < object.indices.size(); ++i) {
        const CCorner& c = object.corners[object.indices[i]];
        EXPECT_EQ(c.position, object.faces[i / 3].p[i % 3]);
        EXPECT_EQ(c.colour, c.position);
    }
    EXPECT_EQ(object.extras.size(), 4u); // a multiple of four already

    // The positions span 0 to 1 on each axis. The box minimum is relative to the centre, hence
    // -0.5, and the radius reaches from the centre to the farthest position: sqrt(3 x 0.25) =
    // 0.866.
    BuildSceneBounds(object);
    ExpectNear3(object.bounds.centre, 0.5f, 0.5f, 0.5f);
    ExpectNear3(object.bounds.boxMin, -0.5f, -0.5f, -0.5f);
    EXPECT_NEAR(object.bounds.radius, std::sqrt(0.75f), kSceneEps);

    // Six (position, normal) pairs are padded to eight with the last position's next normals.
    CSceneObject six;
    six.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}};
    six.faces.push_back({{0, 1, 2}, {0, 0, 0}, {0, 1, 2}, {}, 0});
    six.faces.push_back({{3, 4, 5}, {0, 0, 0}, {3, 4, 5}, {}, 0});
    BuildSceneNormals(six);
    BuildSceneCorners(six);
    // Six rounds up to eight. Normals 6 and 7 lie past the six positions' own, at the numbers of
    // lanes 2 and 3 in a second block of four.
    ASSERT_EQ(six.extras.size(), 8u);
    EXPECT_EQ(six.extras[6].position, 5);
    EXPECT_EQ(six.extras[6].normal, 6);
    EXPECT_EQ(six.extras[7].position, 5);
    EXPECT_EQ(six.extras[7].normal, 7);

    // Without positions there is no first or last one to pad with and no extent to measure; the
    // steps must leave the lists empty and the radius at zero.
    CSceneObject empty;
    BuildScenePositionBlocks(empty);
    BuildSceneNormals(empty);
    BuildSceneBounds(empty);
    EXPECT_TRUE(empty.positionBlocks.empty());
    EXPECT_TRUE(empty.normalBlocks.empty());
    EXPECT_EQ(empty.bounds.radius, 0.0f);
}

TEST(SceneHierarchyTest, MorphTablesFollowTheirFrames)
{
    // Position and rotation have a key in every frame, morphing only in the frames listed. The
    // single morph vertex has its frame number as x, so an offset read back tells which frames it
    // came from.
    auto record = [](int keys, std::vector<int> morphFrames) {
        CSceneNodeRecord r;
        r.name = "n";
        for (int f = 0; f < keys; ++f) {
            r.positionKeys.push_back({f, {}});
            r.rotationKeys.push_back({f, {1, 0, 0}, 0.0f});
        }
        for (int f : morphFrames)
            r.morphFrames.push_back({f, {{static_cast<float>(f), 0, 0}}});
        return r;
    };
    // Frames before the first morph frame take its shape, and gaps are blended. With morph frames
    // 2 and 4, frames 0 to 2 give 2, frame 3 gives (2 + 4) / 2 = 3 and frame 4 gives 4.
    const std::pair<CSceneNodeRecord, std::vector<float>> cases[] = {
        {record(3, {1, 2}), {1, 1, 2}},
        {record(5, {2, 4}), {2, 2, 2, 3, 4}},
    };
    for (const auto& [r, expected] : cases) {
        CSceneHierarchy hierarchy;
        hierarchy.Build({r}, 0, static_cast<int>(expected.size()) - 1);
        const CSceneNode& node = *hierarchy.GetRoot();
        ASSERT_EQ(node.morphTable.size(), expected.size());
        for (size_t f = 0; f < expected.size(); ++f) {
            // Each entry leads from its frame to the next, and the last one too ends one past the
            // final frame.
            EXPECT_EQ(node.morphTable[f].startFrame, static_cast<int>(f));
            EXPECT_EQ(node.morphTable[f].endFrame, static_cast<int>(f) + 1);
            EXPECT_FLOAT_EQ(node.morphTable[f].offsets[0].x, expected[f]);
        }
        EXPECT_EQ(node.baseOffsets.size(), 1u);
    }
}

TEST(SceneHierarchyTest, KeysTurnRelativeToTheParentAndLeadToTheNext)
{
    CSceneNodeRecord root;
    root.name = "root";
    CSceneNodeRecord child;
    child.name = "child";
    child.parentName = "root";
    for (int f = 0; f < 3; ++f) {
        root.positionKeys.push_back({f, {1, 0, 0}});
        root.rotationKeys.push_back({f, {0, 0, 1}, 0.0f});
        child.positionKeys.push_back({f, {1, 2, 0}});
        // The child turns a quarter about z at frame 1 and stays.
        child.rotationKeys.push_back({f, {0, 0, 1}, f == 0 ? 0.0f : kQuarterTurn});
    }
    // Children are named by their index in the list given to Build, where the child is second; the
    // order in that call must match.
    root.children = {1};
    child.worldPosition = {1, 2, 0};
    root.worldPosition = {1, 0, 0};
    CSceneHierarchy hierarchy;
    hierarchy.Build({root, child}, 0, 2);
    ASSERT_EQ(hierarchy.GetNodes().size(), 2u);
    const CSceneNode& c = *hierarchy.GetNodes()[1];
    // The pivot and the keys are relative to the parent: (1, 2, 0) - (1, 0, 0) = (0, 2, 0).
    ExpectNear3(c.pivot, 0, 2, 0);
    ExpectNear3(c.positionKeys[1].position, 0, 2, 0);
    // Under an identity parent the key keeps its own turn, with the angle negated.
    EXPECT_NEAR(c.rotationKeys[1].orientation.w, std::cos(kQuarterTurn / 2), kSceneEps);
    // A quaternion holds half the angle: 45 degrees gives w = 0.7071 and, with the angle negated,
    // z = -0.7071.
    EXPECT_NEAR(c.rotationKeys[1].orientation.z, -std::sin(kQuarterTurn / 2), kSceneEps);
    // Key 0 leads to key 1 by a quarter turn; equal keys 1 and 2 give no turn about (1, 0, 0).
    EXPECT_NEAR(c.rotationKeys[0].angle, kQuarterTurn, 1e-4f);
    EXPECT_EQ(c.rotationKeys[1].angle, 0.0f);
    ExpectNear3(c.rotationKeys[1].axis, 1, 0, 0);

    // Reset returns to the first keys. worldPosition then holds the key's place relative to the
    // parent, (0, 2, 0), and no longer the record's (1, 2, 0). The reference c was taken before,
    // so the node must stay where it is.
    hierarchy.Reset();
    EXPECT_EQ(hierarchy.time, 0.0);
    ExpectNear3(c.worldPosition, 0, 2, 0);
    EXPECT_EQ(c.rotationCursor, 0);
}

TEST_F(SceneFileTest, ARoomLoadsIntoFiguresPlacedByItsHierarchy)
{
    CLoadedScene scene;
    ASSERT_EQ(Load(RoomScene(), scene), 1);
    ASSERT_EQ(scene.figures.size(), 2u);
    CMorphFigure& room = *scene.figures[0];
    CMorphFigure& table = *scene.figures[1];
    EXPECT_STREQ(table.GetName(), "table");
    // From "table.nn.wo": nn gives texture type 0 and wo material type 18. The room's um gives 1.
    EXPECT_EQ(table.m_TextureType, 0u);
    EXPECT_EQ(table.m_MaterialType, 18u);
    EXPECT_EQ(room.m_TextureType, 1u);

    // The hierarchy in its first frame places the table at its offset in the room.
    ASSERT_EQ(scene.hierarchy.GetNodes().size(), 2u);
    EXPECT_EQ(scene.hierarchy.GetRoot()->figure, &room);
    EXPECT_EQ(scene.hierarchy.GetNodes()[1]->figure, &table);
    ExpectNear3(table.m_LocalPosition, 1, 1, 0);
    ExpectNear3(room.m_LocalPosition, 0, 0, 0);
    EXPECT_EQ(scene.hierarchy.time, 0.0);

    // The table's mesh is in its own frame: welded to 8 positions in 2 blocks, bounds about it.
    ASSERT_EQ(table.m_Positions.GetSize(), 2);
    EXPECT_EQ(table.m_View.positionBlockCount, 2);
    for (int i = 0; i < 8; ++i) {
        const CPositionBlock& b = table.m_Positions[i / 4];
        EXPECT_NEAR(std::fabs(b.x[i % 4]), 0.5f, kSceneEps);
        EXPECT_EQ(b.w[i % 4], 1.0f);
        // Normals point away from the box's middle.
        const CPositionBlock& n = table.m_Normals[i / 4];
        const CVector normal{n.x[i % 4], n.y[i % 4], n.z[i % 4]};
        EXPECT_NEAR(normal.Length(), 1.0f, kSceneEps);
        // The table reaches from z = 0 to 0.5, so its middle is at 0.25 and is taken off before
        // the direction is compared.
        EXPECT_GT(normal.Dot({b.x[i % 4], b.y[i % 4], b.z[i % 4] - 0.25f}), 0.0f);
    }
    ExpectNear3(table.m_EntryBounds.centre, 0, 0, 0.25f);
    ExpectNear3(table.m_EntryBounds.boxMin, -0.5f, -0.5f, -0.25f);
    // Half extents of 0.5, 0.5 and 0.25 give sqrt(0.25 + 0.25 + 0.0625) = 0.75.
    EXPECT_NEAR(table.m_EntryBounds.radius, 0.75f, kSceneEps);
    EXPECT_EQ(table.m_Diffuse.GetSize(), 8);
    // Twelve triangles of three corners each.
    EXPECT_EQ(table.m_Indices.GetSize(), 36);
    EXPECT_EQ(table.m_View.indexCount, 36);
    EXPECT_EQ(table.m_Extras.GetSize() % 4, 0);

    // The planks' piece of the camp texture: (0, 0) -> (0.25, 0.75), (1, 1) -> (0.5, 1.0). The walls'
    // section lacks its values: every coordinate collapses to (0, 1).
    std::set<std::pair<float, float>> planks;
    for (int i = 0; i < table.m_TexCoords.GetSize(); ++i)
        planks.insert({table.m_TexCoords[i].s, table.m_TexCoords[i].t});
    // In s the piece starts at 64 / 256 = 0.25 and is 0.25 wide. In t it is counted from the other
    // edge: 1 - (0 + 64) / 256 = 0.75, up to 1.
    EXPECT_TRUE(planks.count({0.25f, 0.75f}));
    EXPECT_TRUE(planks.count({0.5f, 1.0f}));
    // Once all coordinates are equal, welding leaves a single one.
    ASSERT_EQ(room.m_TexCoords.GetSize(), 1);
    EXPECT_EQ(room.m_TexCoords[0].s, 0.0f);
    EXPECT_EQ(room.m_TexCoords[0].t, 1.0f);

    // Texture slots by main texture, ".bmp" cut off (both spellings once per texture type).
    ASSERT_EQ(scene.textureSlots.size(), 2u);
    // The room's texture comes first here, although the wood leads the material list. The material
    // slots below keep the ".bmp" that these names lose.
    EXPECT_EQ(scene.textureSlots[0].name, "camp");
    EXPECT_EQ(scene.textureSlots[1].name, "Camp");
    ASSERT_EQ(scene.materialSlots.size(), 2u);
    EXPECT_EQ(scene.materialSlots[1].name, "Camp.bmp");
    EXPECT_EQ(scene.materialSlots[1].materialType, 18);

    ASSERT_EQ(scene.materials.size(), 2u);
    EXPECT_EQ(scene.materials[0]->name, "table.nn.wo");
    EXPECT_EQ(scene.materials[0]->secondName, "Planks.bmp");
    EXPECT_EQ(scene.materials[0]->params.diffuse[3], 0.75f);
    EXPECT_EQ(scene.materials[0]->params.power, 4.0f);
    ASSERT_EQ(scene.frames.size(), 2u);
    ASSERT_EQ(scene.frames[1].size(), 1u); // F - 1
    ExpectNear3(scene.frames[1][0].position, 1, 1, 0);
}

TEST_F(SceneFileTest, ScenesWithoutTheAmfExtensionAreNeitherMappedNorWelded)
{
    CLoadedScene scene;
    // The scene's contents are the same as in the test above; only the extension differs, and the
    // load still succeeds.
    ASSERT_EQ(Load(RoomScene(), scene, "room.scn"), 1);
    // 24 corners split by coordinate stay apart; the coordinates stay as exported.
    EXPECT_GT(scene.figures[1]->m_Positions.GetSize(), 2);
    EXPECT_TRUE(scene.textureSlots.empty());
    EXPECT_EQ(scene.figures[1]->m_TextureType, 0u); // no types without the mapping step
}

TEST_F(SceneFileTest, BrokenFilesLoadNothing)
{
    const std::vector<uint8_t> good = WriteAMFScene(RoomScene());
    std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
    // Each case is a prefix of a good file. Leaving off just the last byte must fail too, so
    // nothing at the end is optional.
    for (size_t cut : {size_t{0}, size_t{19}, size_t{20}, size_t{63}, good.size() / 2, good.size() - 1})
        cases.push_back({"cut at " + std::to_string(cut), std::vector<uint8_t>(good.begin(), good.begin() + cut)});
    // Every edit starts from a fresh RoomScene, so the cases do not build on each other and each
    // fails for its own reason.
    auto edited = [&](const char* what, auto edit) {
        CAMFSourceScene s = RoomScene();
        edit(s);
        cases.push_back({what, WriteAMFScene(s)});
    };
    edited("one frame", [](CAMFSourceScene& s) { s.frameCount = 1; });
    edited("missing keys", [](CAMFSourceScene& s) { s.frameCount = 3; });
    // A box has 8 vertices, 4 coordinates and 12 faces, counted from 0. The values 8, 4 and 12 in
    // these three cases are therefore the first ones out of range.
    edited("face past the vertices", [](CAMFSourceScene& s) { s.objects[1].faces[4][1] = 8; });
    edited("face past the coordinates", [](CAMFSourceScene& s) { s.objects[1].faces[4][4] = 4; });
    edited("group past the faces", [](CAMFSourceScene& s) { s.objects[1].groups[0].faces.push_back(12); });
    // With one face in the group, the split lists have three entries; the other faces name more.
    edited("faces in no group", [](CAMFSourceScene& s) { s.objects[1].groups[0].faces = {0}; });
    edited("morph frames falling", [](CAMFSourceScene& s) {
        s.objects[1].morphFrames = {{1, s.objects[1].vertices}, {0, s.objects[1].vertices}};
    });
    // The scene runs to frame 1, but the only morph frame is frame 0, so nothing covers the end.
    edited("morph frames ending early", [](CAMFSourceScene& s) {
        s.frameCount = 2;
        s.objects[1].morphFrames = {{0, s.objects[1].vertices}};
    });
    // Parents are given by name. The added object has the root's name and also names it as parent,
    // so following the links down from "room" would lead to "room" again.
    edited("a loop of parents", [](CAMFSourceScene& s) {
        s.objects.push_back(MakeAMFBox("room", "room", "x.nn.wo", {0, 0, 0}, {1, 1, 1}, {}, 2));
    });
    // A figure's name ends at its first zero byte: the object then has no key record of that name.
    edited("a zero byte in an object's name", [](CAMFSourceScene& s) { s.objects[1].name = std::string("ta\0ble", 6); });
    std::vector<uint8_t> huge = good;
    huge[4] = 0xFF; // N1 far beyond the file
    huge[5] = 0xFF;
    cases.push_back({"too many objects", huge});

    const std::string mapping = MappingFile();
    for (const auto& [what, bytes] : cases) {
        const std::string path = dir.Write("scenes/broken.amf", SceneBytesText(bytes));
        CLoadedScene scene;
        // An entry placed beforehand shows that a failed load neither clears the caller's output
        // nor adds to it.
        scene.textureSlots.push_back({7, "kept"});
        EXPECT_EQ(LoadAMFScene(path, mapping, scene), 0) << what;
        EXPECT_TRUE(scene.figures.empty()) << what;
        EXPECT_EQ(scene.textureSlots.size(), 1u) << what;
    }
}

TEST_F(SceneFileTest, BytesAfterTheLastMaterialAreNotRead)
{
    std::vector<uint8_t> bytes = WriteAMFScene(RoomScene());
    // The counterpart of the file cut by one byte: the counts in the file decide where reading
    // stops, not the file's length.
    bytes.insert(bytes.end(), {0, 1, 2, 3, 4, 5, 6, 7, 8});
    const std::string path = dir.Write("scenes/room.amf", SceneBytesText(bytes));
    CLoadedScene scene;
    ASSERT_EQ(LoadAMFScene(path, MappingFile(), scene), 1);
    EXPECT_EQ(scene.figures.size(), 2u);
    EXPECT_EQ(scene.materials.size(), 2u);
}

TEST_F(SceneFileTest, BrokenScenesGetTheirFatalTexts)
{
    CAMFSourceScene two = RoomScene();
    two.objects[1].parent.clear();
    EXPECT_EQ(FatalText(two), "Scene \"" + dir.File("scenes/bad.amf") +
                                  "\" have more then one top-level object!\nCheck links!\n TopLevelObjects:\nroom\ntable\n");

    // Room and table now name each other, so no object is without a parent. Unlike the loop in
    // BrokenFilesLoadNothing, where a root still exists, this is fatal.
    CAMFSourceScene none = RoomScene();
    none.objects[0].parent = "table";
    EXPECT_EQ(FatalText(none), "Can't find top-level object in hierarchy\n");

    CAMFSourceScene late = RoomScene();
    late.objects[1].positionKeys[0].frame = 1;
    EXPECT_EQ(FatalText(late), "ResolveNodesAMF.\n This version requires start from position 0 !\n");

    CAMFSourceScene pivot = RoomScene();
    pivot.objects[1].pivot = {0.5f, 0, 0};
    EXPECT_EQ(FatalText(pivot), "node table have NONULL pivot\nx = 0.5\ty = 0\tz = 0\n");

    // Only the group's material name changes; the material list still has "table.nn.wo". The
    // report therefore comes from the name the group uses.
    CAMFSourceScene material = RoomScene();
    material.objects[1].groups[0].material = "table.xx.wo";
    EXPECT_EQ(FatalText(material), "ParseMaterialName.\n Unknown texture type \"xx\" in material \"table.xx.wo\"\n");

    // This mapping file was never written. A missing mapping is fatal, while a missing scene, in
    // the next test, shows a message box and returns 0.
    EXPECT_EQ(FatalText(RoomScene(), dir.File("Ini's/missing.reg")),
              "Can't open .reg file \"" + dir.File("Ini's/missing.reg") + "\".\n");
}

TEST_F(SceneFileTest, AMissingFileShowsItsBoxAndLoadsNothing)
{
    std::string shown;
    // The hook writes to the local string by reference, so it has to be taken out again before the
    // test ends. The check in between is not fatal and cannot skip that.
    platform::SetMessageBoxHook([&](const std::string& text, const std::string&, uint32_t) {
        shown = text;
        return 1;
    });
    CLoadedScene scene;
    EXPECT_EQ(LoadAMFScene(dir.File("scenes/none.amf"), "", scene), 0);
    platform::SetMessageBoxHook({});
    EXPECT_EQ(shown, "Can't open file " + dir.File("scenes/none.amf") + ".\n");
}

TEST_F(SceneFileTest, KeyOnlyObjectsAreDroppedInBothLayouts)
{
    for (uint32_t version : {kAMFScaleKeysVersion, 1u}) {
        CAMFSourceScene source = RoomScene();
        source.version = version;
        // The hook has no material name and would be a third child mesh if it were kept. Its morph
        // frame adds data that must be read past correctly in either version for the lamp after it
        // to load.
        CAMFSourceObject hook = MakeAMFBox("hook", "room", "", {0, 0, 0}, {1, 1, 1}, {}, 2);
        hook.keyOnly = true;
        hook.morphFrames = {{1, hook.vertices}};
        source.objects.push_back(hook);
        // Hung on the dropped hook, the lamp is never reached from the room.
        source.objects.push_back(MakeAMFBox("lamp", "hook", "table.nn.wo", {0, 0, 0}, {0.2f, 0.2f, 0.2f}, {1, 1, 2}, 2));
        CLoadedScene scene;
        ASSERT_EQ(Load(source, scene), 1) << version;
        // Room, table and lamp become figures, but only room and table become nodes. The lamp
        // still names a parent, so it does not count as a second top-level object and the load
        // succeeds.
        ASSERT_EQ(scene.figures.size(), 3u);
        EXPECT_STREQ(scene.figures[2]->GetName(), "lamp");
        EXPECT_EQ(scene.hierarchy.GetNodes().size(), 2u);
        // Though outside the hierarchy, the lamp's mesh is built in full: 8 welded corners in 2
        // blocks.
        EXPECT_EQ(scene.figures[2]->m_Positions.GetSize(), 2);
    }
}
