// The figure writer's entries, byte for byte, and the models it makes from their text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/resources/MappedViewResource.h"
#include "writers/FigText.h"
#include "writers/FigWriter.h"

namespace {

struct CFigTestBytes {
    std::vector<uint8_t> bytes;
    CFigTestBytes& Tag(const char* text)
    {
        bytes.insert(bytes.end(), text, text + std::strlen(text));
        return *this;
    }
    CFigTestBytes& U32(std::initializer_list<uint32_t> values)
    {
        for (uint32_t v : values)
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    CFigTestBytes& U16(std::initializer_list<uint16_t> values)
    {
        for (uint16_t v : values) {
            bytes.push_back(static_cast<uint8_t>(v));
            bytes.push_back(static_cast<uint8_t>(v >> 8));
        }
        return *this;
    }
    CFigTestBytes& F(std::initializer_list<float> values)
    {
        for (float v : values) {
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            U32({bits});
        }
        return *this;
    }
};

SFigCorner FigTestCorner(uint16_t p, uint16_t n, uint16_t t)
{
    return {p, n, t};
}

SFigModel FigTestModel(const std::string& text)
{
    CRegDocument document;
    SFigModel model;
    std::string error;
    EXPECT_TRUE(ParseRegSource(text, "test.txt", document, error)) << error;
    EXPECT_TRUE(ParseFigModel(document, "thing", "test.txt", model, error)) << error;
    return model;
}

SFigVec3 FigTestMinus(SFigVec3 a, SFigVec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float FigTestDot(SFigVec3 a, SFigVec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

SFigVec3 FigTestCross(SFigVec3 a, SFigVec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

} // namespace

// Five positions (two blocks, the second padded with position 0), two normals (the block padded
// with the last), corners shared between triangles, and six (position, normal) pairs padded to 8.
TEST(FigWriterTest, PlainEntryIsLaidOutByteForByte)
{
    SFigMesh mesh;
    mesh.materialType = 18;
    mesh.textureType = 1;
    mesh.variants = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 2}}};
    mesh.normals = {{0, 0, 1}, {1, 0, 0}};
    mesh.texCoords = {{0, 0}, {1, 0}, {0, 1}};
    mesh.triangles = {{FigTestCorner(0, 0, 0), FigTestCorner(1, 0, 1), FigTestCorner(2, 0, 2)},
        {FigTestCorner(3, 0, 1), FigTestCorner(2, 0, 2), FigTestCorner(1, 0, 1)},
        {FigTestCorner(4, 1, 0), FigTestCorner(0, 1, 0), FigTestCorner(1, 0, 1)}};
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(BuildFig(mesh, bytes, error)) << error;

    CFigTestBytes want;
    want.Tag("FIG1").U32({2, 1, 3, 9, 6, 8, 0, 18, 1});
    want.F({0.5f, 0.5f, 1, -0.5f, -0.5f, -1, 0.5f, 0.5f, 1, std::sqrt(1.5f)});
    want.F({0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0});
    want.F({0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0});
    want.F({0, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1});
    want.F({0, 0, 1, 0, 0, 1});
    want.U16({0, 2, 3, 4, 3, 2, 5, 1, 2});
    want.U16({0, 0, 0, 0, 1, 0, 1, 0, 1, 2, 0, 2, 3, 0, 1, 4, 1, 0});
    want.U16({0, 0, 0, 1, 1, 0, 2, 0, 3, 0, 4, 1, 4, 2, 4, 3});
    EXPECT_EQ(bytes.size(), 350u);
    EXPECT_EQ(bytes, want.bytes);

    // The dumper points out an index past the corners (the first index, at byte 264, made 6).
    std::string text;
    ASSERT_TRUE(DumpFig(bytes, 0, 0, 0, text, error)) << error;
    EXPECT_EQ(text.find("warning"), std::string::npos) << text;
    bytes[264] = 6;
    ASSERT_TRUE(DumpFig(bytes, 0, 0, 0, text, error)) << error;
    EXPECT_NE(text.find("warning: 1 indices number past the corners\n"), std::string::npos) << text;
}

// Variant v lifts the triangle by v: the bounds and the lanes of every variant in the morph layout.
TEST(FigWriterTest, MorphEntryStoresEightVariantsOfBoundsAndPositions)
{
    SFigMesh mesh;
    for (int v = 0; v < 8; ++v)
        mesh.variants.push_back({{0, 0, float(v)}, {1, 0, float(v)}, {0, 1, float(v)}});
    mesh.normals = {{0, 0, 1}};
    mesh.texCoords = {{0.5f, 0.5f}};
    mesh.triangles = {{FigTestCorner(0, 0, 0), FigTestCorner(1, 0, 0), FigTestCorner(2, 0, 0)}};
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(BuildFig(mesh, bytes, error)) << error;

    CFigTestBytes want;
    want.Tag("FIG8").U32({1, 1, 1, 3, 3, 4, 0, 21, 1});
    for (int v = 0; v < 8; ++v)
        want.F({0.5f, 0.5f, float(v)});
    for (int v = 0; v < 8; ++v)
        want.F({-0.5f, -0.5f, 0});
    for (int v = 0; v < 8; ++v)
        want.F({0.5f, 0.5f, 0});
    for (int v = 0; v < 8; ++v)
        want.F({std::sqrt(0.5f)});
    for (int v = 0; v < 8; ++v)
        want.F({0, 1, 0, 0});
    for (int v = 0; v < 8; ++v)
        want.F({0, 0, 1, 0});
    for (int v = 0; v < 8; ++v)
        want.F({float(v), float(v), float(v), float(v)});
    want.F({0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1});
    want.F({0.5f, 0.5f});
    want.U16({0, 1, 2});
    want.U16({0, 0, 0, 1, 0, 0, 2, 0, 0});
    want.U16({0, 0, 1, 0, 2, 0, 2, 1});
    EXPECT_EQ(bytes.size(), 856u);
    EXPECT_EQ(bytes, want.bytes);

    // The dumper blends with the parameters: (1, 1, 0) is variant 3, (1, 1, 1) variant 7.
    std::string text;
    ASSERT_TRUE(DumpFig(bytes, 1, 1, 0, text, error)) << error;
    EXPECT_NE(text.find("bounds centre 0.5 0.5 3\n"), std::string::npos) << text;
    ASSERT_TRUE(DumpFig(bytes, 1, 1, 1, text, error)) << error;
    EXPECT_NE(text.find("positions from 0 0 7 to 1 1 7\n"), std::string::npos) << text;
    EXPECT_NE(text.find("indices 3 (1 triangles), corners 3, extra values 4\n"), std::string::npos) << text;

    // One byte short of what the counts need is no entry.
    bytes.pop_back();
    EXPECT_FALSE(DumpFig(bytes, 0, 0, 0, text, error));
}

TEST(FigWriterTest, MeshesThatCantBeWrittenAreRefused)
{
    SFigMesh good;
    good.variants = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};
    good.normals = {{0, 0, 1}};
    good.texCoords = {{0, 0}};
    good.triangles = {{FigTestCorner(0, 0, 0), FigTestCorner(1, 0, 0), FigTestCorner(2, 0, 0)}};
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(BuildFig(good, bytes, error));

    SFigMesh threeVariants = good;
    threeVariants.variants.resize(3, good.variants[0]);
    SFigMesh uneven = good;
    uneven.variants.resize(8, good.variants[0]);
    uneven.variants[5].pop_back();
    SFigMesh pastNormals = good;
    pastNormals.triangles[0][2].normal = 1;
    SFigMesh pastPositions = good;
    pastPositions.triangles[0][1].position = 3;
    for (const SFigMesh* mesh : {&threeVariants, &uneven, &pastNormals, &pastPositions})
        EXPECT_FALSE(BuildFig(*mesh, bytes, error));
}

TEST(FigWriterTest, PartListRoundTripsAndBadListsAreRefused)
{
    std::vector<uint8_t> bytes = BuildLnk({{"trunk", ""}, {"crown", "trunk"}});
    CFigTestBytes want;
    want.U32({2, 5}).Tag("trunk").U32({0, 5}).Tag("crown").U32({5}).Tag("trunk");
    EXPECT_EQ(bytes, want.bytes);
    std::vector<std::pair<std::string, std::string>> parts;
    std::string error;
    ASSERT_TRUE(ReadLnk(bytes, parts, error)) << error;
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1], std::make_pair(std::string("crown"), std::string("trunk")));

    std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - 1);
    std::vector<uint8_t> hugeCount = bytes;
    hugeCount[3] = 0x7F;
    std::vector<uint8_t> hugeName = bytes;
    hugeName[7] = 0xFF;
    for (const auto* bad : {&truncated, &hugeCount, &hugeName})
        EXPECT_FALSE(ReadLnk(*bad, parts, error));
}

// Every primitive, turned and moved, has its triangles wound counter-clockwise seen from outside
// (the faces the game draws) and its normals on the same side.
TEST(FigWriterTest, PrimitivesFaceOutwards)
{
    const char* const primitives[] = {
        "box = \"at 1 2 3  size 1 2 3  turn 10 20 30\"",
        "cylinder = \"at 1 2 3  size 1 2 3  turn 90 0 0  sides 7\"",
        "cylinder = \"at 1 2 3  size 2 2 1  top 0.5  sides 5  flat\"",
        "cone = \"at 1 2 3  size 1 1 2  sides 6\"",
        "sphere = \"at 1 2 3  size 1 2 1  sides 9  rings 5\"",
        "capsule = \"at 1 2 3  size 0.5 0.5 2  turn 0 90 0  sides 6  rings 4\"",
        "extrude = \"at 1 2 3  size 2 0.5 1  profile 0 1  -1 -0.5  1 -0.5\"",
        "lathe = \"at 1 2 3  size 1 1 1  sides 6  profile 1 -1  1.2 0  0.5 1\"",
    };
    for (const char* primitive : primitives) {
        SCOPED_TRACE(primitive);
        SFigModel model = FigTestModel(std::string("[part]\nstring ") + primitive + "\n");
        ASSERT_EQ(model.parts.size(), 1u);
        const SFigMesh& mesh = model.parts[0].mesh;
        ASSERT_EQ(mesh.variants.size(), 1u);
        ASSERT_FALSE(mesh.triangles.empty());
        const SFigVec3 centre{1, 2, 3};
        for (const auto& t : mesh.triangles) {
            const auto& p = mesh.variants[0];
            SFigVec3 a = p[t[0].position], b = p[t[1].position], c = p[t[2].position];
            SFigVec3 n = FigTestCross(FigTestMinus(b, a), FigTestMinus(c, a));
            SFigVec3 middle{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
            EXPECT_GT(FigTestDot(n, FigTestMinus(middle, centre)), 0.0f);
            for (const SFigCorner& corner : t)
                EXPECT_GT(FigTestDot(n, mesh.normals[corner.normal]), 0.0f);
        }
    }
}

// A lathe is capped across each end whose radius is not 0, unless it is open: the sky dome has no
// lid across its rim.
TEST(FigWriterTest, AnOpenLatheHasNoCaps)
{
    const std::string lathe = "[part]\nstring lathe = \"size 2 2 2  sides 8  profile 0 1  1 0";
    const SFigModel capped = FigTestModel(lathe + "\"\n");
    const SFigModel open = FigTestModel(lathe + "  open\"\n");
    ASSERT_EQ(capped.parts.size(), 1u);
    ASSERT_EQ(open.parts.size(), 1u);
    // The capped one has 8 more triangles: its lid across the rim at z = 0.
    EXPECT_EQ(capped.parts[0].mesh.triangles.size(), open.parts[0].mesh.triangles.size() + 8);
    const auto& positions = open.parts[0].mesh.variants[0];
    for (const auto& t : open.parts[0].mesh.triangles) {
        int onRim = 0;
        for (const SFigCorner& corner : t)
            onRim += positions[corner.position].z == 0.0f ? 1 : 0;
        EXPECT_LT(onRim, 3) << "a triangle lies across the rim";
    }
}

// Parts that share one picture each take their piece of it: a primitive's texture coordinates are
// fitted into its window (its own clause before the part's), whatever the shape's tiling.
TEST(FigWriterTest, AtlasWindowsHoldEachShapesTextureCoordinates)
{
    SFigModel model = FigTestModel(
        "[body]\n"
        "string capsule = \"size 0.2 0.2 1  sides 8  rings 4  tile 3\"\n"
        "string box blade = \"at 1 0 0  size 0.5 0.1 0.1  tile 4  atlas 0.5 0.75 1 1\"\n"
        "float[] Atlas = 0.25, 0.5, 0.5, 0.625\n");
    ASSERT_EQ(model.parts.size(), 1u);
    const SFigMesh& mesh = model.parts[0].mesh;
    float lo[2][2] = {{9, 9}, {9, 9}}, hi[2][2] = {{-9, -9}, {-9, -9}};
    for (const auto& t : mesh.triangles)
        for (const SFigCorner& corner : t) {
            // The blade lies at x = 0.75..1.25, the capsule about the origin.
            const int shape = mesh.variants[0][corner.position].x > 0.7f ? 1 : 0;
            for (int axis = 0; axis < 2; ++axis) {
                lo[shape][axis] = std::min(lo[shape][axis], mesh.texCoords[corner.texCoord][axis]);
                hi[shape][axis] = std::max(hi[shape][axis], mesh.texCoords[corner.texCoord][axis]);
            }
        }
    const float want[2][4] = {{0.25f, 0.5f, 0.5f, 0.625f}, {0.5f, 0.75f, 1.0f, 1.0f}};
    for (int shape = 0; shape < 2; ++shape) {
        EXPECT_NEAR(lo[shape][0], want[shape][0], 1e-5f) << shape;
        EXPECT_NEAR(lo[shape][1], want[shape][1], 1e-5f) << shape;
        EXPECT_NEAR(hi[shape][0], want[shape][2], 1e-5f) << shape;
        EXPECT_NEAR(hi[shape][1], want[shape][3], 1e-5f) << shape;
    }
}

// A picture laid from the front spans the window, or the rectangle of the texture it names: a head
// takes its face from the square (0, 0)-(128, 128) of a 256-texel texture, top row at the top.
TEST(FigWriterTest, AProjectionLaysTheWindowOntoTheTexturesRectangle)
{
    const std::string box = "[part]\nstring box = \"size 2 2 2  project -1 1 1 -1";
    for (const bool onto : {false, true}) {
        const SFigModel model = FigTestModel(box + (onto ? "  0 0.5 0.5 1" : "") + "\"\n");
        ASSERT_EQ(model.parts.size(), 1u);
        const SFigMesh& mesh = model.parts[0].mesh;
        for (const auto& t : mesh.triangles)
            for (const SFigCorner& corner : t) {
                const SFigVec3& p = mesh.variants[0][corner.position];
                const auto& uv = mesh.texCoords[corner.texCoord];
                const float u = (p.x + 1.0f) / 2.0f, v = (1.0f - p.y) / 2.0f;
                EXPECT_FLOAT_EQ(uv[0], onto ? 0.5f * u : u);
                EXPECT_FLOAT_EQ(uv[1], onto ? 0.5f + 0.5f * v : v);
            }
    }
}

// Model rules scale about the origin per variant corner; a part with its own rule scales its shape
// about its pivot, which itself moves with the model.
TEST(FigWriterTest, MorphRulesGiveEightVariants)
{
    SFigModel model = FigTestModel(
        "[model]\n"
        "float[] Morph 1 = 1, 1, 0.5,  1, 1, 2\n"
        "float[] Morph 2 = 0.5, 1, 1,  2, 1, 1\n"
        "[body]\n"
        "string box = \"at 0 0 1  size 2 2 2\"\n"
        "[head]\n"
        "string Parent = \"body\"\n"
        "float[] Pivot = 0, 0, 2\n"
        "float[] Morph 1 = 1, 1, 1,  1, 1, 1\n"
        "string box = \"at 0 0 2.5  size 1 1 1\"\n");
    ASSERT_TRUE(model.morph);
    ASSERT_EQ(model.parts.size(), 2u);
    const SFigMesh& body = model.parts[0].mesh;
    const SFigMesh& head = model.parts[1].mesh;
    ASSERT_EQ(body.variants.size(), 8u);
    ASSERT_EQ(head.variants.size(), 8u);
    // Variant 3 is corner (1, 1, 0): the body twice as tall and twice as wide along x.
    auto top = [](const std::vector<SFigVec3>& p) {
        SFigVec3 high = p[0];
        for (const SFigVec3& v : p)
            high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
        return high;
    };
    EXPECT_EQ(top(body.variants[0]).z, 1.0f);
    EXPECT_EQ(top(body.variants[0]).x, 0.5f);
    EXPECT_EQ(top(body.variants[3]).z, 4.0f);
    EXPECT_EQ(top(body.variants[3]).x, 2.0f);
    EXPECT_EQ(top(body.variants[3]).y, 1.0f);
    // The head rides on the body's top (pivot 2 -> 4, or 1 at corner 0) but keeps its own shape:
    // its rule replaces the model's, and the rules it leaves out are 1.
    EXPECT_EQ(top(head.variants[3]).z, 5.0f);
    EXPECT_EQ(top(head.variants[3]).x, 0.5f);
    EXPECT_EQ(top(head.variants[0]).z, 2.0f);
    EXPECT_EQ(top(head.variants[0]).x, 0.5f);

    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
    std::string error;
    ASSERT_TRUE(BuildFigModel(model, entries, error)) << error;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].first, "thing.lnk");
    EXPECT_EQ(entries[1].first, "thingbody.fig");
    EXPECT_EQ(entries[2].first, "thinghead.fig");
    EXPECT_EQ(std::string(entries[2].second.begin(), entries[2].second.begin() + 4), "FIG8");
}

TEST(FigWriterTest, MistakesInADescriptionNameTheirLine)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"[a]\nstring box = \"at 1 2\"\n", "test.txt:2: \"at\" takes 3 numbers, not 2"},
        {"[a]\nstring pyramid = \"size 1 1 1\"\n", "test.txt:2: \"pyramid\" is no primitive"},
        {"[a]\nstring box = \"size 1 0 1\"\n", "test.txt:2: a size is above 0"},
        {"[a]\nstring box = \"spin 3\"\n", "test.txt:2: \"spin\" is no clause"},
        {"[a]\nstring box = \"at 0 0 1 1e30\"\n", "test.txt:2: \"1e30\" stands where a clause belongs"},
        {"[a]\nfloat[] Pivot = 0, 0, 1e30\n", "test.txt:2: numbers are at most 10000"},
        {"[a]\nstring cylinder = \"sides 2\"\n", "test.txt:2: \"sides\" is a whole number from 3"},
        {"[a]\nstring Texture Type = \"xx\"\n", "test.txt:2: \"xx\" is no texture type"},
        {"[a]\nstring Material Type = \"gold\"\n", "test.txt:2: \"gold\" is no material type"},
        {"[a]\nstring Parent = \"b\"\nstring box = \"\"\n", "the parent \"b\" of \"a\" is no part"},
        {"[a]\nstring Parent = \"b\"\n[b]\nstring Parent = \"a\"\n", "the parents of \"a\" go round in a circle"},
        {"[a]\nfloat[] Vertices = 0, 0, 0\nint[] Triangles = 0, 0, 1\n", "test.txt:3: triangle 0 numbers a vertex"},
        {"[a]\nfloat[] Morph 1 = 1, 1, 1, 2, 2, 2\n", "a part's morph rule needs the model's"},
        {"[model]\nfloat[] Morph 1 = 1, 2\n[a]\n", "test.txt:2: a morph rule is float[] with 6 values"},
        {"[a]\nstring box = \"atlas 0.5 0 0.25 1\"\n", "test.txt:2: an atlas window is u0 v0 u1 v1 from 0 to 1"},
        {"[a]\nfloat[] Atlas = 0, 0, 1.5, 1\n", "test.txt:2: \"Atlas\" is float[] u0, v0, u1, v1"},
        {"[a]\nstring box = \"project -1 1 1 -1  0 0.5 1.5 1\"\n", "test.txt:2: an atlas window is u0 v0 u1 v1"},
    };
    for (const auto& c : cases) {
        CRegDocument document;
        SFigModel model;
        std::string error;
        ASSERT_TRUE(ParseRegSource(c.text, "test.txt", document, error)) << error;
        EXPECT_FALSE(ParseFigModel(document, "m", "test.txt", model, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    EXPECT_EQ(FigTextureTypeCode("AT4"), 16);
    EXPECT_EQ(FigTextureTypeCode(""), -1);
    EXPECT_EQ(FigMaterialTypeCode("cr"), 25);
}

// Every loose sample model of the installation is complete: its part list, and a whole entry for
// every part. The zones' objects and the levers name them as they are here.
TEST(FigWriterTest, SampleFiguresAreComplete)
{
    CMappedViewResource archive;
    ASSERT_EQ(archive.Open(BRANTOVELLE_GAME_DIR "/res/figures.res", false), 1);
    const char* const models[] = {"boar", "troll", "sword", "axe", "bow", "staff", "helmet", "breastplate",
        "shield", "hut", "pine", "fence", "Lever", "Gate", "chest", "torch", "arrow", "well", "runestone", "cairn",
        "log", "shrine"};
    for (const char* model : models) {
        SCOPED_TRACE(model);
        uint32_t size = 0;
        const uint8_t* data = archive.GetResource((std::string(model) + ".lnk").c_str(), &size);
        ASSERT_NE(data, nullptr);
        std::vector<std::pair<std::string, std::string>> parts;
        std::string error;
        ASSERT_TRUE(ReadLnk(std::vector<uint8_t>(data, data + size), parts, error)) << error;
        ASSERT_FALSE(parts.empty());
        for (const auto& part : parts) {
            data = archive.GetResource((model + part.first + ".fig").c_str(), &size);
            ASSERT_NE(data, nullptr) << part.first;
            std::vector<uint8_t> bytes(data, data + size);
            std::string text;
            EXPECT_TRUE(DumpFig(bytes, 0.5f, 0.5f, 0.5f, text, error)) << part.first << ": " << error;
            // Only the gate changes shape with its morph: its leaves fold back as it opens.
            EXPECT_EQ(bytes[3] == '8', std::string(model) == "Gate") << part.first;
        }
    }
    uint32_t size = 0;
    EXPECT_NE(archive.GetResource("pinecrown.fig", &size), nullptr);
}
