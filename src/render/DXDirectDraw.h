// The owner of the display: the chosen driver's DirectDraw object, the display mode, the primary
// surface and the render target. The 3D device derives from it, so one object owns the whole chain.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "platform/DDraw.h"
#include "render/DXRefCounted.h"

class CDXDirectDrawSurface;
class CGameException;

// Shows the text of an exception caught at a creation level through the fatal reporter, and
// deletes it.
void ReportCreationException(CGameException* exception);

// One display driver as enumerated.
struct CDDDriverRecord {
    GUID guid;
    GUID* guidPointer = nullptr; // null for the primary display driver
    std::string name;
    std::string description;
    void* monitor = nullptr;
};

class CDXDirectDraw : public CDXRefCounted {
public:
    CDXDirectDraw() = default;
    ~CDXDirectDraw() override;

    // The process-wide driver list, in enumeration order.
    static void EnumerateDrivers();
    static const std::list<CDDDriverRecord>& GetDrivers();
    // The first driver with 3D, textures and AGP memory, else the last with 3D and textures.
    static CDDDriverRecord* FindHW3DDriver();
    // 0 is the first driver, 1 the second; a negative index walks back from the first.
    static CDDDriverRecord* GetDriverByIndex(int index);

    // Builds the DirectDraw side; failures are reported as fatal errors. False when a report returned.
    bool Create(void* window, const GUID* driver, bool fullScreen, int width, int height, int bitsPerPixel,
                int refreshRate, int backBufferCount, bool for3D);
    void SetCooperativeLevel(bool fullScreen, const RECT* rect);
    void SetDisplayMode(int width, int height, int bitsPerPixel, int refreshRate);
    void RestoreDisplayMode();
    void CreateSurfaces(int backBufferCount, bool for3D);
    // The flip (full screen) or the blit to the primary (window); 0 on success.
    HRESULT Present();

    bool IsFullScreen() const { return (m_CooperativeFlags & 1) != 0; }

    IDirectDraw7* m_DirectDraw = nullptr;
    const GUID* m_DriverGuid = nullptr;
    CDXDirectDrawSurface* m_Primary = nullptr;
    CDXDirectDrawSurface* m_RenderTarget = nullptr;
    uint32_t m_CooperativeFlags = 0;
    RECT m_ClientRect;
    void* m_Window = nullptr;
    std::vector<DDSURFACEDESC2> m_DisplayModes;
    uint32_t m_YUVOffscreenCode = 0;
    uint32_t m_YUVOverlayCode = 0;
    uint8_t m_OverlayStretch = 0;

protected:
    // The steps of Create that throw CDXException.
    void CreateSteps(void* window, const GUID* driver, bool fullScreen, int width, int height, int bitsPerPixel,
                     int refreshRate, int backBufferCount, bool for3D);

private:
    void ProbeYUV();
    CDXDirectDrawSurface* CreateWindowedTarget(bool for3D);
    void ReleaseAll();
};
