/*
 * Paints an animated mouse pointer in software. DrawOnBackBuffer puts it into each frame; in mode
 * 2 a thread also moves it on the front surface between frames, putting back the covered pixels
 * from m_saveUnder and keeping those at the new place. m_drawn links the two painters: it says
 * where on the front surface the kept pixels belong, and an empty rectangle means there is nothing
 * to put back. Both advance the frame, place the shape, read the position and compose through the
 * same methods. The recursive m_lock lets these methods lock again under a caller that already
 * holds it.
 */
#include "ui/framework/MouseCursor.h"

#include "platform/Mouse.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "client/WorldClient.h"
#include "core/base/ReportError.h"
#include "platform/DDraw.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"
#include "render/MMPHeader.h"
#include "render/RenderLock.h"
#include "render/Visualizator.h"
#include "render/textures/TextureManager.h"
#include "runtime/ConsoleStream.h"

CMouseCursor g_mouseCursor;

namespace {

// Turns client coordinates into front surface coordinates with the client area's offset, and back
// with the offset negated: with the client area at x 100, a left edge of 10 becomes 110.
RECT ShiftedCursorRect(const RECT& r, int dx, int dy)
{
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// A fatal error ends the process with exit(): the game's cursor thread is stopped before the window
// and the display it uses go with the other statics.
void StopGameCursorAtExit()
{
    g_mouseCursor.Stop();
}

} // namespace

void CMouseCursor::Init(bool threaded, platform::MouseDevice* mouse, int, bool)
{
    mode = threaded ? 2 : 1;
    x = y = readX = readY = 0;
    rawX = rawY = 0;
    m_mouse = mouse;
    visible = true;
    dragging = false;
    running = true;
    if (CD3DVisualizator* visualizator = GetVisualizator())
        SetScreenSize(visualizator->width, visualizator->height);
    LoadShapes();
    // Start: shape 0.
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_index = CURSOR_DEFAULT;
        m_drawn = RECT{};
    }
    // The thread starts last, when shapes and state are ready, because its first pass may come
    // soon after. The joinable test matters since assigning to a running std::thread terminates
    // the process.
    if (mode == 2 && !m_thread.joinable()) {
        if (this == &g_mouseCursor) {
            // The static local registers the exit handler once, however often Restart comes
            // through here.
            static const int stopsAtExit = std::atexit(StopGameCursorAtExit);
            (void)stopsAtExit;
        }
        // Stop leaves this flag set, so without the reset a restarted thread would leave its loop
        // at once.
        m_stopThread = false;
        m_thread = std::thread([this] { Run(); });
    }
}

void CMouseCursor::Restart(bool threaded, platform::MouseDevice* mouse, int reserved, bool primaryTarget)
{
    // Stopping comes first because Init writes the position and the shapes without the lock, and
    // would not start a new thread while the old one is joinable.
    Stop();
    Init(threaded, mouse, reserved, primaryTarget);
}

void CMouseCursor::Stop()
{
    // The thread finishes its pass first; it takes the cursor lock for a pass, so the caller must
    // not hold it here.
    if (m_thread.joinable()) {
        m_stopThread = true;
        m_thread.join();
    }
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    x = y = 0;
    rawX = rawY = 0;
    m_mouse = nullptr;
    // An index of -1 makes PlaceShape and Compose refuse to work until Init chooses a shape again.
    m_index = -1;
    mode = 0;
    running = false;
    m_shapes.clear();
    m_drawn = RECT{};
    ReleaseSurfaces();
}

// Only the flag changes here; the next frame from DrawOnBackBuffer leaves the cursor out.
void CMouseCursor::Show(bool on)
{
    if (!running)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    visible = on;
}

void CMouseCursor::SetDragging(bool on)
{
    if (!running)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    dragging = on;
}

// Returns the shape in force before, so that a caller can put it back, or -1 when nothing was
// changed. The index is not checked here: PlaceShape refuses one outside the list, and no cursor
// is drawn.
int CMouseCursor::SetCursor(int index)
{
    if (index == -1 || !running)
        return -1;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const int previous = m_index;
    m_index = index;
    return previous;
}

// Without the thread there is nobody to keep out, so mode 1 takes no lock. The mode and the
// running flag must stay the same until the matching Unlock, which tests them again.
void CMouseCursor::Lock()
{
    if (running && mode == 2)
        m_lock.lock();
}

void CMouseCursor::Unlock()
{
    if (running && mode == 2)
        m_lock.unlock();
}

void CMouseCursor::SetScreenSize(int width, int height)
{
    // A negative size becomes 0 because std::clamp in Update needs its upper bound to be no less
    // than its lower one.
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
}

// Reads the pointer and reports whether its clamped position changed. Device motion is summed
// apart in rawX and rawY, and goes on adding up while dragging.
bool CMouseCursor::Update()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    platform::MouseState motion;
    if (m_mouse != nullptr && m_mouse->GetState(motion)) {
        rawX += motion.x;
        rawY += motion.y;
    }
    int nx = readX, ny = readY;
    // While dragging, the last position read is used again, so the cursor stands still however far
    // the mouse moves.
    if (!dragging) {
        platform::GetCursorPos(nx, ny);
        readX = nx;
        readY = ny;
    }
    // The upper bound is included. A shape with its hot spot on the right edge needs that: with a
    // hot spot and frame width of 32 on an 800 wide screen, x 800 puts it at 768 to 800, fully
    // visible.
    nx = std::clamp(nx, 0, m_width);
    ny = std::clamp(ny, 0, m_height);
    const bool changed = nx != x || ny != y;
    x = nx;
    y = ny;
    return changed;
}

void CMouseCursor::DrawOnBackBuffer()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Unless the cursor is drawn into this frame, the flip replaces the front surface without it:
    // what the thread kept from under it belongs to an older picture and must not be put back.
    m_drawn = RECT{};
    CD3DVisualizator* visualizator = GetVisualizator();
    if (!running || visualizator == nullptr || !visualizator->IsActive())
        return;
    AdvanceAnimation(platform::TimeGetTime());
    // The rectangle follows the position of the previous update, as the picture on the screen does.
    RECT next, source;
    const bool placed = PlaceShape(next, source);
    Update();
    CDXDirect3DDevice* device = visualizator->GetDevice();
    if (device == nullptr || device->m_RenderTarget == nullptr || device->m_RenderTarget->m_Surface == nullptr)
        return;
    // A hidden cursor returns only after Update, so its position stays current for when it is
    // shown again.
    if (!placed || !visible)
        return;
    IDirectDrawSurface7* target = device->m_RenderTarget->m_Surface;
    IDirectDrawSurface7* front = device->m_Primary != nullptr ? device->m_Primary->m_Surface : nullptr;
    // The frame is drawn afresh every time, so the cursor goes straight onto the back buffer.
    CRenderLockGuard lock;
    // With its own thread the cursor keeps what it covers: the flip puts this frame on the front
    // surface, where the thread moves it on from.
    if (mode == 2 && PrepareSurfaces(front)) {
        // The background must be copied before Compose paints over it, or the thread would later
        // put back an image of the cursor. The copy uses back buffer coordinates, while m_drawn is
        // kept in those of the front surface.
        m_saveUnder->BltFast(0, 0, target, &next, 0);
        m_drawn = ShiftedCursorRect(next, device->m_ClientRect.left, device->m_ClientRect.top);
    }
    DDSURFACEDESC2 desc;
    if (target->Lock(nullptr, &desc, 0) != DD_OK)
        return;
    Compose(desc.lpSurface, desc.lPitch, static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount), next, source);
    target->Unlock(nullptr);
}

// Refills the kept background for the place in m_drawn, from the front surface or from the back
// buffer. Whatever that surface shows there is what the next thread pass puts back. With an empty
// rectangle nothing is copied.
void CMouseCursor::SaveUnder(bool fromFront)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    CD3DVisualizator* visualizator = GetVisualizator();
    CDXDirect3DDevice* device = visualizator != nullptr ? visualizator->GetDevice() : nullptr;
    if (!running || device == nullptr || m_saveUnder == nullptr)
        return;
    const RECT drawn = m_drawn;
    if (drawn.right <= drawn.left || drawn.bottom <= drawn.top)
        return;
    CRenderLockGuard lock;
    if (fromFront) {
        if (device->m_Primary != nullptr && device->m_Primary->m_Surface != nullptr)
            m_saveUnder->BltFast(0, 0, device->m_Primary->m_Surface, &drawn, 0);
    } else if (device->m_RenderTarget != nullptr && device->m_RenderTarget->m_Surface != nullptr) {
        // The back buffer holds only the client area, which the front surface shows at its offset.
        const RECT back = ShiftedCursorRect(drawn, -device->m_ClientRect.left, -device->m_ClientRect.top);
        m_saveUnder->BltFast(0, 0, device->m_RenderTarget->m_Surface, &back, 0);
    }
}

// --- The cursor's thread ---

RECT CMouseCursor::GetDrawnRect()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_drawn;
}

// Makes the two helper surfaces on first use and again when the front surface's pixel format or
// the cursor size differs; otherwise it keeps them and what they hold.
bool CMouseCursor::PrepareSurfaces(IDirectDrawSurface7* front)
{
    if (front == nullptr)
        return false;
    DDSURFACEDESC2 desc;
    front->GetSurfaceDesc(&desc);
    const bool sameFormat = m_saveUnder != nullptr &&
                            std::memcmp(&m_saveUnder->Format(), &desc.ddpfPixelFormat, sizeof(DDPIXELFORMAT)) == 0 &&
                            m_saveUnder->Width() == size;
    if (sameFormat)
        return true;
    ReleaseSurfaces();
    // Only the kind and the sizes are replaced in the description. The pixel format stays that of
    // the front surface, so blits between them need no conversion.
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.dwWidth = desc.dwHeight = static_cast<uint32_t>(size);
    m_saveUnder = new IDirectDrawSurface7(desc);
    // Twice the size is enough for the old and new places together when they overlap: with size
    // 32, places at 0 to 32 and 31 to 63 span 63 pixels.
    desc.dwWidth = desc.dwHeight = static_cast<uint32_t>(2 * size);
    m_work = new IDirectDrawSurface7(desc);
    // The new surface holds no background yet, so there must be no place to restore it to.
    m_drawn = RECT{};
    return true;
}

void CMouseCursor::ReleaseSurfaces()
{
    if (m_saveUnder != nullptr)
        m_saveUnder->Release();
    if (m_work != nullptr)
        m_work->Release();
    // The null pointers let this run twice without harm, and tell PrepareSurfaces to make new
    // surfaces.
    m_saveUnder = m_work = nullptr;
}

void CMouseCursor::Run()
{
    uint32_t last = platform::TimeGetTime();
    while (!m_stopThread) {
        const uint32_t elapsed = platform::TimeGetTime() - last;
        if (elapsed < kThreadPeriod) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kThreadPeriod - elapsed));
            continue;
        }
        // Taken before the pass, so the period runs from start to start and the time spent drawing
        // counts towards it.
        last = platform::TimeGetTime();
        ThreadPass();
    }
}

void CMouseCursor::ThreadPass()
{
    // The window's events are read only by the thread that made the window (the video library
    // wants it so); the pointer position they leave is read here from any thread.
    // Lock order: the cursor, then the render lock. The cursor lock is waited for in steps, so that
    // a stop is seen even while the main thread holds the lock for long (or left it held on its way
    // out after a fatal error).
    while (!m_lock.try_lock()) {
        if (m_stopThread)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The lock is already held from try_lock; adopting it makes every return below release it.
    std::lock_guard<std::recursive_mutex> guard(m_lock, std::adopt_lock);
    CD3DVisualizator* visualizator = GetVisualizator();
    CDXDirect3DDevice* device = visualizator != nullptr ? visualizator->GetDevice() : nullptr;
    if (!running || device == nullptr || !visualizator->IsActive() || device->m_Primary == nullptr)
        return;
    IDirectDrawSurface7* front = device->m_Primary->m_Surface;
    // The animation and the position are both brought up to date before the test below, so they
    // keep running while the cursor is hidden.
    const bool animated = AdvanceAnimation(platform::TimeGetTime());
    RECT next, source;
    const bool placed = PlaceShape(next, source);
    const bool moved = Update();
    if (!visible || !(animated || moved))
        return;
    CRenderLockGuard render;
    if (!PrepareSurfaces(front))
        return;
    // A shape that can't be placed gives an empty target: the old place is restored, nothing is
    // painted, and m_drawn ends up empty.
    const RECT to = placed ? ShiftedCursorRect(next, device->m_ClientRect.left, device->m_ClientRect.top) : RECT{};
    const int w = to.right - to.left, h = to.bottom - to.top;
    const RECT drawn = m_drawn;
    const int dw = drawn.right - drawn.left, dh = drawn.bottom - drawn.top;
    // If the work surface can't be locked, the background is still copied to the screen, only
    // without the cursor in it.
    auto composeInWork = [&](int atX, int atY) {
        DDSURFACEDESC2 desc;
        if (m_work->Lock(nullptr, &desc, 0) != DD_OK)
            return;
        Compose(desc.lpSurface, desc.lPitch, static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount),
                RECT{atX, atY, atX + w, atY + h}, source);
        m_work->Unlock(nullptr);
    };
    // The comparisons are strict, so places that merely touch, such as 10 to 42 and 42 to 74,
    // count as apart.
    const bool overlap = dw > 0 && w > 0 && drawn.left < to.right && to.left < drawn.right && drawn.top < to.bottom &&
                         to.top < drawn.bottom;
    if (overlap) {
        // The old place and the new are put together off the screen, which then changes at once.
        const RECT u{std::min(drawn.left, to.left), std::min(drawn.top, to.top), std::max(drawn.right, to.right),
                     std::max(drawn.bottom, to.bottom)};
        const RECT whole{0, 0, u.right - u.left, u.bottom - u.top};
        m_work->BltFast(0, 0, front, &u, 0);
        const RECT old{0, 0, dw, dh};
        // This removes the old cursor from the copy and has to come before the new background is
        // saved, for two reasons: m_saveUnder is overwritten by that save, and the save would
        // otherwise catch part of the old cursor. With the old left edge at 100 and the new at
        // 110, the union starts at 100 and the new background is taken from 10 in the work
        // surface.
        m_work->BltFast(drawn.left - u.left, drawn.top - u.top, m_saveUnder, &old, 0);
        const RECT under{to.left - u.left, to.top - u.top, to.right - u.left, to.bottom - u.top};
        m_saveUnder->BltFast(0, 0, m_work, &under, 0);
        composeInWork(under.left, under.top);
        front->BltFast(u.left, u.top, m_work, &whole, 0);
    } else {
        if (dw > 0 && dh > 0) {
            const RECT old{0, 0, dw, dh};
            front->BltFast(drawn.left, drawn.top, m_saveUnder, &old, 0);
        }
        if (w > 0 && h > 0) {
            const RECT area{0, 0, w, h};
            // The places are apart, so the front surface shows no cursor here and can be saved
            // directly. The cursor is still composed off the screen, and the front changes in one
            // blit.
            m_saveUnder->BltFast(0, 0, front, &to, 0);
            m_work->BltFast(0, 0, m_saveUnder, &area, 0);
            composeInWork(0, 0);
            front->BltFast(to.left, to.top, m_work, &area, 0);
        }
    }
    // This must name the place whose pixels m_saveUnder now holds, because the next pass restores
    // them there.
    m_drawn = to;
    ++m_threadDraws;
}

// --- Shapes and drawing ---

const SCursorShapeInfo g_cursorShapes[kCursorShapeCount] = {
    {"default", 0, 0},    {"attack", 0, 0},     {"spell", 0, 0},       {"wait", 0, 0},      {"use", 0, 0},
    {"scroll_u", 16, 0},  {"scroll_ur", 32, 0}, {"scroll_r", 32, 16},  {"scroll_dr", 32, 32}, {"scroll_d", 16, 32},
    {"scroll_dl", 0, 32}, {"scroll_l", 0, 16},  {"scroll_ul", 0, 0},   {"cancel", 0, 0},    {"talk", 0, 0},
    {"move", 0, 0},       {"attack_hd", 0, 0},  {"attack_bd", 0, 0},   {"attack_lh", 0, 0}, {"attack_rh", 0, 0},
    {"attack_ll", 0, 0},  {"attack_rl", 0, 0},  {"camera", 0, 0},      {"spellcancel", 0, 0}, {"steal", 0, 0},
};

// Takes a strip of frames side by side, as many as the height fits into the width: 128 x 32 gives
// 4 frames of 32. A picture narrower than high is refused, as it would give no frames and a
// division by zero. On failure the shape is left as it was.
bool CCursorShape::Build(const std::vector<uint32_t>& argb, int width, int height, int hx, int hy, int cursorSize)
{
    if (width <= 0 || height <= 0 || width < height || argb.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return false;
    const int count = width / height;
    if (height > cursorSize || width / count > cursorSize)
        return false;
    picture = argb;
    pictureWidth = width;
    frameHeight = height;
    frameCount = count;
    frameWidth = width / frameCount;
    currentFrame = 0;
    // Hot spots are given for a 32 pixel cursor and scaled to the real size: 16 becomes 32 at size
    // 64.
    hotX = hx * cursorSize / 32;
    hotY = hy * cursorSize / 32;
    // Black is the transparent colour whatever its alpha: 0xFF000000 is masked out, while
    // 0xFF010101 is drawn.
    mask.resize(picture.size());
    for (size_t i = 0; i < picture.size(); ++i)
        mask[i] = (picture[i] & 0xFFFFFF) == 0 ? 0xFFFFFFFFu : 0u;
    return true;
}

bool CCursorShape::ReadPicture(const uint8_t* data, size_t size, std::vector<uint32_t>& argb, int& width, int& height)
{
    CMMPHeader header;
    if (data == nullptr || !header.Read(data, size) || header.formatTag != kMMPFormat8888 || header.width == 0 ||
        header.height == 0 || header.width > 4096 || header.height > 4096)
        return false;
    const size_t count = static_cast<size_t>(header.width) * header.height;
    const size_t offset = header.PixelOffset();
    // Comparing by subtraction and division keeps the test free of overflow, and the first half
    // stops the subtraction from wrapping. The outputs are written only once all checks have
    // passed.
    if (offset > size || (size - offset) / 4 < count)
        return false;
    argb.resize(count);
    std::memcpy(argb.data(), data + offset, count * 4);
    width = static_cast<int>(header.width);
    height = static_cast<int>(header.height);
    return true;
}

void CMouseCursor::LoadShapes()
{
    m_shapes.clear();
    CTextureManager* textures = g_worldClient.GetTextureManager();
    // The shapes come after the client world's graphics; without its texture manager (a cursor made
    // before them) there are no pictures to read.
    if (textures == nullptr) {
        // Empty shapes keep the indices within the list, though there is nothing to draw.
        m_shapes.resize(kCursorShapeCount);
        return;
    }
    for (const SCursorShapeInfo& info : g_cursorShapes) {
        CCursorShape shape;
        int bytes = 0;
        const std::string name = std::string("cursor_") + info.name + ".mmp";
        const void* data = textures->GetResource(name.c_str(), &bytes);
        std::vector<uint32_t> argb;
        int w = 0, h = 0;
        // The cursor's pictures are installation data: as for any picture surface, a missing one or
        // one of another format than 8888 ends the game.
        const bool found = data != nullptr && bytes > 0;
        const bool read =
            found && CCursorShape::ReadPicture(static_cast<const uint8_t*>(data), static_cast<size_t>(bytes), argb, w, h);
        // The pixels have been copied into argb by now, so the resource can be closed before the
        // shape is built.
        if (data != nullptr)
            textures->CloseFile(data);
        if (!found)
            ReportError("Can't load picture from NULL pointer.\n");
        else if (!read)
            ReportError("Can't load picture from non-8888 format.\n");
        else if (!shape.Build(argb, w, h, info.hotX, info.hotY, size))
            GraphicsOut() << name << ": its " << w << " x " << h << " picture has no frame of at most " << size
                          << " x " << size << " pixels; the cursor shape is left empty\n";
        // A shape that failed to build is added too, since a cursor index has to match its place
        // in g_cursorShapes.
        m_shapes.push_back(std::move(shape));
    }
}

bool CMouseCursor::AdvanceAnimation(uint32_t now)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Time moves in whole steps of 125 ms and the rest is carried over: after 300 ms there are 2
    // steps, the clock advances by 250 and 50 ms remain. Frame 3 of 4 then becomes frame 1. Both
    // painters use this one clock, so a step is counted once.
    const uint32_t steps = (now - animationClock) / 125;
    if (m_index >= 0 && m_index < static_cast<int>(m_shapes.size())) {
        CCursorShape& shape = m_shapes[static_cast<size_t>(m_index)];
        if (shape.frameCount > 0)
            shape.currentFrame = static_cast<int>((static_cast<uint32_t>(shape.currentFrame) + steps) %
                                                  static_cast<uint32_t>(shape.frameCount));
    }
    animationClock += steps * 125;
    return steps > 0;
}

// Works out where the current frame goes on the screen and which part of the picture fills it. It
// takes no lock itself, so the caller must hold it for the position and the frame to agree.
bool CMouseCursor::PlaceShape(RECT& next, RECT& source) const
{
    if (m_index < 0 || m_index >= static_cast<int>(m_shapes.size()))
        return false;
    const CCursorShape& shape = m_shapes[static_cast<size_t>(m_index)];
    if (shape.frameCount == 0)
        return false;
    source = {shape.currentFrame * shape.frameWidth, 0, (shape.currentFrame + 1) * shape.frameWidth, shape.frameHeight};
    // The hot spot, not the corner, lies on the pointer: x 5 with a hot spot of 16 and a width of
    // 32 gives -11 to 21, which is cut to 0 to 21 while the source starts 11 pixels later.
    next = {x - shape.hotX, y - shape.hotY, x - shape.hotX + shape.frameWidth, y - shape.hotY + shape.frameHeight};
    // Cut to the screen; the source loses the same amounts.
    if (next.left < 0)
        source.left -= next.left, next.left = 0;
    if (next.top < 0)
        source.top -= next.top, next.top = 0;
    if (next.right > m_width)
        source.right -= next.right - m_width, next.right = m_width;
    if (next.bottom > m_height)
        source.bottom -= next.bottom - m_height, next.bottom = m_height;
    // False when the cut leaves nothing, so callers don't paint an empty or inverted rectangle.
    return next.right > next.left && next.bottom > next.top;
}

// Copies the unmasked pixels straight into locked surface memory. Nothing is cut here: the target
// must lie inside the surface and the source inside the picture. Depths other than 16 and 32 bits
// draw nothing.
void CMouseCursor::Compose(void* pixels, int pitch, int bitsPerPixel, const RECT& next, const RECT& source) const
{
    if (pixels == nullptr || m_index < 0 || m_index >= static_cast<int>(m_shapes.size()))
        return;
    const CCursorShape& shape = m_shapes[static_cast<size_t>(m_index)];
    for (int row = 0; row < next.bottom - next.top; ++row) {
        // The pitch is in bytes and may exceed the visible row, so rows are stepped in bytes and
        // cast to pixels afterwards.
        auto* line = static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(next.top + row) * pitch;
        for (int col = 0; col < next.right - next.left; ++col) {
            const size_t at = static_cast<size_t>(source.top + row) * static_cast<size_t>(shape.pictureWidth) +
                              static_cast<size_t>(source.left + col);
            if (shape.mask[at] != 0)
                continue;
            const uint32_t c = shape.picture[at];
            if (bitsPerPixel == 32) {
                reinterpret_cast<uint32_t*>(line)[next.left + col] = c | 0xFF000000u;
            } else if (bitsPerPixel == 16) {
                // Packs 8 bits a channel into 5-6-5 by dropping the low bits: 0xFF8040 becomes
                // 0xF800 | 0x0400 | 0x0008 = 0xFC08.
                const uint16_t v = static_cast<uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
                reinterpret_cast<uint16_t*>(line)[next.left + col] = v;
            }
        }
    }
}
