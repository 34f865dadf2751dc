// Particle systems drawn through the visualizator on the software device (forward is +z): depth
// order and blend switches of the manager, interpolation between ticks, frames of the texture,
// sleeping off screen, and one whole picture against its stored checksum.
#include <cstdio>
#include <cstring>

#include "../render/DisplayTestSupport.h"
#include "ParticleTestSupport.h"
#include "effects/particles/ParticleTypes.h"
#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"
#include "render/PixelFormat.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"

namespace {

// A particle that shows the frame given by parameter H, and moves by vector 1 each tick: parameter
// F is its x speed.
int DrawTestInit(CParticle& system, CParticleRecord& p, int)
{
    p.position = system.m_EmitterPosition;
    p.size = system.m_ParticleSize;
    p.vector1 = {system.m_ParamF, 0.0f, 0.0f};
    p.frame = static_cast<int32_t>(system.m_ParamH);
    p.life = 1000;
    p.colour = 0xFFFFFFFF;
    return 1;
}

int DrawTestUpdate(CParticle&, CParticleRecord& p)
{
    CVector::Accumulate(p.position, p.vector1);
    return 1;
}

// The texture's cell of column c and row r (rows from the top of the picture) has its own colour.
uint32_t CellColour(int c, int r)
{
    return 0xFF000000u | static_cast<uint32_t>(0x40 + 0x40 * c) << 16 | static_cast<uint32_t>(0x30 + 0x40 * r) << 8 |
           static_cast<uint32_t>(0x20 + 0x10 * (c + r));
}

// FNV-1a over the pixels.
uint32_t PictureChecksum(const std::vector<uint32_t>& pixels)
{
    uint32_t h = 2166136261u;
    for (uint32_t p : pixels)
        for (int i = 0; i < 4; ++i) {
            h ^= (p >> (8 * i)) & 0xFF;
            h *= 16777619u;
        }
    return h;
}

// A 24-bit BMP of the picture, for eyes.
void WritePictureBmp(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    const int row = (width * 3 + 3) & ~3;
    const uint32_t size = 54 + static_cast<uint32_t>(row * height);
    uint8_t header[54] = {'B', 'M'};
    auto put = [&](int at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            header[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(2, size, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(width), 4);
    put(22, static_cast<uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    std::fwrite(header, 1, 54, f);
    std::vector<uint8_t> line(static_cast<size_t>(row), 0);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            line[x * 3] = static_cast<uint8_t>(p);
            line[x * 3 + 1] = static_cast<uint8_t>(p >> 8);
            line[x * 3 + 2] = static_cast<uint8_t>(p >> 16);
        }
        std::fwrite(line.data(), 1, line.size(), f);
    }
    std::fclose(f);
}

class ParticleDrawTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        settings_.fullScreen = 0;
        settings_.videoWidth = 64;
        settings_.videoHeight = 48;
        ASSERT_TRUE(v_.Create(settings_));
        device_ = v_.GetDevice();
        device_->m_Device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
        device_->m_Device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
        MakeTexture();
        ASSERT_EQ(manager_.Create(nullptr), 1);
        v_.clearColor = 0xFF000000;
        ASSERT_TRUE(v_.BeginScene());
    }
    void TearDown() override
    {
        v_.EndScene();
        manager_.DestroyAll();
        v_.SetTexture(0, nullptr);
        world_.textures.texture->SetSurface(nullptr);
        v_.Release();
        DisplayTest::TearDown();
    }
    // 64 x 64 texels, 16 x 16 per cell of the 4 x 4 frame grid.
    void MakeTexture()
    {
        DDSURFACEDESC2 desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = 64;
        desc.dwHeight = 64;
        desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
        desc.ddpfPixelFormat = MakeRGBFormat(32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF);
        auto* surface = new CDXDirectDrawSurface();
        surface->AddRef();
        surface->CreateDDSurfaceFromDesc(device_, desc);
        IDirectDrawSurface7* texels = surface->m_Surface;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint32_t colour = CellColour(x / 16, y / 16);
                std::memcpy(texels->Bits() + texels->Pitch() * y + x * 4, &colour, 4);
            }
        texels->Touch();
        world_.textures.texture->SetSurface(surface);
        surface->Release();
    }
    CParticle* MakeDrawn(const CVector& at, int frame, int additive, float size = 1.0f, float speed = 0.0f,
                         int32_t type = kBareParticleType)
    {
        CParticle* system = manager_.CreateParticle(type);
        system->SetState(system->GetState() | CParticle::kEmitting);
        system->m_InitCallback = DrawTestInit;
        system->m_UpdateCallback = DrawTestUpdate;
        system->m_ParticlesPerTick = 1;
        system->m_MaxParticles = 1;
        system->m_ParamH = static_cast<float>(frame);
        system->m_ParamF = speed;
        system->m_ParticleSize = size;
        system->m_Additive = additive;
        system->m_LocalPosition = at;
        system->AttachTo(nullptr);
        return system;
    }
    uint32_t Pixel(int x, int y)
    {
        IDirectDrawSurface7* target = device_->m_RenderTarget->m_Surface;
        const PixelLayout layout(target->Format());
        uint32_t pixel = 0;
        std::memcpy(&pixel, target->Bits() + target->Pitch() * y + x * layout.bytes, layout.bytes);
        return layout.ToArgb(pixel) | 0xFF000000u;
    }
    std::vector<uint32_t> Picture()
    {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                pixels.push_back(Pixel(x, y));
        return pixels;
    }
    uint32_t BlendState(uint32_t state)
    {
        uint32_t value = 0;
        device_->m_Device->GetRenderState(state, &value);
        return value;
    }

    CSettings settings_;
    CD3DVisualizator v_;
    CDXDirect3DDevice* device_ = nullptr;
    ParticleTestWorld world_;
    CParticleManager manager_{world_};
};

TEST_F(ParticleDrawTest, FramesAreCutFromTheGridWithVCountedFromTheBottom)
{
    // Frame 0 is the grid's bottom-left cell, frame 5 one up and one across, frame 15 the top right.
    const std::pair<int, uint32_t> frames[] = {{0, CellColour(0, 3)}, {5, CellColour(1, 2)}, {15, CellColour(3, 0)}};
    for (const auto& [frame, colour] : frames) {
        manager_.DestroyAll();
        ASSERT_EQ(manager_.Create(nullptr), 1);
        MakeDrawn({0, 0, 10}, frame, 0);
        manager_.Segment(false);
        v_.Clear();
        EXPECT_EQ(manager_.Draw(v_), 1);
        EXPECT_EQ(Pixel(32, 24), colour) << frame;
        EXPECT_EQ(Pixel(2, 2), 0xFF000000u);
    }
}

TEST_F(ParticleDrawTest, AFramePastTheLastRectangleShowsTheLastFrame)
{
    // The tendril light's fifteen frames: its flashes pick 12 to 15, and 15 has no rectangle. The
    // sprite shows frame 14, the cell left of the top right one, not the whole grid of cells.
    // The tendril light's frames and grid; its particles drawn with the plain test behaviour.
    CParticle* system = MakeDrawn({0, 0, 10}, 15, 0, 1.0f, 0.0f, 8240);
    ASSERT_EQ(system->m_FrameCount, 15);
    system->m_Additive = 0;
    manager_.Segment(false);
    v_.Clear();
    EXPECT_EQ(manager_.Draw(v_), 1);
    for (const auto& [x, y] : {std::pair{32, 24}, {30, 22}, {34, 26}})
        EXPECT_EQ(Pixel(x, y), CellColour(2, 0)) << x << "," << y;
}

TEST_F(ParticleDrawTest, ParticlesAreDrawnBetweenTheirLastTwoTicks)
{
    // From x -2 to +2 in one tick: half way through it the sprite covers the middle of the view.
    MakeDrawn({-2, 0, 10}, 0, 0, 1.0f, 4.0f);
    manager_.Segment(false);
    manager_.Segment(false);
    world_.tickFraction = 0.5f;
    v_.Clear();
    manager_.Draw(v_);
    EXPECT_EQ(Pixel(32, 24), CellColour(0, 3));
    // Fractions outside 0..1 are held to the ends.
    for (float fraction : {1.0f, 3.0f}) {
        world_.tickFraction = fraction;
        v_.Clear();
        manager_.Draw(v_);
        EXPECT_EQ(Pixel(32, 24), 0xFF000000u) << fraction;
        EXPECT_EQ(Pixel(45, 24), CellColour(0, 3)) << fraction;
    }
}

TEST_F(ParticleDrawTest, TheManagerSwitchesTheBlendOnlyWhereTheKindChanges)
{
    device_->m_Device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    device_->m_Device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
    MakeDrawn({0, 0, 12}, 0, 0);
    MakeDrawn({0, 0, 11}, 0, 0);
    manager_.Segment(false);
    manager_.Draw(v_);
    // Only plain systems: the blend that was set stays.
    EXPECT_EQ(BlendState(D3DRENDERSTATE_SRCBLEND), uint32_t{D3DBLEND_ONE});
    EXPECT_EQ(BlendState(D3DRENDERSTATE_DESTBLEND), uint32_t{D3DBLEND_ZERO});
    // Farthest first: plain, additive (switch), plain (switch back).
    MakeDrawn({0, 0, 10}, 0, 1);
    MakeDrawn({0, 0, 9}, 0, 0);
    manager_.Segment(false);
    manager_.Draw(v_);
    EXPECT_EQ(BlendState(D3DRENDERSTATE_SRCBLEND), uint32_t{D3DBLEND_SRCALPHA});
    EXPECT_EQ(BlendState(D3DRENDERSTATE_DESTBLEND), uint32_t{D3DBLEND_INVSRCALPHA});
    // The nearest additive: the layer ends additive.
    MakeDrawn({0, 0, 8}, 0, 1);
    manager_.Segment(false);
    manager_.Draw(v_);
    EXPECT_EQ(BlendState(D3DRENDERSTATE_DESTBLEND), uint32_t{D3DBLEND_ONE});
}

TEST_F(ParticleDrawTest, HiddenSystemsAndThoseOfHiddenUnitsAreNotDrawn)
{
    ParticleTestCarrier unit;
    unit.m_WorldPosition = {0, 0, 10};
    CParticle* hidden = MakeDrawn({0, 0, 10}, 0, 0);
    hidden->SetState(hidden->GetState() | CParticle::kHidden);
    CParticle* carried = MakeDrawn({0, 0, 0}, 0, 0);
    carried->AttachTo(&unit);
    manager_.Segment(false);
    device_->ResetStatistics();
    EXPECT_EQ(manager_.Draw(v_), 1);
    EXPECT_EQ(device_->m_DrawCalls, 0u);
    unit.SetState(0x400000);
    EXPECT_EQ(manager_.Draw(v_), 1);
    EXPECT_EQ(device_->m_DrawCalls, 1u);
    carried->AttachTo(nullptr);
}

TEST_F(ParticleDrawTest, ASystemThatCannotSetItsTextureStopsTheLayer)
{
    MakeDrawn({0, 0, 10}, 0, 0);
    manager_.Segment(false);
    CTexture& texture = *world_.textures.texture;
    texture.SetState(texture.GetState() & ~kTextureLoaded);
    world_.textures.loadAnswer = 0;
    EXPECT_EQ(manager_.Draw(v_), 0);
    world_.textures.loadAnswer = 1;
    EXPECT_EQ(manager_.Draw(v_), 1);
}

TEST_F(ParticleDrawTest, ASleepingSystemFreezesAfterTheFiftySeventhUnseenDraw)
{
    // Behind the eye: every draw misses it.
    CParticle* sleeper = MakeDrawn({0, 0, -10}, 0, 0, 1.0f, 1.0f);
    sleeper->SetState(sleeper->GetState() | CParticle::kSleepsUnseen);
    CParticle* awake = MakeDrawn({0, 0, -10}, 0, 0, 1.0f, 1.0f);
    manager_.Segment(false);
    for (int i = 0; i < 56; ++i)
        manager_.Draw(v_);
    manager_.Segment(false);
    EXPECT_FLOAT_EQ(sleeper->GetParticles()[0]->position.x, 1.0f); // 56 unseen draws: still ticking
    manager_.Draw(v_);
    EXPECT_EQ(sleeper->m_UnseenCount, 57);
    for (int i = 0; i < 5; ++i)
        manager_.Segment(false);
    EXPECT_FLOAT_EQ(sleeper->GetParticles()[0]->position.x, 1.0f);
    EXPECT_FLOAT_EQ(awake->GetParticles()[0]->position.x, 6.0f);
    // Seen once: it wakes.
    sleeper->GetParticles()[0]->position = {0, 0, 10};
    sleeper->Segment(); // still asleep: the bounds keep the old place
    sleeper->m_UnseenCount = 0;
    manager_.Segment(false);
    EXPECT_FLOAT_EQ(sleeper->GetParticles()[0]->position.x, 1.0f);
}

TEST_F(ParticleDrawTest, APictureOfAFewSystemsMatchesItsChecksum)
{
    // Seeded: a plain system on the left, an additive one on the right over a farther plain one,
    // and a moving one drawn a quarter into its tick.
    world_.tickFraction = 0.25f;
    MakeDrawn({-1.5f, 0.5f, 12}, 0, 0, 1.2f);
    MakeDrawn({1.5f, -0.5f, 14}, 6, 0, 1.5f);
    MakeDrawn({1.0f, -0.3f, 11}, 9, 1, 0.8f);
    MakeDrawn({-2.0f, -1.5f, 10}, 12, 0, 0.6f, 2.0f);
    manager_.Segment(false);
    manager_.Segment(false);
    v_.Clear();
    ASSERT_EQ(manager_.Draw(v_), 1);
    const std::vector<uint32_t> picture = Picture();
    WritePictureBmp(::testing::TempDir() + "particles.bmp", picture, 64, 48);
    EXPECT_EQ(PictureChecksum(picture), 4246180013u);
    // Each plain system shows its own cell of the texture: the near one on the left, the moving
    // one below it (a quarter of the way into its tick: from x 18 to 30), and the far one on the
    // right. The additive one in front of the far one adds its cell to it, saturating.
    EXPECT_EQ(Pixel(23, 15), CellColour(0, 0));
    EXPECT_EQ(Pixel(17, 27), 0xFF000000u);
    EXPECT_EQ(Pixel(18, 27), CellColour(0, 3));
    EXPECT_EQ(Pixel(30, 27), CellColour(0, 3));
    EXPECT_EQ(Pixel(31, 27), 0xFF000000u);
    EXPECT_EQ(Pixel(45, 27), CellColour(2, 2));
    EXPECT_EQ(Pixel(38, 22), 0xFFFFFFA0u) << "the far cell (C0, B0, 60) plus the additive one (80, 70, 40)";
    EXPECT_EQ(Pixel(5, 5), 0xFF000000u);
}

TEST_F(ParticleDrawTest, TheGalleryDrawsEveryTypeWithABehaviour)
{
    // One picture a type, for review: the system a little below the middle of the view after eight
    // ticks, carried by a unit there when it emits only while carried.
    ParticleTestCarrier unit;
    unit.SetState(0x400000);
    unit.m_WorldPosition = {0.0f, -1.0f, 8.0f};
    unit.volume.flags = BOUNDING_SPHERE;
    unit.volume.radius = 1.0f;
    unit.volume.centre = {0.0f, 0.0f, 1.0f};
    unit.parts["bd"] = {0.0f, -0.5f, 8.0f};
    // The view looks along z: the ground at the unit's depth keeps the ground-hugging types in sight.
    world_.ground = 8.0f;
    int drawn = 0;
    for (int32_t type = kParticleTypeFirst; type <= kParticleTypeLast; ++type) {
        if (FindParticleType(type)->setup == nullptr)
            continue;
        manager_.DestroyAll();
        ASSERT_EQ(manager_.Create(nullptr), 1);
        CParticle* system = manager_.CreateParticle(type);
        system->m_LocalPosition = unit.m_WorldPosition;
        system->AttachTo(nullptr);
        if (system->GetState() & CParticle::kEmitsOnlyCarried) {
            system->m_LocalPosition = {};
            system->AttachTo(&unit);
        }
        for (int tick = 0; tick < 8; ++tick)
            manager_.Segment(false);
        v_.Clear();
        EXPECT_EQ(manager_.Draw(v_), 1) << type;
        WritePictureBmp(::testing::TempDir() + "gallery-" + std::to_string(type) + ".bmp", Picture(), 64, 48);
        if (system->GetCarrier() != nullptr)
            system->AttachTo(nullptr);
        ++drawn;
    }
    EXPECT_GT(drawn, 0);
}

} // namespace
