/*
 * Plays movies in three ways: PlayMovie blocks until the film ends or is skipped,
 * ShowLoadingProgress moves a film on by load steps, and CBinkVideo shows one frame per call from
 * its caller's loop. In each, the decoder's picture is copied by CopyFrame into a surface already
 * scaled to its place, and ShowFrame then blits that to the screen or the render target. Sound is
 * separate: CMovieSound hands the whole track to the mixer at the start. The players share the
 * settings, the display and the optional callbacks of GetMovieServices. A CBinkVideo needs a
 * successful Open before Frame draws anything, and Close afterwards.
 */
#include "sound/Movie.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/base/GameException.h"
#include "core/base/ReportError.h"
#include "net/Network.h"
#include "platform/DebugOutput.h"
#include "platform/Time.h"
#include "platform/WinDefs.h"
#include "platform/Window.h"
#include "platform/audio/WaveFile.h"
#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"
#include "render/RenderLock.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"
#include "sound/SoundManager.h"

// Read when the loading movie is opened, so a change made while it is showing does not affect it.
std::string g_loadingMovieName = "progres.bik";
bool g_loadingMovieSuppressed = false;

namespace {

// The loading movie: one at a time, from the first progress step to CloseLoadingMovie.
struct SLoadingMovie {
    std::unique_ptr<platform::CMovieDecoder> movie;
    // Holds a reference for as long as the movie is shown. ShowLoadingProgress takes a null here
    // as the sign that the movie has yet to be opened.
    CDXDirectDrawSurface* surface = nullptr;
    RECT rect{};
};
SLoadingMovie g_loading;

// Returns null unless the device has a primary surface, so callers that pass the null test may use
// m_Primary without checking it.
CDXDirectDraw* GetDisplay()
{
    CD3DVisualizator* visualizator = GetVisualizator();
    CDXDirect3DDevice* device = visualizator != nullptr ? visualizator->GetDevice() : nullptr;
    return device != nullptr && device->m_Primary != nullptr ? device : nullptr;
}

void ShowCursor(bool on)
{
    // The callbacks are optional; without one the step is simply left out.
    if (GetMovieServices().showCursor)
        GetMovieServices().showCursor(on);
}

void SaveUnderCursor()
{
    if (GetMovieServices().saveUnderCursor)
        GetMovieServices().saveUnderCursor();
}

void StopSounds()
{
    CSoundManager* sounds = GetMovieServices().soundManager ? GetMovieServices().soundManager() : nullptr;
    if (sounds != nullptr)
        sounds->StopAllSounds(1);
}

// The surface a movie is decoded into: the size of the place it is shown at (the decoder scales),
// in the screen's format.
CDXDirectDrawSurface* CreateMovieSurface(CDXDirectDraw* display, const RECT& rect)
{
    // An empty or inverted rectangle still gets a surface of at least one pixel each way.
    const int width = std::max(1, static_cast<int>(rect.right - rect.left));
    const int height = std::max(1, static_cast<int>(rect.bottom - rect.top));
    auto* surface = new CDXDirectDrawSurface;
    // This reference passes to the caller, who must release it; the failure paths below give it
    // back themselves.
    surface->AddRef();
    try {
        surface->CreateDDSurface(display, width, height);
    } catch (CGameException* exception) {
        // The exception is thrown as a pointer, so the handler has to delete it. The caller just
        // sees null and goes without a picture.
        delete exception;
        surface->Release();
        return nullptr;
    }
    if (surface->m_Surface == nullptr) {
        surface->Release();
        return nullptr;
    }
    return surface;
}

// The green mask tells the 16-bit layouts apart: 0x7E0 covers bits 5 to 10, six bits of green,
// hence 565; other 16-bit formats are taken as 555. For depths other than 16 and 32 it returns
// false, and CopyFrame then leaves the surface as it was.
bool PixelLayoutOf(IDirectDrawSurface7* surface, platform::MoviePixels& layout)
{
    DDPIXELFORMAT format;
    if (FAILED(surface->GetPixelFormat(&format)))
        return false;
    if (format.dwRGBBitCount == 32)
        layout = platform::MoviePixels::Xrgb8888;
    else if (format.dwRGBBitCount == 16 && format.dwGBitMask == 0x7E0)
        layout = platform::MoviePixels::Rgb565;
    else if (format.dwRGBBitCount == 16)
        layout = platform::MoviePixels::Rgb555;
    else
        return false;
    return true;
}

// Copies the decoded picture into the movie surface.
void CopyFrame(platform::CMovieDecoder& movie, CDXDirectDrawSurface* target)
{
    IDirectDrawSurface7* surface = target->m_Surface;
    platform::MoviePixels layout;
    if (!PixelLayoutOf(surface, layout))
        return;
    DDSURFACEDESC2 desc;
    HRESULT result;
    {
        // The render lock covers the surface lock and the copy. The result is kept outside the
        // block so that a failure is reported after the render lock has been let go.
        CRenderLockGuard lock;
        result = surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY);
        if (SUCCEEDED(result))
            movie.CopyToBuffer(static_cast<uint8_t*>(desc.lpSurface), static_cast<int>(desc.lPitch),
                               static_cast<int>(desc.dwWidth), static_cast<int>(desc.dwHeight), layout);
    }
    if (FAILED(result)) {
        ReportDXError(result, "Can't lock surface.\n");
        return;
    }
    result = surface->Unlock(nullptr);
    if (FAILED(result))
        ReportDXError(result, "Can't unlock surface.\n");
}

void ShowFrame(CDXDirectDrawSurface* source, IDirectDrawSurface7* target, const RECT& rect)
{
    if (source == nullptr || target == nullptr || source->m_Surface == target)
        return;
    CRenderLockGuard lock;
    // BltFast does not scale and the null source rectangle means the whole surface, so only the
    // top left corner of rect counts here; the size was settled when the surface was created.
    target->BltFast(rect.left, rect.top, source->m_Surface, nullptr, DDBLTFAST_WAIT);
}

// Fills the screen black (the platform surfaces have no colour-fill blit).
void ClearScreen(CDXDirectDraw* display)
{
    IDirectDrawSurface7* front = display->m_Primary->m_Surface;
    DDSURFACEDESC2 desc;
    CRenderLockGuard lock;
    if (FAILED(front->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY)))
        return;
    // Rows are cleared by their visible width but stepped by the pitch, which may be larger: 800
    // pixels at 32 bits clear 3200 bytes per row.
    const size_t rowBytes = static_cast<size_t>(desc.dwWidth) * (desc.ddpfPixelFormat.dwRGBBitCount / 8);
    for (uint32_t y = 0; y < desc.dwHeight; ++y)
        std::memset(static_cast<uint8_t*>(desc.lpSurface) + static_cast<size_t>(y) * desc.lPitch, 0, rowBytes);
    front->Unlock(nullptr);
}

// The screen rectangle of the display on its primary surface: the window's client area in a window
// (the primary is the whole desktop then), all of the primary at full screen.
RECT ScreenRect(CDXDirectDraw* display)
{
    const RECT& client = display->m_ClientRect;
    if (client.right > client.left && client.bottom > client.top)
        return client;
    return RECT{0, 0, display->m_Primary->m_Width, display->m_Primary->m_Height};
}

int ScreenWidth(CDXDirectDraw* display) { return ScreenRect(display).right - ScreenRect(display).left; }
int ScreenHeight(CDXDirectDraw* display) { return ScreenRect(display).bottom - ScreenRect(display).top; }

// Shows a movie picture placed in the screen rectangle on the primary surface.
void ShowOnPrimary(CDXDirectDrawSurface* source, CDXDirectDraw* display, const RECT& rect)
{
    // The rectangle is relative to the screen rectangle. With a client area starting at 100, 50, a
    // picture at 0, 60 to 800, 540 goes to 100, 110 to 900, 590.
    const RECT screen = ScreenRect(display);
    ShowFrame(source, display->m_Primary->m_Surface,
              RECT{rect.left + screen.left, rect.top + screen.top, rect.right + screen.left, rect.bottom + screen.top});
}

void OpenMovieSound(platform::CMovieDecoder& movie)
{
    // The setting acts as a percentage: 50 gives 50 * 32758 / 100 = 16379. With audio off the
    // volume is 0.
    movie.SetVolume(g_settings.audio != 0 ? g_settings.audioStreaming * 32758 / 100 : 0);
}

CSoundManager* MovieSoundOutput()
{
    return GetMovieServices().soundManager ? GetMovieServices().soundManager() : nullptr;
}

} // namespace

bool CMovieSound::Start(const platform::CMovieDecoder& movie, CSoundManager* sounds)
{
    // An earlier sample is released first, so one object never holds two. A false result just
    // means a silent movie; the players here ignore it.
    Stop();
    if (g_settings.audio == 0 || sounds == nullptr || !sounds->IsOutputOpen() || sounds->GetDriver() == nullptr ||
        movie.GetSound().empty())
        return false;
    platform::CAudioDriver* driver = sounds->GetDriver();
    const std::vector<int16_t>& frames = movie.GetSound();
    // The samples are interleaved stereo, so the frame count is half the number of values: 96000
    // values make 48000 frames.
    const std::vector<uint8_t> image =
        platform::MakeWaveImage(frames.data(), frames.size() / 2, 2, platform::CMovieDecoder::kSoundRate);
    platform::CAudioSample* sample = driver->AllocateSample();
    if (sample == nullptr)
        return false;
    if (!sample->SetFile(image.data(), image.size())) {
        // m_sample is not set yet, so Stop could not find this sample; it has to go back to the
        // driver here.
        driver->ReleaseSample(sample);
        return false;
    }
    // The movie's volume (0..32768, from "AudioStreaming") on the mixer's scale.
    sample->SetVolume(std::clamp(movie.GetVolume(), 0, 32768) * 127 / 32768);
    sample->SetLoopCount(1);
    sample->Start();
    m_sounds = sounds;
    m_sample = sample;
    return true;
}

void CMovieSound::Stop()
{
    // The driver is looked up again, as it may be gone since Start. In that case the sample is not
    // touched and the pointers are only forgotten.
    if (m_sample != nullptr && m_sounds != nullptr && m_sounds->GetDriver() != nullptr) {
        m_sample->End();
        m_sounds->GetDriver()->ReleaseSample(m_sample);
    }
    m_sample = nullptr;
    m_sounds = nullptr;
}

bool CMovieSound::IsPlaying() const
{
    return m_sample != nullptr && m_sample->IsPlaying();
}

void ClearMovieScreen()
{
    if (CDXDirectDraw* display = GetDisplay())
        ClearScreen(display);
}

// One shared instance, built on the first call and returned by reference, so callbacks set through
// it are seen by all the players.
CMovieServices& GetMovieServices()
{
    static CMovieServices services;
    return services;
}

SMovieRecord& GetMovieRecord()
{
    static SMovieRecord record;
    return record;
}

// Mode 2 fits the picture to the screen's width and keeps its proportions; the other modes centre
// it at its own size. On a 1024 by 768 screen a 640 by 360 movie gets height 360 * 1024 / 640 =
// 576 and top 96 in mode 2, otherwise left 192 and top 204. The width test also keeps the division
// from a zero width.
RECT ComputeMovieRect(int videoMode, int screenWidth, int screenHeight, int width, int height)
{
    RECT rect;
    if (videoMode == 2 && width > 0) {
        const int h = static_cast<int>(static_cast<float>(height) * static_cast<float>(screenWidth) /
                                       static_cast<float>(width));
        rect.left = 0;
        rect.right = screenWidth;
        rect.top = (screenHeight - h) / 2;
        rect.bottom = rect.top + h;
    } else {
        rect.left = (screenWidth - width) / 2;
        rect.top = (screenHeight - height) / 2;
        rect.right = rect.left + width;
        rect.bottom = rect.top + height;
    }
    return rect;
}

// 0 means go on, 1 ends this movie, and 2 ends it and makes PlayMovie return false.
int MovieKeyAction(uint32_t key, bool skippable)
{
    if (!skippable)
        return 0;
    if (key == VK_ESCAPE)
        return 2;
    return key == VK_SPACE ? 1 : 0;
}

// Returns false only when Escape ended a skippable movie. A film that is switched off, missing or
// cut short by a quit counts as played, so the caller carries on.
bool PlayMovie(const std::string& path, int, int skippable, int, int, bool clearScreen, bool stopSounds)
{
    // Recorded before any check, so movies that are never shown are counted too.
    ++GetMovieRecord().moviesAsked;
    GetMovieRecord().lastMovie = path;
    if (g_settings.video == 0)
        return true;
    if (stopSounds)
        StopSounds();
    platform::CMovieDecoder movie;
    if (!movie.Open(path)) {
        platform::OutputDebugText("Can't open (or bad format) video file " + path + ".\n");
        return true;
    }
    OpenMovieSound(movie);
    CDXDirectDraw* display = GetDisplay();
    if (display == nullptr)
        return true;
    // Hidden only after the early returns above, so each hide is matched by the ShowCursor(true)
    // at the end.
    ShowCursor(false);
    if (clearScreen) {
        ClearScreen(display);
        GetVisualizator()->Clear();
    }
    const RECT rect =
        ComputeMovieRect(g_settings.video, ScreenWidth(display), ScreenHeight(display), movie.Width(), movie.Height());
    CDXDirectDrawSurface* surface = CreateMovieSurface(display, rect);
    bool result = true;
    // Without a surface the loop is skipped, but the cleanup after it still runs and brings the
    // cursor back.
    bool playing = surface != nullptr;
    // The sound track plays through the mixer from the first frame on.
    CMovieSound sound;
    if (playing)
        sound.Start(movie, MovieSoundOutput());
    while (playing) {
        platform::Message msg;
        // Each pass takes one message and starts over, so a frame is decoded only once the queue
        // is empty and a key press is not held up by the film.
        if (platform::PeekMessage(msg, true)) {
            if (msg.message == WM_QUIT) {
                // A quit asked for while the movie plays ends it and stays for the main loop.
                platform::PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            if (msg.message == WM_KEYDOWN) {
                const int action = MovieKeyAction(static_cast<uint32_t>(msg.wParam), skippable != 0);
                if (action != 0) {
                    result = action != 2;
                    break;
                }
            }
            // The window still paints while the movie plays; every other message is dropped.
            if (msg.message == WM_PAINT) {
                platform::TranslateMessage(msg);
                if (GetMovieServices().dispatchMessage)
                    GetMovieServices().dispatchMessage(msg.message, msg.wParam, msg.lParam);
            }
            continue;
        }
        // Ends the film on the pass after its last frame was shown; a movie with no frames ends
        // here before anything is decoded.
        if (movie.LastDecodedFrame() >= movie.FrameCount())
            break;
        const uint32_t now = platform::TimeGetTime();
        if (movie.Wait(now)) {
            // The next frame is not due yet; a short sleep keeps the loop from spinning while it
            // still looks at messages soon again.
            platform::Sleep(1);
            continue;
        }
        if (!movie.DoFrame(now))
            break;
        CopyFrame(movie, surface);
        ShowOnPrimary(surface, display, rect);
        if (movie.LastDecodedFrame() != movie.FrameCount())
            movie.NextFrame();
    }
    sound.Stop();
    ReleaseSurfaceRef(surface);
    SaveUnderCursor();
    ShowCursor(true);
    return result;
}

// Moves the film by load steps instead of the clock, and returns how many frames were decoded.
// With 10 frames, step 3 gives target 4, so it decodes while the current frame is below 4; step 25
// is cut to 10. The test for a last decoded frame of 0 makes sure a fresh movie shows something
// even at step 0.
int AdvanceLoadingFrames(platform::CMovieDecoder& movie, int step, uint32_t now)
{
    // A step past the end shows the last frame.
    const int target = std::clamp(step, 0, movie.FrameCount()) + 1;
    int decoded = 0;
    while ((movie.CurrentFrame() < target || movie.LastDecodedFrame() == 0) &&
           movie.LastDecodedFrame() < movie.FrameCount()) {
        if (!movie.DoFrame(now))
            break;
        ++decoded;
        if (movie.LastDecodedFrame() == movie.FrameCount())
            break;
        movie.GoTo(movie.CurrentFrame() + 1);
    }
    return decoded;
}

void ShowLoadingProgress(int step)
{
    // Comes before every early return, so the network is served at each load step even when no
    // movie is shown.
    TickNetwork();
    if (g_loadingMovieSuppressed)
        return;
    ++GetMovieRecord().loadingSteps;
    CDXDirectDraw* display = GetDisplay();
    if (display == nullptr)
        return;
    ShowCursor(false);
    // Opened on the first step that finds no surface. A failed attempt leaves the surface null, so
    // the next step tries again.
    if (g_loading.surface == nullptr) {
        g_loading.movie = std::make_unique<platform::CMovieDecoder>();
        const std::string path = g_settings.workPath + "Movies\\" + g_loadingMovieName;
        if (!g_loading.movie->Open(path)) {
            platform::OutputDebugText("Can't open video file \"" + path + "\"\n");
            g_loading.movie.reset();
            return;
        }
        g_loading.rect = RECT{0, 0, ScreenWidth(display), ScreenHeight(display)};
        g_loading.surface = CreateMovieSurface(display, g_loading.rect);
        SaveUnderCursor();
        if (g_loading.surface == nullptr) {
            g_loading.movie.reset();
            return;
        }
    }
    // A repeated step may decode nothing; the surface then still holds the last picture, which is
    // drawn again below.
    if (AdvanceLoadingFrames(*g_loading.movie, step, platform::TimeGetTime()) > 0)
        CopyFrame(*g_loading.movie, g_loading.surface);
    CMovieServices& services = GetMovieServices();
    // The cursor stays locked from before the blit until what lies under it has been saved again.
    if (services.lockCursor)
        services.lockCursor();
    ShowOnPrimary(g_loading.surface, display, g_loading.rect);
    SaveUnderCursor();
    if (services.unlockCursor)
        services.unlockCursor();
}

void CloseLoadingMovie()
{
    g_loading.movie.reset();
    ReleaseSurfaceRef(g_loading.surface);
    ShowCursor(true);
}

bool IsLoadingMovieOpen()
{
    return g_loading.movie != nullptr;
}

void CBinkVideo::Reset()
{
    m_sound.Stop();
    m_surface = nullptr;
    m_movie.reset();
}

bool CBinkVideo::Open(const std::string& path, bool stopSounds)
{
    // The old film goes before any check, so after a failed Open there is no movie and Frame
    // returns false.
    m_sound.Stop();
    m_movie.reset();
    if (g_settings.video == 0)
        return false;
    if (stopSounds)
        StopSounds();
    auto movie = std::make_unique<platform::CMovieDecoder>();
    if (!movie->Open(path)) {
        platform::OutputDebugText("Can't open (or bad format) video file " + path + ".\n");
        return false;
    }
    OpenMovieSound(*movie);
    CDXDirectDraw* display = GetDisplay();
    if (display == nullptr)
        return false;
    ShowCursor(false);
    m_rect = ComputeMovieRect(g_settings.video, ScreenWidth(display), ScreenHeight(display), movie->Width(),
                              movie->Height());
    ReleaseSurfaceRef(m_surface);
    m_surface = CreateMovieSurface(display, m_rect);
    if (m_surface == nullptr)
        return false;
    // Set only once the surface exists, which lets Frame use m_surface after testing m_movie
    // alone.
    m_movie = std::move(movie);
    m_sound.Start(*m_movie, MovieSoundOutput());
    return true;
}

// Decodes at most one frame per call, and only when it is due, but draws every time, so the last
// picture stays up between frames. Returns false once the last frame has been decoded, or when
// there is nothing to play.
bool CBinkVideo::Frame(bool toFront)
{
    CDXDirectDraw* display = GetDisplay();
    if (g_settings.video == 0 || m_movie == nullptr || display == nullptr)
        return false;
    const uint32_t now = platform::TimeGetTime();
    if (!m_movie->Wait(now) && m_movie->LastDecodedFrame() < m_movie->FrameCount()) {
        if (m_movie->DoFrame(now)) {
            CopyFrame(*m_movie, m_surface);
            m_movie->NextFrame();
        }
    }
    // The back surface is the size of the screen rectangle; the primary holds it at its place.
    if (toFront || display->m_RenderTarget == nullptr)
        ShowOnPrimary(m_surface, display, m_rect);
    else
        ShowFrame(m_surface, display->m_RenderTarget->m_Surface, m_rect);
    return m_movie->LastDecodedFrame() < m_movie->FrameCount();
}

void CBinkVideo::Close()
{
    m_sound.Stop();
    // With neither a movie nor a surface, the cursor is left as it is.
    if (m_movie == nullptr && m_surface == nullptr)
        return;
    m_movie.reset();
    ReleaseSurfaceRef(m_surface);
    SaveUnderCursor();
    ShowCursor(true);
}
