// The sample installation's music: every theme's tracks exist, decode and are heard, and the
// stream registry gives them their bar markers.
#include <gtest/gtest.h>

#include <set>

#include "SoundFixture.h"
#include "core/resources/FileRegistry.h"
#include "sound/MusicSystem.h"

namespace {

class CQuietZone : public IMusicZone {
public:
    int32_t GetZoneMode() const override { return 0; }
};

TEST_F(SoundFixture, SampleMusicThemesNameTracksThatPlay)
{
    CFileRegistry themes;
    ASSERT_EQ(themes.Open(BRANTOVELLE_GAME_DIR "/res/music.reg"), 1);
    CQuietZone zone;
    CMusicSystem music(manager, zone);
    music.LoadThemes(themes);
    ASSERT_GE(music.GetThemes().size(), 2u);
    EXPECT_EQ(music.GetThemes()[0].region, "Tamsk");
    std::set<std::string> tracks = {music.GetMainMenuTrack(), music.GetCreditsTrack()};
    for (const CMusicTheme& theme : music.GetThemes()) {
        ASSERT_FALSE(theme.calm.empty()) << theme.region;
        ASSERT_FALSE(theme.combat.empty()) << theme.region;
        tracks.insert(theme.calm.begin(), theme.calm.end());
        tracks.insert(theme.combat.begin(), theme.combat.end());
        tracks.insert(theme.briefing);
        tracks.insert(theme.constructor);
    }
    ASSERT_EQ(manager.InitOutput(nullptr, 0, -1, 44100, 16), 1);
    ASSERT_EQ(manager.SetStreamSource(BRANTOVELLE_GAME_DIR "/stream", BRANTOVELLE_GAME_DIR "/res/streamsn.reg"), 1);
    for (const std::string& track : tracks) {
        manager.StopMusic(4);
        now += 3000;
        manager.PlayMusic(track + ".mp3", EMusicSwitch::AtOnce);
        std::vector<int16_t> mix;
        for (int pass = 0; pass < 12; ++pass) {
            manager.FeedStreamPass();
            const std::vector<int16_t> part = Render(93);
            mix.insert(mix.end(), part.begin(), part.end());
        }
        ASSERT_EQ(manager.GetCurrentTrack(), track + ".mp3");
        EXPECT_GT(MeasureLevels(mix).left, 500) << track;
        EXPECT_GE(manager.GetMusicStream().switchMarkers.size(), 3u) << track;
        EXPECT_LE(manager.GetMusicStream().switchMarkers.front(), 44100 * 4) << track;
    }
}

} // namespace
