/*
 * Turns elapsed milliseconds into one alpha value and paints a rectangle of that alpha over the
 * whole visualizator. Start sets the level, the rate and the starting time. Each Draw reads the
 * clock, lets Step move the level, and paints with the depth test off until Step answers -1.
 */
#include "ui/framework/ScreenFade.h"

#include "platform/D3DDevice.h"
#include "platform/Time.h"
#include "render/DXDirect3DDevice.h"
#include "render/Visualizator.h"

void CScreenFade::Start(int milliseconds)
{
    // 0 ms gives an infinite rate: black at once, and it stays black.
    rate = 255.0f / static_cast<float>(milliseconds);
    alpha = milliseconds > 0 ? 0.0f : 255.0f;
    lastTime = platform::TimeGetTime();
    active = true;
}

int CScreenFade::Step(uint32_t now)
{
    if (!active)
        return -1;
    if ((alpha < 255.0f && rate > 0.0f) || (alpha > 0.0f && rate < 0.0f)) {
        // The signed difference survives a wrap of the clock. After Start(500) the rate is 0.51,
        // so 100 ms add 51.
        alpha += static_cast<float>(static_cast<int32_t>(now - lastTime)) * rate;
        lastTime = now;
    }
    if (alpha > 255.0f)
        alpha = 255.0f;
    // A finished darkening stays active at 255; a clearing fade ends here.
    if (alpha < 0.0f) {
        active = false;
        return -1;
    }
    return static_cast<int>(alpha);
}

void CScreenFade::Draw(CD3DVisualizator* visualizator)
{
    const int a = Step(platform::TimeGetTime());
    if (a < 0 || visualizator == nullptr || visualizator->GetDevice() == nullptr)
        return;
    IDirect3DDevice7* device = visualizator->GetDevice()->m_Device;
    if (device != nullptr)
        device->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
    visualizator->DrawRect(0, 0, visualizator->width, visualizator->height, static_cast<uint8_t>(a), false);
    if (device != nullptr)
        device->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
}
