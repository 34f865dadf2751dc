// The client half draws figures through the real visualizator, device and pipeline, headless.
#include <gtest/gtest.h>
#include <algorithm>

#include <cmath>

#include <cstring>
#include <memory>

#include "core/base/ReportError.h"
#include "models/FigTestEntries.h"
#include "models/figures/Figure.h"
#include "models/figures/FigureClientSpecific.h"
#include "models/figures/FigureLighting.h"
#include "models/figures/FigureMeshDraw.h"
#include "platform/DDraw.h"
#include "platform/MessageBox.h"
#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"
#include "render/Matrix.h"
#include "render/PixelFormat.h"
#include "render/TransformPipeline.h"
#include "render/Visualizator.h"
#include "render/materials/Light.h"
#include "render/materials/Material.h"
#include "render/textures/Texture.h"
#include "runtime/Settings.h"

namespace {

// The world a figure's client half asks for its clock and for the bounds display. A test sets
// clock and boundsOn directly, and counts the questions to see whether drawing got as far as the
// box.
class CRecordingFigureWorld : public IFigureClientWorld {
public:
    float GetFigureClock() const override { return clock; }
    bool IsBoundsDisplayOn() const override
    {
        // The count rises whatever the answer is, so a test can tell "asked, but the box was not
        // drawn" from "never asked".
        ++boundsAsked;
        return boundsOn;
    }
    float clock = 0.0f;
    bool boundsOn = false;
    mutable int boundsAsked = 0; // one question per box the half would draw
};

// A quad facing the camera (normals towards -z) at depth z, spanning x0..x1 and y0..y1, wound to
// face the viewer; the texture coordinates cover u0..u1 and v0..v1.
SFigTestMesh FacingQuad(float x0, float y0, float x1, float y1, float z, float u0 = 0, float u1 = 1, float v0 = 0,
                        float v1 = 1)
{
    SFigTestMesh mesh = MakeTestQuad(1);
    // The corners run down the left edge and then down the right one. The texture coordinates
    // below use the same order, so changing one list without the other would twist the texture.
    mesh.vertices[0] = {{x0, y0, z}, {x0, y1, z}, {x1, y0, z}, {x1, y1, z}};
    // The bounds are a centre and two half axes in the quad's plane. For -1..1 in x and y at depth
    // 10 the centre is (0, 0, 10) and the half axes are (-1, -1, 0) and (1, -1, 0).
    mesh.bounds[0] = {{(x0 + x1) / 2, (y0 + y1) / 2, z}, {(x0 - x1) / 2, (y0 - y1) / 2, 0},
                      {(x1 - x0) / 2, (y1 - y0) / 2, 0}, 2};
    for (int lane = 0; lane < 4; ++lane) {
        // Normals are stored as one block of four lanes per component, so lane i of each component
        // belongs to vertex i.
        mesh.normals[0].z[lane] = -1.0f;
        mesh.normals[0].w[lane] = 1.0f;
    }
    mesh.texCoords = {{u0, v0}, {u0, v1}, {u1, v0}, {u1, v1}};
    return mesh;
}

// Builds a 64 x 48 windowed renderer with one directional light and one material. Figures and
// their client halves live in the fixture because they point at each other and at the recording
// world by raw pointer.
class FigureDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFatalReportsThrow(true);
        // Answers message boxes at once with OK, so a failure cannot leave a headless run waiting
        // for a click.
        platform::SetMessageBoxHook([](const std::string&, const std::string&, uint32_t) { return IDOK; });
        CSettings settings;
        settings.fullScreen = 0;
        settings.videoWidth = 64;
        settings.videoHeight = 48;
        ASSERT_TRUE(visualizator.Create(settings));
        device = visualizator.GetDevice();
        pipeline = visualizator.GetPipeline();
        // The owner's model matrix, as a world object's drawing pushes it.
        float identity[16];
        SetIdentityMatrix4(identity);
        pipeline->PushMatrix(STACK_MODEL, identity);
        ASSERT_EQ(lights.Create(nullptr), 1);
        sun = lights.CreateInstant('.');
        // The direction is the way the light travels: +z runs away from the viewer and meets quads
        // whose normals point to -z head on.
        sun->SetDirection({1, 1, 1}, {0, 0, 1});
        visualizator.SetLight(sun);
        material.Init();
        // Half diffuse and a tenth emissive keep the sums below white. Sun, ambient and emissive
        // together give 203 of 255, which leaves room to see a further lamp.
        material.params.diffuse[0] = material.params.diffuse[1] = material.params.diffuse[2] = 0.5f;
        material.params.emissive[0] = material.params.emissive[1] = material.params.emissive[2] = 0.1f;
        // Tests may change the global settings; TearDown puts this copy back so that a change does
        // not reach the next test.
        savedSettings = g_settings;
    }
    void TearDown() override
    {
        // The figures finish before their halves are destroyed, because a figure still holds the
        // raw pointer given to SetClientSpecific. The light is likewise taken from the
        // visualizator before the light manager is closed.
        for (auto& figure : figures)
            figure->Done();
        figures.clear();
        halves.clear();
        visualizator.SetLight(nullptr);
        visualizator.Release();
        lights.Done();
        g_settings = savedSettings;
        SetFatalReportsThrow(false);
        platform::SetMessageBoxHook(nullptr);
    }

    // Writes the mesh to bytes and loads it through the figure's own loader, then names it. The
    // returned reference stays valid when more figures are added, since the vector moves the
    // owning pointers and not the figures.
    CMorphFigure& AddFigure(const SFigTestMesh& mesh, const char* name = "torso")
    {
        figures.push_back(std::make_unique<CMorphFigure>());
        CMorphFigure& figure = *figures.back();
        figure.Init();
        // The half is created and given its world before the figure is linked to it, so the figure
        // is never joined to a half without a clock.
        halves.push_back(std::make_unique<CFigureClientSpecific>());
        halves.back()->Init();
        halves.back()->SetClientWorld(&world);
        figure.SetClientSpecific(halves.back().get());
        std::vector<uint8_t> bytes = WriteTestFig(mesh);
        const uint8_t* cursor = bytes.data();
        EXPECT_TRUE(figure.LoadMesh(cursor, bytes.size(), {}));
        figure.SetName(name);
        return figure;
    }

    // Takes the lit path with full alpha, the fixture's material and no texture or overlay. A
    // rectangle is asked for when rect is not null.
    int DrawLit(CFigure& figure, CLight* const* pointLights = nullptr, int count = 0, RECT* rect = nullptr)
    {
        return visualizator.DrawFigureLit(figure.GetClientSpecific(), pointLights, count, &material, 255, rect,
                                          nullptr, nullptr);
    }

    uint32_t Pixel(int x, int y)
    {
        IDirectDrawSurface7* target = device->m_RenderTarget->m_Surface;
        const PixelLayout layout(target->Format());
        uint32_t pixel = 0;
        // Copies just the bytes one pixel has in the target's format into a zeroed word, so the
        // unused high bytes stay 0 for narrower formats.
        std::memcpy(&pixel, target->Bits() + target->Pitch() * y + x * layout.bytes, layout.bytes);
        // Alpha is forced to opaque, so comparisons depend on the colour channels and not on what
        // the target keeps in its alpha bits.
        return layout.ToArgb(pixel) | 0xFF000000u;
    }

    CD3DVisualizator visualizator;
    CDXDirect3DDevice* device = nullptr;
    CTransformPipeline* pipeline = nullptr;
    CLightManager lights;
    CLight* sun = nullptr;
    CMaterial material;
    // Declared before the halves, so it is destroyed after them; they hold its address.
    CRecordingFigureWorld world;
    CSettings savedSettings;
    std::vector<std::unique_ptr<CFigureClientSpecific>> halves;
    // Declared after the halves, so the figures go first if the fixture is destroyed without the
    // vectors having been cleared.
    std::vector<std::unique_ptr<CMorphFigure>> figures;
};

// Sends a hidden figure and one behind the eye down the plain and lit paths. A result of 1 does
// not mean that something was drawn, so the test reads the drawn bit, the draw calls and the box
// questions.
TEST_F(FigureDrawingTest, HiddenAndCulledFiguresAreNotDrawnAndGetNoBox)
{
    world.boundsOn = true;
    CMorphFigure& hidden = AddFigure(FacingQuad(-1, -1, 1, 1, 10));
    CMorphFigure& behind = AddFigure(FacingQuad(-1, -1, 1, 1, -10));
    // The drawn bit is set by hand beforehand; otherwise a path that clears it could not be told
    // from one that leaves it alone.
    hidden.SetState(hidden.GetState() | FIGURE_HIDDEN | FIGURE_DRAWN);
    behind.SetState(behind.GetState() | FIGURE_DRAWN);
    ASSERT_TRUE(visualizator.BeginScene());
    device->ResetStatistics();
    EXPECT_EQ(visualizator.DrawFigure(hidden.GetClientSpecific(), nullptr, nullptr, 0, 255, nullptr), 1);
    EXPECT_EQ(DrawLit(hidden), 1);
    EXPECT_NE(hidden.GetState() & FIGURE_DRAWN, 0u) << "the visualizator does not hand a hidden figure on";
    // Calling the half directly passes by the visualizator's own check and shows that the plain
    // draw also leaves a hidden figure's drawn bit as it was.
    EXPECT_EQ(hidden.GetClientSpecific()->Draw(visualizator, nullptr, nullptr, 0, 255, nullptr), 1);
    EXPECT_NE(hidden.GetState() & FIGURE_DRAWN, 0u);
    EXPECT_EQ(hidden.GetClientSpecific()->DrawLit(visualizator, nullptr, 0, &material, 255, nullptr, nullptr, nullptr),
              1);
    // For the culled figure the bit set above must be gone afterwards, unlike the hidden figure,
    // which the visualizator leaves untouched.
    EXPECT_EQ(visualizator.DrawFigure(behind.GetClientSpecific(), nullptr, nullptr, 0, 255, nullptr), 1);
    EXPECT_EQ(DrawLit(behind), 1);
    EXPECT_EQ(device->m_DrawCalls, 0u);
    EXPECT_EQ(world.boundsAsked, 0);
    EXPECT_EQ(behind.GetState() & FIGURE_DRAWN, 0u);
    // The lit draw clears the drawn bit before it looks at the hidden one.
    EXPECT_EQ(hidden.GetState() & FIGURE_DRAWN, 0u);
    visualizator.EndScene();
}

// The box test passes (partly inside) but every position lies behind the eye: nothing is drawn, the drawn bit
// stays clear, a wanted rectangle comes back empty, and the box is still drawn.
TEST_F(FigureDrawingTest, AFigureWhoseDrawingDrawsNothingStillGetsItsBox)
{
    // The first pass takes the plain path and the second the lit one. Each pass adds a new figure,
    // so no state carries over except the world's counter.
    for (int lit = 0; lit < 2; ++lit) {
        CMorphFigure& figure = AddFigure(FacingQuad(-1, -1, 1, 1, -10));
        // The volume is replaced after loading, while the vertices stay at z = -10. This separates
        // the box test, which now passes in part, from the drawing, which finds nothing in front
        // of the eye.
        figure.m_Volume.centre = {0, 0, 10};
        figure.m_Volume.boxMin = {-1, -1, -30};
        figure.m_Volume.boxMax = {1, 1, 30};
        figure.m_Volume.radius = 30.0f;
        world.boundsOn = true;
        ASSERT_TRUE(visualizator.BeginScene());
        ASSERT_EQ(pipeline->TestBox(figure.m_Volume), VISIBLE_PARTLY);
        device->ResetStatistics();
        // Filled with non-zero values so that a rectangle left untouched would fail the checks for
        // 0 below.
        RECT rect{1, 2, 3, 4};
        if (lit)
            EXPECT_EQ(DrawLit(figure, nullptr, 0, &rect), 1);
        else
            EXPECT_EQ(visualizator.DrawFigure(figure.GetClientSpecific(), nullptr, nullptr, 0, 255, &rect), 1);
        EXPECT_EQ(figure.GetState() & FIGURE_DRAWN, 0u);
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.bottom, 0);
        // The box reaches partly behind the eye, so its strip is asked for but not drawn.
        EXPECT_EQ(device->m_DrawCalls, 0u);
        // The counter is not reset between passes, so it must read 1 after the plain draw and 2
        // after the lit one.
        EXPECT_EQ(world.boundsAsked, lit + 1);
        visualizator.EndScene();
    }
}

TEST_F(FigureDrawingTest, DrawnFiguresReportTheirRectangleAndBoxOnlyWhenTheWorldShowsBounds)
{
    CMorphFigure& figure = AddFigure(FacingQuad(-1, -1, 1, 1, 10));
    // The same figure is drawn with the bounds display off and on. The box adds one draw call to
    // the figure's own, so the count goes from 1 to 2.
    for (bool boundsOn : {false, true}) {
        world.boundsOn = boundsOn;
        ASSERT_TRUE(visualizator.BeginScene());
        device->ResetStatistics();
        RECT rect{};
        EXPECT_EQ(visualizator.DrawFigure(figure.GetClientSpecific(), nullptr, nullptr, 0, 255, &rect), 1);
        EXPECT_NE(figure.GetState() & FIGURE_DRAWN, 0u);
        EXPECT_EQ(device->m_DrawCalls, boundsOn ? 2u : 1u);
        EXPECT_LT(rect.left, rect.right);
        EXPECT_LT(rect.top, rect.bottom);
        // The rectangle handed to the caller is the same one the half keeps, compared byte for
        // byte.
        EXPECT_EQ(std::memcmp(&rect, &figure.GetClientSpecific()->m_ScreenRect, sizeof rect), 0);
        visualizator.EndScene();
    }
}

// The whole part of the clock picks a frame and the offsets name its cell. The expected values are
// quarters and eighths, which floats hold exactly, so plain equality works.
TEST_F(FigureDrawingTest, FrameTexturesMoveByTheClock)
{
    CMorphFigure& figure = AddFigure(FacingQuad(-1, -1, 1, 1, 10));
    CFigureClientSpecific& half = *figure.GetClientSpecific();
    struct {
        uint32_t type;
        float t;
        float u, v;
    } cases[] = {
        {13, 0.0f, 0.0f, 0.0f},   {13, 3.9f, 0.75f, 0.0f},  {13, 5.0f, 0.25f, 0.5f},  {13, 8.0f, 0.0f, 0.0f},
        {14, 6.0f, 0.5f, 0.75f},  {14, 15.0f, 0.75f, 0.25f}, {14, 16.0f, 0.0f, 1.0f},
        {16, 9.0f, 0.125f, 0.75f}, {16, 31.0f, 0.875f, 0.25f}, {16, 32.0f, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        figure.m_TextureType = c.type;
        // No frame gives -1, so an offset that was not written shows up.
        figure.m_TexOffsetU = figure.m_TexOffsetV = -1;
        half.AnimateTexture(c.t);
        EXPECT_EQ(figure.m_TexOffsetU, c.u) << c.type << " " << c.t;
        EXPECT_EQ(figure.m_TexOffsetV, c.v) << c.type << " " << c.t;
    }
    // Type 15 lies between the animated types but is not one of them: its offset must stay as set,
    // whatever the time.
    figure.m_TextureType = 15;
    figure.m_TexOffsetU = 0.3f;
    half.AnimateTexture(5.0f);
    EXPECT_EQ(figure.m_TexOffsetU, 0.3f);

    // Drawing animates with the world's clock and marks the half.
    figure.m_TextureType = 13;
    // 6.5 falls in frame 6, which for type 13 is column 2 of row 1: u = 2 x 0.25 and v = 0.5.
    world.clock = 6.5f;
    ASSERT_TRUE(visualizator.BeginScene());
    visualizator.DrawFigure(&half, nullptr, nullptr, 0, 255, nullptr);
    visualizator.EndScene();
    EXPECT_EQ(figure.m_TexOffsetU, 0.5f);
    EXPECT_EQ(figure.m_TexOffsetV, 0.5f);
    EXPECT_NE(half.GetState() & kFigureHalfAnimatesBit, 0u);
}

// Computed colours are kept while FIGURE_COLOURS_COMPUTED is set, so whoever changes a light or
// material must clear that bit to see the change. Uniform colours do not wait for the bit; they
// are written again at each draw.
TEST_F(FigureDrawingTest, LightingRunsOnceUntilTheBitIsClearedAndUniformColoursEveryDraw)
{
    CMorphFigure& figure = AddFigure(FacingQuad(-1, -1, 1, 1, 10));
    ASSERT_TRUE(visualizator.BeginScene());
    DrawLit(figure);
    // 0.1 emissive + the renderer's ambient of creation (50 of 255) + 0.5 diffuse x white sun, head on.
    EXPECT_EQ(visualizator.GetAmbientColor(), 0xFF323232u);
    // In steps of 255 this is 25.5 + 50 + 127.5 = 203, or 0xCB in each channel.
    EXPECT_EQ(figure.m_Diffuse[0], 0xFFCBCBCBu);
    EXPECT_EQ(figure.m_Specular[0], 0xFF000000u);
    EXPECT_NE(figure.GetState() & FIGURE_COLOURS_COMPUTED, 0u);
    // Dims the sun to a fifth without clearing the bit, so the next draw must still show the old
    // colour.
    sun->SetDirection({0.2f, 0.2f, 0.2f}, {0, 0, 1});
    DrawLit(figure);
    EXPECT_EQ(figure.m_Diffuse[0], 0xFFCBCBCBu) << "kept while the bit is set";
    figure.SetState(figure.GetState() & ~FIGURE_COLOURS_COMPUTED);
    DrawLit(figure);
    EXPECT_EQ(figure.m_Diffuse[0], 0xFF656565u); // 0.1 + 50 / 255 + 0.5 x 0.2

    figure.SetState(figure.GetState() | FIGURE_UNIFORM_COLOUR);
    figure.m_UniformDiffuse = 0xFF102030;
    figure.m_UniformSpecular = 0xFF000001;
    for (int draw = 0; draw < 2; ++draw) {
        // One colour is spoilt before each draw, lit and plain, so its return proves that this
        // draw wrote it and not an earlier one.
        figure.m_Diffuse[2] = 0;
        DrawLit(figure);
        EXPECT_EQ(figure.m_Diffuse[2], 0xFF102030u);
        EXPECT_EQ(figure.m_Specular[3], 0xFF000001u);
        figure.m_Diffuse[2] = 0;
        visualizator.DrawFigure(figure.GetClientSpecific(), nullptr, nullptr, 0, 255, nullptr);
        EXPECT_EQ(figure.m_Diffuse[2], 0xFF102030u);
    }
    visualizator.EndScene();
}

// Light positions must be brought into the space of the figure's vertices before lighting. A model
// matrix that moves the owner by +100 in x therefore puts a lamp at x = 0 at -100.
TEST_F(FigureDrawingTest, PointLightsAreTurnedIntoTheFiguresSpace)
{
    CMorphFigure& figure = AddFigure(FacingQuad(-1, -1, 1, 1, 10));
    sun->SetDirection({1, 1, 1}, {0, 0, -1}); // from behind the quad: no sunlight
    CLight* lamp = lights.CreateInstant('1');
    lamp->SetPosition({0.4f, 0.4f, 0.4f}, {0, 0, 5});
    // The owner stands 100 units to the side: the lamp is far to its left in the figure's space,
    // yet still in front of the quad.
    float model[16];
    SetIdentityMatrix4(model);
    // The x translation is element 3, at the end of the first row of four.
    model[3] = 100.0f;
    pipeline->PushMatrix(STACK_MODEL, model);
    ASSERT_TRUE(visualizator.BeginScene());
    DrawLit(figure, &lamp, 1);
    visualizator.EndScene();
    EXPECT_EQ(lamp->m_WorldPosition.x, -100.0f);
    // That is 25.5 + 50 + 51 = 126.5, which rounds up to 127, or 0x7F. The lamp counts in full
    // although it stands at a flat angle, because a point light weakens with the angle only once
    // the normal turns away from it.
    EXPECT_EQ(figure.m_Diffuse[0], 0xFF7F7F7Fu); // 0.1 + 50 / 255 + 0.5 x 0.4
    pipeline->PopMatrix(STACK_MODEL);
}

// Checks the smoothing by itself first, then uses it to predict what the lit drawing makes of a
// figure named as a crown.
TEST_F(FigureDrawingTest, CrownsAreSmoothedWhenFloraLightIsOn)
{
    uint32_t colours[3] = {0x10102030, 0x20284060, 0xFF000000};
    // Red 16, 40, 0: mean 56/3; each moves 60 % of the way there.
    SmoothCrownColours(colours, 3);
    // Red goes from 16 to 16 + 0.6 x 2.67 = 17.6, rounded to 18 (0x12). Green and blue already
    // equal their means, 32 and 48, and do not move; alpha is left out of the smoothing.
    EXPECT_EQ(colours[0], 0x10122030u);
    EXPECT_EQ(colours[1], 0x201B2D43u); // 27.2, 44.8 and 67.2 rounded
    EXPECT_EQ(colours[2], 0xFF0B131Du);
    uint32_t equal[2] = {0x80123456, 0x80123456};
    SmoothCrownColours(equal, 2);
    EXPECT_EQ(equal[0], 0x80123456u);
    // An empty list is accepted, even with a null pointer; there is no mean to form.
    SmoothCrownColours(nullptr, 0);

    // Through the lit drawing: a quad whose normals face different ways.
    SFigTestMesh mesh = FacingQuad(-1, -1, 1, 1, 10);
    // Vertex 1 now meets the sun at a slant with a cosine of 0.6, and vertex 2 stands edge on and
    // gets no sunlight. Without this spread all colours would be equal and smoothing would change
    // nothing.
    mesh.normals[0].x[1] = 0.8f;
    mesh.normals[0].z[1] = -0.6f;
    mesh.normals[0].z[2] = 0.0f;
    mesh.normals[0].y[2] = -1.0f;
    g_settings.floraSpecialLight = 1;
    CMorphFigure& tree = AddFigure(mesh, "trunk");
    // The odd spelling checks that the name is matched without regard to case. The trunk has the
    // same mesh and light but no smoothing, so its colours are the reference.
    CMorphFigure& crown = AddFigure(mesh, "CrOwN");
    ASSERT_TRUE(visualizator.BeginScene());
    DrawLit(tree);
    DrawLit(crown);
    visualizator.EndScene();
    std::vector<uint32_t> expected(tree.m_Diffuse.GetData(), tree.m_Diffuse.GetData() + 4);
    EXPECT_NE(expected[0], expected[2]);
    SmoothCrownColours(expected.data(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(crown.m_Diffuse[i], expected[i]) << i;

    g_settings.floraSpecialLight = 0;
    // The setting alone changes nothing on colours already computed; the bit must be cleared for
    // the lighting to run again without smoothing.
    crown.SetState(crown.GetState() & ~FIGURE_COLOURS_COMPUTED);
    ASSERT_TRUE(visualizator.BeginScene());
    DrawLit(crown);
    visualizator.EndScene();
    EXPECT_EQ(crown.m_Diffuse[2], tree.m_Diffuse[2]);
}

// The owner's shared model mesh takes over colours and drawing, by the figure's name.
class CRecordingMeshDraw : public IFigureMeshDraw, public IFigureOwner {
public:
    IFigureMeshDraw* GetSharedFigureMesh() override { return this; }
    void FillPartColours(const char* part, uint32_t diffuse, uint32_t, CAlignedArray<uint32_t>& list,
                         CAlignedArray<uint32_t>&) override
    {
        // Writes the list as well as the record, so the figure gets a list of four entries as it
        // would from a real fill.
        calls.push_back(std::string("fill ") + part);
        list.SetSize(4);
        list[0] = diffuse;
    }
    void LightPart(const char* part, CLight* const*, int count, CMaterial*, uint8_t, CAlignedArray<uint32_t>&,
                   CAlignedArray<uint32_t>&) override
    {
        calls.push_back(std::string("light ") + part + " " + std::to_string(count));
    }
    int Record(const char* what, const char* part, const SFigurePartDraw& draw)
    {
        calls.push_back(std::string(what) + " " + part + " " + std::to_string(draw.flags));
        // The draw description is copied, so its offset count and overlay can be read after the
        // call has returned.
        last = draw;
        return 1;
    }
    int DrawPart(const char* part, const SFigurePartDraw& d) override { return Record("draw", part, d); }
    int DrawPartDisplaced(const char* part, const SFigurePartDraw& d) override { return Record("displaced", part, d); }
    int DrawPartTwoLayers(const char* part, const SFigurePartDraw& d) override { return Record("layers", part, d); }
    int DrawPartTwoLayersDisplaced(const char* part, const SFigurePartDraw& d) override
    {
        return Record("layers-displaced", part, d);
    }
    bool GetPartRect(const char*, RECT& out) const override
    {
        // A fixed rectangle that no projection of the test's quad would be likely to give, so
        // finding it in the caller's rectangle shows where it came from.
        out = {5, 6, 7, 8};
        return true;
    }
    std::vector<std::string> calls;
    SFigurePartDraw last;
};

// With an owner that shares a mesh, the figure hands on lighting and drawing under its own name.
// Vertex offsets select the displaced variants and an overlay texture the two-layer ones, which
// makes four combinations.
TEST_F(FigureDrawingTest, SharedMeshesDrawThePartNamedLikeTheFigure)
{
    CRecordingMeshDraw shared;
    CMorphFigure& figure = AddFigure(FacingQuad(-1, -1, 1, 1, 10), "head");
    figure.SetOwner(&shared);
    auto base = std::make_unique<CTexture>();
    auto overlay = std::make_unique<CTexture>();
    auto* surfaceA = new CDXDirectDrawSurface();
    auto* surfaceB = new CDXDirectDrawSurface();
    // The test takes its own reference on both surfaces and both textures and gives it back at the
    // end, after the scene is closed.
    surfaceA->AddRef();
    surfaceB->AddRef();
    base->AddRef();
    overlay->AddRef();
    base->SetSurface(surfaceA);
    overlay->SetSurface(surfaceB);
    struct {
        bool offsets, layers;
        const char* call;
    } cases[] = {{false, false, "draw head 1"},
                 {true, false, "displaced head 1"},
                 {false, true, "layers head 1"},
                 {true, true, "layers-displaced head 1"}};
    ASSERT_TRUE(visualizator.BeginScene());
    for (const auto& c : cases) {
        shared.calls.clear();
        figure.SetVertexOffsets(c.offsets ? std::vector<CVector>{{1, 0, 0}} : std::vector<CVector>{});
        // Without this the colours of the first pass would be kept, and the later passes would
        // record the draw but no lighting call.
        figure.SetState(figure.GetState() & ~FIGURE_COLOURS_COMPUTED);
        RECT rect{};
        // The light list holds one null pointer. The recorder notes the count and never looks at
        // the lights, so 1 in the record shows that the list was passed on.
        CLight* none = nullptr;
        EXPECT_EQ(visualizator.DrawFigureLit(figure.GetClientSpecific(), &none, 1, &material, 200, &rect, base.get(),
                                             c.layers ? overlay.get() : nullptr),
                  1);
        ASSERT_EQ(shared.calls.size(), 2u);
        EXPECT_EQ(shared.calls[0], "light head 1");
        EXPECT_EQ(shared.calls[1], c.call); // wholly in view, with a rectangle (1)
        EXPECT_EQ(shared.last.offsetCount, c.offsets ? 1 : 0);
        EXPECT_EQ(shared.last.overlay, c.layers ? surfaceB : nullptr);
        // Left and bottom are the recorder's 5 and 8: the rectangle comes from the shared mesh and
        // not from the figure's own quad.
        EXPECT_EQ(rect.left, 5);
        EXPECT_EQ(rect.bottom, 8);
        EXPECT_NE(figure.GetState() & FIGURE_DRAWN, 0u);
    }
    // Uniform colours come from the shared mesh too; a specular material adds 8 to the mode.
    shared.calls.clear();
    figure.SetVertexOffsets({});
    figure.SetState(figure.GetState() | FIGURE_UNIFORM_COLOUR);
    material.SetState(0x10);
    visualizator.DrawFigureLit(figure.GetClientSpecific(), nullptr, 0, &material, 255, nullptr, nullptr, nullptr);
    ASSERT_EQ(shared.calls.size(), 2u);
    EXPECT_EQ(shared.calls[0], "fill head");
    // No rectangle is asked for this time, so the 1 is missing from the mode and just the 8 is
    // left.
    EXPECT_EQ(shared.calls[1], "draw head 8");
    visualizator.EndScene();
    base->Release();
    overlay->Release();
    surfaceA->Release();
    surfaceB->Release();
}

} // namespace

namespace {

// A model of three parts, textured and lit, drawn through the software device: a torso lit by the
// sun head on, a head on the texture's red half, an arm lit by the sun and a lamp.
TEST_F(FigureDrawingTest, AThreePartModelIsDrawnLit)
{
    DDSURFACEDESC2 desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = 64;
    desc.dwHeight = 32;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    // The masks put alpha, red, green and blue from the top byte down, so the 32-bit colours below
    // can be copied in as they are.
    desc.ddpfPixelFormat = MakeRGBFormat(32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF);
    auto* surface = new CDXDirectDrawSurface();
    surface->AddRef();
    surface->CreateDDSurfaceFromDesc(device, desc);
    IDirectDrawSurface7* texels = surface->m_Surface;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            // The left half is white and the right half red, with the border at u = 0.5.
            const uint32_t colour = x < 32 ? 0xFFFFFFFFu : 0xFFFF0000u;
            std::memcpy(texels->Bits() + texels->Pitch() * y + x * 4, &colour, 4);
        }
    texels->Touch();
    auto texture = std::make_unique<CTexture>();
    texture->AddRef();
    texture->SetSurface(surface);

    // u from 0.05 to 0.2 covers texels 3 to 13 of 64, well inside the white half. The head's 0.8
    // to 0.95 covers 51 to 61, in the red half, so no part samples near the border.
    CMorphFigure& torso = AddFigure(FacingQuad(-2, -2, 0.5f, 1, 10, 0.05f, 0.2f, 0.1f, 0.9f), "torso");
    CMorphFigure& head = AddFigure(FacingQuad(1, 1, 2.5f, 2.5f, 10, 0.8f, 0.95f, 0.1f, 0.9f), "head");
    CMorphFigure& arm = AddFigure(FacingQuad(-4, -1, -2.5f, 1, 10, 0.05f, 0.2f, 0.1f, 0.9f), "arm");
    CLight* lamp = lights.CreateInstant('1');
    // The lamp stands in front of the arm's centre (x = -3.25, y = 0), at z = 5 against the arm's
    // 10. It is passed to the arm's draw alone, so the other two parts do not get its light.
    lamp->SetPosition({0.4f, 0.4f, 0.4f}, {-3.25f, 0, 5});

    visualizator.clearColor = 0xFF000000;
    ASSERT_TRUE(visualizator.BeginScene());
    visualizator.SetTexture(0, texture.get());
    RECT rects[3];
    EXPECT_EQ(DrawLit(torso, nullptr, 0, &rects[0]), 1);
    EXPECT_EQ(DrawLit(head, nullptr, 0, &rects[1]), 1);
    EXPECT_EQ(DrawLit(arm, &lamp, 1, &rects[2]), 1);
    // Three quads of two triangles; the bounds display is off, so no boxes add to the count.
    EXPECT_EQ(device->m_Triangles, 6u);
    // 0.1 emissive + the renderer's ambient (50 of 255) + 0.5 diffuse under the white sun, and 0.2
    // more from the lamp: the texels times the lit colour.
    const uint32_t expected[3] = {0xFFCBCBCBu, 0xFFCB0000u, 0xFFFEFEFEu};
    for (int part = 0; part < 3; ++part) {
        const RECT& r = rects[part];
        ASSERT_LT(r.left, r.right) << part;
        // The middle of the reported rectangle is read, so a rounding difference at an edge does
        // not matter here, and a wrong rectangle would miss the colour.
        EXPECT_EQ(Pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2), expected[part]) << part;
    }
    EXPECT_EQ(Pixel(63, 0), 0xFF000000u);
    EXPECT_EQ(Pixel(0, 47), 0xFF000000u);

    // The whole picture, against the checksum of its first correct rendering (three flat
    // rectangles of the expected colours on black).
    uint32_t hash = 2166136261u;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint32_t pixel = Pixel(x, y);
            for (int b = 0; b < 4; ++b)
                hash = (hash ^ ((pixel >> (8 * b)) & 0xFF)) * 16777619u;
        }
    EXPECT_EQ(hash, 2928863701u);
    visualizator.EndScene();
    // The texture is unbound before the test's references are given up, so the visualizator is not
    // left pointing at it.
    visualizator.SetTexture(0, nullptr);
    texture->Release();
    surface->Release();
}

} // namespace

namespace {

// Zero ambient lets a test read the emissive value straight from the resulting colour.
const float kNoAmbient[3] = {0.0f, 0.0f, 0.0f};

// Padding pairs of the extra values may name a normal or position past the last one: the lighting
// passes them over and writes only the colours it has.
TEST(FigureLightingTest, PairsPastTheArraysAreSkipped)
{
    CPositionBlock positions{}, normals{};
    for (int lane = 0; lane < 4; ++lane) {
        normals.z[lane] = 1.0f;
        positions.w[lane] = 1.0f;
    }
    // One block holds four entries, so valid indices are 0 to 3. The third pair names normal 4 and
    // the fourth names position 4; each is one past the end on one side.
    const CFigExtraValue extras[4] = {{0, 0}, {3, 3}, {3, 4}, {4, 0}};
    // The fifth entry is a guard behind the four colours; it must keep its value when the pair
    // naming normal 4 is passed over.
    uint32_t diffuse[5] = {0, 0, 0, 0, 0x12345678};
    const float emissive[3] = {1.0f, 0.0f, 0.0f};
    // There is no sun and no point light, so the colour is the emissive red with the alpha given
    // as the last argument.
    LightFigureColours(&positions, 1, &normals, 1, diffuse, extras, 4, nullptr, 0, nullptr, kNoAmbient, emissive, 0x80);
    EXPECT_EQ(diffuse[0], 0x80FF0000u);
    EXPECT_EQ(diffuse[3], 0x80FF0000u);
    EXPECT_EQ(diffuse[4], 0x12345678u);
    // A figure without positions or normals has no pair to light: nothing is read or written.
    LightFigureColours(nullptr, 0, nullptr, 0, diffuse + 4, extras, 4, nullptr, 0, nullptr, kNoAmbient, emissive, 0x80);
    EXPECT_EQ(diffuse[4], 0x12345678u);
}

// A channel rounds to the nearest step, halves upwards, as the library's round does; out of range
// it is held to 0..255, and a channel that is not a number packs as 0.
TEST(FigureLightingTest, ChannelsRoundHalvesUpAndStayInRange)
{
    const struct {
        float value;
        uint32_t channel;
    } cases[] = {{0.5f, 128},           {std::nextafter(0.5f, 0.0f), 127}, {1.5f / 255.0f, 2},
                 {0.49999997f, 127},    {-0.25f, 0},                       {-0.0f, 0},
                 {1.75f, 255},          {std::nanf(""), 0},                {std::nextafter(2.5f / 255.0f, 1.0f), 3}};
    for (const auto& c : cases) {
        CPositionBlock positions{}, normals{};
        const CFigExtraValue extras[1] = {{0, 0}};
        uint32_t diffuse[4] = {};
        // The tested value goes into red, with 0 in green and 1 in blue, so a mistake that spills
        // into another channel shows too.
        const float emissive[3] = {c.value, 0.0f, 1.0f};
        LightFigureColours(&positions, 1, &normals, 1, diffuse, extras, 1, nullptr, 0, nullptr, kNoAmbient, emissive, 0x40);
        EXPECT_EQ(diffuse[0], 0x400000FFu | c.channel << 16) << c.value;
        // Checks the table itself against the library's rounding. The range test keeps out values
        // that must be clamped, and NaN as well, since it fails both comparisons.
        if (c.value >= 0.0f && c.value <= 1.0f) {
            EXPECT_EQ(static_cast<long>(c.channel), std::lround(c.value * 255.0f)) << c.value;
        }
    }
}

} // namespace

namespace {

// One colour as the lighting's rules give it, a vertex at a time.
uint32_t LitColourOf(const CVector& position, const CVector& normal, CLight* const* lights, int lightCount,
                     const CLight* sun, const float base[3], uint8_t alpha)
{
    float c[3] = {base[0], base[1], base[2]};
    // figureDirection points towards the sun here, so a positive product means the surface faces
    // it.
    const float w = sun->figureDirection.Dot(normal);
    if (w > 0)
        for (int i = 0; i < 3; ++i)
            c[i] += w * sun->litDiffuse[i];
    for (int l = 0; l < lightCount; ++l) {
        const CLight* light = lights[l];
        CVector towards{light->m_WorldPosition.x - position.x, light->m_WorldPosition.y - position.y,
                        light->m_WorldPosition.z - position.z};
        const float distance = towards.Length();
        // The fade falls with the square of the distance. With an attenuation of 0.6 it is 0.4 at
        // distance 1 and reaches 0 near 1.29; beyond that the light is skipped, as it would
        // otherwise take light away.
        const float fade = 1.0f - distance * distance * light->attenuation;
        if (!(fade >= 0))
            continue;
        // A light standing on the vertex has no direction. The vector stays zero, the product
        // below is 0, and the light counts in full instead of dividing by zero.
        if (distance > 0)
            CVector::Scaled(towards, towards, 1.0f / distance);
        const float d = normal.Dot(towards);
        for (int i = 0; i < 3; ++i)
            c[i] += (d > 0 ? 1.0f : d + 1.0f) * fade * light->litDiffuse[i];
    }
    uint32_t out = static_cast<uint32_t>(alpha) << 24;
    // Clamping comes before rounding, so a sum above 1 ends at 255 and cannot spill into the next
    // channel.
    for (int i = 0; i < 3; ++i)
        out |= static_cast<uint32_t>(std::lround(std::clamp(c[i], 0.0f, 1.0f) * 255.0f)) << (16 - 8 * i);
    return out;
}

// Figures are lit several vertices at a time: every colour, the last pairs past whole groups, a
// normal that two pairs name (the later wins), a light that fades out before some vertices and one
// standing on a vertex come out as lighting each vertex alone gives them.
TEST(FigureLightingTest, EveryVertexLitAsAlone)
{
    constexpr int kBlocks = 4;
    CPositionBlock positions[kBlocks] = {}, normals[kBlocks] = {};
    for (int i = 0; i < 4 * kBlocks; ++i) {
        const float a = 0.7f * static_cast<float>(i);
        positions[i / 4].x[i % 4] = std::cos(a) * 0.8f;
        positions[i / 4].y[i % 4] = std::sin(a) * 0.6f;
        positions[i / 4].z[i % 4] = 0.25f * static_cast<float>(i % 7);
        // z runs from 0.5 down to -0.3 and so gives normals on both sides. The x and y parts lie
        // on the unit circle, so the length is never 0 in the division below.
        CVector n{std::cos(a * 1.3f), std::sin(a * 1.3f), 0.5f - 0.1f * static_cast<float>(i % 9)};
        CVector::Scaled(n, n, 1.0f / n.Length());
        normals[i / 4].x[i % 4] = n.x, normals[i / 4].y[i % 4] = n.y, normals[i / 4].z[i % 4] = n.z;
    }
    CLight sun, near, onVertex;
    // The lights are made without a manager or a drawing, so the test fills in the direction,
    // position and colours that drawing would otherwise have prepared.
    sun.figureDirection = CVector{0.3f, -0.4f, 0.87f};
    const float sunColour[3] = {0.55f, 0.5f, 0.45f}, nearColour[3] = {0.9f, 0.3f, 0.1f}, onColour[3] = {0.05f, 0.2f, 0.6f};
    std::copy(sunColour, sunColour + 3, sun.litDiffuse);
    std::copy(nearColour, nearColour + 3, near.litDiffuse);
    std::copy(onColour, onColour + 3, onVertex.litDiffuse);
    near.m_WorldPosition = CVector{0.5f, 0.2f, 0.9f};
    near.attenuation = 0.6f; // out of reach beyond about 1.29
    // Block 1, lane 1 is position 5, which two pairs name, with normals 5 and 12. Both meet the
    // case of a light at distance 0.
    onVertex.m_WorldPosition = CVector{positions[1].x[1], positions[1].y[1], positions[1].z[1]};
    onVertex.attenuation = 0.05f;
    CLight* lights[2] = {&near, &onVertex};
    // Nineteen pairs, a number that leaves a remainder for groups of 2, 4 or 8. Normals 2 and 3
    // are named twice, by positions 2 and 14 and by 3 and 7, and the pair with position 40 lies
    // past the 16 that exist.
    const CFigExtraValue extras[] = {{0, 0}, {1, 1}, {2, 2},   {3, 3},   {4, 4},  {5, 5},   {6, 6},  {7, 3},
                                     {8, 8}, {9, 9}, {10, 10}, {11, 11}, {12, 7}, {13, 13}, {14, 2}, {15, 15},
                                     {5, 12}, {40, 0}, {6, 14}};
    const int extraCount = static_cast<int>(std::size(extras));
    const float ambient[3] = {0.1f, 0.12f, 0.15f}, emissive[3] = {0.02f, 0.0f, 0.01f};
    const float base[3] = {emissive[0] + ambient[0], emissive[1] + ambient[1], emissive[2] + ambient[2]};
    uint32_t diffuse[4 * kBlocks] = {};
    LightFigureColours(positions, kBlocks, normals, kBlocks, diffuse, extras, extraCount, lights, 2, &sun, ambient,
                       emissive, 0xC0);
    // Normals that no pair names keep the base colour.
    uint32_t expected[4 * kBlocks];
    std::fill_n(expected, 4 * kBlocks, LitColourOf({}, {}, lights, 0, &sun, base, 0xC0));
    // The pairs are walked in their order and simply overwrite, which gives the later pair its
    // precedence.
    for (const CFigExtraValue& e : extras) {
        // The pair (40, 0) is passed over, so normal 0 keeps the colour it got from position 0.
        if (e.position >= 4 * kBlocks)
            continue;
        const CVector p{positions[e.position / 4].x[e.position % 4], positions[e.position / 4].y[e.position % 4],
                        positions[e.position / 4].z[e.position % 4]};
        const CVector n{normals[e.normal / 4].x[e.normal % 4], normals[e.normal / 4].y[e.normal % 4],
                        normals[e.normal / 4].z[e.normal % 4]};
        expected[e.normal] = LitColourOf(p, n, lights, 2, &sun, base, 0xC0);
    }
    for (int n = 0; n < 4 * kBlocks; ++n)
        EXPECT_EQ(diffuse[n], expected[n]) << "normal " << n;
}

} // namespace
