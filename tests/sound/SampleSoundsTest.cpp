// The sample installation's sounds: every one plays, is heard, and the loops run on without a seam.
#include <gtest/gtest.h>

#include <algorithm>

#include "SoundFixture.h"
#include "writers/SoundSynth.h"

namespace {

class SampleSounds : public SoundFixture {
protected:
    void OpenInstallation()
    {
        ASSERT_EQ(manager.InitOutput(nullptr, 0, -1, 44100, 16), 1);
        ASSERT_EQ(manager.AddSoundArchive(BRANTOVELLE_GAME_DIR "/res/sfx.res"), 1);
    }
};

TEST_F(SampleSounds, EverySoundOfTheArchivePlaysAndIsHeard)
{
    OpenInstallation();
    CStringArray names;
    manager.ListSounds(names, "*.wav");
    ASSERT_GE(names.size(), 20u);
    for (const std::string& name : names) {
        const int32_t id = manager.PlaySound(name.c_str(), 1, 100, 0, 0, 0, 0, 0);
        ASSERT_NE(id, -1) << name;
        EXPECT_GT(manager.FindChannel(id)->duration, 0.1f) << name;
        const SMixLevels levels = MeasureLevels(Render(100));
        EXPECT_GT(levels.left, 200) << name;
        manager.StopSound(id);
    }
}

TEST_F(SampleSounds, LoopsJoinTheirEndToTheirStart)
{
    OpenInstallation();
    for (const char* name : {"ambient\\Tamsk\\Grass\\circle.wav", "ambient\\Tamsk\\water\\circle.wav",
                             "ambient\\Tamsk\\field\\circle.wav", "nature\\fire\\small.wav",
                             "magic\\FireBall\\circle.wav", "ambient\\Dungeon\\Stone\\circle.wav",
                             "ambient\\Dungeon\\swamp\\circle.wav"}) {
        uint32_t size = 0;
        const uint8_t* image = manager.SampleExists(name, &size, nullptr);
        ASSERT_NE(image, nullptr) << name;
        platform::SPcmSound sound;
        std::string error;
        ASSERT_TRUE(platform::DecodeWave(image, size, sound, error)) << name << ": " << error;
        // Across the join the step is no larger than the largest step inside the sound.
        int largest = 0;
        for (size_t i = 1; i < sound.samples.size(); ++i)
            largest = std::max(largest, std::abs(sound.samples[i] - sound.samples[i - 1]));
        EXPECT_LE(std::abs(sound.samples.front() - sound.samples.back()), largest) << name;
    }
}

// Where a new game lands, the village's fire crackles a few steps away over the surf, the ground's
// wind and the meadow's birds, with a bird's call now and then, and villagers walk by on the grass
// and the sand, while a hero answers the player's order: all at full volume together, the mix stays
// under full scale (a fire and footsteps made as loud as a blow, and a voice at the synthesiser's
// default peak, clipped the beach's sound).
TEST_F(SampleSounds, TheSoundsOfTheLandingMixWithoutClipping)
{
    OpenInstallation();
    for (const char* name : {"nature\\fire\\small.wav", "nature\\surf.wav", "ambient\\Tamsk\\Grass\\circle.wav",
                             "ambient\\Tamsk\\field\\circle.wav", "ambient\\Tamsk\\water\\circle.wav",
                             "step_grass\\1.wav", "step_sand\\1.wav", "speech\\aldric\\go.wav"})
        ASSERT_NE(manager.PlaySound(name, 1, 100, 0, 1, 0, 0, 0), -1) << name;
    ASSERT_NE(manager.PlaySound("ambient\\Tamsk\\Grass\\day\\1.wav", 1, 100, 0, 0, 0, 0, 0), -1);
    const std::vector<int16_t> mix = Render(8000);
    EXPECT_GT(MeasureLevels(mix).left, 1000) << "heard";
    EXPECT_EQ(std::count_if(mix.begin(), mix.end(), [](int16_t v) { return v >= 32767 || v <= -32767; }), 0);
}

TEST(SoundSynth, TheSameSourceGivesTheSameSamplesAndBadLayersAreNamed)
{
    CRegDocument document;
    std::string error;
    ASSERT_TRUE(ParseRegSource("[a]\nstring name = \"x.wav\"\nfloat duration = 0.1\nint seed = 3\n"
                               "string[] layers = \"noise decay=0.02 lp=900\"\n"
                               "[b]\nstring name = \"y.wav\"\nfloat duration = 0.1\nstring[] layers = \"hum f0=3\"\n",
                               "test.txt", document, error))
        << error;
    SSynthSound first, second;
    ASSERT_TRUE(SynthesizeSound(document.sections[0], "test.txt", first, error)) << error;
    ASSERT_TRUE(SynthesizeSound(document.sections[0], "test.txt", second, error)) << error;
    EXPECT_EQ(first.samples, second.samples);
    EXPECT_EQ(first.samples.size(), 2205u);
    EXPECT_FALSE(SynthesizeSound(document.sections[1], "test.txt", second, error));
    EXPECT_EQ(error, "test.txt:9: a layer starts with noise, tone or crackle, not \"hum\"");
}

} // namespace
