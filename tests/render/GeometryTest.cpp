// Aligned arrays, the matrices and stacks of the transform pipeline, the frustum test and both
// clippers, with the worked numbers of their rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Quaternion.h"
#include "platform/SoftwareRasterizer.h"
#include "render/AlignedArray.h"
#include "render/Matrix.h"
#include "render/Polyline.h"
#include "render/ProjectedMeshBuilder.h"
#include "render/ScreenClipper.h"
#include "render/TransformPipeline.h"
#include "render/TrianglePlane.h"

namespace {

TEST(AlignedArrayTest, EmptyArrayIsAlignedAndKeepsItsBlockStartInTheWordBefore)
{
    for (size_t count : {size_t{0}, size_t{1}, size_t{7}}) {
        void* array = NewAlignedArray16(count);
        const uintptr_t start = reinterpret_cast<uintptr_t>(array);
        EXPECT_EQ(start % 32, 0u);
        const uintptr_t block = reinterpret_cast<uintptr_t>(CAlignedBuffer::BlockStart(array));
        EXPECT_LE(block, start - sizeof(void*));
        EXPECT_LT(start - block, 32 + sizeof(void*));
        CAlignedBuffer::Free(array);
    }
}

TEST(AlignedArrayTest, GrowthStepIsAnEighthClampedToFourAndTo1024)
{
    struct Case {
        int from, to, capacity;
    };
    for (const Case& c : {Case{100, 101, 112}, Case{4, 5, 8}, Case{20000, 20001, 21024}}) {
        CAlignedArray<int32_t> array;
        array.SetSize(c.from);
        for (int i = 0; i < c.from; ++i)
            array[i] = i;
        array.SetSize(c.to);
        EXPECT_EQ(array.GetCapacity(), c.capacity) << c.from;
        EXPECT_EQ(array.GetSize(), c.to);
        EXPECT_EQ(array[c.from - 1], c.from - 1); // the elements in use survive the move
    }
    CAlignedArray<int32_t> fixed;
    fixed.SetSize(10, 50);
    fixed.SetSize(11);
    EXPECT_EQ(fixed.GetCapacity(), 60);
    fixed.SetSize(3);
    EXPECT_EQ(fixed.GetCapacity(), 60); // shrinking keeps the storage
    fixed.SetSize(0);
    EXPECT_EQ(fixed.GetData(), nullptr);
}

TEST(GeometryTest, TrianglePlaneOfADegenerateTriangleIsZero)
{
    const CVector points[3] = {{1, 2, 3}, {1, 2, 3}, {4, 0, 1}};
    CTrianglePlaneRecord t{0, 1, 2, {}, 5.0f};
    ComputeTrianglePlane(t, points);
    EXPECT_EQ(t.normal.x, 0.0f);
    EXPECT_EQ(t.normal.y, 0.0f);
    EXPECT_EQ(t.normal.z, 0.0f);
    EXPECT_EQ(t.d, 0.0f);

    const CVector flat[3] = {{0, 1, 2}, {0, 0, 2}, {1, 0, 2}};
    CTrianglePlaneRecord up{0, 1, 2, {}, 0.0f};
    ComputeTrianglePlane(up, flat);
    EXPECT_FLOAT_EQ(up.normal.z, 1.0f); // (c - b) x (a - b) = x x y
    EXPECT_FLOAT_EQ(up.d, 2.0f);
}

TEST(GeometryTest, PolylinePadsItsLastBlockWithTheLastPoint)
{
    CPolyline line;
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(line.AddPoint({static_cast<float>(i), 0, 0}), i);
    ASSERT_EQ(line.GetBlocks().GetSize(), 2);
    const CPositionBlock& second = line.GetBlocks()[1];
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(second.x[lane], 5.0f);
        EXPECT_EQ(second.w[lane], 1.0f);
    }
}

TEST(MatrixTest, PushCopiesOntoAnEmptyStackAndMultipliesOntoTheTop)
{
    CTransformPipeline pipeline;
    float a[16], b[16], product[16];
    for (int i = 0; i < 16; ++i) {
        a[i] = static_cast<float>(i + 1);
        b[i] = static_cast<float>((i * 7) % 5);
    }
    pipeline.PushMatrix(3, a);
    EXPECT_EQ(std::memcmp(pipeline.Top(3), a, 64), 0);
    pipeline.PushMatrix(3, b);
    MultiplyMatrix4(product, a, b);
    EXPECT_EQ(std::memcmp(pipeline.Top(3), product, 64), 0);
    pipeline.PopMatrix(3);
    EXPECT_EQ(std::memcmp(pipeline.Top(3), a, 64), 0);
    pipeline.ResetStacks();
    EXPECT_EQ(pipeline.stacks[3].depth, 0);
}

TEST(MatrixTest, BuildersFollowTheirFormulas)
{
    float m[16];
    CTransformPipeline::BuildViewportMatrix(m, 0, 0, 801, 600);
    EXPECT_EQ(m[0], 400.0f); // the halving is an integer shift
    EXPECT_EQ(m[3], 400.0f);
    EXPECT_EQ(m[5], -300.0f);
    EXPECT_EQ(m[7], 300.0f);

    CTransformPipeline::BuildProjection(m, 1.5707964f, 1.3333334f, 1.0f, 101.0f);
    const float c = std::cos(0.7853982f), s = std::sin(0.7853982f);
    EXPECT_FLOAT_EQ(m[0], c);
    EXPECT_FLOAT_EQ(m[5], 1.3333334f * c);
    EXPECT_FLOAT_EQ(m[10], s * 101.0f / 100.0f);
    EXPECT_FLOAT_EQ(m[11], -m[10]);
    EXPECT_FLOAT_EQ(m[14], s);
    EXPECT_EQ(m[15], 0.0f);

    // A quarter turn about z: x goes to y.
    CQuaternion q;
    CQuaternion::SetAngleAxis(q, kQuarterTurn, {0, 0, 1});
    float r[16];
    for (float& v : r)
        v = 9.0f;
    CQuaternion::ToMatrix(q, r);
    EXPECT_NEAR(r[4], 1.0f, 1e-6f); // row 1, column 0
    EXPECT_NEAR(r[0], 0.0f, 1e-6f);
    EXPECT_EQ(r[3], 9.0f); // the other seven elements are left alone
    EXPECT_EQ(r[15], 9.0f);
}

TEST(MatrixTest, ShadowProjectionMovesPointsAlongTheLightOntoTheGround)
{
    float m[16];
    CTransformPipeline::BuildShadowProjection(m, {0, 0, -1});
    for (float v : m)
        EXPECT_FALSE(std::isnan(v));
    EXPECT_EQ(m[2], 0.0f);
    EXPECT_EQ(m[6], 0.0f);
    EXPECT_EQ(m[10], 0.0f);

    const CVector light{5, 5, -8};
    CTransformPipeline::BuildShadowProjection(m, light);
    // The rotation about the vertical axis keeps the light's slant: a point one unit up moves by
    // the light's horizontal run per unit of drop, and lands on z = 0.
    float out[4];
    TransformPoint4(m, 0, 0, 8, out);
    EXPECT_NEAR(std::hypot(out[0], out[1]), std::hypot(5.0f, 5.0f), 1e-4f);
    EXPECT_EQ(out[2], 0.0f);
}

// A stack-2 matrix that is the identity: clip space is object space.
class FrustumTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        float identity[16];
        SetIdentityMatrix4(identity);
        pipeline.PushMatrix(STACK_TO_CLIP, identity);
        pipeline.PushMatrix(STACK_TO_SCREEN, identity);
    }
    CTransformPipeline pipeline;
};

TEST_F(FrustumTest, CornersOnAPlaneAreInsideAndNegativeZeroIsOutside)
{
    EXPECT_EQ(ComputeClipCode(1, 1, 1, 1), 0);   // x = w, y = w, z = w
    EXPECT_EQ(ComputeClipCode(-1, -1, 0, 1), 0); // x = -w, z = 0
    EXPECT_EQ(ComputeClipCode(0, 0, -0.0f, 1), CLIP_NEAR);
    EXPECT_EQ(ComputeClipCode(-1.0f, 0, 0.5f, 1.0f) & CLIP_LEFT, 0);
    EXPECT_NE(ComputeClipCode(-0.0f, 0, 0.5f, -0.0f) & CLIP_LEFT, 0); // w + x = -0.0
    EXPECT_EQ(ComputeClipCode(0, NAN, 0.5f, 1) & CLIP_TOP, CLIP_TOP);
}

TEST_F(FrustumTest, BoxTestDecidesByTheCubeFirstThenTheBox)
{
    CBoundingVolume v;
    v.flags = BOUNDING_SPHERE | BOUNDING_BOX;
    v.centre = {0.0f, 0.0f, 2.0f}; // partly beyond the far plane (z > w = 1)
    v.radius = 0.5f;
    v.boxMin = {-0.1f, -0.1f, 1.0f};
    v.boxMax = {0.1f, 0.1f, 1.2f}; // wholly behind z = w
    EXPECT_EQ(pipeline.TestBox(v), VISIBLE_OUTSIDE);
    v.centre = {0.0f, 0.0f, 0.9f};
    v.boxMin = {-0.1f, -0.1f, -0.1f};
    v.boxMax = {0.1f, 0.1f, 0.05f};
    EXPECT_EQ(pipeline.TestBox(v), VISIBLE_INSIDE);
    v.flags = 0;
    EXPECT_EQ(pipeline.TestBox(v), VISIBLE_PARTLY);

    // A null volume takes the clipping transform: clip codes are written.
    CPositionBlock block{{0, 5, 0, 0}, {0, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}, {1, 1, 1, 1}};
    CTransformedVertex out[4];
    uint8_t codes[4] = {9, 9, 9, 9};
    pipeline.pipeline->SetViewport(100, 100);
    EXPECT_EQ(pipeline.TransformMesh(&block, out, codes, 1, nullptr), VISIBLE_PARTLY);
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(codes[1], CLIP_RIGHT);
}

CTLVertex At(float x, float y, float z = 0.5f) { return {x, y, z, 1.0f, 0xFF000000, 0xFF000000, 0, 0}; }

uint8_t ScreenCode(const CTLVertex& v, float w, float h)
{
    return static_cast<uint8_t>((v.x > w ? 1 : 0) | (v.x <= 0 ? 2 : 0) | (v.y <= 0 ? 4 : 0) | (v.y > h ? 8 : 0));
}

TEST(ScreenClipperTest, EdgesAndCornersAreCutByTheirRules)
{
    CTLVertex v[16] = {At(0, 10), At(50, 10), At(50, 40)};
    uint8_t codes[16];
    for (int i = 0; i < 3; ++i)
        codes[i] = ScreenCode(v[i], 100, 50);
    uint16_t indices[21] = {0, 1, 2};
    int vertexCount = 3, indexCount = 0;
    // x = 0 is outside: the triangle goes through the clipper, which cuts both edges at that vertex.
    EXPECT_EQ(ClipTriangleToScreen(v, codes, indices, vertexCount, indexCount, 100, 50), 1);
    EXPECT_EQ(vertexCount, 5);
    EXPECT_EQ(indexCount, 6);

    // x = width is inside: nothing to clip.
    CTLVertex w[16] = {At(100, 10), At(50, 10), At(50, 40)};
    for (int i = 0; i < 3; ++i)
        codes[i] = ScreenCode(w[i], 100, 50);
    uint16_t inside[21] = {0, 1, 2};
    vertexCount = 3;
    EXPECT_EQ(ClipTriangleToScreen(w, codes, inside, vertexCount, indexCount, 100, 50), 0);
    EXPECT_EQ(indexCount, 3);

    // Across the top-right corner: a pentagon, three triangles.
    CTLVertex c[16] = {At(90, 20), At(110, 20), At(90, -10)};
    for (int i = 0; i < 3; ++i)
        codes[i] = ScreenCode(c[i], 100, 50);
    uint16_t corner[21] = {0, 1, 2};
    vertexCount = 3;
    EXPECT_EQ(ClipTriangleToScreen(c, codes, corner, vertexCount, indexCount, 100, 50), 1);
    EXPECT_EQ(indexCount, 9);
    // The cuts lie on their planes exactly, so the rasterizer's edge rules decide the border pixels.
    for (int i = 3; i < vertexCount; ++i)
        EXPECT_TRUE(c[i].x == 100.0f || c[i].y == 0.0f) << c[i].x << ", " << c[i].y;

    // Wholly outside.
    CTLVertex o[16] = {At(-5, 10), At(-1, 10), At(-3, 20)};
    for (int i = 0; i < 3; ++i)
        codes[i] = ScreenCode(o[i], 100, 50);
    uint16_t none[21] = {0, 1, 2};
    vertexCount = 3;
    EXPECT_EQ(ClipTriangleToScreen(o, codes, none, vertexCount, indexCount, 100, 50), -1);
    EXPECT_EQ(indexCount, 0);
}

// Triangles that cover a 16 x 12 viewport and reach far past its left and top edges, their corners
// at several depths, go through the pipeline's clipping and projection and the rasterizer, on a 20 x
// 16 target whose viewport is the top-left 16 x 12: every pixel of the viewport is drawn, the first
// column and row too (a cut edge that rounding put a hair inside the screen used to leave them out),
// and nothing outside it.
TEST(ScreenClipperTest, ClippedTrianglesFillTheViewportToItsEdgesAndNoFurther)
{
    std::unique_ptr<ITLPipeline> tl = GetTLPipeline();
    tl->SetViewport(16, 12);
    // Corners in normalised screen units (y up) and their w.
    const float places[3][2] = {{-3.3f, 3.1f}, {5.2f, 3.3f}, {-3.1f, -5.3f}};
    for (float w0 : {1.0f, 1.7f, 3.3f, 7.9f}) {
        for (float w1 : {1.3f, 2.9f, 11.0f}) {
            const float ws[3] = {w0, w1, 0.5f * (w0 + w1) + 0.37f};
            CTLVertex v[64];
            uint8_t codes[64];
            for (int i = 0; i < 3; ++i) {
                v[i] = {places[i][0] * ws[i], places[i][1] * ws[i], 0.5f * ws[i], ws[i], 0xFFFF0000, 0xFF000000, 0, 0};
                codes[i] = ComputeClipCode(v[i].x, v[i].y, v[i].z, v[i].rhw);
            }
            const uint16_t indices[3] = {0, 1, 2};
            uint16_t clipped[64];
            int vertexCount = 3, indexCount = 3;
            tl->ClipTriangles(v, codes, indices, clipped, vertexCount, indexCount);
            tl->ProjectClipped(v, vertexCount);

            std::vector<RasterVertex> corners;
            for (int i = 0; i < indexCount; ++i) {
                const CTLVertex& c = v[clipped[i]];
                corners.push_back({c.x, c.y, c.z, c.rhw, c.diffuse, c.specular, c.u, c.v, 0, 0});
            }
            std::vector<uint32_t> pixels(20 * 16, 0xFF404040);
            RasterTarget target;
            target.colour = reinterpret_cast<uint8_t*>(pixels.data());
            target.pitch = 20 * 4;
            target.width = 20;
            target.height = 16;
            target.clip = {0, 0, 16, 12};
            RasterState state;
            state.stageCount = 1;
            state.stages[0].colourOp = D3DTOP_SELECTARG1;
            state.stages[0].colourArg1 = D3DTA_DIFFUSE;
            RasterizeTriangleList(target, state, corners.data(), static_cast<int>(corners.size()));
            std::string drawn, expected;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 20; ++x) {
                    const uint32_t p = pixels[static_cast<size_t>(y) * 20 + x];
                    drawn += p == 0xFFFF0000 ? '#' : (p == 0xFF404040 ? '.' : '?');
                    expected += x < 16 && y < 12 ? '#' : '.';
                }
            EXPECT_EQ(drawn, expected) << "w " << ws[0] << ", " << ws[1] << ", " << ws[2];
        }
    }
}

TEST(ScreenClipperTest, ColoursInterpolateRoundingHalvesToEven)
{
    EXPECT_EQ(LerpColour(0x00000000, 0xFFFFFFFF, 0.5f), 0x80808080u);
    EXPECT_EQ(LerpColour(0x00000000, 0x00000003, 0.5f), 0x00000002u); // 1.5 rounds to 2
    EXPECT_EQ(LerpColour(0x00000000, 0x00000005, 0.5f), 0x00000002u); // 2.5 rounds to 2
}

class ProjectedMeshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The square from (0, 0) to (10, 10) on the ground, projected straight down; s runs along y
        // (the frame's third column), t along x (its first).
        float frame[16] = {10, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        builder.Begin(&positions, &texCoords, &indices, frame, {0, 0, -2}, {5, 5, 10}, 3.0f);
        builder.Reserve(8);
    }
    CAlignedArray<CPositionBlock> positions;
    CAlignedArray<CTexCoord> texCoords;
    CAlignedArray<uint16_t> indices;
    CProjectedMeshBuilder builder;
};

TEST_F(ProjectedMeshTest, TrianglesAreClippedToTheSquareAndTheNearPlane)
{
    // The near plane lies 0.99 above the position (z = 10.99): a vertex above it is cut away.
    builder.AddTriangle({2, 2, 0}, {4, 2, 0}, {3, 4, 12});
    EXPECT_EQ(builder.GetIndexCount(), 6);
    builder.AddTriangle({20, 20, 0}, {22, 20, 0}, {21, 22, 0}); // wholly outside the square
    EXPECT_EQ(builder.GetIndexCount(), 6);
    builder.AddTriangle({0, 2, 0}, {0, 4, 0}, {0, 3, 1}); // on the edge t = 0: kept
    EXPECT_EQ(builder.GetIndexCount(), 9);
    builder.Finish();
    EXPECT_EQ(positions.GetSize(), 3);
    EXPECT_EQ(indices.GetSize(), 9);
    EXPECT_FLOAT_EQ(texCoords[6].t, 0.0f);
    EXPECT_FLOAT_EQ(texCoords[0].s, 0.2f);
    EXPECT_FLOAT_EQ(texCoords[0].t, 0.2f);
    // The unused lane of the last block repeats vertex 0.
    EXPECT_EQ(positions[2].x[1], positions[0].x[0]);
}

TEST_F(ProjectedMeshTest, SpheresOnTheSquaresEdgeTouchIt)
{
    EXPECT_TRUE(builder.TouchesSphere({0, 5, 3}, 0.0f));
    EXPECT_TRUE(builder.TouchesSphere({-1, 5, 3}, 1.5f));
    EXPECT_FALSE(builder.TouchesSphere({-3, 5, 3}, 1.0f));
    EXPECT_FALSE(builder.TouchesSphere({5, 14, 3}, 1.0f));
}

} // namespace

namespace {

// Figures' positions are transformed a block of four at a time: every vertex comes out as the one
// point's transform and division give it, a w of 0 as an rhw of 0 and a w that is not a number
// as one.
TEST(GeometryTest, BlocksTransformAsTheirPointsOneByOne)
{
    std::unique_ptr<ITLPipeline> tl = GetTLPipeline();
    // A projection whose w is 1 + x: x = -1 lands on the eye plane.
    const float m[16] = {1.3f, 0.2f, -0.7f, 5.0f, 0.1f, 2.1f, 0.3f, -3.0f, 0.0f, 0.4f, 1.1f, 0.25f, 1.0f, 0.0f, 0.0f, 1.0f};
    CPositionBlock blocks[2] = {};
    const float xs[8] = {0.5f, -1.0f, 3.25f, std::nanf(""), -7.5f, 0.001f, 123.0f, -0.999f};
    for (int i = 0; i < 8; ++i) {
        blocks[i / 4].x[i % 4] = xs[i];
        blocks[i / 4].y[i % 4] = 0.3f * static_cast<float>(i) - 1.0f;
        blocks[i / 4].z[i % 4] = 2.0f - 0.45f * static_cast<float>(i);
    }
    CTransformedVertex out[8];
    EXPECT_EQ(tl->TransformBlocks(m, blocks, out, 2), VISIBLE_INSIDE);
    for (int i = 0; i < 8; ++i) {
        float p[4];
        TransformPoint4(m, blocks[i / 4].x[i % 4], blocks[i / 4].y[i % 4], blocks[i / 4].z[i % 4], p);
        const float rhw = p[3] != 0.0f ? 1.0f / p[3] : 0.0f;
        const float expected[4] = {p[0] * rhw, p[1] * rhw, p[2] * rhw, rhw};
        EXPECT_EQ(std::memcmp(&out[i], expected, sizeof(expected)), 0) << "vertex " << i;
    }
    EXPECT_EQ(out[1].rhw, 0.0f);
    EXPECT_TRUE(std::isnan(out[3].rhw));
}

} // namespace
