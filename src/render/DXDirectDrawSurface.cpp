/*
 * Wraps one DirectDraw surface and keeps its size and depth in step with it. The creation methods
 * build a surface through the owner's DirectDraw object, and each ends in Adopt, which takes the
 * reference and calls RefreshDesc to fill the cached sizes. LoadPicture then relies on those sizes
 * when it refills a surface that already exists. The owner is held as a plain pointer without a
 * reference, so it must still be alive whenever LoadPicture has to create a surface. The results
 * of most device calls stay in m_Result.
 */
#include "render/DXDirectDrawSurface.h"

#include <cstring>

#include "core/base/GameException.h"
#include "core/base/ReportError.h"
#include "render/DXDirectDraw.h"
#include "render/MMPHeader.h"
#include "render/PixelFormat.h"
#include "render/RenderLock.h"

CDXDirectDrawSurface::CDXDirectDrawSurface(CDXDirectDraw* owner, IDirectDrawSurface7* surface)
    : m_Owner(owner)
{
    // If the report returns, the object stays empty, with a null m_Surface and zero sizes.
    if (surface == nullptr) {
        ReportError("Creating DXDDSurface from empty DDSurface!\n");
        return;
    }
    // Adopt takes over a reference without adding one. The caller keeps its own, so the wrapper
    // needs this extra one to balance the Release in the destructor.
    surface->AddRef();
    Adopt(surface);
}

CDXDirectDrawSurface::~CDXDirectDrawSurface()
{
    if (m_Surface != nullptr)
        m_Surface->Release();
}

// Takes over the caller's reference and drops the surface held before, so a wrapper can be created
// into repeatedly. A surface fresh from CreateSurface already carries the reference handed over
// here.
void CDXDirectDrawSurface::Adopt(IDirectDrawSurface7* surface)
{
    if (m_Surface != nullptr)
        m_Surface->Release();
    m_Surface = surface;
    RefreshDesc();
}

int CDXDirectDrawSurface::RefreshDesc()
{
    DDSURFACEDESC2 desc;
    // With no surface the result is set to an error code, so the empty case takes the same failure
    // path as a failed call and the sizes never keep stale values.
    m_Result = m_Surface ? m_Surface->GetSurfaceDesc(&desc) : DDERR_INVALIDPARAMS;
    if (FAILED(m_Result)) {
        m_Width = m_Height = m_BitsPerPixel = 0;
        ReportDXError(m_Result, "Can't get surface description.\n");
        return 0;
    }
    m_Width = static_cast<int32_t>(desc.dwWidth);
    m_Height = static_cast<int32_t>(desc.dwHeight);
    m_BitsPerPixel = static_cast<int32_t>(desc.ddpfPixelFormat.dwRGBBitCount);
    return 1;
}

void CDXDirectDrawSurface::CreateDDSurface(CDXDirectDraw* owner, int width, int height)
{
    if (owner == nullptr || owner->m_Primary == nullptr) {
        ReportError("CDXDirectDrawSurface::CreateDDSurface.\n Can't create DDSurface - no DXDD.\n");
        return;
    }
    DDSURFACEDESC2 desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.dwWidth = static_cast<uint32_t>(width);
    desc.dwHeight = static_cast<uint32_t>(height);
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    // Copying the primary's pixel format gives the new surface the same channel layout and depth
    // as the display.
    m_Result = owner->m_Primary->m_Surface->GetPixelFormat(&desc.ddpfPixelFormat);
    if (FAILED(m_Result))
        ReportDXError(m_Result, "Can't get pixel format from surface.\n");
    m_Owner = owner;
    IDirectDrawSurface7* surface = nullptr;
    {
        // The render lock covers only the device call; its scope ends before the throw and before
        // Adopt.
        CRenderLockGuard lock;
        m_Result = owner->m_DirectDraw->CreateSurface(&desc, &surface);
    }
    // On failure Adopt is not reached, so a surface held earlier stays in place, though m_Owner
    // has already changed.
    if (FAILED(m_Result))
        throw new CDXException(m_Result, "Can't create DDSurface %d:%d with default BPP.\n", width, height);
    Adopt(surface);
}

// The description goes to DirectDraw as given, so the caller must set its flags, caps and format.
// Unlike CreateDDSurface this needs only the DirectDraw object, and can run while the owner's
// m_Primary is still null.
void CDXDirectDrawSurface::CreateDDSurfaceFromDesc(CDXDirectDraw* owner, DDSURFACEDESC2& desc)
{
    if (owner == nullptr || owner->m_DirectDraw == nullptr) {
        ReportError("CDXDirectDrawSurface::CreateDDSurface.\n Can't create DDSurface - no DXDD.\n");
        return;
    }
    m_Owner = owner;
    IDirectDrawSurface7* surface = nullptr;
    {
        CRenderLockGuard lock;
        m_Result = owner->m_DirectDraw->CreateSurface(&desc, &surface);
    }
    if (FAILED(m_Result))
        throw new CDXException(m_Result, "Can't create DDSurface %d:%d with default BPP.\n",
                               static_cast<int>(desc.dwWidth), static_cast<int>(desc.dwHeight));
    Adopt(surface);
}

void CDXDirectDrawSurface::CreateFromPicture(CDXDirectDraw* owner, const uint8_t* picture, size_t size,
                                             bool inVideoMemory)
{
    // The owner is set first because LoadPicture reaches the primary's format and the DirectDraw
    // object through it.
    m_Owner = owner;
    if (!LoadPicture(picture, size, inVideoMemory))
        throw new CDXException("Can't load picture to surface.\n");
}

// Fills the held surface, or creates one of the picture's size when there is none. Returns 1 on
// success and 0 after a report; a surface created here stays adopted even if a later step fails.
int CDXDirectDrawSurface::LoadPicture(const uint8_t* picture, size_t size, bool inVideoMemory)
{
    CMMPHeader header;
    if (picture == nullptr) {
        ReportError("Can't load picture from NULL pointer.\n");
        return 0;
    }
    // Read has checked that the largest level fits in the buffer for the stated depth. Requiring
    // 32 bits as well as the tag makes that check cover the width * 4 bytes per row read below.
    if (!header.Read(picture, size) || header.formatTag != kMMPFormat8888 || header.bitsPerPixel != 32) {
        ReportError("Can't load picture from non-8888 format.\n");
        return 0;
    }
    const int width = static_cast<int>(header.width), height = static_cast<int>(header.height);
    if (m_Surface != nullptr) {
        // The copy loops run over the picture's size, so a smaller surface would be written past
        // its end. No scaling is done.
        if (m_Width != width || m_Height != height) {
            ReportError("Dimentions of the DD surface are differ from dimentions of the MMP file");
            return 0;
        }
    } else {
        if (m_Owner == nullptr || m_Owner->m_Primary == nullptr) {
            ReportError("CDXDirectDrawSurface::CreateDDSurface.\n Can't create DDSurface - no DXDD.\n");
            return 0;
        }
        DDSURFACEDESC2 desc;
        desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
        desc.dwWidth = header.width;
        desc.dwHeight = header.height;
        m_Owner->m_Primary->m_Surface->GetPixelFormat(&desc.ddpfPixelFormat);
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | (inVideoMemory ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
        IDirectDrawSurface7* surface = nullptr;
        {
            CRenderLockGuard lock;
            m_Result = m_Owner->m_DirectDraw->CreateSurface(&desc, &surface);
        }
        if (FAILED(m_Result)) {
            ReportError("Can't create surface to load picture %d:%d:%d.\n", width, height,
                        static_cast<int>(header.bitsPerPixel));
            return 0;
        }
        Adopt(surface);
    }
    DDPIXELFORMAT format;
    // The format is asked of the surface itself, since a reused one need not match the primary.
    m_Result = m_Surface->GetPixelFormat(&format);
    if (FAILED(m_Result)) {
        ReportError("Can't get surface pixel format to load picture.\n");
        return 0;
    }
    // This guard lives to the end of the function, so the render lock is held from Lock through
    // Unlock on every path.
    CRenderLockGuard lock;
    DDSURFACEDESC2 locked;
    m_Result = m_Surface->Lock(nullptr, &locked, DDLOCK_WAIT | DDLOCK_WRITEONLY | DDLOCK_NOSYSLOCK);
    if (FAILED(m_Result)) {
        ReportError("Can't lock surface to load picture.\n");
        return 0;
    }
    uint8_t* rows = static_cast<uint8_t*>(locked.lpSurface);
    const uint8_t* pixels = picture + header.PixelOffset();
    // Picture rows are tightly packed, while surface rows lie lPitch bytes apart, which can be
    // more than the visible width. Hence the copy goes row by row.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    if (format.dwRGBBitCount == 32) {
        for (int y = 0; y < height; ++y)
            std::memcpy(rows + static_cast<size_t>(y) * locked.lPitch, pixels + y * rowBytes, rowBytes);
    } else if (format.dwRGBBitCount == 16) {
        // The conversion of 32-bit rows to the surface's 16-bit layout.
        CPixelFormat layout;
        layout.FromDDPixelFormat(&format);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = rows + static_cast<size_t>(y) * locked.lPitch;
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = pixels + y * rowBytes + 4 * x;
                // The bytes are stored blue first: 10 20 30 FF in hex becomes 0xFF302010, with
                // alpha on top.
                const uint32_t argb = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
                const uint16_t v = static_cast<uint16_t>(layout.FromARGB(argb));
                std::memcpy(row + 2 * x, &v, 2);
            }
        }
    } else {
        // Other depths get their visible rows cleared to zero before the load fails. At 24 bits
        // and width 100 that is 300 bytes a row.
        for (int y = 0; y < height; ++y)
            std::memset(rows + static_cast<size_t>(y) * locked.lPitch, 0,
                        static_cast<size_t>(width) * format.dwRGBBitCount / 8);
        // The surface is unlocked before the report, so it is not left locked if the report does
        // not return.
        m_Surface->Unlock(nullptr);
        ReportError("Can't load picture to 24bit surface! Only 32bit and 16bit supported\n");
        return 0;
    }
    m_Result = m_Surface->Unlock(nullptr);
    if (FAILED(m_Result)) {
        ReportError("Can't unlock surface after load picture.\n");
        return 0;
    }
    return 1;
}
