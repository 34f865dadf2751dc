// The sample installation's music: every theme's tracks exist, decode and are heard, the stream
// registry gives them their bar markers, and each track starts without a click and never reaches
// full scale.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "SoundFixture.h"
#include "core/resources/FileRegistry.h"
#include "platform/audio/Mp3Stream.h"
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

// A track's file read whole, handed to the decoder as the stream does.
struct SMusicFileBytes {
    std::vector<uint8_t> bytes;
    static int32_t Read(void* user, void* buffer, int32_t count, int32_t offset)
    {
        auto* file = static_cast<SMusicFileBytes*>(user);
        if (offset >= 0)
            file->at = static_cast<size_t>(offset);
        const size_t left = file->bytes.size() > file->at ? file->bytes.size() - file->at : 0;
        const size_t n = std::min(left, static_cast<size_t>(std::max(count, 0)));
        if (n == 0)
            return 0;
        std::memcpy(buffer, file->bytes.data() + file->at, n);
        file->at += n;
        return static_cast<int32_t>(n);
    }
    size_t at = 0;
};

// Every sample track, decoded as the game decodes it: no sample at full scale (the game's sounds
// play over the music), and the first half second, where the track fades in, jumps between
// neighbouring samples no further than the rest of the track does.
TEST(SampleMusic, TracksStayBelowFullScaleAndStartWithoutAClick)
{
    const char* const tracks[] = {"calm_meadow", "calm_shore", "cave_drips", "battle_drums",
                                  "battle_horns", "theme_briefing", "camp_work", "main_menu"};
    for (const char* track : tracks) {
        SMusicFileBytes file;
        std::ifstream in(std::string(BRANTOVELLE_GAME_DIR "/stream/") + track + ".mp3", std::ios::binary);
        file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(file.bytes.empty()) << track;
        std::string error;
        auto decoder = platform::CMp3StreamDecoder::Open(&file, SMusicFileBytes::Read,
                                                         static_cast<uint32_t>(file.bytes.size()), error);
        ASSERT_NE(decoder, nullptr) << track << ": " << error;
        ASSERT_EQ(decoder->GetChannels(), 2u) << track;
        std::vector<int16_t> samples;
        std::vector<uint8_t> chunk(65536);
        for (int32_t got; (got = decoder->Process(chunk.data(), static_cast<int32_t>(chunk.size()))) > 0;) {
            const size_t at = samples.size();
            samples.resize(at + static_cast<size_t>(got) / 2);
            std::memcpy(samples.data() + at, chunk.data(), static_cast<size_t>(got));
        }
        const size_t opening = 2 * 44100 / 2;
        ASSERT_GT(samples.size(), 4 * opening) << track;
        int loudest = 0, openingJump = 0, laterJump = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            loudest = std::max(loudest, std::abs(static_cast<int>(samples[i])));
            if (i < 2)
                continue;
            const int jump = std::abs(samples[i] - samples[i - 2]); // the same channel's neighbour
            (i < opening ? openingJump : laterJump) = std::max(i < opening ? openingJump : laterJump, jump);
        }
        EXPECT_LT(loudest, 32000) << track;
        EXPECT_LE(openingJump, laterJump) << track;
    }
}

} // namespace
