/*
 * Owns the one renderer object and drives the device through its life. Create picks a driver,
 * opens the device, fills the pipeline's matrix stacks, sets the render states and installs a sun
 * and an ambient colour; Release lets go of them. A frame runs BeginScene, drawing, EndScene,
 * Flip, and batched triangles are flushed before a scene closes. Light, ambient colour and frustum
 * are remembered here and passed on to the pipeline or the device.
 */
#include "render/Visualizator.h"

#include "core/base/Statistics.h"
#include "render/textures/TextureManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/base/ReportError.h"
#include "platform/Time.h"
#include "runtime/Settings.h"
#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDraw.h"
#include "render/DXDirectDrawSurface.h"
#include "render/Polyline.h"
#include "render/RenderEffects.h"
#include "render/RenderLock.h"
#include "render/TextureSet.h"
#include "render/TransformPipeline.h"

namespace {
CD3DVisualizator g_visualizator;
// The display layer only needs a window handle that is not null: the window is the platform's one.
int g_windowHandle;

constexpr HRESULT kSceneInScene = static_cast<HRESULT>(0x887602F8);
constexpr HRESULT kSceneEndFailed = static_cast<HRESULT>(0x887602FB);
constexpr float kAspect = 1.3333334f;

// Swaps rows and columns, so m[1] lands in out[4]. The arrays must not overlap, since writing
// starts before all is read.
void TransposeVisualizatorMatrix(float* out, const float* m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[c * 4 + r] = m[r * 4 + c];
}
} // namespace

CD3DVisualizator* GetVisualizator() { return &g_visualizator; }

CD3DVisualizator::~CD3DVisualizator()
{
    Release();
    if (lightsCreated)
        lights.Done();
}

// Only stores the values; they take effect when Create or SetViewport next builds the matrices.
void CD3DVisualizator::SetCameraFrustum(float nearValue, float farValue, float viewAngle)
{
    nearDistance = nearValue;
    farDistance = farValue;
    cameraViewAngle = viewAngle;
}

bool CD3DVisualizator::Create(CSettings& settings)
{
    Release();
    width = settings.videoWidth;
    height = settings.videoHeight;
    AssignRef(pipeline, new CTransformPipeline(settings.workPath));

    CDXDirectDraw::EnumerateDrivers();
    CDDDriverRecord* driver = CDXDirectDraw::FindHW3DDriver();
    if (driver == nullptr) {
        ReportError("Can't find any driver with HW 3D.\n");
        return false;
    }
    if (settings.drawingTarget != -1)
        if (CDDDriverRecord* chosen = CDXDirectDraw::GetDriverByIndex(settings.drawingTarget))
            driver = chosen;
    auto* created = new CDXDirect3DDevice();
    // This count becomes the one that device holds, so success needs no further AddRef and failure
    // must release it.
    created->AddRef();
    if (!created->Create(&g_windowHandle, driver->guidPointer, settings.fullScreen != 0, width, height,
                         settings.videoColorDepthInBits, 0, 1, settings.videoZBufferDepthInBits, 0)) {
        created->Release();
        return false;
    }
    device = created;
    device->SetTransformPipeline(pipeline);

    const RECT& client = device->m_ClientRect;
    BuildMatrices(client.left, client.top, client.right, client.bottom, cameraViewAngle, kAspect);
    pipeline->pipeline->SetFogRange(settings.fogDayStartDistance, settings.farClipDistance);

    IDirect3DDevice7* d = device->m_Device;
    d->SetRenderState(D3DRENDERSTATE_ZENABLE, device->m_ZBufferMode);
    d->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
    d->SetRenderState(D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID);
    d->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);

    D3DDEVICEDESC7 description;
    HRESULT hr = d->GetCaps(&description);
    if (FAILED(hr)) {
        ReportDXError(hr, "Can't get device description.\n");
        // An empty description has no texture stages, so the filter loop below does nothing.
        description = D3DDEVICEDESC7();
    }
    DDCAPS hardware, emulation;
    if (SUCCEEDED(device->m_DirectDraw->GetCaps(&hardware, &emulation))) {
        freeVideoMemory = hardware.dwVidMemFree;
        freeTextureMemory = hardware.dwVidMemFree;
        // This changes the caller's settings, and the stage loop below reads the changed value.
        if ((hardware.ddsCaps.dwCaps & DDSCAPS_MIPMAP) == 0)
            settings.mipmapping = 0;
    }
    for (uint32_t stage = 0; stage < description.wMaxSimultaneousTextures; ++stage) {
        if (settings.filtering == 0) {
            d->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTFN_POINT);
            d->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTFG_POINT);
        } else if (settings.filtering == 1 || settings.filtering == 2) {
            d->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTFN_LINEAR);
            d->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
        }
        // Mip levels are picked, not blended. A filtering value outside 0 to 2 sets no filter here
        // unless mipmapping is off.
        if (settings.mipmapping == 0)
            d->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTFP_NONE);
        else if (settings.filtering >= 0 && settings.filtering <= 2)
            d->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTFP_POINT);
    }

    d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    d->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 1);
    // With the reference of 200 a pixel needs alpha 201 or more to be drawn; 200 itself is
    // dropped.
    d->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
    d->SetRenderState(D3DRENDERSTATE_ALPHAREF, 200);
    // One and zero replace the target pixel outright although blending is enabled, until
    // SetAlphaBlend chooses other factors.
    d->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
    d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW);
    d->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, static_cast<uint32_t>(settings.specular));
    d->SetRenderState(D3DRENDERSTATE_DITHERENABLE, static_cast<uint32_t>(settings.dithering));
    d->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, static_cast<uint32_t>(settings.perspectiveCorrection));
    // 2: sort-independent antialiasing.
    d->SetRenderState(D3DRENDERSTATE_ANTIALIAS, settings.antialiasing != 0 ? 2u : 0u);
    d->SetRenderState(D3DRENDERSTATE_FOGENABLE, 1);
    d->SetRenderState(D3DRENDERSTATE_FOGVERTEXMODE, D3DFOG_LINEAR);
    d->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0);
    d->SetRenderState(D3DRENDERSTATE_EXTENTS, 0);
    d->SetRenderState(D3DRENDERSTATE_CLIPPING, 0);
    d->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    d->SetRenderState(D3DRENDERSTATE_AMBIENT, 0);

    frameTime = 0;
    shortestFrame = kNoShortestFrame;
    longestFrame = averageFrame = totalTime = frameCount = 0;
    previousFrameStart = platform::TimeGetTime();
    secondAccumulator = secondFrames = 0;
    flags |= VISUALIZATOR_CREATED | VISUALIZATOR_ACTIVE;

    if (!lightsCreated)
        lightsCreated = lights.Create(nullptr) == 1;
    if (CLight* sun = lights.CreateInstant('.')) {
        sun->SetDirection(CVector(1, 1, 1), CVector(5, 5, -8));
        sun->limit = 1000000.0f;
        sun->squaredRange = 1.0e12f;
        sun->attenuation = 1.0e-12f;
        SetLight(sun);
    }
    // Comes after the pipeline and the device exist, as both receive the colour. 0x32 is 50, about
    // 0.196 per channel.
    SetAmbientColor(0xFF323232);

    auto* renderEffects = new CRenderEffects(d, settings.drawingTarget != 0);
    AssignRef(effects, renderEffects);
    return true;
}

// Each push onto a filled stack multiplies onto its top, so the stacks used here must be empty on
// entry. The pushes run from the last step to the first: a point meets the projection, then the
// flip, then the viewport.
void CD3DVisualizator::BuildMatrices(int32_t left, int32_t top, int32_t right, int32_t bottom, float viewAngle,
                                     float aspect)
{
    float projection[16], viewport[16], flip[16];
    CTransformPipeline::BuildProjection(projection, viewAngle, aspect, nearDistance, farDistance);
    CTransformPipeline::BuildViewportMatrix(viewport, left, top, right, bottom);
    CTransformPipeline::BuildFlipMatrix(flip);
    pipeline->PushMatrix(STACK_PROJECTION, projection);
    pipeline->PushMatrix(STACK_VIEWPORT, viewport);
    pipeline->PushMatrix(STACK_FLIP, flip);
    // Until a camera is placed the view and model matrices are the identity.
    for (int stack : {STACK_SCREEN_BASE, STACK_TO_SCREEN})
        pipeline->PushMatrix(stack, viewport)->PushMatrix(stack, flip)->PushMatrix(stack, projection);
    // No viewport factor here: these products stop at clip space, which the frustum test against
    // stack 2 needs.
    for (int stack : {STACK_TO_CLIP, STACK_VIEW_CLIP})
        pipeline->PushMatrix(stack, flip)->PushMatrix(stack, projection);
    float transposed[16];
    TransposeVisualizatorMatrix(transposed, pipeline->Top(STACK_PROJECTION));
    pipeline->pipeline->SetProjection(transposed);
    pipeline->pipeline->SetViewport(static_cast<float>(right - left), static_cast<float>(bottom - top));
}

// A rectangle of no height is ignored, as the aspect ratio divides by it; 800 by 600 gives 1.333.
// Without the reset, BuildMatrices would multiply onto the old products.
void CD3DVisualizator::SetViewport(int32_t left, int32_t top, int32_t right, int32_t bottom, float fieldOfView)
{
    if (pipeline == nullptr || bottom == top)
        return;
    pipeline->ResetStacks();
    BuildMatrices(left, top, right, bottom, fieldOfView != 0.0f ? fieldOfView : cameraViewAngle,
                  static_cast<float>(right - left) / static_cast<float>(bottom - top));
}

void CD3DVisualizator::SetLight(CLight* newLight)
{
    // Counting the new light first keeps it alive when it is the one already held.
    if (newLight != nullptr)
        newLight->AddRef();
    if (light != nullptr)
        light->Release();
    light = newLight;
    // The pipeline keeps a bare pointer, so it must be told of each change, null included.
    if (pipeline != nullptr)
        pipeline->SetLight(light);
}

void CD3DVisualizator::SetLightAndAmbient(CLight* newLight, float r, float g, float b)
{
    SetLight(newLight);
    // Rounds to the nearest step: 0.5 becomes 127.5 and then 128. Inputs belong in 0 to 1, as the
    // mask wraps: 1.2 gives 306, stored as 50.
    const auto channel = [](float value) { return static_cast<uint32_t>(std::lround(value * 255.0f)) & 0xFF; };
    SetAmbientColor(0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b));
}

// The pipeline takes the colour as fractions, the device as the packed value. Create sets its own
// grey, replacing a colour given earlier.
void CD3DVisualizator::SetAmbientColor(uint32_t argb)
{
    ambientColor = argb;
    constexpr float kScale = 0.003921569f;
    if (pipeline != nullptr)
        pipeline->pipeline->SetAmbient(0.0f, static_cast<float>((argb >> 16) & 0xFF) * kScale,
                                       static_cast<float>((argb >> 8) & 0xFF) * kScale,
                                       static_cast<float>(argb & 0xFF) * kScale);
    if (device != nullptr)
        device->m_AmbientColor = argb;
}

int CD3DVisualizator::SetFogColor(uint32_t colour)
{
    if (device != nullptr && FAILED(device->m_Device->SetRenderState(D3DRENDERSTATE_FOGCOLOR, colour)))
        ReportError("Can't set fog color 0x%X.\n", colour);
    return 1;
}

uint32_t CD3DVisualizator::GetZBufferMode() const { return device != nullptr ? device->m_ZBufferMode : D3DZB_FALSE; }

int CD3DVisualizator::Clear()
{
    if (device == nullptr)
        return 1;
    uint32_t clearFlags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    // The device rejects a stencil clear when the depth buffer has no stencil bits, so the flag
    // depends on them.
    if ((device->m_ZBufferFormat.dwFlags & DDPF_STENCILBUFFER) != 0 && device->m_ZBufferFormat.StencilBitDepth() != 0)
        clearFlags |= D3DCLEAR_STENCIL;
    CRenderLockGuard lock;
    device->m_Device->Clear(0, nullptr, clearFlags, clearColor, 1.0f, 0);
    return 1;
}

int CD3DVisualizator::SetAlphaBlend(uint32_t source, uint32_t destination)
{
    if (device == nullptr)
        return 1;
    HRESULT hr = device->m_Device->SetRenderState(D3DRENDERSTATE_SRCBLEND, source);
    if (FAILED(hr))
        ReportDXError(hr, "Can't set source alpha blend mode.\n");
    hr = device->m_Device->SetRenderState(D3DRENDERSTATE_DESTBLEND, destination);
    if (FAILED(hr))
        ReportDXError(hr, "Can't set destination alpha blend mode.\n");
    return 1;
}

int CD3DVisualizator::SetTexture(int stage, CTexture* texture)
{
    // The texture's surface is the seam to the texture layer: whatever it loads, the device binds.
    if (device != nullptr && stage >= 0 && stage < CDXDirect3DDevice::kStages)
        device->BindTexture(stage, texture);
    return 1;
}

int CD3DVisualizator::DrawTLTriangles(CTLVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount)
{
    if (device != nullptr)
        device->DrawTLTriangles(vertices, vertexCount, indices, indexCount);
    return 1;
}

// The order matters. Clearing the flags stops BeginScene, dropping the light clears the pipeline's
// uncounted pointer while the pipeline is still held, and the effects, built on the device, go
// before it.
void CD3DVisualizator::Release()
{
    flags = 0;
    SetLight(nullptr);
    ReleaseSurfaceRef(pipeline);
    ReleaseSurfaceRef(effects);
    ReleaseSurfaceRef(device);
}

bool CD3DVisualizator::IsFullScreen() const { return device != nullptr && device->IsFullScreen(); }

// Opens a frame and times it from the start of the previous one. When not created or inactive it
// returns false with nothing counted or cleared.
bool CD3DVisualizator::BeginScene()
{
    if (!IsCreated() || !IsActive())
        return false;
    ++scenes;
    frameStart = platform::TimeGetTime();
    frameTime = frameStart - previousFrameStart;
    // Two frames within one timer tick give 0, which says nothing about speed.
    if (frameTime < shortestFrame && frameTime != 0)
        shortestFrame = frameTime;
    // Pauses of a second or more are kept out of the record but still enter the totals.
    if (frameTime > longestFrame && frameTime < 1000)
        longestFrame = frameTime;
    secondAccumulator += frameTime;
    totalTime += frameTime;
    ++frameCount;
    ++secondFrames;
    if (secondAccumulator >= 1000) {
        // The average covers about the last second: 50 frames of 20 ms reach 1000 and give 20.
        averageFrame = secondFrames != 0 ? secondAccumulator / secondFrames : 0;
        secondAccumulator = secondFrames = 0;
    }

    Clear();
    device->ResetStatistics();
    CRenderLockGuard lock;
    HRESULT hr = device->m_Device->BeginScene();
    if (hr == kSceneInScene) {
        // Batched triangles belong to the scene left open, so they go out before it is closed and
        // begun anew.
        device->FlushBatch();
        device->FlushSecondBatch();
        hr = device->m_Device->EndScene();
        if (FAILED(hr) && hr != kSceneEndFailed)
            ReportDXError(hr, "Can't end scene.\n");
        hr = device->m_Device->BeginScene();
    }
    if (FAILED(hr))
        ReportDXError(hr, "Can't begin scene.\n");
    return true;
}

void CD3DVisualizator::EndScene()
{
    if (device == nullptr)
        return;
    // Drawing belongs inside a scene, so waiting triangles go out before it ends.
    device->FlushBatch();
    device->FlushSecondBatch();
    {
        CRenderLockGuard lock;
        const HRESULT hr = device->m_Device->EndScene();
        if (FAILED(hr) && hr != kSceneEndFailed)
            ReportDXError(hr, "Can't end scene.\n");
    }
    char text[64];
    // Taken from this one frame, not from averageFrame: 20 ms shows as 50, 16 ms as 62.5.
    std::snprintf(text, sizeof text, "%g", 1000.0 / static_cast<double>(frameTime));
    statistics["FPS"] = text;
    statistics["num verts"] = std::to_string(static_cast<int>(device->m_Vertices));
    statistics["num trias"] = std::to_string(static_cast<int>(device->m_Triangles));
    // The frame figures reach the statistics panel through the process-wide registry.
    for (const auto& [name, value] : statistics)
        ::GetStatistics().Set(name, value);
    // Moved on only here, so if a scene is begun but not ended, the next frame time spans both.
    previousFrameStart = frameStart;
}

int32_t CD3DVisualizator::Flip()
{
    ++flips;
    if (device == nullptr)
        return 0;
    CRenderLockGuard lock;
    return device->Present();
}

// Works in a fixed order: display mode, surfaces, then texture contents. Surfaces can be restored
// only in the mode they were made in, so full screen sets that first.
bool CD3DVisualizator::RestoreSurfaces()
{
    if (device == nullptr)
        return false;
    if (device->IsFullScreen()) {
        device->SetCooperativeLevel(true, &device->m_ClientRect);
        IDirectDrawSurface7* target = device->m_RenderTarget->m_Surface;
        device->SetDisplayMode(target->Width(), target->Height(), static_cast<int>(target->Format().dwRGBBitCount), 0);
    }
    CRenderLockGuard lock;
    device->m_DirectDraw->RestoreAllSurfaces();
    for (CDXDirectDrawSurface* surface : {device->m_Primary, device->m_RenderTarget, device->m_ZBuffer})
        if (surface != nullptr && surface->m_Surface != nullptr)
            surface->m_Surface->Restore();
    // Texture surfaces came back empty: the manager fills them again.
    CTextureManager* textures = CTextureManager::GetActive();
    return textures == nullptr || textures->ReloadAll();
}

// Builds one curve for all three channels: gamma, then contrast, then brightness. Inputs run from
// -1 to 1, and three zeros give a straight line.
bool CD3DVisualizator::SetGamma(float brightness, float contrast, float gammaValue)
{
    if (device == nullptr || device->m_Primary == nullptr)
        return false;
    DDCAPS caps;
    if (FAILED(device->m_DirectDraw->GetCaps(&caps, nullptr)) || (caps.dwCaps2 & DDCAPS2_PRIMARYGAMMA) == 0)
        return false;
    // Kept as given, before clamping, and even if the device then refuses the ramp.
    gamma[0] = brightness;
    gamma[1] = contrast;
    gamma[2] = gammaValue;
    brightness = std::clamp(brightness, -1.0f, 1.0f);
    contrast = std::clamp(contrast, -1.0f, 1.0f);
    gammaValue = std::clamp(gammaValue, -1.0f, 1.0f);

    const float c = contrast / 2.0f;
    // Contrast 1 gives a slope of 3, contrast -1 a slope of a third, and 0 a slope of 1.
    float scale = std::fabs(c) * 4.0f + 1.0f;
    if (c < 0.0f)
        scale = 1.0f / scale;
    // Turns the curve about mid-grey: slope 3 gives offset -1, and 0.5 x 3 - 1 is again 0.5.
    const float offset = (1.0f - scale) / 2.0f;
    const float b = brightness / 2.0f;
    const float g = gammaValue / 2.0f;
    // Gamma 1 gives 1 / 3.5, about 0.29, which lifts the middle tones; gamma -1 gives 1 / 0.75,
    // about 1.33, which darkens them.
    const float exponent = g > 0.0f ? 1.0f / (g * 5.0f + 1.0f) : g < 0.0f ? 1.0f / (g / 2.0f + 1.0f) : 1.0f;
    DDGAMMARAMP ramp;
    for (int i = 0; i < 256; ++i) {
        float t = std::pow(static_cast<float>(i) / 255.0f, exponent) * scale + offset;
        t = std::clamp(t, 0.0f, 1.0f);
        // Brightness shifts the value after the first clamp: at slope 3 white is 2, clamps to 1,
        // and brightness -1 makes it 0.5; unclamped it would stay white.
        t = std::clamp(t + b, 0.0f, 1.0f);
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<uint16_t>(t * 65280.0f);
    }
    const uint32_t calibrate = (caps.dwCaps2 & DDCAPS2_CANCALIBRATEGAMMA) != 0 ? 1u : 0u; // DDSGR_CALIBRATE
    return SUCCEEDED(device->m_Primary->m_Surface->SetGammaRamp(calibrate, &ramp));
}

void CD3DVisualizator::GetGamma(float& brightness, float& contrast, float& gammaValue) const
{
    brightness = gamma[0];
    contrast = gamma[1];
    gammaValue = gamma[2];
}
