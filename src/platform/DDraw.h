// The display layer's DirectDraw side: drivers, display modes, the flipping chain and memory
// surfaces in the pixel formats the game uses. The primary surface is shown by a presenter (the SDL
// backend installs one); without one it stays in memory, where a test reads the frame back.
// As on the real display, what any thread puts on the primary surface shows at once: the cursor's
// thread moves the cursor there while the main thread is busy drawing the next frame.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/DDrawTypes.h"

class IDirectDraw7;
class IDirect3D7;

// The intrusive count of the layer's objects; Release deletes at 0.
class DXObject {
public:
    virtual ~DXObject() = default;
    uint32_t AddRef() { return ++refCount_; }
    uint32_t Release()
    {
        uint32_t count = --refCount_;
        if (count == 0)
            delete this;
        return count;
    }

private:
    uint32_t refCount_ = 1;
};

// Something that keeps draws into surfaces, or from their texels, to finish later (the 3D device's
// queue): a surface it uses asks it to finish them before anyone else reaches its pixels.
class SurfaceUser {
public:
    virtual void FinishDraws() = 0;

protected:
    ~SurfaceUser() = default;
};

class IDirectDrawSurface7 : public DXObject {
public:
    explicit IDirectDrawSurface7(const DDSURFACEDESC2& desc);
    ~IDirectDrawSurface7() override;

    HRESULT GetSurfaceDesc(DDSURFACEDESC2* out) const;
    HRESULT GetPixelFormat(DDPIXELFORMAT* out) const;
    // The whole surface or a rectangle; out gets the pointer and the pitch.
    HRESULT Lock(const RECT* rect, DDSURFACEDESC2* out, uint32_t flags);
    HRESULT Unlock(const RECT* rect);
    // Shows the back buffer: the two surfaces trade their pixels, then the primary is presented whole.
    HRESULT Flip(IDirectDrawSurface7* target, uint32_t flags);
    // Copies a rectangle of the source (whole when null) to x, y; clipped to this surface.
    HRESULT BltFast(int32_t x, int32_t y, IDirectDrawSurface7* source, const RECT* sourceRect, uint32_t flags);
    // A colour fill of the destination rectangle (whole when null), or the source rectangle copied
    // into it, stretched by nearest pixels when the sizes differ; with DDBLT_KEYSRCOVERRIDE source
    // pixels inside the key range are skipped. Rectangles must lie inside their surfaces.
    HRESULT Blt(const RECT* destRect, IDirectDrawSurface7* source, const RECT* sourceRect, uint32_t flags,
                const DDBLTFX* fx);
    // The first attached surface with all the given caps (counted).
    HRESULT GetAttachedSurface(const DDSCAPS2* caps, IDirectDrawSurface7** out);
    HRESULT AddAttachedSurface(IDirectDrawSurface7* surface);
    HRESULT DeleteAttachedSurface(uint32_t flags, IDirectDrawSurface7* surface);
    HRESULT Restore() { return DD_OK; }
    HRESULT IsLost() const { return DD_OK; }
    HRESULT SetGammaRamp(uint32_t flags, const DDGAMMARAMP* ramp);
    HRESULT GetGammaRamp(uint32_t flags, DDGAMMARAMP* out) const;
    // Which managed textures to keep in video memory first; memory surfaces only keep the value.
    HRESULT SetPriority(uint32_t priority)
    {
        priority_ = priority;
        return DD_OK;
    }
    HRESULT GetPriority(uint32_t* out) const
    {
        if (out == nullptr)
            return DDERR_INVALIDPARAMS;
        *out = priority_;
        return DD_OK;
    }

    // Direct access for the presenter, tests and tools: the draws kept for the surface are finished
    // first, so the pixels are as every call so far has left them.
    uint8_t* Bits()
    {
        Settle();
        return pixels_.data();
    }
    const uint8_t* Bits() const
    {
        Settle();
        return pixels_.data();
    }
    // The pixels as they are, draws kept for later not finished: for the user that keeps them.
    uint8_t* KeptBits() { return pixels_.data(); }
    // The user whose kept draws reach this surface, if any (not counted). A surface has one at a
    // time: a new one first has the old one finish.
    SurfaceUser* User() const { return user_.load(std::memory_order_acquire); }
    void SetUser(SurfaceUser* user) { user_.store(user, std::memory_order_release); }
    int Pitch() const { return pitch_; }
    int Width() const { return static_cast<int>(desc_.dwWidth); }
    int Height() const { return static_cast<int>(desc_.dwHeight); }
    const DDPIXELFORMAT& Format() const { return desc_.ddpfPixelFormat; }
    uint32_t Caps() const { return desc_.ddsCaps.dwCaps; }
    // Raised by every write through a lock or a blit, so caches of the texels know when to refresh.
    uint32_t Version() const { return version_; }
    void Touch() { ++version_; }
    // The attached z-buffer (not counted) or null.
    IDirectDrawSurface7* ZBuffer() const;
    // A cache of the texels as 32-bit ARGB, refreshed when the surface changed.
    const uint32_t* ArgbTexels();

private:
    // Shows the given part of a primary surface (clipped to it); other surfaces show nothing.
    void Present(const RECT& area);
    // Finishes the draws kept for the surface before its pixels are reached.
    void Settle() const
    {
        // Read once: another thread's finish may let go of the surface meanwhile.
        if (SurfaceUser* user = User())
            user->FinishDraws();
    }

    DDSURFACEDESC2 desc_;
    int pitch_ = 0;
    std::vector<uint8_t> pixels_;
    std::vector<IDirectDrawSurface7*> attached_; // counted
    int locks_ = 0;
    uint32_t version_ = 1;
    uint32_t priority_ = 0;
    std::vector<uint32_t> argbCache_;
    uint32_t argbVersion_ = 0;
    DDGAMMARAMP gamma_{};
    bool hasGamma_ = false;
    std::atomic<SurfaceUser*> user_{nullptr}; // asked from any thread that reaches the pixels
};

// A display mode or the desktop mode.
struct DisplayMode {
    uint32_t width = 0, height = 0, bitsPerPixel = 0, refreshRate = 0;
};

struct D3DDeviceInfo {
    std::string name;
    std::string description;
    D3DDEVICEDESC7 desc;
};

// What one driver reports: the software display has one; tests describe others to exercise the
// game's choice of driver, device and formats.
struct DisplayDriverInfo {
    GUID guid;
    bool primaryDisplay = true; // enumerated with a null GUID
    std::string name;
    std::string description;
    DDCAPS caps;
    std::vector<DisplayMode> modes;
    std::vector<D3DDeviceInfo> devices;
    std::vector<DDPIXELFORMAT> zBufferFormats;
    std::vector<DDPIXELFORMAT> textureFormats;
    bool hasDirect3D = true;
    bool textureSupport = true;
    // Four character codes that can be made as video-memory and overlay surfaces.
    std::vector<uint32_t> surfaceFourCCs;
};

// The software display: one driver with the software rasterizer as its hardware device.
DisplayDriverInfo MakeSoftwareDriverInfo();
// Replaces the drivers that enumeration reports (an empty list restores the software display).
void SetDisplayDrivers(std::vector<DisplayDriverInfo> drivers);
const std::vector<DisplayDriverInfo>& GetDisplayDrivers();
// The desktop mode that windowed primary surfaces take.
void SetDesktopMode(const DisplayMode& mode);

// Shows a frame of the primary surface; the window backend installs it. The pixels are the whole
// surface, valid only during the call; area is the part that changed (the whole surface for a flip,
// the blit's rectangle otherwise), and only that part needs to reach the screen.
struct PresentedFrame {
    const uint8_t* pixels = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    DDPIXELFORMAT format;
    RECT area{};
};
// Called on the thread that changed the primary surface (the main thread or the cursor's thread),
// never on two threads at once.
using Presenter = std::function<void(const PresentedFrame&)>;
void SetPresenter(Presenter presenter);
// How many frames the primary surface presented (tests).
uint64_t GetPresentCount();

using LPDDENUMCALLBACKEXA = bool (*)(const GUID* guid, const char* description, const char* name, void* context,
                                     void* monitor);
HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, void* context, uint32_t flags);
HRESULT DirectDrawCreateEx(const GUID* guid, IDirectDraw7** out);

using LPDDENUMMODESCALLBACK2 = HRESULT (*)(DDSURFACEDESC2* desc, void* context);
constexpr HRESULT DDENUMRET_OK = 1;
constexpr HRESULT DDENUMRET_CANCEL = 0;

class IDirectDraw7 : public DXObject {
public:
    explicit IDirectDraw7(const DisplayDriverInfo& driver);
    ~IDirectDraw7() override;

    HRESULT GetCaps(DDCAPS* hardware, DDCAPS* emulation) const;
    HRESULT EnumDisplayModes(uint32_t flags, const DDSURFACEDESC2* filter, void* context,
                             LPDDENUMMODESCALLBACK2 callback) const;
    HRESULT SetCooperativeLevel(void* window, uint32_t flags);
    HRESULT SetDisplayMode(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t refreshRate,
                           uint32_t flags);
    HRESULT RestoreDisplayMode();
    HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** out);
    HRESULT RestoreAllSurfaces() { return DD_OK; }
    HRESULT GetAvailableVidMem(const DDSCAPS2* caps, uint32_t* total, uint32_t* free) const;
    // The 3D side of this driver.
    HRESULT QueryDirect3D(IDirect3D7** out);

    const DisplayDriverInfo& Driver() const { return driver_; }
    bool IsFullScreen() const { return (cooperativeFlags_ & DDSCL_FULLSCREEN) != 0; }
    const DisplayMode& CurrentMode() const { return mode_; }

private:
    DisplayDriverInfo driver_;
    uint32_t cooperativeFlags_ = 0;
    DisplayMode mode_;
    bool modeSet_ = false;
};

// A format's channel layout for converting pixels.
struct PixelLayout {
    uint32_t mask[4] = {};  // alpha, red, green, blue
    int shift[4] = {};
    int bits[4] = {};
    int bytes = 0;

    explicit PixelLayout(const DDPIXELFORMAT& format);
    uint32_t ToArgb(uint32_t pixel) const;
    uint32_t FromArgb(uint32_t argb) const;
};
