// The music stream mixed into memory: the test runs the feeder's passes itself, one after every
// buffer's worth of output, so that switches, loops and fades land on frames it can predict.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "SoundFixture.h"
#include "writers/Mp3Encoder.h"
#include "writers/RegCompiler.h"

namespace {

// Checks at which output frame a requested track becomes audible, loops, fades or stops, by
// rendering the manager's output into memory and measuring the samples. SetUp writes the tracks
// and a marker file into the test's folder and opens the manager on them. A test then requests
// tracks and calls Advance, which alternates feeder passes with rendered buffers, moves the clock
// and appends to `out`. FirstLoud and Level index `out` by absolute output frame, so an expected
// position is the track position plus the one buffer that passes before the first track is heard.
constexpr double kTwoPi = 6.283185307179586;
constexpr int16_t kToneLevel = 12000;

// A cosine (loud from its first frame) over [from, to) of a track of `frames` frames, silence elsewhere.
std::vector<uint8_t> ToneTrack(size_t frames, size_t from, size_t to)
{
    std::vector<int16_t> samples(frames * 2, 0);
    for (size_t i = from; i < to && i < frames; ++i) {
        // 441 Hz at 44100 frames a second repeats every 100 frames. The cosine starts at its peak
        // of 12000, so the very first frame passes FirstLoud's threshold; a sine would start at
        // zero and be found late.
        const auto v = static_cast<int16_t>(kToneLevel * std::cos(kTwoPi * 441.0 * double(i - from) / 44100.0));
        samples[i * 2] = samples[i * 2 + 1] = v;
    }
    std::vector<uint8_t> mp3;
    std::string error;
    // EXPECT and not ASSERT, because gtest's fatal macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_TRUE(EncodeMp3(samples, 2, 44100, 192, mp3, error)) << error;
    return mp3;
}

struct STracks {
    // `tone` sounds for its full two seconds, `quiet` is equally long but silent, and `gap` lasts
    // one second with sound only in its first 8000 frames.
    std::vector<uint8_t> tone, quiet, gap;
};

const STracks& Tracks()
{
    // Encoding is slow next to the tests, so the tracks are made on the first call and shared by
    // the whole run; each test writes its own copies to disk.
    static const STracks tracks{ToneTrack(88200, 0, 88200), ToneTrack(88200, 0, 0), ToneTrack(44100, 0, 8000)};
    return tracks;
}

class MusicStreamTest : public SoundFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        const STracks& tracks = Tracks();
        WriteFile("stream/tone.mp3", tracks.tone);
        WriteFile("stream/quiet.mp3", tracks.quiet);
        WriteFile("stream/gap.mp3", tracks.gap);
        std::vector<uint8_t> damaged = tracks.tone;
        // Flipping bits in every seventh byte spoils frame headers as well as sound data, yet
        // leaves the file its full length.
        for (size_t i = 0; i < damaged.size(); i += 7)
            damaged[i] ^= 0x5A;
        WriteFile("stream/damaged.mp3", damaged);
        // A run of 0x11 bytes holds no MP3 sync word, which needs eleven set bits in a row, so no
        // frame can be found in it.
        WriteFile("stream/garbage.mp3", std::vector<uint8_t>(3000, 0x11));
        std::vector<uint8_t> reg;
        std::string error;
        // Markers1 lists the positions where a waiting switch may happen, Markers2 the position
        // where the track loops. tone.mp3 has no section on purpose: tests use it for the
        // behaviour without markers.
        ASSERT_TRUE(CompileRegSource("[quiet.mp3]\nint[] Markers1 = 10000, 30000\n"
                                     "[gap.mp3]\nint[] Markers2 = 30000\n",
                                     "streamsn", reg, error))
            << error;
        WriteFile("streamsn.reg", reg);
        Open();
        ASSERT_EQ(manager.SetStreamSource(dir.File("stream"), dir.File("streamsn.reg")), 1);
        frames = manager.GetMusicStream().framesPerBuffer;
        ASSERT_GT(frames, 0);
    }

    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        dir.Write(name, std::string(bytes.begin(), bytes.end()));
    }

    // Renders `count` buffers of output, with a feeder pass before each, and keeps the left side.
    void Advance(int count)
    {
        for (int i = 0; i < count; ++i) {
            // The pass must come before the render: it queues the data and makes the switches for
            // output that follows. Rendering twice without a pass would shift the frames the tests
            // predict.
            manager.FeedStreamPass();
            const std::vector<int16_t> mix = manager.GetDriver()->Render(static_cast<size_t>(frames));
            for (size_t f = 0; f < mix.size(); f += 2)
                out.push_back(mix[f]);
            // One buffer is 4096 frames, about 93 ms at 44100 Hz, so the clock keeps step with the
            // sound and timed fader steps fall due after a known number of passes.
            now += 93;
        }
    }

    // The first frame at or after `from` that is clearly not silent; -1 when none.
    long FirstLoud(size_t from) const
    {
        // The threshold of 2000 lies well above the faint noise that lossy coding leaves around an
        // edge and well below the tone's first sample.
        for (size_t i = from; i < out.size(); ++i)
            if (std::abs(out[i]) > 2000)
                return static_cast<long>(i);
        return -1;
    }

    double Level(size_t from, size_t count) const
    {
        double sum = 0;
        for (size_t i = from; i < from + count && i < out.size(); ++i)
            sum += std::abs(out[i]);
        // The sum is divided by `count` even when `out` ends inside the window, so a test must
        // have rendered past the window for the mean to be true.
        return sum / count;
    }

    int32_t frames = 0;
    std::vector<int16_t> out;
};

TEST_F(MusicStreamTest, FirstTrackStartsOneBufferAfterTheRequestAndIsNamedWhilePlaying)
{
    EXPECT_EQ(manager.GetCurrentTrack(), "");
    EXPECT_EQ(manager.PlayMusic("tone.mp3", EMusicSwitch::AfterTrack), 1); // from silence: at once
    EXPECT_EQ(manager.GetMusicState(), EStreamState::SwitchPending);
    Advance(4);
    EXPECT_EQ(manager.GetMusicState(), EStreamState::Playing);
    EXPECT_EQ(manager.GetCurrentTrack(), "tone.mp3");
    EXPECT_EQ(FirstLoud(0), frames);
    EXPECT_NEAR(Level(frames, 4410), kToneLevel * 2 / 3.14159, 400); // full volume: mean |cos|
}

TEST_F(MusicStreamTest, SwitchAtTheNextMarkerLandsOnItsFrame)
{
    manager.PlayMusic("quiet.mp3", EMusicSwitch::AtOnce);
    Advance(1);
    // Play position + one buffer is 2 buffers; the first marker at least that far is 10000.
    manager.PlayMusic("tone.mp3", EMusicSwitch::AtMarker);
    EXPECT_EQ(manager.GetMusicStream().switchPosition, 10000);
    Advance(8);
    // The switch waits for track frame 10000, and track frame 0 was heard one buffer into the
    // output, so the tone begins at 4096 + 10000 = 14096.
    EXPECT_EQ(FirstLoud(0), frames + 10000);
    EXPECT_EQ(manager.GetCurrentTrack(), "tone.mp3");
}

TEST_F(MusicStreamTest, MarkerBehindThePlayPositionWaitsForTheLoopAndNoMarkersMeansAfterTheTrack)
{
    manager.PlayMusic("quiet.mp3", EMusicSwitch::AtOnce);
    Advance(8); // play position 32768: past both markers
    manager.PlayMusic("tone.mp3", EMusicSwitch::AtMarker);
    // The earliest reachable frame is 32768 + 4096 = 36864, beyond the last marker at 30000, so
    // the search wraps round to the first marker, which is reached after the loop.
    EXPECT_EQ(manager.GetMusicStream().switchPosition, 10000);
    // An empty name is a switch to silence; it clears the way for tone.mp3 to become the playing
    // track.
    manager.PlayMusic("", EMusicSwitch::AtOnce);
    Advance(3);
    manager.PlayMusic("tone.mp3", EMusicSwitch::AtOnce);
    Advance(3);
    manager.PlayMusic("quiet.mp3", EMusicSwitch::AtMarker); // tone.mp3 has no markers
    // Mode 1 is the switch after the track, taken in place of the marker mode. There is no frame
    // to aim at, hence no switch position.
    EXPECT_EQ(manager.GetMusicStream().pendingMode, 1);
    EXPECT_EQ(manager.GetMusicStream().switchPosition, kNoStreamPosition);
}

TEST_F(MusicStreamTest, ImmediateSwitchLandsOneBufferAheadOfThePlayPosition)
{
    manager.PlayMusic("quiet.mp3", EMusicSwitch::AtOnce);
    Advance(3);
    const int32_t position = manager.GetMusicStream().playPosition;
    manager.PlayMusic("tone.mp3", EMusicSwitch::AtOnce);
    // One buffer is the lead of the switch and the other the offset between track and output:
    // after three passes, 12288 + 8192 = 20480.
    Advance(4);
    // Track frame t plays at output frame t + one buffer.
    EXPECT_EQ(FirstLoud(0), position + 2 * frames);
}

TEST_F(MusicStreamTest, TrackLoopsAtItsLoopMarker)
{
    manager.PlayMusic("gap.mp3", EMusicSwitch::AtOnce);
    Advance(20); // 81920 frames: two loops of 30000
    EXPECT_EQ(FirstLoud(0), frames);
    // The tone ends at 8000, and the window opens at 12000 so that the codec's tail has died away
    // and exact zero can be demanded. The file itself runs to 44100, so sound again at 30000
    // proves the marker loop.
    EXPECT_EQ(Level(frames + 12000, 30000 - 12000), 0.0);
    EXPECT_EQ(FirstLoud(frames + 12000), frames + 30000);
    EXPECT_EQ(FirstLoud(frames + 42000), frames + 60000);
}

TEST_F(MusicStreamTest, TrackWithoutLoopMarkerLoopsAtItsEndAndAfterTrackSwitchWaitsForIt)
{
    manager.PlayMusic("tone.mp3", EMusicSwitch::AtOnce);
    Advance(4);
    manager.PlayMusic("gap.mp3", EMusicSwitch::AfterTrack);
    Advance(30);
    EXPECT_EQ(manager.GetCurrentTrack(), "gap.mp3");
    // tone.mp3 is 88200 frames long; gap.mp3 follows straight after its last frame.
    EXPECT_GT(Level(frames + 80000, 8000), 5000.0);
    EXPECT_GT(Level(frames + 88200, 4000), 5000.0);
    EXPECT_EQ(Level(frames + 88200 + 12000, 10000), 0.0);
}

TEST_F(MusicStreamTest, RequestForThePlayingTrackCancelsTheSwitchAndFadesBackIn)
{
    manager.PlayMusic("tone.mp3", EMusicSwitch::AtOnce);
    Advance(3);
    manager.PlayMusic("quiet.mp3", EMusicSwitch::AfterFade);
    Advance(10);
    EXPECT_EQ(manager.GetMusicStream().fader.mode, CStreamFader::FadingOut);
    manager.PlayMusic("tone.mp3", EMusicSwitch::AtOnce);
    EXPECT_EQ(manager.GetMusicState(), EStreamState::Playing);
    EXPECT_EQ(manager.GetMusicStream().fader.mode, CStreamFader::FadingIn);
}

TEST_F(MusicStreamTest, FadeOutSwitchStepsTheVolumeAndTheNewTrackComesInFourSecondsLater)
{
    manager.PlayMusic("tone.mp3", EMusicSwitch::AtOnce);
    Advance(3);
    manager.PlayMusic("gap.mp3", EMusicSwitch::AfterFade);
    // Each pass takes 1/96 off the factor: output volume = round(100 x factor x 1.27).
    const struct {
        // `passes` counts from the start of the fade, not from the previous row; `done` turns it
        // into the difference to advance. For 47 passes the volume is 127 x 49/96 = 64.8, rounded
        // to 65.
        int passes;
        int volume;
    } steps[] = {{1, 126}, {47, 65}, {95, 1}};
    int done = 0;
    for (const auto& step : steps) {
        Advance(step.passes - done);
        done = step.passes;
        EXPECT_EQ(manager.GetMusicStream().fader.outputVolume, step.volume) << step.passes;
        EXPECT_EQ(manager.GetMusicStream().output->GetVolume(), step.volume) << step.passes;
    }
    // Half-way the mix is at about half level.
    const double full = kToneLevel * 2 / 3.14159;
    // After 95 fade passes, 48 buffers back from the end is the buffer of the 48th pass, where the
    // factor is 48/96.
    const double half = Level(out.size() - 48 * frames, frames);
    EXPECT_GT(half, full * 0.4);
    EXPECT_LT(half, full * 0.6);
    EXPECT_EQ(manager.GetCurrentTrack(), "tone.mp3");
    Advance(1); // faded out: the next buffer starts with the new track, still silent
    EXPECT_EQ(manager.GetCurrentTrack(), "gap.mp3");
    EXPECT_EQ(manager.GetMusicStream().output->GetVolume(), 0);
    const uint32_t switched = now;
    // The switching pass ran 93 ms before `switched`. The loop's last pass comes 3999 ms after it,
    // just too early for the fader, and the one below comes at 4092 ms.
    while (now - switched < 4000 - 93)
        Advance(1);
    EXPECT_EQ(manager.GetMusicStream().fader.outputVolume, 0);
    Advance(1);
    EXPECT_EQ(manager.GetMusicStream().fader.outputVolume, 127);
}

TEST_F(MusicStreamTest, StopAtOnceSilencesAndRestoresTheFaderTwoSecondsLater)
{
    manager.PlayMusic("tone.mp3", EMusicSwitch::AtOnce);
    Advance(3);
    manager.StopMusic(4);
    EXPECT_EQ(manager.GetMusicState(), EStreamState::Idle);
    EXPECT_EQ(manager.GetCurrentTrack(), "");
    const size_t from = out.size();
    Advance(4);
    EXPECT_EQ(Level(from + 2 * frames, 2 * frames), 0.0); // what was queued plays out, then silence
    now += 2000;
    Advance(1);
    EXPECT_EQ(manager.GetMusicStream().fader.outputVolume, 127);
}

TEST_F(MusicStreamTest, MusicVolumeZeroStopsTheMusicAndIgnoresRequests)
{
    manager.PlayMusic("tone.mp3", EMusicSwitch::AtOnce);
    Advance(3);
    manager.SetMusicVolume(0);
    EXPECT_EQ(manager.GetMusicState(), EStreamState::Idle);
    EXPECT_EQ(manager.PlayMusic("tone.mp3", EMusicSwitch::AtOnce), 1);
    EXPECT_EQ(manager.GetMusicState(), EStreamState::Idle);
    manager.SetMusicVolume(50);
    // 50 x 1.27 is 63.5, which rounds up to 64.
    EXPECT_EQ(manager.GetMusicStream().fader.outputVolume, 64);
    manager.PlayMusic("tone.mp3", EMusicSwitch::AtOnce);
    EXPECT_EQ(manager.GetMusicState(), EStreamState::SwitchPending);
}

TEST_F(MusicStreamTest, BadTracksGiveSilenceAndALineNeverACrash)
{
    const struct {
        const char* name;
        bool plays;
    } cases[] = {{"missing.mp3", false}, {"garbage.mp3", false}, {"damaged.mp3", true}};
    for (const auto& c : cases) {
        debugLines.clear();
        manager.PlayMusic(c.name, EMusicSwitch::AtOnce);
        // 60 buffers are 245760 frames, more than twice the 88200 of the damaged track.
        Advance(60); // long enough to run off the end and loop
        if (!c.plays) {
            EXPECT_EQ(manager.GetMusicState(), EStreamState::Idle) << c.name;
            ASSERT_FALSE(debugLines.empty()) << c.name;
            EXPECT_NE(debugLines.back().find(c.name), std::string::npos) << debugLines.back();
        }
        // Stopping between the cases lets the next track start from silence.
        manager.StopMusic(4);
        Advance(2);
    }
}

TEST_F(MusicStreamTest, PauseHoldsTheMusicWhereItStood)
{
    manager.PlayMusic("tone.mp3", EMusicSwitch::AtOnce);
    Advance(3);
    manager.PauseAll();
    // Rendered directly, without a feeder pass: both renders together take 2000 frames, less than
    // one buffer, so the data already queued is enough.
    std::vector<int16_t> mix = manager.GetDriver()->Render(1000);
    EXPECT_EQ(MeasureLevels(mix).left, 0.0);
    manager.ResumeAll();
    mix = manager.GetDriver()->Render(1000);
    EXPECT_GT(MeasureLevels(mix).left, 1000.0);
}

TEST_F(MusicStreamTest, WithoutAnOpenOutputNothingPlays)
{
    manager.Done();
    EXPECT_EQ(manager.PlayMusic("tone.mp3", EMusicSwitch::AtOnce), 1);
    EXPECT_EQ(manager.GetCurrentTrack(), "");
}

} // namespace
