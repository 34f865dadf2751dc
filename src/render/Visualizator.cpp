#include "render/Visualizator.h"

#include "runtime/Settings.h"
#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDraw.h"
#include "render/RenderLock.h"
#include "render/TransformPipeline.h"
#include "render/materials/Light.h"

namespace {
CD3DVisualizator g_visualizator;
// The display layer only needs a window handle that is not null: the window is the platform's one.
int g_windowHandle;
} // namespace

CD3DVisualizator* GetVisualizator() { return &g_visualizator; }

CD3DVisualizator::~CD3DVisualizator() { Release(); }

bool CD3DVisualizator::Create(const CSettings& settings)
{
    Release();
    width = settings.videoWidth;
    height = settings.videoHeight;
    AssignRef(pipeline, new CTransformPipeline(settings.workPath));

    CDXDirectDraw::EnumerateDrivers();
    CDDDriverRecord* driver = CDXDirectDraw::FindHW3DDriver();
    if (settings.drawingTarget != -1)
        if (CDDDriverRecord* chosen = CDXDirectDraw::GetDriverByIndex(settings.drawingTarget))
            driver = chosen;
    auto* created = new CDXDirect3DDevice();
    created->AddRef();
    if (driver == nullptr ||
        !created->Create(&g_windowHandle, driver->guidPointer, settings.fullScreen != 0, width, height,
                         settings.videoColorDepthInBits, 0, 1, settings.videoZBufferDepthInBits, 0)) {
        created->Release();
        return false;
    }
    device = created;
    device->SetTransformPipeline(pipeline);
    IDirect3DDevice7* d = device->m_Device;
    d->SetRenderState(D3DRENDERSTATE_ZENABLE, device->m_ZBufferMode);
    d->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
    d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW);
    DDCAPS caps;
    if (SUCCEEDED(device->m_DirectDraw->GetCaps(&caps, nullptr))) {
        freeVideoMemory = caps.dwVidMemFree;
        freeTextureMemory = caps.dwVidMemFree;
    }
    flags |= VISUALIZATOR_CREATED | VISUALIZATOR_ACTIVE;
    return true;
}

void CD3DVisualizator::SetLight(CLight* newLight)
{
    if (newLight != nullptr)
        newLight->AddRef();
    if (light != nullptr)
        light->Release();
    light = newLight;
    if (pipeline != nullptr)
        pipeline->SetLight(light);
}

void CD3DVisualizator::Release()
{
    flags = 0;
    SetLight(nullptr);
    ReleaseSurfaceRef(device);
    ReleaseSurfaceRef(pipeline);
}

bool CD3DVisualizator::IsFullScreen() const { return device != nullptr && device->IsFullScreen(); }

bool CD3DVisualizator::BeginScene()
{
    if (!IsCreated() || !IsActive())
        return false;
    ++scenes;
    CRenderLockGuard lock;
    device->ResetStatistics();
    device->m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clearColor, 1.0f, 0);
    if (device->m_Device->BeginScene() == D3DERR_SCENE_IN_SCENE) {
        device->FlushBatch();
        device->FlushSecondBatch();
        device->m_Device->EndScene();
        device->m_Device->BeginScene();
    }
    return true;
}

void CD3DVisualizator::EndScene()
{
    if (device == nullptr)
        return;
    device->FlushBatch();
    device->FlushSecondBatch();
    CRenderLockGuard lock;
    device->m_Device->EndScene();
}

int32_t CD3DVisualizator::Flip()
{
    ++flips;
    if (device == nullptr)
        return 0;
    CRenderLockGuard lock;
    return device->Present();
}

bool CD3DVisualizator::RestoreSurfaces() { return device != nullptr; }

void CD3DVisualizator::SetGamma(float b, float c, float g)
{
    gamma[0] = b;
    gamma[1] = c;
    gamma[2] = g;
}
