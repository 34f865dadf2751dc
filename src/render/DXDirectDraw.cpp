/*
 * Lists the display drivers, picks one, and builds and tears down the DirectDraw object, the
 * primary surface and the render target. The driver list is shared by the whole process and filled
 * by EnumerateDrivers, so that has to run before either lookup can find a record. Creation goes in
 * a fixed order: cooperative level, display mode, surfaces, then the YUV probe. Its steps throw
 * CDXException pointers, which Create turns into a report and a false result. Present then shows
 * the frame by a flip in full screen or a copy in a window.
 */
#include "render/DXDirectDraw.h"

#include "core/base/GameException.h"
#include "core/base/ReportError.h"
#include "render/DXDirectDrawSurface.h"
#include "render/RenderLock.h"

namespace {

// A list and not a vector, because guidPointer points into its own record and the lookups hand out
// record addresses: adding a driver must not move the earlier ones.
std::list<CDDDriverRecord>& Drivers()
{
    static std::list<CDDDriverRecord> drivers;
    return drivers;
}

// Runs once per driver during EnumerateDrivers; returning true asks for the next one. A null guid,
// which DirectDraw passes for the primary display, leaves guidPointer as the record was
// constructed.
bool AddDriver(const GUID* guid, const char* description, const char* name, void*, void* monitor)
{
    CDDDriverRecord& record = Drivers().emplace_back();
    if (guid != nullptr) {
        record.guid = *guid;
        record.guidPointer = &record.guid;
    }
    record.description = description ? description : "";
    record.name = name ? name : "";
    record.monitor = monitor;
    return true;
}

HRESULT AddDisplayMode(DDSURFACEDESC2* desc, void* context)
{
    static_cast<std::vector<DDSURFACEDESC2>*>(context)->push_back(*desc);
    return DDENUMRET_OK;
}

// The six YUV formats that movies can use, in the order they are tried.
constexpr uint32_t kYUVCodes[] = {MakeFourCC('Y', 'U', 'Y', '2'), MakeFourCC('U', 'Y', 'V', 'Y'),
                                  MakeFourCC('U', 'Y', 'N', 'V'), MakeFourCC('Y', 'U', 'N', 'V'),
                                  MakeFourCC('Y', 'V', '1', '2'), MakeFourCC('Y', 'V', 'U', '9')};

} // namespace

// Takes ownership of the exception. The text is copied and the exception deleted before the
// report, because a fatal report may not come back. The "%s" keeps percent signs in the message
// from being read as format codes.
void ReportCreationException(CGameException* exception)
{
    const std::string text = exception->message ? exception->message : "";
    delete exception;
    ReportError("%s", text.c_str());
}

void CDXDirectDraw::EnumerateDrivers()
{
    // Emptying the list ends the life of every record, so pointers from an earlier FindHW3DDriver
    // or GetDriverByIndex, and their guidPointer, must not be used after this.
    Drivers().clear();
    if (FAILED(DirectDrawEnumerateExA(AddDriver, nullptr, DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES)))
        ReportError("Can't enumerate direct draw drivers.\n");
}

const std::list<CDDDriverRecord>& CDXDirectDraw::GetDrivers() { return Drivers(); }

// Opens each driver briefly to read its caps. The first one with 3D, texture surfaces and
// non-local video memory wins at once; otherwise the last one with 3D and textures is taken. A
// driver that can't be opened or queried is reported and skipped. Returns null when none fits and
// the report returns.
CDDDriverRecord* CDXDirectDraw::FindHW3DDriver()
{
    CDDDriverRecord* last = nullptr;
    for (CDDDriverRecord& record : Drivers()) {
        IDirectDraw7* dd = nullptr;
        HRESULT hr = DirectDrawCreateEx(record.guidPointer, &dd);
        if (FAILED(hr)) {
            ReportDXError(hr, "Can't create IDirectDraw# object for driver \"%s\".\n", record.description.c_str());
            continue;
        }
        DDCAPS caps;
        hr = dd->GetCaps(&caps, nullptr);
        dd->Release();
        if (FAILED(hr)) {
            ReportDXError(hr, "Can't get caps from IDirectDraw# object for driver \"%s\".\n",
                          record.description.c_str());
            continue;
        }
        if ((caps.dwCaps & DDCAPS_3D) == 0 || (caps.ddsCaps.dwCaps & DDSCAPS_TEXTURE) == 0)
            continue;
        if (caps.dwCaps2 & DDCAPS2_NONLOCALVIDMEM)
            return &record;
        last = &record;
    }
    if (last == nullptr)
        ReportError("Can't find any driver with HW 3D.\n");
    return last;
}

CDDDriverRecord* CDXDirectDraw::GetDriverByIndex(int index)
{
    // The list is a ring with an end marker between the last record and the first: walking back
    // from the first passes the marker, so -1 fails and -2 is the last driver.
    auto& drivers = Drivers();
    const long ring = static_cast<long>(drivers.size()) + 1;
    // With three drivers the ring is 4: -1 becomes 3, the marker, and fails; -2 becomes 2, the
    // last driver; -4 becomes 0, the first. Positive indices don't wrap, so 3 and above fail. An
    // empty list has a ring of 1, so every index fails.
    long position = index > 0 ? index : ((static_cast<long>(index) % ring) + ring) % ring;
    if (position >= ring - 1) {
        ReportError("Can't find driver by index.\n");
        return nullptr;
    }
    auto it = drivers.begin();
    std::advance(it, position);
    return &*it;
}

CDXDirectDraw::~CDXDirectDraw()
{
    // The mode is restored before ReleaseAll because that needs the DirectDraw object. The
    // exception is caught here since one leaving a destructor would end the program.
    try {
        if (IsFullScreen())
            RestoreDisplayMode();
    } catch (CDXException* e) {
        delete e; // the mode comes back with the process anyway
    }
    ReleaseAll();
}

// Drops the surfaces before the DirectDraw object that made them. The cooperative flags and the
// client rectangle stay as they are; CreateSteps resets those itself.
void CDXDirectDraw::ReleaseAll()
{
    ReleaseSurfaceRef(m_RenderTarget);
    ReleaseSurfaceRef(m_Primary);
    if (m_DirectDraw != nullptr) {
        m_DirectDraw->Release();
        m_DirectDraw = nullptr;
    }
    m_DisplayModes.clear();
}

bool CDXDirectDraw::Create(void* window, const GUID* driver, bool fullScreen, int width, int height, int bitsPerPixel,
                           int refreshRate, int backBufferCount, bool for3D)
{
    // After a failure, whatever was already built stays in the members until the next Create or
    // the destructor releases it.
    try {
        CreateSteps(window, driver, fullScreen, width, height, bitsPerPixel, refreshRate, backBufferCount, for3D);
    } catch (CDXException* e) {
        ReportCreationException(e);
        return false;
    }
    return true;
}

void CDXDirectDraw::CreateSteps(void* window, const GUID* driver, bool fullScreen, int width, int height,
                                int bitsPerPixel, int refreshRate, int backBufferCount, bool for3D)
{
    ReleaseAll();
    m_CooperativeFlags = 0;
    m_ClientRect = RECT{};
    m_YUVOffscreenCode = m_YUVOverlayCode = 0;
    m_OverlayStretch = 0;
    m_Window = window;
    const RECT request{0, 0, width, height};

    // Every x86-64 processor has MMX, and the pixel work is the program's own: neither the processor
    // test nor the outside graphics library is needed here.
    HRESULT hr = DirectDrawCreateEx(driver, &m_DirectDraw);
    if (FAILED(hr))
        throw new CDXException(hr, "Can't create IDirectDraw# object.\n");
    m_DriverGuid = driver;
    m_DisplayModes.clear();
    hr = m_DirectDraw->EnumDisplayModes(0, nullptr, &m_DisplayModes, AddDisplayMode);
    if (FAILED(hr))
        throw new CDXException(hr, "Can't enumerate display modes.\n");

    // Must come before SetDisplayMode, since DirectDraw wants exclusive mode for a mode change,
    // and before CreateSurfaces, which reads the full-screen state and sizes a window's target
    // from the rectangle stored here.
    SetCooperativeLevel(fullScreen, &request);
    if (fullScreen) {
        hr = m_DirectDraw->SetDisplayMode(width, height, bitsPerPixel, refreshRate, 0);
        if (FAILED(hr))
            throw new CDXException(hr, "Can't set display mode.\n");
    }
    CreateSurfaces(backBufferCount, for3D);
    ProbeYUV();
}

// Finds usable YUV formats by trial, as the caps tell only that some FOURCC support exists. A code
// of 0 means none worked; it is also what remains when the caps can't be read, because CreateSteps
// cleared both codes.
void CDXDirectDraw::ProbeYUV()
{
    DDCAPS caps;
    if (FAILED(m_DirectDraw->GetCaps(&caps, nullptr)))
        return;
    // Creates a 100x100 surface for each code in turn and returns the first that succeeds. The
    // surface is only a test and is released at once; the render lock is held for one attempt at a
    // time.
    auto probe = [&](uint32_t surfaceCaps) -> uint32_t {
        for (uint32_t code : kYUVCodes) {
            DDSURFACEDESC2 desc;
            desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
            desc.dwWidth = desc.dwHeight = 100;
            desc.ddsCaps.dwCaps = surfaceCaps;
            desc.ddpfPixelFormat = MakeFourCCFormat(code);
            IDirectDrawSurface7* surface = nullptr;
            CRenderLockGuard lock;
            if (SUCCEEDED(m_DirectDraw->CreateSurface(&desc, &surface))) {
                surface->Release();
                return code;
            }
        }
        return 0;
    };
    if (caps.dwCaps & DDCAPS_BLTFOURCC)
        m_YUVOffscreenCode = probe(DDSCAPS_VIDEOMEMORY);
    if (caps.dwCaps & DDCAPS_OVERLAYFOURCC) {
        m_YUVOverlayCode = probe(DDSCAPS_VIDEOMEMORY | DDSCAPS_OVERLAY);
        m_OverlayStretch = (caps.dwCaps & DDCAPS_OVERLAYSTRETCH) ? 1 : 0;
    }
}

void CDXDirectDraw::SetCooperativeLevel(bool fullScreen, const RECT* rect)
{
    if (m_Window == nullptr)
        throw new CDXException("CDXDirectDraw::SetCooperativeLevel.\n No valid window handle.\n");
    // Only the mode bits are stored; the multithreading and FPU flags are added for the call
    // alone.
    m_CooperativeFlags = fullScreen ? (DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE) : DDSCL_NORMAL;
    m_Result = m_DirectDraw->SetCooperativeLevel(m_Window, m_CooperativeFlags | DDSCL_MULTITHREADED | DDSCL_FPUSETUP);
    if (FAILED(m_Result))
        throw new CDXException(m_Result, "pDD->SetCooperativeLevel: DDSCL_FPUSETUP | dwCooperativeLevelFlags.\n");
    m_ClientRect = rect ? *rect : RECT{};
}

void CDXDirectDraw::SetDisplayMode(int width, int height, int bitsPerPixel, int refreshRate)
{
    m_Result = m_DirectDraw->SetDisplayMode(width, height, bitsPerPixel, refreshRate, 0);
    if (FAILED(m_Result))
        throw new CDXException(m_Result, "Can't set display mode.\n");
}

void CDXDirectDraw::RestoreDisplayMode()
{
    if (!IsFullScreen() || m_DirectDraw == nullptr)
        return;
    m_Result = m_DirectDraw->RestoreDisplayMode();
    if (FAILED(m_Result))
        throw new CDXException(m_Result, "Can't restore display mode.\n");
}

// Makes the primary and then the render target, which takes one of three forms: the primary itself
// for a count of 0, the attached back buffer in full screen, or an off-screen surface in a window.
// In a window any count from 1 to 10 gives the same single target.
void CDXDirectDraw::CreateSurfaces(int count, bool for3D)
{
    if (count >= 11)
        throw new CDXException(
            "Probably, this is a PROGRAMMERS ERROR - too many back buffer surfaces requested (>10).\n");
    // More than three back buffers only earns a debug trace, which writes nothing.
    DDSURFACEDESC2 desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    const bool fullScreen = IsFullScreen();
    if (fullScreen && count > 0) {
        desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
        desc.dwBackBufferCount = static_cast<uint32_t>(count);
        desc.ddsCaps.dwCaps |= DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    }
    if (fullScreen && for3D)
        desc.ddsCaps.dwCaps |= DDSCAPS_3DDEVICE;
    auto* primary = new CDXDirectDrawSurface();
    try {
        primary->CreateDDSurfaceFromDesc(this, desc);
    } catch (...) {
        // Nothing has counted a reference yet, so the object is deleted directly; an m_Primary
        // from before is still untouched.
        delete primary;
        throw;
    }
    primary->AddRef();
    ReleaseSurfaceRef(m_Primary);
    m_Primary = primary;

    CDXDirectDrawSurface* target = nullptr;
    if (count == 0) {
        target = new CDXDirectDrawSurface(this, m_Primary->m_Surface);
    } else if (fullScreen) {
        DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0};
        IDirectDrawSurface7* back = nullptr;
        m_Result = m_Primary->m_Surface->GetAttachedSurface(&caps, &back);
        if (FAILED(m_Result))
            throw new CDXException(m_Result, "Can't get back buffer, attached to primary surface.\n");
        target = new CDXDirectDrawSurface(this, back);
        // GetAttachedSurface returned a counted reference. It is given up here, so the wrapper has
        // to hold its own.
        back->Release();
    } else {
        target = CreateWindowedTarget(for3D);
    }
    target->AddRef();
    ReleaseSurfaceRef(m_RenderTarget);
    m_RenderTarget = target;
}

// The off-screen render target of a window, of the client size, in the primary's format.
CDXDirectDrawSurface* CDXDirectDraw::CreateWindowedTarget(bool for3D)
{
    DDPIXELFORMAT format;
    m_Result = m_Primary->m_Surface->GetPixelFormat(&format);
    if (FAILED(m_Result)) {
        ReportDXError(m_Result, "Can't get pixel format from surface.\n");
        throw new CDXException("Can't get pixel format from primary surface.\n");
    }
    DDSURFACEDESC2 back;
    back.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    back.dwWidth = static_cast<uint32_t>(m_ClientRect.right - m_ClientRect.left);
    back.dwHeight = static_cast<uint32_t>(m_ClientRect.bottom - m_ClientRect.top);
    // The format must match the primary's, because Present copies with BltFast, which doesn't
    // convert between pixel formats.
    back.ddpfPixelFormat = format;
    back.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY | (for3D ? DDSCAPS_3DDEVICE : 0);
    auto* target = new CDXDirectDrawSurface();
    try {
        target->CreateDDSurfaceFromDesc(this, back);
        // Reads back what was really created, so a target outside video memory is refused even
        // when creation succeeded.
        DDSURFACEDESC2 made;
        m_Result = target->m_Surface->GetSurfaceDesc(&made);
        if (FAILED(m_Result)) {
            ReportDXError(m_Result, "Can't get surface description.\n");
            throw new CDXException("pDXSRender->GetSurfaceDesc (back).\n");
        }
        if ((made.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY) == 0)
            throw new CDXException("Back buffer is not in video memory.\n");
    } catch (...) {
        delete target;
        throw;
    }
    // Returned without a counted reference; CreateSurfaces adds it when it stores the target.
    return target;
}

// Returns the DirectDraw result instead of throwing, so the caller has to deal with failures such
// as a lost surface. With no surfaces, or when drawing goes straight to the primary, there is
// nothing to move and the result is 0, success.
HRESULT CDXDirectDraw::Present()
{
    if (m_RenderTarget == nullptr || m_Primary == nullptr || m_RenderTarget->m_Surface == m_Primary->m_Surface)
        return 0;
    if (IsFullScreen()) {
        m_Result = m_Primary->m_Surface->Flip(m_RenderTarget->m_Surface, 0);
    } else {
        CRenderLockGuard lock;
        // The null source rectangle copies the whole target. The primary is the screen, so the
        // left and top of m_ClientRect count as screen coordinates here.
        m_Result = m_Primary->m_Surface->BltFast(m_ClientRect.left, m_ClientRect.top, m_RenderTarget->m_Surface,
                                                 nullptr, DDBLTFAST_WAIT);
    }
    return m_Result;
}
