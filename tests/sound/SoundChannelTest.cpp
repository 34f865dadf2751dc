// The sound manager's channels: priorities, waiting loops, positioned volume and pan, the height
// fade and the volumes, measured on the mix where the rules decide a level.
#include <gtest/gtest.h>

#include "SoundFixture.h"
#include "platform/audio/WaveFile.h"
#include "writers/Mp3Encoder.h"

namespace {

using SoundChannels = SoundFixture;

TEST_F(SoundChannels, UnpositionedVolumeAndPanReachTheMix)
{
    Open();
    // Volume 100 at sound volume 100 is the full 127; pan 100 is the left side unless reversed.
    const int32_t id = manager.PlaySound("long.wav", 1, 100, 100, 0, 0, 0, 0);
    ASSERT_EQ(id, 0);
    SMixLevels levels = RenderLevels(10);
    EXPECT_NEAR(levels.left, kSoundLevel, 1);
    EXPECT_NEAR(levels.right, 0, 1);
    EXPECT_EQ(manager.GetChannel(0).sample->GetPan(), 0);

    manager.ReverseStereo = 1;
    ASSERT_EQ(manager.SetVolumeAndPan(id, 50, 100), 1);
    levels = RenderLevels(10);
    EXPECT_EQ(manager.GetChannel(0).outputVolume, 64); // 50 x 100 x 0.0127 = 63.5
    EXPECT_NEAR(levels.left, 0, 1);
    EXPECT_NEAR(levels.right, kSoundLevel * (64 * 256 / 127) / 256.0, 1);

    manager.SetSoundVolume(0);
    EXPECT_NEAR(RenderLevels(10).right, 0, 1);
}

TEST_F(SoundChannels, VoiceSoundsFollowTheVoiceVolume)
{
    Open();
    manager.SetVoiceVolume(50);
    manager.PlaySound("long.wav", 1, 100, 0, 0, 0, 1, 0);
    manager.PlaySound("long.wav", 1, 100, 0, 0, 0, 0, 0);
    EXPECT_EQ(manager.GetChannel(0).outputVolume, 64);
    EXPECT_EQ(manager.GetChannel(1).outputVolume, 127);
    manager.SetSoundVolume(150); // clamped
    EXPECT_EQ(manager.GetSoundVolume(), 100);
}

TEST_F(SoundChannels, FifteenChannelsThenTheLowestPriorityGivesWayOnlyToAHigherOne)
{
    Open();
    for (int i = 0; i < kSoundChannelCount; ++i)
        ASSERT_EQ(manager.PlaySound("long.wav", 10 + i, 10, 0, 0, 0, 0, 0), i);
    // All fifteen in the mix: volume 10 is 13 of 127, and pan 0 is 63 of 127 (the right side a
    // little lower).
    const SMixLevels levels = RenderLevels(5);
    EXPECT_NEAR(levels.left, 15 * ((kSoundLevel * (26 * 256)) >> 16), 1);
    EXPECT_NEAR(levels.right, 15 * ((kSoundLevel * (26 * 252)) >> 16), 1);
    // Equal to the lowest (10): refused; one above: takes channel 0.
    EXPECT_EQ(manager.PlaySound("long.wav", 10, 100, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(manager.PlaySound("long.wav", 11, 100, 0, 0, 0, 0, 0), 15);
    EXPECT_EQ(manager.GetChannel(0).id, 15);
    EXPECT_EQ(manager.FindChannel(0), nullptr);
    EXPECT_EQ(manager.GetWaitingCount(), 0u); // a one-shot that gives way is gone
}

TEST_F(SoundChannels, ADisplacedLoopWaitsAndResumesAtItsBytePositionUnderItsId)
{
    Open();
    const int32_t loop = manager.PlaySound("loop.wav", 5, 100, 0, 1, 0, 0, 0);
    ASSERT_EQ(loop, 0);
    for (int i = 1; i < kSoundChannelCount; ++i)
        manager.PlaySound("long.wav", 20, 100, 0, 0, 0, 0, 0);
    Render(100); // 4410 frames into the loop
    const int32_t intruder = manager.PlaySound("short.wav", 30, 100, 0, 0, 0, 0, 0);
    ASSERT_NE(intruder, -1);
    const CWaitingSound* waiting = manager.FindWaitingSound(loop);
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->resumePosition, 8820u);
    EXPECT_EQ(manager.FindChannel(loop), nullptr);

    Render(20); // the intruder ends
    manager.Update();
    CSoundChannel* channel = manager.FindChannel(loop);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->looped, 1);
    EXPECT_EQ(channel->sample->GetPosition(), 8820u);
    EXPECT_EQ(channel->sample->GetLoopCount(), 0);
    EXPECT_EQ(manager.GetWaitingCount(), 0u);
}

TEST_F(SoundChannels, ALoopWithoutAChannelGetsItsIdAtOnceAndStartsWhenOneFrees)
{
    Open();
    for (int i = 0; i < kSoundChannelCount; ++i)
        manager.PlaySound(i == 3 ? "short.wav" : "long.wav", 50, 100, 0, 0, 0, 0, 0);
    const int32_t id = manager.PlaySound3D("loop.wav", 10, {5, 0, 0}, 8, 40, 1, 0);
    EXPECT_EQ(id, 15);
    EXPECT_NE(manager.FindWaitingSound(id), nullptr);
    EXPECT_EQ(manager.PlaySound3D("short.wav", 10, {5, 0, 0}, 8, 40, 0, 0), -1); // a one-shot has no wait
    manager.Update();
    EXPECT_NE(manager.FindWaitingSound(id), nullptr);
    Render(20);
    manager.Update();
    EXPECT_EQ(manager.GetChannel(3).id, id);
    EXPECT_EQ(manager.GetChannel(3).unpositioned, 0);
    EXPECT_EQ(manager.StopSound(id), -1);
    EXPECT_EQ(manager.FindChannel(id), nullptr);
}

TEST_F(SoundChannels, PositionedVolumeFallsBetweenTheRadiiAndPansBySide)
{
    Open();
    manager.SetListener({0, 0, 0}, {0, 2, 0}); // facing +y, normalised
    struct SCase {
        SSoundPosition at;
        int32_t volume, pan;
    };
    const SCase cases[] = {
        {{0, 5, 0}, 127, 0}, // ahead, inside the full radius
        {{0, -5, 0}, 127, 0}, // behind
        {{24, 0, 0}, 64, 100}, // half way to silence, to the side
        {{-24, 0, 0}, 64, -100},
        {{0, 40, 0}, 0, 0}, // at the silence radius
        // d = 28.28: 100 - round(20.28 / 32 x 100) = 37, x 1.27 = 46.99; at 45 degrees
        {{20, 20, 0}, 47, 50},
    };
    for (const SCase& c : cases) {
        const int32_t id = manager.PlaySound3D("long.wav", 1, c.at, 8, 40, 1, 0);
        CSoundChannel* channel = manager.FindChannel(id);
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->outputVolume, c.volume) << c.at.x << "," << c.at.y;
        EXPECT_EQ(channel->pan, c.pan) << c.at.x << "," << c.at.y;
        manager.StopSound(id);
    }
    // Beyond the silence radius a one-shot does not play at all; a loop is attached, silent.
    EXPECT_EQ(manager.PlaySound3D("long.wav", 1, {0, 50, 0}, 8, 40, 0, 0), -1);
    const int32_t loop = manager.PlaySound3D("long.wav", 1, {0, 50, 0}, 8, 40, 1, 0);
    ASSERT_NE(loop, -1);
    EXPECT_NEAR(RenderLevels(10).left, 0, 1);
    // Moving it in brings it up.
    EXPECT_EQ(manager.MoveSound(loop, {0, 4, 0}, 8, 40), 1);
    EXPECT_NEAR(RenderLevels(10).left, kSoundLevel, 1);
}

TEST_F(SoundChannels, HeightFadesPositionedSoundsAndThoseThatAskForIt)
{
    Open();
    const int32_t positioned = manager.PlaySound3D("long.wav", 1, {0, 0, 0}, 8, 40, 1, 0);
    const int32_t faded = manager.PlaySound("long.wav", 1, 100, 0, 1, 1, 0, 0);
    const int32_t plain = manager.PlaySound("long.wav", 1, 100, 0, 1, 0, 0, 0);
    struct SCase {
        float z;
        int32_t volume;
    };
    for (const SCase c : {SCase{0, 127}, SCase{30, 127}, SCase{50, 64}, SCase{70, 0}, SCase{90, 0}}) {
        manager.SetListener({0, 0, c.z}, {1, 0, 0});
        EXPECT_EQ(manager.FindChannel(positioned)->outputVolume, c.volume) << c.z;
        EXPECT_EQ(manager.FindChannel(faded)->outputVolume, c.volume) << c.z;
        EXPECT_EQ(manager.FindChannel(plain)->outputVolume, 127) << c.z;
    }
}

TEST_F(SoundChannels, EndedSoundsFreeTheirChannelsAndStopAllRestartsIds)
{
    Open();
    const int32_t id = manager.PlaySound("short.wav", 1, 100, 0, 0, 0, 0, 0);
    manager.PlaySound("long.wav", 1, 100, 0, 0, 0, 0, 0);
    EXPECT_EQ(InUseCount(), 2);
    Render(20);
    EXPECT_EQ(manager.GetChannel(0).ended, 1);
    EXPECT_EQ(manager.FindChannel(id), nullptr); // released on the way
    EXPECT_EQ(InUseCount(), 1);
    manager.StopAllSounds(0);
    EXPECT_EQ(InUseCount(), 0);
    EXPECT_EQ(manager.PlaySound("long.wav", 1, 100, 0, 0, 0, 0, 0), 0);
}

TEST_F(SoundChannels, PauseAndResumeHoldTheSoundWhereItStood)
{
    Open();
    const int32_t id = manager.PlaySound("long.wav", 1, 100, 0, 0, 0, 0, 0);
    Render(10);
    manager.PauseAll();
    EXPECT_NEAR(RenderLevels(10).left, 0, 1);
    const uint32_t position = manager.FindChannel(id)->sample->GetPosition();
    manager.ResumeAll();
    EXPECT_EQ(manager.FindChannel(id)->sample->GetPosition(), position);
    EXPECT_GT(RenderLevels(10).left, 0);
}

TEST_F(SoundChannels, FilesThatDoNotPlayGiveMinusOne)
{
    Open();
    EXPECT_EQ(manager.PlaySound("missing.wav", 1, 100, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(manager.PlaySound("damaged.wav", 1, 100, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(manager.PlaySound("noise.mp3", 1, 100, 0, 0, 0, 0, 1), -1);
    EXPECT_EQ(manager.PlaySound("long.wav", 1, 0, 0, 0, 0, 0, 0), -1); // a silent one-shot
    EXPECT_EQ(InUseCount(), 0);
    EXPECT_EQ(debugLines.size(), 2u); // the damaged wave and the MP3 that did not decode
}

// Speech comes as MP3 at the file's own rate (the sample's voices are 22050 Hz mono); played as a
// sample it is decoded to 16-bit stereo at 44100 Hz, and its byte positions count in that format.
TEST_F(SoundChannels, AnMp3SampleIsDecodedAt44100HzStereo)
{
    std::vector<uint8_t> mp3;
    std::string error;
    ASSERT_TRUE(EncodeMp3(std::vector<int16_t>(11025, 8000), 1, 22050, 64, mp3, error)) << error;
    AddWave("voice.mp3", mp3);
    Open();
    const int32_t id = manager.PlaySound("voice.mp3", 256, 100, 0, 0, 0, 1, 1);
    ASSERT_NE(id, -1);
    ASSERT_EQ(manager.GetCache().size(), 1u);
    const CCachedSample& cached = manager.GetCache().front();
    platform::SWaveInfo info;
    ASSERT_TRUE(platform::ReadWaveInfo(cached.image.data(), cached.image.size(), info));
    EXPECT_EQ(info.rate, 44100u);
    EXPECT_EQ(info.channels, 2u);
    EXPECT_EQ(info.bits, 16u);
    // Half a second at 44100 Hz, and at most two of the encoder's frames (2 x 1152 at the file's
    // rate) of padding.
    EXPECT_GE(info.dataLength / 4, 22050u);
    EXPECT_LE(info.dataLength / 4, 22050u + 2 * 2 * 1152u);
    EXPECT_NEAR(manager.FindChannel(id)->duration, info.dataLength / 4 / 44100.0f, 0.001f);
    Render(100);
    EXPECT_EQ(manager.FindChannel(id)->sample->GetPosition(), 4u * 4410u);
}

TEST_F(SoundChannels, AudioOffMakesEveryCallANoOp)
{
    // Closed: nothing opens, nothing plays, and the volumes set now are not kept.
    manager.SetSoundVolume(20);
    EXPECT_EQ(manager.AddSoundArchive("anything.res"), 1);
    EXPECT_EQ(manager.PlaySound("long.wav", 1, 100, 0, 1, 0, 0, 0), -1);
    EXPECT_EQ(manager.PlaySound3D("long.wav", 1, {}, 8, 40, 1, 0), -1);
    EXPECT_EQ(manager.StartSequence({"long.wav"}, 1, {}, 8, 40, 0, 3, nullptr), -1);
    EXPECT_EQ(manager.StartAmbientSet({"long.wav"}, {}, 8, 40, 100, 200), -1);
    EXPECT_EQ(manager.StopSound(0), -1);
    manager.Update();
    Open();
    EXPECT_EQ(manager.GetSoundVolume(), 100);

    // No device: the output does not open and everything stays a no-op.
    manager.Done();
    platform::CAudioDriver::SetOutputOpener([](platform::CAudioDriver&, int, std::string& error) {
        error = "no sound card";
        return std::unique_ptr<platform::IAudioOutput>();
    });
    EXPECT_EQ(manager.InitOutput(nullptr, 1, -1, 44100, 16), 0);
    platform::CAudioDriver::SetOutputOpener(nullptr);
    EXPECT_FALSE(manager.IsOutputOpen());
    EXPECT_EQ(manager.PlaySound("long.wav", 1, 100, 0, 1, 0, 0, 0), -1);
    ASSERT_FALSE(debugLines.empty());
    EXPECT_NE(debugLines.back().find("no sound card"), std::string::npos);
}

} // namespace
