/*
 * Checks the geometry that interface figures build from screen pixels and texels, then draws such
 * figures on a small windowed device. A builder takes a depth, a divisor s and a rectangle or
 * centre on an 800 x 600 screen; it fills the view with vertices in pixels / s and sets position
 * and scale so that they land on the requested pixels. Indices name corners, and corners name
 * positions and texture coordinates, so the tests follow that chain. Building again replaces the
 * previous shape without a Done in between. The drawing tests also check that Draw leaves the
 * matrix stacks as it found them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "core/base/ReportError.h"
#include "models/figures/FigureClientSpecific.h"
#include "models/interface/I3DFigure.h"
#include "platform/DDraw.h"
#include "platform/MessageBox.h"
#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"
#include "render/PixelFormat.h"
#include "render/TransformPipeline.h"
#include "render/Visualizator.h"
#include "render/textures/Texture.h"
#include "runtime/Settings.h"

namespace {

// At depth z, half the screen width of 400 pixels spans kK x z units; the expected positions and
// scales below rest on this.
constexpr float kK = kInterfaceViewFactor;

// Returns local units, pixels / s relative to the figure's own origin, not screen positions.
CVector InterfaceVertex(const CI3DFigure& figure, int k)
{
    const CPositionBlock& b = figure.m_View.positions[k / 4];
    return {b.x[k % 4], b.y[k % 4], b.z[k % 4]};
}

// The texture coordinate of texels (u, v) with the builders' half-texel shift.
CTexCoord Texels(float u, float v) { return {u / 256.0f + 1.0f / 512.0f, 1.0f - v / 256.0f - 1.0f / 512.0f}; }

// The number i counts texture coordinates, not corners; where shapes share coordinates, callers
// pass the number stored in the corner.
void ExpectTexCoord(const CI3DFigure& figure, int i, CTexCoord expected)
{
    EXPECT_FLOAT_EQ(figure.m_View.texCoords[i].s, expected.s) << i;
    EXPECT_FLOAT_EQ(figure.m_View.texCoords[i].t, expected.t) << i;
}

// Copies the indices into a vector of int so that a whole list can be compared and printed at
// once.
std::vector<int> Indices(const CI3DFigure& figure)
{
    return std::vector<int>(figure.m_View.indices, figure.m_View.indices + figure.m_View.indexCount);
}

TEST(I3DFigureTest, InitPlacesTheFigureInFrontOfTheInterfaceCamera)
{
    CI3DFigure figure;
    EXPECT_EQ(figure.Init(), 1);
    EXPECT_EQ(figure.m_LocalPosition.z, 10.0f);
    EXPECT_EQ(figure.m_UniformDiffuse, 0xFF000000u);
    EXPECT_EQ(figure.m_Volume.flags, 0u);
    EXPECT_EQ(figure.GetScale(), 1.0f);
    EXPECT_EQ(figure.m_Visible, 1);
    EXPECT_EQ(figure.GetClassId(), ClassId::CI3DFigure);
    figure.SetScale(2.0f);
    // Changes the y element alone: GetScale still answers 2 and the z element keeps its 2.
    figure.SetScaleY(3.0f);
    EXPECT_EQ(figure.GetScale(), 2.0f);
    EXPECT_EQ(figure.m_ScaleMatrix[5], 3.0f);
    EXPECT_EQ(figure.m_ScaleMatrix[10], 2.0f);
}

TEST(I3DFigureTest, ScreenPositionsRoundTrip)
{
    CI3DFigure figure;
    figure.Init();
    // The screen centre (400, 300) lies on the camera axis, so x and y are 0 at whatever depth.
    figure.SetScreenPosition(400, 300, 7.0f);
    EXPECT_EQ(figure.m_LocalPosition.x, 0.0f);
    EXPECT_EQ(figure.m_LocalPosition.y, 0.0f);
    const float points[][3] = {{400, 300, 7}, {0, 0, 10}, {800, 600, 10}, {123, 456, 3.5f}};
    for (const auto& p : points) {
        figure.SetScreenPosition(p[0], p[1], p[2]);
        float x, y, z;
        figure.GetScreenPosition(x, y, z);
        EXPECT_NEAR(x, p[0], 1e-3f);
        EXPECT_NEAR(y, p[1], 1e-3f);
        // Depth is stored as given and compares exactly, while x and y are multiplied by the depth
        // and divided again, which costs some rounding.
        EXPECT_EQ(z, p[2]);
    }
    figure.SetScreenPosition(800, 600, 10);
    EXPECT_FLOAT_EQ(figure.m_LocalPosition.x, kK * 10);
    // Both axes are divided by 400, so the bottom edge gives (600 - 300) / 400 = 0.75.
    EXPECT_FLOAT_EQ(figure.m_LocalPosition.y, 0.75f * kK * 10);
}

TEST(I3DFigureTest, QuadsFollowTheirTable)
{
    CI3DFigure figure;
    figure.Init();
    ASSERT_TRUE(figure.BuildQuad(10, 2, 100, 50, 140, 70, 16, 32, 48, 40));
    ASSERT_EQ(figure.m_View.positionBlockCount, 1);
    const float w = 10, h = 5; // (x1 - x0) / 2 / s, (y1 - y0) / 2 / s
    // The left column comes first, then the right, each from top to bottom; y grows downwards as
    // on the screen. For 100 to 140 and s = 2, w is 40 / 2 / 2 = 10.
    const CVector expected[4] = {{-w, -h, 0}, {-w, h, 0}, {w, -h, 0}, {w, h, 0}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(InterfaceVertex(figure, k).x, expected[k].x);
        EXPECT_EQ(InterfaceVertex(figure, k).y, expected[k].y);
        EXPECT_EQ(InterfaceVertex(figure, k).z, 0.0f);
        EXPECT_EQ(figure.m_View.positions[0].w[k], 1.0f);
        EXPECT_EQ(figure.m_View.corners[k].position, k);
        EXPECT_EQ(figure.m_View.corners[k].texCoord, k);
        EXPECT_EQ(figure.m_View.corners[k].colour, 0);
    }
    // Texel (16, 32) becomes s = 0.0625 + 0.00195 and t = 1 - 0.125 - 0.00195: t runs against v.
    ExpectTexCoord(figure, 0, Texels(16, 32));
    ExpectTexCoord(figure, 1, Texels(16, 40));
    ExpectTexCoord(figure, 2, Texels(48, 32));
    ExpectTexCoord(figure, 3, Texels(48, 40));
    EXPECT_EQ(Indices(figure), (std::vector<int>{0, 1, 2, 1, 3, 2}));
    ASSERT_EQ(figure.m_View.normalBlockCount, 1);
    EXPECT_EQ(figure.m_View.normals[0].z[2], 1.0f);
    EXPECT_EQ(figure.m_View.normals[0].w[2], 1.0f);
    EXPECT_EQ(figure.m_Diffuse.GetSize(), 4);
    // Placed at the centre (120, 60); the scale turns local pixels / s into units at depth 10.
    float x, y, z;
    figure.GetScreenPosition(x, y, z);
    EXPECT_NEAR(x, 120, 1e-3f);
    EXPECT_NEAR(y, 60, 1e-3f);
    // One pixel at depth 10 is kK x 10 / 400 units. The extra factor 2 undoes the division by s,
    // so a local half width of 10 covers 20 pixels.
    EXPECT_FLOAT_EQ(figure.GetScale(), 2 * kK * 10 / 400);

    // Mirrored: one texel further left. Upside down: a negative half height, nothing reordered.
    ASSERT_TRUE(figure.BuildQuad(10, 2, 100, 70, 140, 50, 48, 32, 16, 40));
    // u runs from 48 down to 16, so both ends drop by one, to 47 and 15, while v is untouched.
    ExpectTexCoord(figure, 0, Texels(47, 32));
    ExpectTexCoord(figure, 3, Texels(15, 40));
    // The half height is (50 - 70) / 2 / 2 = -5, which swaps the top and bottom vertices and
    // thereby reverses the winding on screen.
    EXPECT_EQ(InterfaceVertex(figure, 0).y, 5.0f);
    EXPECT_EQ(InterfaceVertex(figure, 1).y, -5.0f);
    EXPECT_EQ(Indices(figure), (std::vector<int>{0, 1, 2, 1, 3, 2}));
    figure.Done();
}

TEST(I3DFigureTest, OneCellGridIsAQuadPlacedByItsTopLeft)
{
    CI3DFigure quad, grid;
    quad.Init();
    grid.Init();
    ASSERT_TRUE(quad.BuildQuad(10, 1, 100, 50, 140, 70, 48, 32, 16, 40));
    ASSERT_TRUE(grid.BuildGrid(10, 1, 100, 50, 140, 70, 48, 32, 16, 40, 1, 1));
    ASSERT_EQ(grid.m_View.cornerCount, 4);
    // Compares corner by corner, because the two builders need not number their vertices alike.
    for (int c = 0; c < 4; ++c) {
        const CVector q = InterfaceVertex(quad, quad.m_View.corners[c].position);
        const CVector g = InterfaceVertex(grid, grid.m_View.corners[c].position);
        // The grid's origin is its top left and the quad's its centre, so they differ by half of
        // 40 x 20 pixels.
        EXPECT_EQ(g.x - 20, q.x) << c;
        EXPECT_EQ(g.y - 10, q.y) << c;
    }
    // No mirror lowering in the grid.
    ExpectTexCoord(grid, grid.m_View.corners[0].texCoord, Texels(48, 32));
    EXPECT_EQ(Indices(grid), Indices(quad));
    float x, y, z;
    grid.GetScreenPosition(x, y, z);
    EXPECT_NEAR(x, 100, 1e-3f);
    EXPECT_NEAR(y, 50, 1e-3f);

    // Three columns, two rows: 12 points in 3 blocks, every cell with the whole texture rectangle.
    ASSERT_TRUE(grid.BuildGrid(10, 1, 0, 0, 30, 20, 0, 0, 64, 64, 3, 2));
    // (3 + 1) x (2 + 1) = 12 points fill 3 blocks. Neighbouring cells share points but not
    // corners: 6 cells give 24 corners and 36 indices.
    EXPECT_EQ(grid.m_View.positionBlockCount, 3);
    EXPECT_EQ(grid.m_View.cornerCount, 24);
    EXPECT_EQ(grid.m_View.indexCount, 36);
    const CCorner& bottomRight = grid.m_View.corners[4 * 5 + 3]; // cell 5: column 2, row 1
    // Points are numbered row by row: row 2 x 4 points + column 3 = 11.
    EXPECT_EQ(bottomRight.position, 11);
    EXPECT_EQ(bottomRight.texCoord, 3);
    EXPECT_EQ(InterfaceVertex(grid, 11).x, 30.0f);
    EXPECT_EQ(InterfaceVertex(grid, 11).y, 20.0f);
    // Cell 5 starts at index 5 x 6 = 30 and at corner 5 x 4 = 20; the index holds the corner
    // number, not the point number.
    EXPECT_EQ(grid.m_View.indices[30], 20);
    quad.Done();
    grid.Done();
}

TEST(I3DFigureTest, FramesAndBorderedQuads)
{
    CI3DFigure frame;
    frame.Init();
    ASSERT_TRUE(frame.BuildRectFrame(10, 1, 0, 0, 100, 50, 10, 0, 0, 200, 100));
    // Vertices 0 to 3 are the outer rectangle and 4 to 7 the inner one, moved in by the border:
    // -50 + 10 = -40 and 25 - 10 = 15.
    EXPECT_EQ(InterfaceVertex(frame, 4).x, -40.0f);
    EXPECT_EQ(InterfaceVertex(frame, 7).y, 15.0f);
    // bu = 10 x 200 / 100 = 20 texels, bv = 10 x 100 / 50 = 20 texels.
    ExpectTexCoord(frame, 4, Texels(20, 20));
    ExpectTexCoord(frame, 7, Texels(180, 80));
    // Two triangles for each side, in the order top, right, bottom, left. No triangle consists of
    // inner vertices alone, so the middle stays open.
    EXPECT_EQ(Indices(frame), (std::vector<int>{0, 4, 2, 4, 6, 2, 2, 6, 3, 6, 7, 3, 3, 7, 1, 7, 5, 1, 1, 5, 0, 5, 4, 0}));

    CI3DFigure bordered;
    bordered.Init();
    ASSERT_TRUE(bordered.BuildBorderedQuad(10, 1, 0, 0, 100, 50, 10, 0, 0, 64, 16));
    // Four strips with four corners each. The strips share positions where they meet but need
    // their own corners, since the same position carries different texture coordinates in each.
    ASSERT_EQ(bordered.m_View.cornerCount, 16);
    // The left strip runs from the bottom-left corners back to the top-left ones.
    const int left[4] = {6, 7, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bordered.m_View.corners[12 + i].position, left[i]);
        EXPECT_EQ(bordered.m_View.corners[12 + i].texCoord, i);
    }
    // Here outer and inner vertices alternate, unlike in the frame: odd numbers are the inner
    // ones.
    EXPECT_EQ(InterfaceVertex(bordered, 1).x, -40.0f);
    EXPECT_EQ(InterfaceVertex(bordered, 5).y, 15.0f);
    // The last strip starts at index 18 and corner 12, so index 21 opens its second triangle with
    // corner 12 + 1.
    EXPECT_EQ(bordered.m_View.indices[21], 13);
    frame.Done();
    bordered.Done();
}

TEST(I3DFigureTest, CirclesAndRingsWantWholeBlocks)
{
    CI3DFigure figure;
    figure.Init();
    // Six vertices do not fill blocks of four, and a ring of 5 segments has 10 vertices, two for
    // each segment; both are refused.
    EXPECT_FALSE(figure.BuildCircle(10, 1, 400, 300, 50, 6, 128, 128, 64));
    EXPECT_FALSE(figure.BuildRing(10, 1, 400, 300, 50, 5, 10, 0, 0, 64, 64));
    ASSERT_TRUE(figure.BuildCircle(10, 1, 400, 300, 50, 8, 128, 128, 64));
    EXPECT_EQ(figure.m_View.positionBlockCount, 2);
    // Eight vertices are 45 degrees apart, so vertex 2 lies at 90 degrees and vertex 4 at 180.
    EXPECT_NEAR(InterfaceVertex(figure, 2).y, 50.0f, 1e-4f);
    EXPECT_NEAR(InterfaceVertex(figure, 4).x, -50.0f, 1e-4f);
    ExpectTexCoord(figure, 0, Texels(192, 128));
    // The fan starts from vertex 0 on the rim, with no centre vertex, so 8 vertices need 6
    // triangles.
    EXPECT_EQ(Indices(figure), (std::vector<int>{0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 5, 4, 0, 6, 5, 0, 7, 6}));
    EXPECT_EQ(figure.m_LocalPosition.x, 0.0f);

    ASSERT_TRUE(figure.BuildRing(10, 1, 400, 300, 50, 4, 10, 0, 0, 64, 64));
    EXPECT_EQ(figure.m_View.positionBlockCount, 2);
    // Even vertices are outer and odd ones inner, at radius 50 - 10 = 40.
    EXPECT_NEAR(InterfaceVertex(figure, 3).y, 40.0f, 1e-4f); // inner vertex of segment 1
    const CCorner* last = figure.m_View.corners + 12;    // segment 3 wraps to vertices 0 and 1
    EXPECT_EQ(last[0].position, 6);
    EXPECT_EQ(last[2].position, 0);
    EXPECT_EQ(last[3].position, 1);
    EXPECT_EQ(figure.m_View.indexCount, 24);

    ASSERT_TRUE(figure.BuildQuadUV(10, 2, 100, 100, 140, 100, 100, 120, 0, 0, 64, 0, 0, 32.5f));
    // Vertices are relative to the first point: (140 - 100) / 2 = 20 and, below, (120 - 100) / 2 =
    // 10.
    EXPECT_EQ(InterfaceVertex(figure, 1).x, 20.0f);
    EXPECT_EQ(InterfaceVertex(figure, 2).y, 10.0f);
    ExpectTexCoord(figure, 2, Texels(0, 32.5f));
    EXPECT_EQ(Indices(figure), (std::vector<int>{0, 1, 2}));
    figure.Done();
}

class I3DFigureDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFatalReportsThrow(true);
        // Answers OK at once, so that a message box cannot stop the test run.
        platform::SetMessageBoxHook([](const std::string&, const std::string&, uint32_t) { return IDOK; });
        CSettings settings;
        settings.fullScreen = 0;
        settings.videoWidth = 64;
        settings.videoHeight = 48;
        ASSERT_TRUE(visualizator.Create(settings));
        figure.Init();
        half.Init();
        figure.SetClientSpecific(&half);
    }
    void TearDown() override
    {
        // Detaches the client half and frees the figure's data while the visualizator still
        // exists; the two global switches are then reset for the tests that follow.
        figure.Done();
        visualizator.Release();
        SetFatalReportsThrow(false);
        platform::SetMessageBoxHook(nullptr);
    }
    CD3DVisualizator visualizator;
    CI3DFigure figure;
    CFigureClientSpecific half;
};

// A built figure has no bounding volume: the box test answers "partly", so it is always drawn,
// clipped, in its colour as the ambient colour.
TEST_F(I3DFigureDrawTest, BuiltFiguresDrawInTheirColour)
{
    // Covers the screen centre: scaled to 64 x 48, the quad runs from 24 to 40 across and from 16
    // to 32 down, around the pixel (32, 24) read below.
    ASSERT_TRUE(figure.BuildQuad(10, 1, 300, 200, 500, 400, 0, 0, 64, 64));
    figure.m_Colour[0] = 1.0f;
    figure.m_Colour[1] = 0.5f;
    figure.m_Colour[2] = 0.0f;
    CTransformPipeline* pipeline = visualizator.GetPipeline();
    const int depth1 = pipeline->stacks[STACK_TO_SCREEN].depth, depth2 = pipeline->stacks[STACK_TO_CLIP].depth;
    EXPECT_EQ(pipeline->TestBox(figure.m_Volume), VISIBLE_PARTLY);
    // An unusual ambient colour, so that the check after Draw shows it was put back once the
    // figure's own colour had been used.
    visualizator.SetAmbientColor(0xFF010203);
    visualizator.clearColor = 0xFF000000;
    ASSERT_TRUE(visualizator.BeginScene());
    CDXDirect3DDevice* device = visualizator.GetDevice();
    // With culling off, the quad's winding cannot decide whether the two triangles appear.
    device->m_Device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    EXPECT_EQ(figure.Draw(visualizator), 1);
    EXPECT_EQ(device->m_Triangles, 2u);
    EXPECT_EQ(visualizator.GetAmbientColor(), 0xFF010203u);
    EXPECT_EQ(pipeline->stacks[STACK_TO_SCREEN].depth, depth1);
    EXPECT_EQ(pipeline->stacks[STACK_TO_CLIP].depth, depth2);
    // The middle of the screen, untextured: the figure's colour.
    IDirectDrawSurface7* target = device->m_RenderTarget->m_Surface;
    const PixelLayout layout(target->Format());
    uint32_t pixel = 0;
    std::memcpy(&pixel, target->Bits() + target->Pitch() * 24 + 32 * layout.bytes, layout.bytes);
    // 0.5 becomes 0x80. Alpha is forced on because the target's format may not store it.
    EXPECT_EQ(layout.ToArgb(pixel) | 0xFF000000u, 0xFFFF8000u);
    visualizator.EndScene();
}

TEST_F(I3DFigureDrawTest, InvisibleFiguresBindNothingAndLeaveTheStacks)
{
    ASSERT_TRUE(figure.BuildQuad(10, 1, 300, 200, 500, 400, 0, 0, 64, 64));
    figure.m_Visible = 0;
    // Without a texture, zero texture changes would prove nothing; this one would be bound if Draw
    // got that far.
    auto texture = std::make_unique<CTexture>();
    figure.m_Texture = texture.get();
    CTransformPipeline* pipeline = visualizator.GetPipeline();
    const int depth = pipeline->stacks[STACK_TO_CLIP].depth;
    CDXDirect3DDevice* device = visualizator.GetDevice();
    ASSERT_TRUE(visualizator.BeginScene());
    // Resets the counters after BeginScene so that they cover Draw alone.
    device->ResetStatistics();
    // Being invisible is not a failure: the answer is 1, as for a drawn figure.
    EXPECT_EQ(figure.Draw(visualizator), 1);
    EXPECT_EQ(device->m_TextureChanges, 0u);
    EXPECT_EQ(device->m_DrawCalls, 0u);
    EXPECT_EQ(pipeline->stacks[STACK_TO_CLIP].depth, depth);
    visualizator.EndScene();
}

} // namespace
