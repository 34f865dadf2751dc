// Movies: where they are shown, which keys end them, how the loading movie steps, and the sample
// movies of the installation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/Movie.h"
#include "platform/WinDefs.h"
#include "platform/Window.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"
#include "sound/Movie.h"
#include "sound/SoundManager.h"

namespace {

const std::string kMovies = std::string(BRANTOVELLE_GAME_DIR) + "/Movies/";

TEST(Movies, DestinationRectangles)
{
    struct Case {
        int mode, screenW, screenH, w, h;
        RECT expected;
    } cases[] = {
        {2, 800, 600, 640, 480, {0, 0, 800, 600}},
        {2, 800, 600, 640, 240, {0, 150, 800, 450}},
        {2, 1024, 768, 320, 240, {0, 0, 1024, 768}},
        {2, 800, 600, 300, 200, {0, 33, 800, 566}}, // 200 x 800 / 300 = 533.33 -> 533; (600 - 533) / 2 = 33
        {1, 800, 600, 640, 480, {80, 60, 720, 540}},
        {1, 640, 480, 800, 600, {-80, -60, 720, 540}},
    };
    for (const Case& c : cases) {
        const RECT r = ComputeMovieRect(c.mode, c.screenW, c.screenH, c.w, c.h);
        EXPECT_EQ(c.expected.left, r.left) << c.w << "x" << c.h;
        EXPECT_EQ(c.expected.top, r.top) << c.w << "x" << c.h;
        EXPECT_EQ(c.expected.right, r.right) << c.w << "x" << c.h;
        EXPECT_EQ(c.expected.bottom, r.bottom) << c.w << "x" << c.h;
    }
}

TEST(Movies, EscapeAbortsSpaceEndsOnlySkippableMovies)
{
    EXPECT_EQ(2, MovieKeyAction(VK_ESCAPE, true));
    EXPECT_EQ(1, MovieKeyAction(VK_SPACE, true));
    EXPECT_EQ(0, MovieKeyAction('A', true));
    EXPECT_EQ(0, MovieKeyAction(VK_ESCAPE, false));
    EXPECT_EQ(0, MovieKeyAction(VK_SPACE, false));
}

TEST(Movies, MoviesOffOrMissingAreSkipped)
{
    const int video = g_settings.video;
    g_settings.video = 0;
    EXPECT_TRUE(PlayMovie(kMovies + "Intro.bik", 0, 1, 0, 0, true, true));
    CBinkVideo inScreen;
    EXPECT_FALSE(inScreen.Open(kMovies + "Intro.bik", false));
    EXPECT_FALSE(inScreen.Frame(true));
    g_settings.video = 2;
    EXPECT_TRUE(PlayMovie(kMovies + "NoSuchMovie.bik", 0, 1, 0, 0, true, true));
    EXPECT_FALSE(inScreen.Open(kMovies + "NoSuchMovie.bik", false));
    g_settings.video = video;
}

TEST(Movies, TheLoadingMovieOnlyMovesForward)
{
    platform::CMovieDecoder movie;
    ASSERT_TRUE(movie.Open(kMovies + "Progres.bik")) << movie.GetError();
    ASSERT_EQ(24, movie.FrameCount());
    struct Step {
        int step, decoded, shown;
    } steps[] = {
        {0, 1, 1},   // the first step decodes and shows frame 1
        {1, 0, 1},   // step 1 shows frame 1 again
        {5, 4, 5},   // frames 2 to 5
        {5, 0, 5},   // the same step decodes nothing new
        {3, 0, 5},   // never backwards
        {99, 19, 24}, // beyond the end: the last frame
        {100, 0, 24},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(s.decoded, AdvanceLoadingFrames(movie, s.step, 0)) << s.step;
        EXPECT_EQ(s.shown, movie.LastDecodedFrame()) << s.step;
    }
}

// A checksum of a frame's pixels (FNV-1a over the 32-bit pixels).
uint64_t Checksum(const std::vector<uint32_t>& pixels)
{
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : pixels) {
        h ^= p & 0xFFFFFF;
        h *= 1099511628211ull;
    }
    return h;
}

// A frame of a sample movie, 0xRRGGBB per pixel, rows from the top.
struct SMovieFrame {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(320 * 240);

    int Red(int x, int y) const { return pixels[static_cast<size_t>(y) * 320 + x] >> 16 & 0xFF; }
    int Green(int x, int y) const { return pixels[static_cast<size_t>(y) * 320 + x] >> 8 & 0xFF; }
    int Blue(int x, int y) const { return pixels[static_cast<size_t>(y) * 320 + x] & 0xFF; }
    // Pixels whose red is over 150 (the gold of runes and letters, the sun), within the rectangle.
    int Gold(int left, int top, int right, int bottom) const
    {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                count += Red(x, y) > 150 ? 1 : 0;
        return count;
    }
};

// What each sample movie's frame shows, beside its checksum.
void ProbeSunrise(const SMovieFrame& f)
{
    EXPECT_GT(f.Red(225, 125), 240) << "the sun low over the sea";
    EXPECT_GT(f.Blue(225, 125), 180);
    EXPECT_GT(f.Blue(160, 5), f.Red(160, 5)) << "the sky blue at the top";
    EXPECT_GT(f.Red(160, 100), f.Blue(160, 100)) << "and warm at the horizon";
    EXPECT_GT(f.Blue(160, 200), f.Red(160, 200) + 50) << "the sea";
    EXPECT_GT(f.Green(110, 135), f.Red(110, 135)) << "the island's dark green";
    EXPECT_LT(f.Green(110, 135), 60);
}

void ProbeProgress(const SMovieFrame& f)
{
    // Half way, the runes of the right half of the ring are lit, those of the left still dark;
    // the cross in the middle is gold.
    EXPECT_GT(f.Gold(160, 20, 260, 220), 1500);
    EXPECT_EQ(f.Gold(60, 20, 130, 220), 0);
    EXPECT_GT(f.Red(160, 120), 150);
}

void ProbeCredits(const SMovieFrame& f)
{
    // Lines of pale gold names in the middle of a dark starry sky.
    EXPECT_GT(f.Gold(90, 0, 230, 240), 1000);
    EXPECT_LT(f.Gold(0, 0, 90, 240) + f.Gold(230, 0, 320, 240), 200) << "only stars beside the names";
    EXPECT_LT(f.Red(20, 120), 40);
}

TEST(Movies, SampleMoviesDecodeToTheirFrames)
{
    struct Case {
        const char* name;
        int frames;
        int frame;
        uint64_t checksum;
        void (*probe)(const SMovieFrame&);
    } cases[] = {
        {"Intro.bik", 60, 30, 8293910190580665621ull, ProbeSunrise},
        {"Progres.bik", 24, 12, 12983171737208808610ull, ProbeProgress},
        {"Credits.bik", 72, 40, 7770842786474091924ull, ProbeCredits},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::CMovieDecoder movie;
        ASSERT_TRUE(movie.Open(kMovies + c.name)) << c.name;
        EXPECT_EQ(320, movie.Width());
        EXPECT_EQ(240, movie.Height());
        EXPECT_EQ(c.frames, movie.FrameCount()) << c.name;
        movie.GoTo(c.frame);
        ASSERT_TRUE(movie.DoFrame(0));
        SMovieFrame frame;
        movie.CopyToBuffer(reinterpret_cast<uint8_t*>(frame.pixels.data()), 320 * 4, 320, 240,
                           platform::MoviePixels::Xrgb8888);
        EXPECT_EQ(c.checksum, Checksum(frame.pixels)) << c.name;
        c.probe(frame);
    }
}

// The sample movies carry sound tracks: 16-bit stereo for the whole length of the pictures, never
// silent where the track is heard (the loading movie, shown step by step, has none).
TEST(Movies, SampleMoviesCarryTheirSoundTracks)
{
    struct Case {
        const char* name;
        double seconds;
    } cases[] = {{"Intro.bik", 5.0}, {"Credits.bik", 6.0}, {"Titles.bik", 6.0}, {"Progres.bik", 0.0}};
    for (const Case& c : cases) {
        platform::CMovieDecoder movie;
        ASSERT_TRUE(movie.Open(kMovies + c.name)) << c.name;
        const std::vector<int16_t>& sound = movie.GetSound();
        EXPECT_NEAR(static_cast<double>(sound.size()) / 2.0 / platform::CMovieDecoder::kSoundRate, c.seconds, 0.05)
            << c.name;
        if (sound.empty())
            continue;
        // Every second after the first half second holds sound.
        for (size_t second = 0; second + 1 < static_cast<size_t>(c.seconds); ++second) {
            double level = 0.0;
            const size_t from = (second * 44100 + 22050) * 2;
            for (size_t i = from; i < from + 44100; ++i)
                level += std::abs(static_cast<double>(sound[i]));
            EXPECT_GT(level / 44100.0, 200.0) << c.name << " second " << second;
        }
    }
}

// A movie's sound plays through the sound output's mixer while the movie plays, at the music's
// volume, and the window's paint messages are handed on meanwhile.
TEST(Movies, AMovieIsHeardThroughTheMixerAndTheWindowPaintsMeanwhile)
{
    const CSettings old = g_settings;
    g_settings.video = 1;
    g_settings.audio = 1;
    g_settings.audioStreaming = 100;
    CSoundManager sounds;
    ASSERT_EQ(sounds.InitOutput(nullptr, 0, -1, 44100, 16), 1);
    // Through a movie player of its own first: the track's first tenth of a second.
    platform::CMovieDecoder movie;
    ASSERT_TRUE(movie.Open(kMovies + "Intro.bik"));
    movie.SetVolume(32758);
    {
        CMovieSound track;
        ASSERT_TRUE(track.Start(movie, &sounds));
        EXPECT_TRUE(track.IsPlaying());
        std::vector<int16_t> mix = sounds.GetDriver()->Render(44100);
        double level = 0.0;
        for (size_t i = 44100; i < mix.size(); ++i)
            level += std::abs(static_cast<double>(mix[i]));
        EXPECT_GT(level / 44100.0, 100.0);
        track.Stop();
        mix = sounds.GetDriver()->Render(4410);
        EXPECT_TRUE(std::all_of(mix.begin(), mix.end(), [](int16_t v) { return v == 0; }));
    }

    // A whole movie on the screen: the paint message comes first, then Escape ends it.
    CSettings video;
    video.videoWidth = 64;
    video.videoHeight = 48;
    video.videoColorDepthInBits = 32;
    video.fullScreen = 0;
    ASSERT_TRUE(GetVisualizator()->Create(video));
    GetVisualizator()->SetActive(true);
    CMovieServices& services = GetMovieServices();
    const CMovieServices oldServices = services;
    services.soundManager = [&sounds] { return &sounds; };
    int paints = 0;
    double heard = 0.0;
    services.dispatchMessage = [&](uint32_t message, uint64_t, int64_t) {
        if (message != WM_PAINT)
            return;
        ++paints;
        // While the movie plays its sound is in the mix.
        for (int16_t v : sounds.GetDriver()->Render(22050))
            heard += std::abs(static_cast<double>(v));
    };
    platform::ResetMessageQueue();
    platform::PostMessage(WM_PAINT, 0, 0);
    platform::PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(PlayMovie(kMovies + "Intro.bik", 0, 1, 0, 0, false, false));
    EXPECT_EQ(paints, 1);
    EXPECT_GT(heard / 44100.0, 100.0);
    // Once over, the movie is silent.
    const std::vector<int16_t> after = sounds.GetDriver()->Render(4410);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](int16_t v) { return v == 0; }));
    services = oldServices;
    platform::ResetMessageQueue();
    GetVisualizator()->Release();
    sounds.Done();
    g_settings = old;
}

} // namespace
