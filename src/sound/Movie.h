// Movies: full screen until their end or a key (PlayMovie), the loading movie shown frame by frame
// as loading advances (ShowLoadingProgress), and a movie inside a screen, one frame per drawn frame
// (CBinkVideo). Frames are decoded into an off-screen surface the size of the place they are shown
// at, and copied onto the screen.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/DDrawTypes.h"
#include "platform/Movie.h"
#include "platform/audio/AudioMixer.h"

class CDXDirectDrawSurface;
class CSoundManager;

// What the movies need of the layers above them: the cursor, hidden while a movie plays and told to
// save the screen under it again afterwards, the cursor thread's lock around the loading movie's
// copy, and the sound output whose sounds a movie may stop. The shell connects them.
struct CMovieServices {
    std::function<void(bool)> showCursor;
    std::function<void()> saveUnderCursor;
    std::function<void()> lockCursor;
    std::function<void()> unlockCursor;
    std::function<CSoundManager*()> soundManager;
    // The main window's handling of a message that a playing movie passes on (the paint messages).
    std::function<void(uint32_t message, uint64_t wParam, int64_t lParam)> dispatchMessage;
};
CMovieServices& GetMovieServices();

// A movie's sound track played through the sound output's mixer, from Start until Stop (or its end),
// at the volume of the setting "AudioStreaming"; nothing while audio is off or the output is closed.
class CMovieSound {
public:
    CMovieSound() = default;
    ~CMovieSound() { Stop(); }
    CMovieSound(const CMovieSound&) = delete;
    CMovieSound& operator=(const CMovieSound&) = delete;

    // True when the track plays.
    bool Start(const platform::CMovieDecoder& movie, CSoundManager* sounds);
    void Stop();
    bool IsPlaying() const;

private:
    CSoundManager* m_sounds = nullptr;
    platform::CAudioSample* m_sample = nullptr;
};

// Where a movie of width x height is shown on a screen of screenWidth x screenHeight: "Video"
// mode 2 fits it to the width, centred in height; other modes centre it unscaled.
RECT ComputeMovieRect(int videoMode, int screenWidth, int screenHeight, int width, int height);

// What a key-down does to a playing movie: 0 nothing, 1 ends it, 2 ends it aborted (Escape).
int MovieKeyAction(uint32_t key, bool skippable);

// Plays a movie full screen; false when Escape ended it, true otherwise (also when movies are off
// or the file does not open). The hold time, speed-up and the fifth value are not used.
bool PlayMovie(const std::string& path, int holdTime, int skippable, int speedUp, int unused, bool clearScreen,
               bool stopSounds);

// What the movies were asked to show, for whoever watches the game from outside (the tests): the
// full-screen movies asked for, the last of them, and the loading steps that reached the loading
// movie (those while it is hidden do not).
struct SMovieRecord {
    int moviesAsked = 0;
    std::string lastMovie;
    int loadingSteps = 0;
};
SMovieRecord& GetMovieRecord();

// Fills the screen black (before and after the movies of a list).
void ClearMovieScreen();

// The loading movie ("progres.bik" in "Movies\" until a caller names another).
extern std::string g_loadingMovieName;
extern bool g_loadingMovieSuppressed;
// Step s shows frame s + 1 (never past the last frame); the movie only moves forward.
void ShowLoadingProgress(int step);
// Closes the loading movie; its last frame stays on the screen.
void CloseLoadingMovie();
// True from the progress step that opened the loading movie to CloseLoadingMovie.
bool IsLoadingMovieOpen();
// Decodes the loading movie forward to the frame of the step; answers the frames decoded.
int AdvanceLoadingFrames(platform::CMovieDecoder& movie, int step, uint32_t now);

// A movie inside an interface screen.
class CBinkVideo {
public:
    CBinkVideo() = default;
    ~CBinkVideo() { Close(); }
    CBinkVideo(const CBinkVideo&) = delete;
    CBinkVideo& operator=(const CBinkVideo&) = delete;

    void Reset();
    bool Open(const std::string& path, bool stopSounds);
    // Shows the due frame on the front (or back) surface; true while frames remain.
    bool Frame(bool toFront);
    void Close();
    void Release() { Close(); }

    const RECT& GetRect() const { return m_rect; }
    platform::CMovieDecoder* GetDecoder() { return m_movie.get(); }

private:
    CDXDirectDrawSurface* m_surface = nullptr;
    int m_surfaceType = 0;
    RECT m_rect{};
    std::unique_ptr<platform::CMovieDecoder> m_movie;
    CMovieSound m_sound;
};
