// A track the server names (a zone script's PlayMusic) plays at once in the zone's music of a new
// game of the sample installation, its sound opened as the application opens it on an output that a
// device pulls.
#include "NewGameFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/audio/AudioMixer.h"
#include "sound/MusicSystem.h"
#include "sound/SoundManager.h"
#include "support/PullingAudioOutput.h"

namespace {

// The game with its music on.
class ServerMusicTest : public NewGameFixture {
protected:
    ServerMusicTest() : NewGameFixture(0) {}
    void SetUp() override
    {
        NewGameFixture::SetUp();
        g_settings.audio = 1;
        g_settings.audioSFX = 0;
        g_settings.audioSpeech = 0;
        g_settings.audioStreaming = 100;
        const std::string game = BRANTOVELLE_GAME_DIR;
        CSoundManager& sound = *g_worldClient.GetSoundManager();
        platform::CAudioDriver::SetOutputOpener([](platform::CAudioDriver& driver, int, std::string&) {
            return std::unique_ptr<platform::IAudioOutput>(new CPullingOutput(driver));
        });
        ASSERT_EQ(sound.InitOutput(nullptr, 1, -1, 44100, 16), 1);
        platform::CAudioDriver::SetOutputOpener(nullptr);
        sound.SetStreamSource(game + "/stream/", game + "/res/streamsn.reg");
        sound.SetMusicVolume(g_settings.audioStreaming);
    }
};

TEST_F(ServerMusicTest, ATrackTheServerNamesPlaysInTheZonesMusic)
{
    ASSERT_NE(StartNewGame(), nullptr);
    ASSERT_EQ(g_worldClient.GetMusicSystem()->GetMode(), EMusicMode::Zone);
    // What a zone script's PlayMusic sends.
    ServerEnd()->SendMusic("battle_horns");
    Step();
    CSoundManager& sound = *g_worldClient.GetSoundManager();
    EXPECT_EQ(sound.GetCurrentTrack(), "battle_horns.mp3");
}

} // namespace
