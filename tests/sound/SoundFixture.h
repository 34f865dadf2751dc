// A sound manager open on the capture output, over a sound archive of small known waves, with the
// clock in the test's hand. Waves of a constant value make every mixed level exact.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/Time.h"
#include "sound/SoundManager.h"
#include "support/TempDir.h"
#include "writers/ResWriter.h"
#include "writers/WavWriter.h"

// The value of every sample of the fixture's waves.
constexpr int16_t kSoundLevel = 16384;

inline std::vector<uint8_t> ConstantWave(size_t frames, uint32_t rate = 44100, int16_t value = kSoundLevel)
{
    std::vector<uint8_t> image;
    std::string error;
    BuildWave(std::vector<int16_t>(frames, value), 1, rate, EWaveEncoding::Pcm16, image, error);
    return image;
}

// Mean absolute level of each side of a stereo mix.
struct SMixLevels {
    double left = 0, right = 0;
};

inline SMixLevels MeasureLevels(const std::vector<int16_t>& mix)
{
    SMixLevels levels;
    const size_t frames = mix.size() / 2;
    for (size_t i = 0; i < frames; ++i) {
        levels.left += std::abs(mix[i * 2]);
        levels.right += std::abs(mix[i * 2 + 1]);
    }
    if (frames > 0) {
        levels.left /= frames;
        levels.right /= frames;
    }
    return levels;
}

class SoundFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetTimeSource([this] { return now; });
        platform::SetDebugOutputListener([this](const std::string& text) { debugLines.push_back(text); });
        AddWave("short.wav", ConstantWave(441)); // 10 ms
        AddWave("long.wav", ConstantWave(44100)); // 1 s
        AddWave("loop.wav", ConstantWave(44100));
        AddWave("half.wav", ConstantWave(22050, 22050)); // 1 s at half the output rate
        std::vector<uint8_t> damaged = ConstantWave(441);
        damaged.resize(30); // cut inside the format chunk
        AddWave("damaged.wav", damaged);
        AddWave("noise.mp3", std::vector<uint8_t>(4000, 0x5A));
    }

    void TearDown() override
    {
        manager.Done();
        platform::SetTimeSource(nullptr);
        platform::SetDebugOutputListener(nullptr);
    }

    void AddWave(const std::string& name, const std::vector<uint8_t>& image) { archive.Add(name, image); }

    // Writes the archive and opens the output on it.
    void Open()
    {
        ASSERT_TRUE(archive.Write(dir.File("sfx.res")));
        ASSERT_EQ(manager.InitOutput(nullptr, 0, -1, 44100, 16), 1);
        ASSERT_EQ(manager.AddSoundArchive(dir.File("sfx.res").c_str()), 1);
    }

    std::vector<int16_t> Render(int milliseconds) { return manager.GetDriver()->Render(44100u * milliseconds / 1000); }
    SMixLevels RenderLevels(int milliseconds) { return MeasureLevels(Render(milliseconds)); }

    int InUseCount()
    {
        int count = 0;
        for (int i = 0; i < kSoundChannelCount; ++i)
            count += manager.GetChannel(i).inUse;
        return count;
    }

    TempDir dir;
    CResWriter archive;
    CSoundManager manager;
    uint32_t now = 1000000;
    std::vector<std::string> debugLines;
};
