/*
 * Keeps one rectangle of the interface as pixels in an off-screen DirectDraw surface, draws text
 * and fills into it, and blits it, clipped, onto the device's render target. The pixels live in
 * the surface or, after SetResident(false), in m_Stored, and the two static counters follow them
 * between the two. Text and fills go through GetDC, which takes the render lock, and ReleaseDC,
 * which gives it back, so the calls must be paired; blits and direct pixel access use a scoped
 * guard instead. The surface can be absent (no device, empty size, failed creation, pixels
 * stored), so pixel work starts with a test of m_Surface.
 */
#include "ui/framework/InterfaceSurface.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/base/CodePage.h"
#include "core/base/GameException.h"
#include "core/base/ReportError.h"
#include "platform/DDraw.h"
#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"
#include "render/PixelFormat.h"
#include "render/RenderLock.h"
#include "ui/framework/Interface3D.h"

int CInterfaceSurface::s_AllocatedBytes = 0;
int CInterfaceSurface::s_StoredBytes = 0;

CInterfaceSurface::CInterfaceSurface(CInterface3D* owner, int left, int top, int right, int bottom, int flags,
                                     bool scale)
    : m_Owner(owner), m_Flags(flags | SURFACE_SHOWN)
{
    m_Rect = {left, top, right, bottom};
    if (scale)
        owner->ScaleRectToScreen(m_Rect);
    // The pixel size is fixed here; SetRect and MoveTo later change only m_Rect. An inverted
    // rectangle gives size 0, for which CreateSurface makes nothing.
    m_Width = std::max(0, m_Rect.right - m_Rect.left);
    m_Height = std::max(0, m_Rect.bottom - m_Rect.top);
    CreateSurface();
    // A new surface has undefined contents. Filling it with 0 matches the initial m_ColorKey, so
    // an untouched surface drawn with SURFACE_COLORKEY shows nothing.
    if (m_Surface != nullptr) {
        CRenderLockGuard lock;
        DDBLTFX fx;
        fx.dwFillColor = 0;
        m_Surface->m_Surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    }
}

CInterfaceSurface::CInterfaceSurface(CInterface3D* owner, const RECT& layoutRect, int flags)
    : CInterfaceSurface(owner, layoutRect.left, layoutRect.top, layoutRect.right, layoutRect.bottom, flags, true)
{
}

CInterfaceSurface::~CInterfaceSurface()
{
    // A GetDC still open here would leave the render lock held after the object is gone. It must
    // end before the surface is released, because the context writes into that surface's memory.
    if (m_HoldsLock)
        ReleaseDC();
    s_StoredBytes -= m_StoredSize;
    m_Stored.clear();
    if (m_Surface != nullptr) {
        // The pitch is read from the surface, so the counter is lowered before the reference goes.
        s_AllocatedBytes -= m_Height * SurfacePitch();
        ReleaseSurfaceRef(m_Surface);
    }
    m_Rect = {};
}

// Bytes per row, which can exceed width times pixel size. Times m_Height it gives the size both
// counters work with; without a surface it is 0.
int CInterfaceSurface::SurfacePitch() const
{
    return m_Surface != nullptr && m_Surface->m_Surface != nullptr ? m_Surface->m_Surface->Pitch() : 0;
}

// Surfaces need a device; without one (the rules alone) the surface only keeps its rectangle.
void CInterfaceSurface::CreateSurface()
{
    CDXDirect3DDevice* device = m_Owner->GetDevice();
    if (device == nullptr || m_Width <= 0 || m_Height <= 0)
        return;
    auto* surface = new CDXDirectDrawSurface();
    surface->AddRef(); // the surface's one reference is ours
    try {
        surface->CreateDDSurface(device, m_Width, m_Height);
    } catch (CDXException* exception) {
        surface->Release();
        ReportError("%s", exception->message ? exception->message : "");
        // The exception is thrown by pointer, so this handler owns it and frees it once the
        // message has been used.
        delete exception;
        return;
    }
    // A wrapper without an inner surface counts as a failure too. The other methods rely on this:
    // they test only the outer m_Surface and then dereference the inner one.
    if (surface->m_Surface == nullptr) {
        surface->Release();
        return;
    }
    m_Surface = surface;
    s_AllocatedBytes += m_Height * SurfacePitch();
}

void CInterfaceSurface::Draw()
{
    if (m_Surface == nullptr || !IsShown())
        return;
    // Clip to the screen first; a rectangle wholly outside comes out empty and is skipped.
    RECT dest = m_Rect;
    dest.left = std::max(dest.left, 0);
    dest.top = std::max(dest.top, 0);
    dest.right = std::min(dest.right, m_Owner->GetWidth());
    dest.bottom = std::min(dest.bottom, m_Owner->GetHeight());
    if (dest.right <= dest.left || dest.bottom <= dest.top)
        return;
    // The source is the clipped target moved into surface coordinates. With m_Rect running from
    // -10 to 90, dest.left becomes 0 and source.left 10, so the ten hidden columns are skipped and
    // the picture does not shift.
    RECT source = {dest.left - m_Rect.left, dest.top - m_Rect.top, dest.right - m_Rect.left, dest.bottom - m_Rect.top};
    // The whole surface is scaled into the visible part of the rectangle, whatever their sizes.
    if (m_Flags & SURFACE_WHOLESOURCE)
        source = {0, 0, m_Width, m_Height};
    // SetRect can make m_Rect larger than the surface, so the source is cut at the surface's own
    // size. The target is not cut with it, and the blit then stretches.
    source.right = std::min(source.right, m_Width);
    source.bottom = std::min(source.bottom, m_Height);
    if (source.right <= source.left || source.bottom <= source.top)
        return;
    CDXDirect3DDevice* device = m_Owner->GetDevice();
    if (device == nullptr || device->m_RenderTarget == nullptr || device->m_RenderTarget == m_Surface)
        return;
    CRenderLockGuard lock;
    DDBLTFX fx;
    // Equal low and high values make the key a single pixel value. DDBLT_KEYSRCOVERRIDE takes it
    // from fx rather than from the surface, so SetColorKey works at the next Draw.
    fx.ddckSrcColorkey.dwColorSpaceLowValue = fx.ddckSrcColorkey.dwColorSpaceHighValue = m_ColorKey;
    uint32_t flags = DDBLT_WAIT | DDBLT_ASYNC;
    if (m_Flags & SURFACE_COLORKEY)
        flags |= DDBLT_KEYSRCOVERRIDE;
    device->m_RenderTarget->m_Surface->Blt(&dest, m_Surface->m_Surface, &source, flags, &fx);
}

// storeWhenHidden matters only when hiding. Hiding without it keeps the surface, and the next show
// then has nothing to restore.
void CInterfaceSurface::Show(bool show, bool storeWhenHidden)
{
    if (show) {
        m_Flags |= SURFACE_SHOWN;
        if (!m_Stored.empty())
            SetResident(true);
    } else {
        m_Flags &= ~SURFACE_SHOWN;
        if (storeWhenHidden)
            SetResident(false);
    }
}

// Moves the pixels between surface and ordinary memory. Repeating a call changes nothing: with
// nothing stored there is no copy, and without a surface the second half returns before m_Stored
// is overwritten. If the surface cannot be recreated, the stored pixels stay for a later try.
void CInterfaceSurface::SetResident(bool resident)
{
    if (resident) {
        if (m_Surface == nullptr)
            CreateSurface();
        if (m_Surface != nullptr && !m_Stored.empty()) {
            CRenderLockGuard lock;
            IDirectDrawSurface7* surface = m_Surface->m_Surface;
            DDSURFACEDESC2 desc;
            if (FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT)))
                ReportError("Can't lock surface.\n");
            // The block is copied with its row padding, so rows line up when the new pitch equals
            // the stored one. The minimum keeps the copy inside both buffers.
            const size_t bytes = std::min(m_Stored.size(), static_cast<size_t>(m_Height) * surface->Pitch());
            std::memcpy(surface->Bits(), m_Stored.data(), bytes);
            s_StoredBytes -= m_StoredSize;
            if (FAILED(surface->Unlock(nullptr)))
                ReportError("Can't unlock surface.\n");
            m_Stored.clear();
            // clear() alone keeps the vector's capacity; this asks for the memory itself to be
            // given back.
            m_Stored.shrink_to_fit();
            m_StoredSize = 0;
        }
        return;
    }
    if (m_Surface == nullptr)
        return;
    CRenderLockGuard lock;
    IDirectDrawSurface7* surface = m_Surface->m_Surface;
    DDSURFACEDESC2 desc;
    if (FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT)))
        ReportError("Can't lock surface.\n");
    // Taking off the old size first keeps the total right if something was already stored.
    s_StoredBytes -= m_StoredSize;
    const int size = m_Height * surface->Pitch();
    m_Stored.assign(surface->Bits(), surface->Bits() + size);
    m_StoredSize = size;
    s_StoredBytes += size;
    if (FAILED(surface->Unlock(nullptr)))
        ReportError("Can't unlock surface.\n");
    // This is the same product that CreateSurface added, so the counter balances. It was computed
    // above, while the surface could still tell its pitch.
    s_AllocatedBytes -= size;
    ReleaseSurfaceRef(m_Surface);
}

void CInterfaceSurface::SetRect(int left, int top, int right, int bottom)
{
    m_Rect = {left, top, right, bottom};
    m_Owner->ScaleRectToScreen(m_Rect);
}

void CInterfaceSurface::MoveTo(int x, int y)
{
    m_Owner->ScalePointToScreen(x, y);
    // Only the corner is scaled; the extent is already in screen pixels. With a scaled corner of
    // (200, 300), {10, 10, 110, 60} becomes {200, 300, 300, 350}.
    m_Rect = {x, y, x + m_Rect.right - m_Rect.left, y + m_Rect.bottom - m_Rect.top};
}

CTextDC* CInterfaceSurface::GetDC()
{
    if (m_Surface == nullptr)
        return nullptr;
    // The flag makes repeated GetDC calls take the lock once, so a single ReleaseDC frees it.
    if (!m_HoldsLock) {
        GetRenderLock().lock();
        m_HoldsLock = true;
    }
    IDirectDrawSurface7* surface = m_Surface->m_Surface;
    // The context works directly on the surface's memory and belongs to this object. A second
    // GetDC replaces it, which ends the pointer handed out before.
    m_DC = std::make_unique<CTextDC>(surface->Bits(), surface->Pitch(), surface->Width(), surface->Height(),
                                     surface->Format());
    m_DC->SetBkMode(TRANSPARENT);
    return m_DC.get();
}

void CInterfaceSurface::ReleaseDC()
{
    // Drawing through the context writes straight to the bits, so the surface is touched
    // afterwards, still under the lock.
    if (m_Surface != nullptr && m_DC != nullptr)
        m_Surface->m_Surface->Touch();
    m_DC.reset();
    if (m_HoldsLock) {
        // The flag changes while the lock is still held, and the context is already gone by then.
        m_HoldsLock = false;
        GetRenderLock().unlock();
    }
}

// Fills with the colour key, so a colour-keyed Draw shows nothing until something is drawn again.
void CInterfaceSurface::Clear()
{
    if (m_Surface == nullptr)
        return;
    // The colour key is a pixel value; the fill writes it as it is.
    CRenderLockGuard lock;
    DDBLTFX fx;
    fx.dwFillColor = m_ColorKey;
    m_Surface->m_Surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

void CInterfaceSurface::Fill(COLORREF colour)
{
    CTextDC* dc = GetDC();
    if (dc == nullptr)
        return;
    dc->FillRect({0, 0, m_Width, m_Height}, colour);
    ReleaseDC();
}

void CInterfaceSurface::FrameRect(const RECT& rect, COLORREF colour)
{
    CTextDC* dc = GetDC();
    if (dc == nullptr)
        return;
    RECT r = rect;
    if (r.right <= r.left || r.bottom <= r.top)
        r = {0, 0, m_Width, m_Height};
    else
        m_Owner->ScaleRectToScreen(r);
    dc->FrameRect(r, colour);
    ReleaseDC();
}

int CInterfaceSurface::DrawText(const char* text, const RECT& rect, int font, COLORREF colour, uint32_t format,
                                bool shadow)
{
    if (m_Surface == nullptr || text == nullptr)
        return 0;
    RECT r = rect;
    if (r.right <= r.left || r.bottom <= r.top) {
        r = {0, 0, m_Width, m_Height};
    } else {
        m_Owner->ScaleRectToScreen(r);
        r.right += 2;
        r.bottom += 2;
    }
    // Needs no null test, because GetDC answers null only without a surface, and that was ruled
    // out above.
    CTextDC* dc = GetDC();
    CTextFont* old = dc->SelectFont(m_Owner->GetFont(font));
    dc->SetBkMode(TRANSPARENT);
    // The shadow goes first, one pixel right and down, so the text covers it. It uses its own
    // rectangle, since DrawText may change the one it is given.
    if (shadow) {
        RECT moved = {r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
        dc->SetTextColor(kTextShadowColour);
        dc->DrawText(text, -1, &moved, format);
    }
    dc->SetTextColor(colour);
    const int height = dc->DrawText(text, -1, &r, format);
    dc->SelectFont(old);
    ReleaseDC();
    // Converts pixels to the 600-unit layout height, rounding down: 48 pixels on a screen 1200
    // high give 24.
    return m_Owner->GetHeight() > 0 ? height * 600 / m_Owner->GetHeight() : 0;
}

// Fills lines greedily: a word collects in `word` and joins `line` at a space or line end, unless
// the two together are too wide. With room for five equal characters, "AA BB CC" gives "AA BB "
// and "CC".
int CInterfaceSurface::DrawWrappedText(const char* text, const RECT& firstLine, int maxLines, int font,
                                       COLORREF colour, uint32_t format, bool shadow)
{
    if (text == nullptr)
        return 0;
    const int width = firstLine.right - firstLine.left;
    // The added line end flushes the last word and line through the same branch as the others.
    const std::string all = std::string(text) + "\n";
    std::vector<std::string> lines;
    std::string line, word;
    auto wider = [&](const std::string& s) { return m_Owner->GetTextExtent(s.c_str(), font).cx > width; };
    for (size_t i = 0; i < all.size();) {
        // Steps by whole characters, so a later byte of a multi-byte character is not taken for a
        // space or line end.
        const size_t n = CharLength(all, i);
        const char c = all[i];
        // A word wider than the whole line stands alone: no empty line goes before it.
        if (c == ' ') {
            if (wider(line + word) && !line.empty()) {
                lines.push_back(line);
                line = word + " ";
            } else {
                line += word + " ";
            }
            word.clear();
        } else if (c == '\n') {
            // A last word that does not fit gets a line of its own, so two lines are added. A
            // blank line in the text adds an empty one, which keeps the gap.
            if (wider(line + word) && !line.empty()) {
                lines.push_back(line);
                lines.push_back(word);
            } else {
                lines.push_back(line + word);
            }
            line.clear();
            word.clear();
        } else {
            word.append(all, i, n);
        }
        i += n;
    }
    const int count = static_cast<int>(lines.size());
    RECT r = firstLine;
    const int lineHeight = firstLine.bottom - firstLine.top;
    // A maxLines of 0 draws nothing but still gives the count.
    for (int i = 0; i < std::min(maxLines, count); ++i) {
        DrawText(lines[static_cast<size_t>(i)].c_str(), r, font, colour, format, shadow);
        r.top += lineHeight;
        r.bottom += lineHeight;
    }
    return count;
}

size_t CInterfaceSurface::CharLength(const std::string& text, size_t pos)
{
    return CharLengthAt(text, pos);
}

uint32_t CInterfaceSurface::GetPixel(int x, int y)
{
    if (m_Surface == nullptr || x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return 0;
    CRenderLockGuard lock;
    IDirectDrawSurface7* surface = m_Surface->m_Surface;
    CPixelFormat format;
    format.FromDDPixelFormat(&surface->Format());
    const int bytes = static_cast<int>(surface->Format().dwRGBBitCount / 8);
    // Only the pixel's own bytes are copied, so the rest must start at 0.
    uint32_t pixel = 0;
    std::memcpy(&pixel, surface->Bits() + static_cast<size_t>(y) * surface->Pitch() + static_cast<size_t>(x) * bytes,
                static_cast<size_t>(bytes));
    return format.ToARGB(pixel);
}

void CInterfaceSurface::CaptureScreen()
{
    CDXDirect3DDevice* device = m_Owner->GetDevice();
    if (m_Surface == nullptr || device == nullptr || device->m_RenderTarget == nullptr ||
        device->m_RenderTarget == m_Surface)
        return;
    CRenderLockGuard lock;
    IDirectDrawSurface7* screen = device->m_RenderTarget->m_Surface;
    RECT source = m_Rect;
    source.left = std::max(source.left, 0);
    source.top = std::max(source.top, 0);
    source.right = std::min(source.right, screen->Width());
    source.bottom = std::min(source.bottom, screen->Height());
    // The null target rectangle means the whole surface, so a source cut at the screen edge is
    // stretched to fill it.
    m_Surface->m_Surface->Blt(nullptr, screen, &source, 0, nullptr);
}

std::unique_ptr<uint16_t[]> CInterfaceSurface::ReadPixels16(int w, int h)
{
    if (m_Surface == nullptr || w <= 0 || h <= 0)
        return nullptr;
    // The size is in pixels, as scale is false. The blit below scales the whole picture into it
    // and passes no key flag, so key-coloured pixels are copied too.
    CInterfaceSurface temporary(m_Owner, 0, 0, w, h, m_Flags, false);
    if (temporary.m_Surface == nullptr)
        return nullptr;
    CRenderLockGuard lock;
    IDirectDrawSurface7* target = temporary.m_Surface->m_Surface;
    target->Blt(nullptr, m_Surface->m_Surface, nullptr, DDBLT_WAIT, nullptr);
    auto out = std::make_unique<uint16_t[]>(static_cast<size_t>(w) * h);
    CPixelFormat format;
    format.FromDDPixelFormat(&target->Format());
    const int bytes = static_cast<int>(target->Format().dwRGBBitCount / 8);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t pixel = 0;
            std::memcpy(&pixel, target->Bits() + static_cast<size_t>(y) * target->Pitch() + static_cast<size_t>(x) * bytes,
                        static_cast<size_t>(bytes));
            const uint32_t argb = format.ToARGB(pixel);
            // Keeps the top 5, 6 and 5 bits of red, green and blue: 0xFFFF8040 becomes 0xFC08.
            out[static_cast<size_t>(y) * w + x] = static_cast<uint16_t>(((argb >> 8) & 0xF800) | ((argb >> 5) & 0x07E0) |
                                                                        ((argb >> 3) & 0x001F));
        }
    }
    return out;
}

// Weighs red, green and blue 2:4:1 but divides by 16, not 7, so the grey is also darkened to under
// half brightness.
void CInterfaceSurface::MakeGray()
{
    if (m_Surface == nullptr)
        return;
    CRenderLockGuard lock;
    IDirectDrawSurface7* surface = m_Surface->m_Surface;
    const DDPIXELFORMAT& pf = surface->Format();
    CPixelFormat format;
    format.FromDDPixelFormat(&pf);
    const int bytes = static_cast<int>(pf.dwRGBBitCount / 8);
    for (int y = 0; y < m_Height; ++y) {
        uint8_t* row = surface->Bits() + static_cast<size_t>(y) * surface->Pitch();
        for (int x = 0; x < m_Width; ++x) {
            uint32_t p = 0;
            std::memcpy(&p, row + static_cast<size_t>(x) * bytes, static_cast<size_t>(bytes));
            uint32_t q;
            if (bytes == 2 && pf.dwRBitMask == 0xF800 && pf.dwGBitMask == 0x07E0 && pf.dwBBitMask == 0x001F) {
                // Green has six bits here, so weight 2 equals 4 on the five-bit scale. White gives
                // (62 + 126 + 31) >> 4 = 13, and 13 * 0x0841 = 0x6B4D puts 13 in red and blue and
                // 26 in green.
                const uint32_t g = (2 * (p >> 11) + 2 * ((p >> 5) & 0x3F) + (p & 0x1F)) >> 4;
                q = g * 0x0841;
            } else if (bytes == 2 && pf.dwRBitMask == 0x7C00 && pf.dwGBitMask == 0x03E0 && pf.dwBBitMask == 0x001F) {
                const uint32_t g = (2 * ((p >> 10) & 0x1F) + 4 * ((p >> 5) & 0x1F) + (p & 0x1F)) >> 4;
                q = g * 0x0421;
            } else if (bytes == 4 && pf.dwRBitMask == 0xFF0000 && pf.dwGBitMask == 0x00FF00 && pf.dwBBitMask == 0x0000FF) {
                // White gives 1785 >> 4 = 111, written as 0x6F6F6F; the top byte becomes 0.
                const uint32_t g = (2 * ((p >> 16) & 0xFF) + 4 * ((p >> 8) & 0xFF) + (p & 0xFF)) >> 4;
                q = g * 0x010101;
            } else {
                const uint32_t argb = format.ToARGB(p);
                const uint32_t g = (2 * ((argb >> 16) & 0xFF) + 4 * ((argb >> 8) & 0xFF) + (argb & 0xFF)) >> 4;
                q = format.FromARGB(g * 0x010101);
            }
            std::memcpy(row + static_cast<size_t>(x) * bytes, &q, static_cast<size_t>(bytes));
        }
    }
    surface->Touch();
}
