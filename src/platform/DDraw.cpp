#include "platform/DDraw.h"

#include <algorithm>
#include <atomic>

#include "platform/D3DDevice.h"

DDPIXELFORMAT MakeRGBFormat(uint32_t bits, uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    DDPIXELFORMAT f;
    f.dwFlags = DDPF_RGB | (a != 0 ? DDPF_ALPHAPIXELS : 0);
    f.dwRGBBitCount = bits;
    f.dwRGBAlphaBitMask = a;
    f.dwRBitMask = r;
    f.dwGBitMask = g;
    f.dwBBitMask = b;
    return f;
}

DDPIXELFORMAT MakeFourCCFormat(uint32_t fourCC)
{
    DDPIXELFORMAT f;
    f.dwFlags = DDPF_FOURCC;
    f.dwFourCC = fourCC;
    return f;
}

DDPIXELFORMAT MakeZBufferFormat(uint32_t pixelBits, uint32_t zBits, uint32_t stencilBits)
{
    DDPIXELFORMAT f;
    f.dwFlags = DDPF_ZBUFFER | (stencilBits != 0 ? DDPF_STENCILBUFFER : 0);
    f.dwRGBBitCount = zBits;
    f.dwRBitMask = stencilBits;
    const uint64_t all = (uint64_t{1} << pixelBits) - 1;
    const uint64_t stencilMask = (uint64_t{1} << stencilBits) - 1;
    f.dwGBitMask = static_cast<uint32_t>(all & ~stencilMask);
    f.dwBBitMask = static_cast<uint32_t>(stencilMask);
    return f;
}

// ---- Pixel layouts ----

PixelLayout::PixelLayout(const DDPIXELFORMAT& format)
{
    const uint32_t masks[4] = {(format.dwFlags & DDPF_ALPHAPIXELS) ? format.dwRGBAlphaBitMask : 0, format.dwRBitMask,
                               format.dwGBitMask, format.dwBBitMask};
    for (int c = 0; c < 4; ++c) {
        mask[c] = masks[c];
        if (mask[c] == 0)
            continue;
        while (((mask[c] >> shift[c]) & 1) == 0)
            ++shift[c];
        while (shift[c] + bits[c] < 32 && ((mask[c] >> (shift[c] + bits[c])) & 1) != 0)
            ++bits[c];
    }
    bytes = static_cast<int>((format.dwRGBBitCount + 7) / 8);
}

uint32_t PixelLayout::ToArgb(uint32_t pixel) const
{
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        uint32_t value;
        if (bits[c] == 0) {
            value = c == 0 ? 0xFF : 0; // no alpha channel: opaque
        } else {
            // Widen by repeating the channel's bits, so that full intensity stays 255.
            uint32_t v = (pixel & mask[c]) >> shift[c];
            value = 0;
            int filled = 0;
            while (filled < 8) {
                int shiftBy = 8 - filled - bits[c];
                value |= shiftBy >= 0 ? v << shiftBy : v >> -shiftBy;
                filled += bits[c];
            }
            value &= 0xFF;
        }
        out |= value << (24 - 8 * c);
    }
    return out;
}

uint32_t PixelLayout::FromArgb(uint32_t argb) const
{
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        if (bits[c] == 0)
            continue;
        uint32_t value = (argb >> (24 - 8 * c)) & 0xFF;
        value = bits[c] <= 8 ? value >> (8 - bits[c]) : value << (bits[c] - 8);
        out |= (value << shift[c]) & mask[c];
    }
    return out;
}

// ---- The display drivers ----

namespace {

struct DisplayState {
    std::vector<DisplayDriverInfo> drivers;
    DisplayMode desktop{1920, 1200, 32, 0};
    Presenter presenter;
    std::atomic<uint64_t> presents{0};
    std::mutex mutex;
    // Held while a frame is shown, so that frames of two threads reach the presenter one by one.
    std::mutex presenting;
};

DisplayState& State()
{
    static DisplayState state;
    return state;
}

} // namespace

DisplayDriverInfo MakeSoftwareDriverInfo()
{
    DisplayDriverInfo d;
    d.name = "display";
    d.description = "Software rasterizer";
    d.caps.dwCaps = DDCAPS_3D | DDCAPS_BLT;
    d.caps.dwCaps2 = DDCAPS2_NONLOCALVIDMEM | DDCAPS2_PRIMARYGAMMA;
    d.caps.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE | DDSCAPS_ZBUFFER | DDSCAPS_MIPMAP |
                            DDSCAPS_VIDEOMEMORY | DDSCAPS_FLIP | DDSCAPS_OFFSCREENPLAIN;
    d.caps.dwVidMemTotal = 256u << 20;
    d.caps.dwVidMemFree = 256u << 20;
    const uint32_t sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}, {1920, 1080}};
    for (uint32_t bits : {16u, 32u})
        for (const auto& size : sizes)
            d.modes.push_back({size[0], size[1], bits, 0});

    D3DDeviceInfo hal;
    hal.name = "HAL";
    hal.description = "Software rasterizer device";
    hal.desc.deviceGUID = IID_IDirect3DHALDevice;
    hal.desc.dwDevCaps = D3DDEVCAPS_HWRASTERIZATION;
    // Triangles are depth-tested and fogged by their vertices; the rasteriser neither dithers nor
    // smooths their edges.
    hal.desc.dpcTriCaps.dwRasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX;
    hal.desc.dwDeviceRenderBitDepth = DDBD_16 | DDBD_32;
    hal.desc.dwDeviceZBufferBitDepth = DDBD_16 | DDBD_24 | DDBD_32;
    for (uint32_t op = D3DTOP_DISABLE; op <= D3DTOP_BLENDCURRENTALPHA; ++op)
        if (op != D3DTOP_BLENDFACTORALPHA && op != 15)
            hal.desc.dwTextureOpCaps |= TextureOpCap(op);
    hal.desc.wMaxTextureBlendStages = kD3DMaxTextureStages;
    hal.desc.wMaxSimultaneousTextures = 2;
    hal.desc.dwMaxTextureWidth = 2048;
    hal.desc.dwMaxTextureHeight = 2048;
    d.devices.push_back(hal);

    d.zBufferFormats = {MakeZBufferFormat(16, 16, 0), MakeZBufferFormat(32, 24, 8), MakeZBufferFormat(32, 32, 0)};
    d.textureFormats = {
        MakeRGBFormat(16, 0, 0xF800, 0x07E0, 0x001F),
        MakeRGBFormat(16, 0, 0x7C00, 0x03E0, 0x001F),
        MakeRGBFormat(16, 0x8000, 0x7C00, 0x03E0, 0x001F),
        MakeRGBFormat(16, 0xF000, 0x0F00, 0x00F0, 0x000F),
        MakeRGBFormat(32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF),
    };
    return d;
}

void SetDisplayDrivers(std::vector<DisplayDriverInfo> drivers)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().drivers = std::move(drivers);
}

const std::vector<DisplayDriverInfo>& GetDisplayDrivers()
{
    DisplayState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.drivers.empty())
        s.drivers.push_back(MakeSoftwareDriverInfo());
    return s.drivers;
}

void SetDesktopMode(const DisplayMode& mode) { State().desktop = mode; }

void SetPresenter(Presenter presenter)
{
    DisplayState& s = State();
    std::lock_guard<std::mutex> showing(s.presenting);
    std::lock_guard<std::mutex> lock(s.mutex);
    s.presenter = std::move(presenter);
}

uint64_t GetPresentCount() { return State().presents.load(); }

HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, void* context, uint32_t)
{
    if (callback == nullptr)
        return DDERR_INVALIDPARAMS;
    for (const DisplayDriverInfo& d : GetDisplayDrivers()) {
        const GUID* guid = d.primaryDisplay ? nullptr : &d.guid;
        if (!callback(guid, d.description.c_str(), d.name.c_str(), context, nullptr))
            break;
    }
    return DD_OK;
}

HRESULT DirectDrawCreateEx(const GUID* guid, IDirectDraw7** out)
{
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    for (const DisplayDriverInfo& d : GetDisplayDrivers()) {
        if ((guid == nullptr && d.primaryDisplay) || (guid != nullptr && !d.primaryDisplay && d.guid == *guid)) {
            *out = new IDirectDraw7(d);
            return DD_OK;
        }
    }
    return DDERR_NOTFOUND;
}

// ---- DirectDraw ----

IDirectDraw7::IDirectDraw7(const DisplayDriverInfo& driver)
    : driver_(driver)
{
    const DisplayMode& desktop = State().desktop;
    mode_ = desktop;
}

IDirectDraw7::~IDirectDraw7() = default;

HRESULT IDirectDraw7::GetCaps(DDCAPS* hardware, DDCAPS* emulation) const
{
    if (hardware)
        *hardware = driver_.caps;
    if (emulation)
        *emulation = DDCAPS{};
    return DD_OK;
}

HRESULT IDirectDraw7::EnumDisplayModes(uint32_t, const DDSURFACEDESC2*, void* context,
                                       LPDDENUMMODESCALLBACK2 callback) const
{
    if (callback == nullptr)
        return DDERR_INVALIDPARAMS;
    for (const DisplayMode& m : driver_.modes) {
        DDSURFACEDESC2 desc;
        desc.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = m.width;
        desc.dwHeight = m.height;
        desc.dwRefreshRate = m.refreshRate;
        desc.ddpfPixelFormat = m.bitsPerPixel == 16 ? MakeRGBFormat(16, 0, 0xF800, 0x07E0, 0x001F)
                                                    : MakeRGBFormat(32, 0, 0xFF0000, 0xFF00, 0xFF);
        if (callback(&desc, context) == DDENUMRET_CANCEL)
            break;
    }
    return DD_OK;
}

HRESULT IDirectDraw7::SetCooperativeLevel(void*, uint32_t flags)
{
    cooperativeFlags_ = flags;
    return DD_OK;
}

HRESULT IDirectDraw7::SetDisplayMode(uint32_t width, uint32_t height, uint32_t bits, uint32_t, uint32_t)
{
    if (!IsFullScreen())
        return DDERR_NOEXCLUSIVEMODE;
    // The software display shows its modes in a window, so any size in the two depths it draws will do.
    if ((bits != 16 && bits != 32) || width == 0 || height == 0 || width > 8192 || height > 8192)
        return DDERR_INVALIDPARAMS;
    mode_ = {width, height, bits, 0};
    modeSet_ = true;
    return DD_OK;
}

HRESULT IDirectDraw7::RestoreDisplayMode()
{
    mode_ = State().desktop;
    modeSet_ = false;
    return DD_OK;
}

HRESULT IDirectDraw7::GetAvailableVidMem(const DDSCAPS2*, uint32_t* total, uint32_t* free) const
{
    if (total)
        *total = driver_.caps.dwVidMemTotal;
    if (free)
        *free = driver_.caps.dwVidMemFree;
    return DD_OK;
}

HRESULT IDirectDraw7::QueryDirect3D(IDirect3D7** out)
{
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!driver_.hasDirect3D)
        return DDERR_UNSUPPORTED;
    *out = new IDirect3D7(this);
    return DD_OK;
}

namespace {

DDPIXELFORMAT ModeFormat(const DisplayMode& m)
{
    return m.bitsPerPixel == 16 ? MakeRGBFormat(16, 0, 0xF800, 0x07E0, 0x001F)
                                : MakeRGBFormat(32, 0, 0xFF0000, 0xFF00, 0xFF);
}

bool IsCreatableFourCC(const DisplayDriverInfo& driver, uint32_t fourCC)
{
    return std::find(driver.surfaceFourCCs.begin(), driver.surfaceFourCCs.end(), fourCC) !=
           driver.surfaceFourCCs.end();
}

} // namespace

HRESULT IDirectDraw7::CreateSurface(DDSURFACEDESC2* request, IDirectDrawSurface7** out)
{
    if (request == nullptr || out == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    DDSURFACEDESC2 desc = *request;
    const uint32_t caps = desc.ddsCaps.dwCaps;
    if (caps & DDSCAPS_PRIMARYSURFACE) {
        desc.dwWidth = mode_.width;
        desc.dwHeight = mode_.height;
        desc.ddpfPixelFormat = ModeFormat(mode_);
    } else {
        if ((desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT) || desc.dwWidth == 0 ||
            desc.dwHeight == 0 || desc.dwWidth > 8192 || desc.dwHeight > 8192)
            return DDERR_INVALIDPARAMS;
        if (!(desc.dwFlags & DDSD_PIXELFORMAT))
            desc.ddpfPixelFormat = ModeFormat(mode_);
    }
    const DDPIXELFORMAT& f = desc.ddpfPixelFormat;
    if (f.dwFlags & DDPF_FOURCC) {
        if (!IsCreatableFourCC(driver_, f.dwFourCC))
            return DDERR_INVALIDPIXELFORMAT;
    } else if (f.dwRGBBitCount != 16 && f.dwRGBBitCount != 24 && f.dwRGBBitCount != 32 && f.dwRGBBitCount != 8) {
        return DDERR_INVALIDPIXELFORMAT;
    }
    desc.dwFlags |= DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_CAPS | DDSD_PITCH;
    if ((caps & DDSCAPS_SYSTEMMEMORY) == 0)
        desc.ddsCaps.dwCaps |= DDSCAPS_VIDEOMEMORY;
    auto* surface = new IDirectDrawSurface7(desc);
    if ((caps & DDSCAPS_PRIMARYSURFACE) && (caps & DDSCAPS_FLIP) && (request->dwFlags & DDSD_BACKBUFFERCOUNT)) {
        DDSURFACEDESC2 back = desc;
        back.ddsCaps.dwCaps = (desc.ddsCaps.dwCaps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER)) | DDSCAPS_BACKBUFFER;
        for (uint32_t i = 0; i < request->dwBackBufferCount; ++i) {
            auto* buffer = new IDirectDrawSurface7(back);
            surface->AddAttachedSurface(buffer);
            buffer->Release();
        }
    }
    // A mip-mapped texture: each smaller level (half the sides, at least 1) is attached to the one above.
    if ((caps & DDSCAPS_MIPMAP) && (request->dwFlags & DDSD_MIPMAPCOUNT) && request->dwMipMapCount > 1) {
        DDSURFACEDESC2 level = desc;
        IDirectDrawSurface7* above = surface;
        for (uint32_t i = 1; i < request->dwMipMapCount && (level.dwWidth > 1 || level.dwHeight > 1); ++i) {
            level.dwWidth = std::max(1u, level.dwWidth / 2);
            level.dwHeight = std::max(1u, level.dwHeight / 2);
            level.dwMipMapCount = request->dwMipMapCount - i;
            auto* smaller = new IDirectDrawSurface7(level);
            above->AddAttachedSurface(smaller);
            smaller->Release();
            above = smaller;
        }
    }
    *out = surface;
    return DD_OK;
}

// ---- Surfaces ----

namespace {

// The bits a pixel takes in memory. A depth format names its depth bits (24 of a 24-bit depth with 8
// of stencil); its pixels take the bytes of the depth and stencil masks together, as the device reads
// and writes them.
uint32_t StoredBitsPerPixel(const DDPIXELFORMAT& f)
{
    if (f.dwFlags & DDPF_FOURCC)
        return 16;
    if (f.dwFlags & DDPF_ZBUFFER)
        return ((f.dwGBitMask | f.dwBBitMask) > 0xFFFF || f.dwRGBBitCount > 16) ? 32 : 16;
    return f.dwRGBBitCount;
}

} // namespace

IDirectDrawSurface7::IDirectDrawSurface7(const DDSURFACEDESC2& desc)
    : desc_(desc)
{
    const uint32_t bits = StoredBitsPerPixel(desc_.ddpfPixelFormat);
    pitch_ = static_cast<int>((desc_.dwWidth * bits / 8 + 3) & ~3u);
    desc_.lPitch = pitch_;
    pixels_.assign(static_cast<size_t>(pitch_) * desc_.dwHeight, 0);
}

IDirectDrawSurface7::~IDirectDrawSurface7()
{
    Settle(); // kept draws reach these pixels
    for (IDirectDrawSurface7* s : attached_)
        s->Release();
}

HRESULT IDirectDrawSurface7::GetSurfaceDesc(DDSURFACEDESC2* out) const
{
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = desc_;
    out->lpSurface = nullptr;
    return DD_OK;
}

HRESULT IDirectDrawSurface7::GetPixelFormat(DDPIXELFORMAT* out) const
{
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = desc_.ddpfPixelFormat;
    return DD_OK;
}

HRESULT IDirectDrawSurface7::Lock(const RECT* rect, DDSURFACEDESC2* out, uint32_t flags)
{
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    Settle();
    int x = 0, y = 0;
    if (rect != nullptr) {
        if (rect->left < 0 || rect->top < 0 || rect->right > Width() || rect->bottom > Height() ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return DDERR_INVALIDPARAMS;
        x = rect->left;
        y = rect->top;
    }
    *out = desc_;
    const int bytes = static_cast<int>(StoredBitsPerPixel(desc_.ddpfPixelFormat) / 8);
    out->lpSurface = pixels_.data() + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x) * bytes;
    ++locks_;
    if ((flags & DDLOCK_READONLY) == 0)
        Touch();
    return DD_OK;
}

HRESULT IDirectDrawSurface7::Unlock(const RECT*)
{
    if (locks_ == 0)
        return DDERR_NOTLOCKED;
    --locks_;
    return DD_OK;
}

IDirectDrawSurface7* IDirectDrawSurface7::ZBuffer() const
{
    for (IDirectDrawSurface7* s : attached_)
        if (s->Caps() & DDSCAPS_ZBUFFER)
            return s;
    return nullptr;
}

HRESULT IDirectDrawSurface7::GetAttachedSurface(const DDSCAPS2* caps, IDirectDrawSurface7** out)
{
    if (caps == nullptr || out == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    for (IDirectDrawSurface7* s : attached_)
        if ((s->Caps() & caps->dwCaps) == caps->dwCaps) {
            s->AddRef();
            *out = s;
            return DD_OK;
        }
    return DDERR_NOTFOUND;
}

HRESULT IDirectDrawSurface7::AddAttachedSurface(IDirectDrawSurface7* surface)
{
    if (surface == nullptr || surface == this)
        return DDERR_INVALIDPARAMS;
    if ((surface->Caps() & DDSCAPS_ZBUFFER) && (surface->Width() != Width() || surface->Height() != Height()))
        return DDERR_INVALIDPARAMS;
    surface->AddRef();
    attached_.push_back(surface);
    return DD_OK;
}

HRESULT IDirectDrawSurface7::DeleteAttachedSurface(uint32_t, IDirectDrawSurface7* surface)
{
    auto it = std::find(attached_.begin(), attached_.end(), surface);
    if (it == attached_.end())
        return DDERR_NOTFOUND;
    attached_.erase(it);
    surface->Release();
    return DD_OK;
}

HRESULT IDirectDrawSurface7::Flip(IDirectDrawSurface7* target, uint32_t)
{
    if ((Caps() & DDSCAPS_PRIMARYSURFACE) == 0)
        return DDERR_INVALIDPARAMS;
    if (target == nullptr) {
        for (IDirectDrawSurface7* s : attached_)
            if (s->Caps() & DDSCAPS_BACKBUFFER)
                target = s;
    }
    if (target == nullptr || target->pixels_.size() != pixels_.size())
        return DDERR_INVALIDPARAMS;
    Settle();
    target->Settle();
    pixels_.swap(target->pixels_);
    Touch();
    target->Touch();
    Present(RECT{0, 0, Width(), Height()});
    return DD_OK;
}

HRESULT IDirectDrawSurface7::BltFast(int32_t x, int32_t y, IDirectDrawSurface7* source, const RECT* sourceRect,
                                     uint32_t)
{
    if (source == nullptr)
        return DDERR_INVALIDPARAMS;
    Settle();
    source->Settle();
    RECT r = sourceRect ? *sourceRect : RECT{0, 0, source->Width(), source->Height()};
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, source->Width());
    r.bottom = std::min(r.bottom, source->Height());
    const PixelLayout from(source->Format()), to(Format());
    const bool same = std::memcmp(&source->Format(), &Format(), sizeof(DDPIXELFORMAT)) == 0;
    for (int sy = r.top; sy < r.bottom; ++sy) {
        const int dy = y + sy - r.top;
        if (dy < 0 || dy >= Height())
            continue;
        const int sx0 = std::max(r.left, r.left - x), sx1 = std::min(r.right, r.left + Width() - x);
        if (sx0 >= sx1)
            continue;
        const uint8_t* src = source->pixels_.data() + static_cast<size_t>(sy) * source->pitch_;
        uint8_t* dst = pixels_.data() + static_cast<size_t>(dy) * pitch_;
        const int dx0 = x + sx0 - r.left;
        if (same) {
            std::memcpy(dst + static_cast<size_t>(dx0) * to.bytes, src + static_cast<size_t>(sx0) * from.bytes,
                        static_cast<size_t>(sx1 - sx0) * to.bytes);
            continue;
        }
        for (int sx = sx0; sx < sx1; ++sx) {
            uint32_t p = 0;
            std::memcpy(&p, src + static_cast<size_t>(sx) * from.bytes, from.bytes);
            const uint32_t q = to.FromArgb(from.ToArgb(p));
            std::memcpy(dst + static_cast<size_t>(dx0 + sx - sx0) * to.bytes, &q, to.bytes);
        }
    }
    Touch();
    Present(RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)});
    return DD_OK;
}

HRESULT IDirectDrawSurface7::Blt(const RECT* destRect, IDirectDrawSurface7* source, const RECT* sourceRect,
                                 uint32_t flags, const DDBLTFX* fx)
{
    const RECT d = destRect ? *destRect : RECT{0, 0, Width(), Height()};
    if (d.left < 0 || d.top < 0 || d.right > Width() || d.bottom > Height() || d.left > d.right || d.top > d.bottom)
        return DDERR_INVALIDPARAMS;
    Settle();
    if (source != nullptr)
        source->Settle();
    const PixelLayout to(Format());
    if (flags & DDBLT_COLORFILL) {
        if (fx == nullptr)
            return DDERR_INVALIDPARAMS;
        for (int y = d.top; y < d.bottom; ++y)
            for (int x = d.left; x < d.right; ++x)
                std::memcpy(pixels_.data() + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x) * to.bytes,
                            &fx->dwFillColor, static_cast<size_t>(to.bytes));
    } else {
        if (source == nullptr || ((flags & DDBLT_KEYSRCOVERRIDE) && fx == nullptr))
            return DDERR_INVALIDPARAMS;
        const RECT s = sourceRect ? *sourceRect : RECT{0, 0, source->Width(), source->Height()};
        if (s.left < 0 || s.top < 0 || s.right > source->Width() || s.bottom > source->Height() || s.left >= s.right ||
            s.top >= s.bottom)
            return DDERR_INVALIDPARAMS;
        const PixelLayout from(source->Format());
        const bool same = std::memcmp(&source->Format(), &Format(), sizeof(DDPIXELFORMAT)) == 0;
        const bool keyed = (flags & DDBLT_KEYSRCOVERRIDE) != 0;
        const int dw = d.right - d.left, dh = d.bottom - d.top, sw = s.right - s.left, sh = s.bottom - s.top;
        // A blit within one surface reads from a copy of what was there before.
        std::vector<uint8_t> copy;
        if (source == this)
            copy = pixels_;
        const uint8_t* bits = source == this ? copy.data() : source->pixels_.data();
        for (int y = 0; y < dh; ++y) {
            const int sy = s.top + static_cast<int>(static_cast<int64_t>(y) * sh / dh);
            for (int x = 0; x < dw; ++x) {
                const int sx = s.left + static_cast<int>(static_cast<int64_t>(x) * sw / dw);
                uint32_t p = 0;
                std::memcpy(&p, bits + static_cast<size_t>(sy) * source->pitch_ + static_cast<size_t>(sx) * from.bytes,
                            static_cast<size_t>(from.bytes));
                if (keyed && p >= fx->ddckSrcColorkey.dwColorSpaceLowValue && p <= fx->ddckSrcColorkey.dwColorSpaceHighValue)
                    continue;
                const uint32_t q = same ? p : to.FromArgb(from.ToArgb(p));
                std::memcpy(pixels_.data() + static_cast<size_t>(d.top + y) * pitch_ + static_cast<size_t>(d.left + x) * to.bytes,
                            &q, static_cast<size_t>(to.bytes));
            }
        }
    }
    Touch();
    Present(d);
    return DD_OK;
}

HRESULT IDirectDrawSurface7::SetGammaRamp(uint32_t, const DDGAMMARAMP* ramp)
{
    if (ramp == nullptr)
        return DDERR_INVALIDPARAMS;
    gamma_ = *ramp;
    hasGamma_ = true;
    return DD_OK;
}

HRESULT IDirectDrawSurface7::GetGammaRamp(uint32_t, DDGAMMARAMP* out) const
{
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    if (hasGamma_) {
        *out = gamma_;
    } else {
        for (int i = 0; i < 256; ++i)
            out->red[i] = out->green[i] = out->blue[i] = static_cast<uint16_t>(i * 256);
    }
    return DD_OK;
}

const uint32_t* IDirectDrawSurface7::ArgbTexels()
{
    const size_t count = static_cast<size_t>(Width()) * Height();
    if (argbVersion_ != version_ || argbCache_.size() != count) {
        Settle(); // kept draws read the old texels
        argbCache_.resize(count);
        const PixelLayout layout(Format());
        for (int y = 0; y < Height(); ++y) {
            const uint8_t* row = pixels_.data() + static_cast<size_t>(y) * pitch_;
            uint32_t* out = argbCache_.data() + static_cast<size_t>(y) * Width();
            for (int x = 0; x < Width(); ++x) {
                uint32_t p = 0;
                std::memcpy(&p, row + static_cast<size_t>(x) * layout.bytes, layout.bytes);
                out[x] = layout.ToArgb(p);
            }
        }
        argbVersion_ = version_;
    }
    return argbCache_.data();
}

void IDirectDrawSurface7::Present(const RECT& area)
{
    if ((Caps() & DDSCAPS_PRIMARYSURFACE) == 0)
        return;
    DisplayState& s = State();
    ++s.presents;
    PresentedFrame frame;
    frame.pixels = pixels_.data();
    frame.pitch = pitch_;
    frame.width = Width();
    frame.height = Height();
    frame.format = Format();
    frame.area = RECT{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, Width()),
                      std::min(area.bottom, Height())};
    if (frame.area.left >= frame.area.right || frame.area.top >= frame.area.bottom)
        return;
    // Only the part that changed goes out, so the cursor's thread shows a move without copying the
    // whole screen.
    // SetPresenter changes the presenter only while holding this lock too.
    std::lock_guard<std::mutex> showing(s.presenting);
    if (s.presenter)
        s.presenter(frame);
}
