// The music themes on a sound manager whose output a thread pulls in real time, so that the feeder
// runs as in the game and makes the switches the music system waits for.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "SoundFixture.h"
#include "core/math/IsaacRandom.h"
#include "core/resources/FileRegistry.h"
#include "runtime/Settings.h"
#include "sound/MusicSystem.h"
#include "support/PullingAudioOutput.h"
#include "support/QuietFatalReports.h"
#include "writers/Mp3Encoder.h"
#include "writers/RegCompiler.h"

namespace {

// Runs the music system against a real manager and checks both its own state and the tracks and
// switch modes it requests. SetUp writes short tracks and a compiled music.reg, then opens the
// manager on an output that pulls sound from a thread, so switches happen in real time and tests
// wait for them. The clock `now`, in contrast, is moved by hand to reach the long pauses between
// calm tracks. In zone tests the order is SetZoneMode, ReleaseHold, then Update after each change
// of the zone's mode.
class CZone : public IMusicZone {
public:
    int32_t GetZoneMode() const override { return mode; }
    // Read by the music system on Update: in these tests 2 brings in combat music and 0 lets it
    // go.
    int32_t mode = 0;
};

const std::vector<uint8_t>& ShortTrack()
{
    // Built once by a lambda called on the spot. 3 x 44100 x 2 values are three seconds of stereo
    // at a constant level; the tests look at track names and modes, so the sound itself does not
    // matter.
    static const std::vector<uint8_t> mp3 = [] {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(EncodeMp3(std::vector<int16_t>(3 * 44100 * 2, 1000), 2, 44100, 128, bytes, error)) << error;
        return bytes;
    }();
    return mp3;
}

// Common holds the tracks that belong to no region; each other section becomes a region. Empty has
// no keys, to show what missing ones read as. Names carry no extension: the music system requests
// "cave" as "cave.mp3".
constexpr const char* kMusicReg = "[Common]\n"
                                  "string Credits = \"credits\"\n"
                                  "string MainMenu = \"menu\"\n"
                                  "[Tamsk]\n"
                                  "string Briefing = \"brief\"\n"
                                  "string Constructor = \"build\"\n"
                                  "string[] CalmOpen = \"calm1\", \"calm2\"\n"
                                  "string[] CalmDungeon = \"cave\"\n"
                                  "string[] Combat = \"fight\"\n"
                                  "[Empty]\n";

class MusicSystemTest : public SoundFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        // The generator is shared by the process, so it is put back to one fixed state before each
        // test.
        GetIsaacRandom().InitSeeded(CIsaacRandom::Words{});
        for (const char* name : {"calm1", "calm2", "cave", "fight", "brief", "build", "menu"})
            WriteFile(std::string("stream/") + name + ".mp3", ShortTrack());
        std::vector<uint8_t> reg;
        std::string error;
        ASSERT_TRUE(CompileRegSource(kMusicReg, "music", reg, error)) << error;
        WriteFile("res/music.reg", reg);
        // The settings are global, so the old path is kept for TearDown to put back.
        savedResources = g_settings.resourcesPath;
        g_settings.resourcesPath = dir.Path() + "/res/";
        // The opener is a static setting of the driver. It has to be in place before Open, which
        // creates the output, and is cleared straight afterwards so that it does not reach outputs
        // opened later.
        platform::CAudioDriver::SetOutputOpener([](platform::CAudioDriver& driver, int, std::string&) {
            return std::unique_ptr<platform::IAudioOutput>(new CPullingOutput(driver));
        });
        Open();
        platform::CAudioDriver::SetOutputOpener(nullptr);
        // none.reg is not written by SetUp, so no track here has markers and a request for a
        // switch at a marker turns into one after the track.
        manager.SetStreamSource(dir.File("stream"), dir.File("none.reg"));
        ASSERT_TRUE(manager.IsMusicFed());
        // Create reads music.reg through the resources path, so the file and the path must be set
        // up first.
        ASSERT_EQ(music.Create(), 1);
    }

    void TearDown() override
    {
        g_settings.resourcesPath = savedResources;
        SoundFixture::TearDown();
    }

    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        dir.Write(name, std::string(bytes.begin(), bytes.end()));
    }

    // Gives the feeder time for its pending switch.
    void WaitForStream()
    {
        // Gives up after 100 sleeps of 10 ms, about a second, and returns without failing, so a
        // caller that needs the switch must check for it.
        for (int i = 0; i < 100 && manager.GetMusicState() == EStreamState::SwitchPending; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    CZone zone;
    // Declared after `zone` because members are built in order and this one takes a reference to
    // it; it is also destroyed first.
    CMusicSystem music{manager, zone};
    std::string savedResources;
};

TEST_F(MusicSystemTest, ThemesComeInPairsPerRegionFromMusicReg)
{
    EXPECT_EQ(music.GetCreditsTrack(), "credits");
    EXPECT_EQ(music.GetMainMenuTrack(), "menu");
    const std::vector<CMusicTheme>& themes = music.GetThemes();
    // Two regions give four themes, the open one before the dungeon one: Tamsk takes 0 and 1,
    // Empty takes 2 and 3. The two differ in their calm list.
    ASSERT_EQ(themes.size(), 4u);
    EXPECT_EQ(themes[0].region, "Tamsk");
    EXPECT_EQ(themes[0].dungeon, 0);
    EXPECT_EQ(themes[0].calm, (CStringArray{"calm1", "calm2"}));
    EXPECT_EQ(themes[1].dungeon, 1);
    EXPECT_EQ(themes[1].calm, CStringArray{"cave"});
    EXPECT_EQ(themes[1].combat, CStringArray{"fight"});
    EXPECT_EQ(themes[1].briefing, "brief");
    EXPECT_EQ(themes[2].region, "Empty"); // missing keys read as empty
    EXPECT_EQ(themes[2].briefing, "");
    EXPECT_TRUE(themes[3].calm.empty());
    music.Clear();
    EXPECT_EQ(music.GetCreditsTrack(), "none");
    EXPECT_TRUE(music.GetThemes().empty());
}

TEST_F(MusicSystemTest, MissingFileOrRegionIsFatal)
{
    CQuietFatalReports quiet;
    CMusicSystem other{manager, zone};
    g_settings.resourcesPath = dir.Path() + "/nowhere/";
    try {
        other.Create();
        // Reached only if Create returns, since the report arrives as an exception.
        FAIL() << "no report";
    } catch (const CFatalReport& report) {
        EXPECT_STREQ(report.what(), "CMusicSystem::Create()\nUnable to open file \"music.reg\"");
    }
    try {
        // `music` loaded its themes in SetUp, so the changed path does not matter here and only
        // the unknown region can cause the report.
        music.SetZoneMode("Nowhere", 0);
        FAIL() << "no report";
    } catch (const CFatalReport& report) {
        EXPECT_STREQ(report.what(), "CMusicSystem::SetZoneMode()\nUnable to find sound theme for tolvi \"Nowhere\"");
    }
}

TEST_F(MusicSystemTest, HeldAfterTheZoneLoadThenCalmAtOnceThenAPauseOfTwoToThreeMinutes)
{
    // The region is found whatever its case, and the 1 selects its dungeon theme, whose only calm
    // track is "cave".
    music.SetZoneMode("TAMSK", 1);
    EXPECT_EQ(music.GetCurrentTheme(), 1);
    EXPECT_EQ(music.GetMode(), EMusicMode::Zone);
    music.Update();
    EXPECT_EQ(manager.GetMusicState(), EStreamState::Idle); // held
    music.ReleaseHold();
    music.Update();
    EXPECT_EQ(manager.GetCurrentTrack(), "cave.mp3");
    // Silence is queued after the track; once it has played out the next calm time is set.
    EXPECT_EQ(manager.GetMusicStream().pendingTrack, "");
    EXPECT_EQ(manager.GetMusicStream().pendingMode, 1);
    // Stopping stands in for the track playing out, which would take three seconds of real time.
    // The next Update finds silence and draws the time of the next calm track.
    manager.StopMusic(4);
    music.Update();
    const uint32_t due = music.GetNextCalmTime();
    EXPECT_GE(due, now + 120000);
    EXPECT_LE(due, now + 180000);
    // One millisecond before the due time nothing may start; at the due time itself the track
    // does.
    now = due - 1;
    music.Update();
    EXPECT_EQ(manager.GetMusicState(), EStreamState::Idle);
    now = due;
    music.Update();
    EXPECT_EQ(manager.GetCurrentTrack(), "cave.mp3");
}

TEST_F(MusicSystemTest, CombatComesInAtTheNextMarkerAndLeavingItFadesOut)
{
    music.SetZoneMode("Tamsk", 0);
    music.ReleaseHold();
    music.Update();
    const std::string calm = manager.GetCurrentTrack();
    // The open theme lists two calm tracks and one is drawn, so either is accepted.
    EXPECT_TRUE(calm == "calm1.mp3" || calm == "calm2.mp3") << calm;
    zone.mode = 2;
    music.Update();
    EXPECT_EQ(music.GetLastCombatTrack(), "fight.mp3");
    EXPECT_EQ(manager.GetMusicStream().pendingTrack, "fight.mp3");
    EXPECT_EQ(manager.GetMusicStream().pendingMode, 1); // calm tracks here have no markers
    WaitForStream();
    music.Update(); // combat goes on: nothing changes
    EXPECT_EQ(music.GetLastCombatTrack(), "fight.mp3");
    zone.mode = 0;
    music.Update();
    // Mode 2 is the switch after a fade: combat music is faded out at once and not left to finish.
    EXPECT_EQ(manager.GetMusicStream().pendingMode, 2);
    EXPECT_EQ(manager.GetMusicStream().fader.mode, CStreamFader::FadingOut);
    EXPECT_GE(music.GetNextCalmTime(), now + 120000);
}

TEST_F(MusicSystemTest, TrackByNameSuspendsTheThemesUntilReplaced)
{
    music.PlayTrack("brief");
    EXPECT_EQ(manager.GetMusicState(), EStreamState::Idle); // only in zone mode
    music.SetZoneMode("Tamsk", 0);
    music.ReleaseHold();
    music.PlayTrack("brief");
    EXPECT_EQ(manager.GetCurrentTrack(), "brief.mp3");
    zone.mode = 2;
    music.Update();
    EXPECT_EQ(manager.GetMusicStream().pendingTrack, ""); // no combat music while it plays
    // The request goes straight to the manager, past the music system, which notices on the next
    // Update that its named track is no longer playing and takes up combat music again.
    manager.PlayMusic("menu.mp3", EMusicSwitch::AtOnce);
    WaitForStream();
    music.Update();
    EXPECT_EQ(manager.GetMusicStream().pendingTrack, "fight.mp3");
    // The server's name stays inside the stream folder.
    for (const char* name : {"..\\res\\music", "../x", "a/b", "", "tab\tname"}) {
        debugLines.clear();
        music.PlayTrack(name);
        EXPECT_EQ(manager.GetMusicStream().pendingTrack, "fight.mp3") << name;
        EXPECT_EQ(debugLines.size(), 1u) << name;
    }
}

TEST_F(MusicSystemTest, ScreensPlayTheirTracksAtOnce)
{
    const struct {
        // Lambdas without captures convert to plain function pointers, so the table can hold the
        // calls. The rows share one music system: the second and third switch away from a track
        // that is already playing.
        void (*play)(CMusicSystem&);
        EMusicMode mode;
        const char* track;
    } cases[] = {
        {[](CMusicSystem& m) { m.PlayBriefing("tamsk"); }, EMusicMode::Briefing, "brief.mp3"},
        {[](CMusicSystem& m) { m.PlayConstructor("Tamsk"); }, EMusicMode::Constructor, "build.mp3"},
        {[](CMusicSystem& m) { m.PlayMainMenu(); }, EMusicMode::MainMenu, "menu.mp3"},
    };
    for (const auto& c : cases) {
        c.play(music);
        EXPECT_EQ(music.GetMode(), c.mode);
        EXPECT_EQ(manager.GetMusicStream().pendingTrack, c.track);
        WaitForStream();
        EXPECT_EQ(manager.GetCurrentTrack(), c.track) << int(manager.GetMusicState()) << " " << (debugLines.empty() ? "" : debugLines.back());
    }
    music.Stop();
    EXPECT_EQ(music.GetMode(), EMusicMode::Stopped);
    EXPECT_EQ(manager.GetMusicState(), EStreamState::Idle);
    // The fader obeys even with no music playing, so its direction can be checked after Stop.
    music.FadeOut();
    EXPECT_EQ(manager.GetMusicStream().fader.mode, CStreamFader::FadingOut);
    music.FadeIn();
    EXPECT_EQ(manager.GetMusicStream().fader.mode, CStreamFader::FadingIn);
}

} // namespace
