#include "terrainprobe/TerrainPicture.h"

#include <cmath>
#include <cstring>

#include "client/Camera.h"
#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"
#include "render/TransformPipeline.h"
#include "runtime/Settings.h"

namespace {

constexpr float kRightAngle = 1.5707963f;
// The ground's light: white ambient, so that the picture shows the textures' colours.
constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// The stage and blend states that the world's render pass gives the terrain.
void TerrainStates(IDirect3DDevice7& device, bool water)
{
    device.SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
    device.SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, water ? 0 : 1);
    device.SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device.SetRenderState(D3DRENDERSTATE_FOGENABLE, 0);
    device.SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
    device.SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, water ? 1 : 0);
    device.SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device.SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

} // namespace

CTerrainPictureView::CTerrainPictureView(int width, int height) : m_Width(width), m_Height(height), m_ViewAngle(kRightAngle)
{
    CSettings settings;
    settings.fullScreen = 0;
    settings.videoWidth = width;
    settings.videoHeight = height;
    if (!m_Visualizator.Create(settings))
        return;
    m_Visualizator.SetCameraFrustum(1.0f, 400.0f, kRightAngle);
    m_Textures.Create(nullptr);
    m_Textures.SetDevice(m_Visualizator.GetDevice());
    m_Materials.Create(nullptr);
    m_Source = std::make_unique<CManagedTerrainTextures>(m_Textures, m_Materials);
    m_Terrain.Init();
    m_Terrain.SetTextureSource(m_Source.get());
    m_Ready = true;
}

CTerrainPictureView::~CTerrainPictureView()
{
    m_Terrain.Done();
    m_Textures.Done();
    m_Materials.Done();
    m_Visualizator.Release();
}

void CTerrainPictureView::LookDown(float x, float y, float height)
{
    LookAlong(x, y, height, kRightAngle);
}

void CTerrainPictureView::LookAlong(float x, float y, float height, float pitch)
{
    m_Visualizator.SetViewport(0, 0, m_Width, m_Height, m_ViewAngle);
    // The depth runs along the view (north and down by the pitch), view x along the world's x, view
    // y the depth crossed with it; straight down this is half a turn about x.
    const float c = std::cos(pitch), s = std::sin(pitch);
    const float forward[3] = {0, c, -s};
    const float down[3] = {0, -s, -c};
    const auto dot = [&](const float* a) { return a[0] * x + a[1] * y + a[2] * height; };
    const float right[3] = {1, 0, 0};
    const float view[16] = {right[0], right[1], right[2], -dot(right), down[0], down[1], down[2], -dot(down),
                            forward[0], forward[1], forward[2], -dot(forward), 0, 0, 0, 1};
    CTransformPipeline* pipeline = m_Visualizator.GetPipeline();
    pipeline->PushMatrix(STACK_TO_SCREEN, view);
    pipeline->PushMatrix(STACK_TO_CLIP, view);
    g_camera.m_LocalPosition.x = x;
    g_camera.m_LocalPosition.y = y;
    g_camera.m_LocalPosition.z = height;
}

void CTerrainPictureView::LightEvenly()
{
    m_Terrain.SetLighting(nullptr, kWhite);
}

void CTerrainPictureView::LightBySun()
{
    m_Sun.Init();
    // Shining toward the north-east and down.
    m_Sun.SetDirection({1.0f, 0.95f, 0.85f}, {0.54f, 0.54f, -0.643f});
    const float ambient[4] = {0.35f, 0.35f, 0.4f, 1.0f};
    m_Terrain.SetLighting(&m_Sun, ambient);
}

int CTerrainPictureView::DrawSquare(float side, rendertest::SceneImage& out)
{
    // Eight sides up, the square fills a view of 2 atan(1/16): a hill of an eighth of the side
    // leans by less than a pixel in a hundred.
    constexpr float kDistance = 8.0f;
    const float height = kDistance * side;
    m_ViewAngle = 2.0f * std::atan(0.5f / kDistance);
    m_Visualizator.SetCameraFrustum(height * 0.5f, height * 1.5f, m_ViewAngle);
    const int drawn = DrawTopDown(side / 2.0f, side / 2.0f, height, out);
    m_ViewAngle = kRightAngle;
    m_Visualizator.SetCameraFrustum(1.0f, 400.0f, kRightAngle);
    return drawn;
}

int CTerrainPictureView::DrawTopDown(float x, float y, float height, rendertest::SceneImage& out)
{
    if (!m_Ready)
        return 0;
    LookDown(x, y, height);
    CDXDirect3DDevice* device = m_Visualizator.GetDevice();
    IDirect3DDevice7& d = *device->m_Device;
    d.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    d.BeginScene();
    // Far enough to take in the whole picture.
    m_Terrain.SetViewArea(x, y, height * 1.5f);
    TerrainStates(d, false);
    const int ground = m_Terrain.DrawGround(m_Visualizator);
    TerrainStates(d, true);
    const int water = m_Terrain.DrawWater(m_Visualizator);
    d.EndScene();
    // The picture is read from the window's own render target. The primary surface is the desktop,
    // which a large picture outgrows: read from there, it was cut off at the desktop's edges and its
    // rows ran past the desktop's pixels.
    IDirectDrawSurface7* target = device->m_RenderTarget->m_Surface;
    if (target->Width() < m_Width || target->Height() < m_Height)
        return 0;
    const PixelLayout layout(target->Format());
    const uint8_t* bits = target->Bits();
    const size_t pitch = static_cast<size_t>(target->Pitch());
    out.name = "terrain";
    out.width = m_Width;
    out.height = m_Height;
    out.argb.assign(static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height), 0);
    for (int row = 0; row < m_Height; ++row)
        for (int column = 0; column < m_Width; ++column) {
            uint32_t p = 0;
            std::memcpy(&p, bits + static_cast<size_t>(row) * pitch + static_cast<size_t>(column) * layout.bytes,
                        layout.bytes);
            out.argb[static_cast<size_t>(row) * static_cast<size_t>(m_Width) + static_cast<size_t>(column)] =
                layout.ToArgb(p) | 0xFF000000u;
        }
    out.checksum = rendertest::Checksum(out.argb);
    return ground && water ? 1 : 0;
}
