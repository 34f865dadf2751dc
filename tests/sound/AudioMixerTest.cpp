// The platform's mixer and wave decoding: levels, balance, loops, ends, byte positions, rates and
// the resampler's mirror images, the two wave encodings and bad files.
#include <gtest/gtest.h>

#include <cmath>

#include "SoundFixture.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/WaveFile.h"

namespace {

std::unique_ptr<platform::CAudioDriver> OpenCapture()
{
    std::string error;
    auto driver = platform::CAudioDriver::Open({44100}, -1, error);
    EXPECT_NE(driver, nullptr) << error;
    return driver;
}

int g_endCalls = 0;
void CountEnd(platform::CAudioSample*) { ++g_endCalls; }

TEST(AudioMixer, VolumeAndPanScaleEachSide)
{
    auto driver = OpenCapture();
    platform::CAudioSample* sample = driver->AllocateSample();
    const std::vector<uint8_t> wave = ConstantWave(4410);
    struct SCase {
        int volume, pan;
        double left, right;
    };
    // Volume is linear in 0..127; the centre plays both sides fully and a side fades the other out.
    const SCase cases[] = {
        {127, 64, kSoundLevel, kSoundLevel},
        {127, 0, kSoundLevel, 0},
        {127, 127, 0, kSoundLevel},
        {64, 64, kSoundLevel * 129 / 256.0, kSoundLevel * 129 / 256.0},
        {127, 96, kSoundLevel * 125 / 256.0, kSoundLevel},
        {0, 64, 0, 0},
    };
    for (const SCase& c : cases) {
        ASSERT_TRUE(sample->SetFile(wave.data(), wave.size()));
        sample->SetVolume(c.volume);
        sample->SetPan(c.pan);
        sample->Start();
        const SMixLevels levels = MeasureLevels(driver->Render(441));
        EXPECT_NEAR(levels.left, c.left, 2.0) << c.volume << " " << c.pan;
        EXPECT_NEAR(levels.right, c.right, 2.0) << c.volume << " " << c.pan;
    }
}

TEST(AudioMixer, EndsAfterItsLoopCountAndCallsBack)
{
    auto driver = OpenCapture();
    platform::CAudioSample* sample = driver->AllocateSample();
    const std::vector<uint8_t> wave = ConstantWave(441);
    ASSERT_TRUE(sample->SetFile(wave.data(), wave.size()));
    sample->RegisterEndCallback(CountEnd);
    sample->SetLoopCount(3);
    g_endCalls = 0;
    sample->Start();
    std::vector<int16_t> mix = driver->Render(2000);
    // Three passes of 441 frames, then silence.
    EXPECT_EQ(mix[440 * 3 * 2], kSoundLevel);
    EXPECT_EQ(mix[441 * 3 * 2], 0);
    EXPECT_EQ(g_endCalls, 1);
    EXPECT_FALSE(sample->IsPlaying());

    sample->SetLoopCount(0); // endless
    sample->Start();
    driver->Render(44100);
    EXPECT_TRUE(sample->IsPlaying());
    EXPECT_EQ(g_endCalls, 1);
}

TEST(AudioMixer, PositionIsInBytesOfTheSampleData)
{
    auto driver = OpenCapture();
    platform::CAudioSample* sample = driver->AllocateSample();
    const std::vector<uint8_t> wave = ConstantWave(44100);
    ASSERT_TRUE(sample->SetFile(wave.data(), wave.size()));
    sample->Start();
    driver->Render(1000);
    EXPECT_EQ(sample->GetPosition(), 2000u); // 1000 frames of 2 bytes
    sample->Stop();
    driver->Render(1000);
    EXPECT_EQ(sample->GetPosition(), 2000u);
    sample->Resume();
    sample->SetPosition(80000);
    driver->Render(100);
    EXPECT_EQ(sample->GetPosition(), 80200u);
}

TEST(AudioMixer, ASoundAtHalfTheRatePlaysTwiceAsLong)
{
    auto driver = OpenCapture();
    platform::CAudioSample* sample = driver->AllocateSample();
    const std::vector<uint8_t> wave = ConstantWave(2205, 22050); // 100 ms
    ASSERT_TRUE(sample->SetFile(wave.data(), wave.size()));
    sample->Start();
    const std::vector<int16_t> mix = driver->Render(8820);
    // The resampler's filter rounds the edges of the step over a few frames on either side; the
    // level between and the whole of the sound are the step's.
    EXPECT_EQ(mix[4000 * 2], kSoundLevel);
    EXPECT_EQ(mix[(4410 + 16) * 2], 0);
    double area = 0.0;
    for (size_t i = 0; i < 8820; ++i)
        area += mix[i * 2];
    EXPECT_NEAR(area / kSoundLevel, 4410.0, 2.0);
}

// The level of one frequency in the left side of the mix, Hann-windowed (full scale of a sine: its
// amplitude).
double LevelAt(const std::vector<int16_t>& mix, size_t from, size_t count, double hertz)
{
    double re = 0.0, im = 0.0, weights = 0.0;
    for (size_t n = 0; n < count; ++n) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(n) / static_cast<double>(count));
        const double phase = 2.0 * M_PI * hertz * static_cast<double>(n) / 44100.0;
        re += w * mix[(from + n) * 2] * std::cos(phase);
        im += w * mix[(from + n) * 2] * std::sin(phase);
        weights += w;
    }
    return 2.0 * std::sqrt(re * re + im * im) / weights;
}

// A sound at half the output's rate is resampled without mirror images: its 3 kHz tone keeps its
// level, and nothing of it shows at 22,050 - 3,000 Hz (straight interpolation between frames left
// the mirror about 30 dB under the tone).
TEST(AudioMixer, AResampledToneLeavesNoMirrorImage)
{
    auto driver = OpenCapture();
    platform::CAudioSample* sample = driver->AllocateSample();
    std::vector<int16_t> tone(22050);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(std::lround(16000.0 * std::sin(2.0 * M_PI * 3000.0 * static_cast<double>(i) / 22050.0)));
    const std::vector<uint8_t> wave = platform::MakeWaveImage(tone.data(), tone.size(), 1, 22050);
    ASSERT_TRUE(sample->SetFile(wave.data(), wave.size()));
    sample->Start();
    const std::vector<int16_t> mix = driver->Render(22050);
    const double level = LevelAt(mix, 4096, 8192, 3000.0);
    EXPECT_NEAR(level, 16000.0, 16000.0 * 0.02);
    EXPECT_LT(20.0 * std::log10(LevelAt(mix, 4096, 8192, 19050.0) / level), -70.0);
}

TEST(AudioMixer, ReverbEchoesAfterTheReflectTimeAndDecays)
{
    auto driver = OpenCapture();
    platform::CAudioSample* sample = driver->AllocateSample();
    const std::vector<uint8_t> wave = ConstantWave(441); // 10 ms
    ASSERT_TRUE(sample->SetFile(wave.data(), wave.size()));
    // Half the sound into a room with an echo after 100 ms that falls 60 dB in a second: each
    // return is 10^(-0.3) = 0.501 of the one before.
    sample->SetReverb(0.5f, 0.1f, 1.0f);
    sample->Start();
    const std::vector<int16_t> mix = driver->Render(44100 / 4);
    EXPECT_EQ(mix[100 * 2], kSoundLevel); // dry
    EXPECT_EQ(mix[1000 * 2], 0); // between
    EXPECT_NEAR(mix[(4410 + 100) * 2], kSoundLevel / 2, 2); // first echo
    EXPECT_NEAR(mix[(4410 + 100) * 2 + 1], kSoundLevel / 2, 2);
    EXPECT_NEAR(mix[(8820 + 100) * 2], kSoundLevel / 2 * 0.501, 20); // second, weaker
    EXPECT_EQ(mix[(8820 + 1000) * 2], 0);
}

TEST(WaveFile, ImaAdpcmDecodesWithItsOwnSampleCount)
{
    std::vector<int16_t> tone(22050);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(12000 * std::sin(i * 0.05));
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(BuildWave(tone, 1, 22050, EWaveEncoding::ImaAdpcm, image, error)) << error;
    platform::SWaveInfo info;
    ASSERT_TRUE(platform::ReadWaveInfo(image.data(), image.size(), info));
    EXPECT_EQ(info.formatTag, platform::kWaveFormatImaAdpcm);
    // The encoder fills its last block; the file's sample count is the sound's own all the same.
    EXPECT_EQ(info.sampleCount, 22050u);
    EXPECT_FLOAT_EQ(CSoundManager::GetWaveDuration(image.data(), static_cast<uint32_t>(image.size())),
                    info.sampleCount / 22050.0f);
    platform::SPcmSound sound;
    ASSERT_TRUE(platform::DecodeWave(image.data(), image.size(), sound, error)) << error;
    ASSERT_EQ(sound.Frames(), info.sampleCount);
    double worst = 0;
    for (size_t i = 100; i < tone.size(); ++i)
        worst = std::max(worst, std::fabs(double(sound.samples[i]) - tone[i]));
    EXPECT_LT(worst, 1500.0); // a lossy code, but the same sound
}

TEST(WaveFile, BadFilesAreRefusedWithAReason)
{
    const std::vector<uint8_t> good = ConstantWave(100);
    struct SCase {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> cutFormat(good.begin(), good.begin() + 30);
    std::vector<uint8_t> noData(good.begin(), good.begin() + 36);
    std::vector<uint8_t> hugeChunk = good;
    hugeChunk[16] = 0xFF, hugeChunk[17] = 0xFF, hugeChunk[18] = 0xFF, hugeChunk[19] = 0x7F;
    std::vector<uint8_t> oddFormat = good;
    oddFormat[20] = 0x55; // MPEG layer 3 inside a wave
    const SCase cases[] = {{"empty", {}}, {"not RIFF", std::vector<uint8_t>(64, 'x')}, {"cut format", cutFormat},
                           {"no data", noData}, {"huge chunk", hugeChunk}, {"other format", oddFormat}};
    for (const SCase& c : cases) {
        platform::SPcmSound sound;
        std::string error;
        EXPECT_FALSE(platform::DecodeWave(c.bytes.data(), c.bytes.size(), sound, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    std::vector<uint8_t> wave;
    std::string error;
    const std::vector<uint8_t> junk(5000, 0x33);
    EXPECT_FALSE(platform::DecodeMp3ToWave(junk.data(), junk.size(), wave, error));
    EXPECT_FALSE(error.empty());
}

TEST(AudioMixer, AnOutputThatCannotOpenLeavesNoDriver)
{
    platform::CAudioDriver::SetOutputOpener([](platform::CAudioDriver&, int, std::string& error) {
        error = "no sound card";
        return std::unique_ptr<platform::IAudioOutput>();
    });
    std::string error;
    EXPECT_EQ(platform::CAudioDriver::Open({44100}, -1, error), nullptr);
    EXPECT_EQ(error, "no sound card");
    platform::CAudioDriver::SetOutputOpener(nullptr);
}

} // namespace
