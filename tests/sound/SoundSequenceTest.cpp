// Sound sequences and ambient sets.
#include <gtest/gtest.h>

#include "SoundFixture.h"

namespace {

using SoundSequences = SoundFixture;

// Steps until the sequence in the slot ends, rendering 20 ms per segment; the names played in order.
std::vector<std::string> RunSequence(SoundFixture& fixture, CSoundManager& manager, int slot, int segments)
{
    // Only a change of sound id adds a name. A file played again gets a new id and is listed
    // again, while a looping sound keeps its id and is listed once however many segments pass.
    std::vector<std::string> played;
    int32_t last = -1;
    for (int i = 0; i < segments && manager.GetSequence(slot).active; ++i) {
        const int32_t id = manager.GetSequence(slot).soundId;
        if (id != last) {
            // The lookup fails when the sound no longer holds a channel. Its name is then left
            // out, but its id still counts as seen.
            if (const CSoundChannel* channel = manager.FindChannel(id))
                played.push_back(channel->name);
            last = id;
        }
        // 882 frames are 20 ms at 44100 Hz. Rendering comes before Update because a sound must
        // reach its end in the mix before the sequence can step on.
        manager.GetDriver()->Render(882);
        manager.Update();
    }
    (void)fixture;
    return played;
}

TEST_F(SoundSequences, ASequencePlaysItsStepsOneAfterAnotherThenFreesItsSlot)
{
    Open();
    // Three steps over two names wrap round to the first. The one-second half.wav takes about 50
    // segments, so the limit of 400 leaves ample room.
    const int32_t id = manager.StartSequence({"short.wav", "half.wav"}, 1, {0, 0, 0}, 8, 40, 0, 3, nullptr);
    ASSERT_NE(id, -1);
    EXPECT_EQ(id & 0xFF, 0);
    const std::vector<std::string> played = RunSequence(*this, manager, 0, 400);
    EXPECT_EQ(played, (std::vector<std::string>{"short.wav", "half.wav", "short.wav"}));
    EXPECT_EQ(manager.GetSequence(0).active, 0);
    EXPECT_EQ(manager.GetSequence(0).id, -1);
    // The id of a finished sequence is refused with 0.
    EXPECT_EQ(manager.MoveSequence(id, {1, 1, 0}), 0);
}

TEST_F(SoundSequences, EndlessUntilStoppedAndNoneWithZeroSteps)
{
    Open();
    EXPECT_EQ(manager.StartSequence({"short.wav"}, 1, {}, 8, 40, 0, 0, nullptr), -1);
    EXPECT_EQ(manager.StartSequence({}, 1, {}, 8, 40, 0, 3, nullptr), -1);
    // A step count of -1 runs until stopped, whereas 0 starts nothing.
    const int32_t id = manager.StartSequence({"short.wav"}, 1, {}, 8, 40, 0, -1, nullptr);
    ASSERT_NE(id, -1);
    EXPECT_EQ(RunSequence(*this, manager, 0, 20).size(), 20u); // 10 ms sounds, one per 20 ms segment
    EXPECT_EQ(manager.GetSequence(0).active, 1);
    EXPECT_EQ(manager.StopSequence(id), -1);
    EXPECT_EQ(manager.GetSequence(0).active, 0);
    EXPECT_EQ(InUseCount(), 0);
}

TEST_F(SoundSequences, IdsDifferFromStartToStartAndANinthIsRefused)
{
    Open();
    std::vector<int32_t> ids;
    for (int i = 0; i < kSoundSequenceCount; ++i)
        ids.push_back(manager.StartSequence({"long.wav"}, 1, {}, 8, 40, 0, -1, nullptr));
    EXPECT_EQ(manager.StartSequence({"long.wav"}, 1, {}, 8, 40, 0, -1, nullptr), -1);
    // The low byte of an id is the slot; the bits above it tell successive starts in the same slot
    // apart.
    for (int i = 0; i < kSoundSequenceCount; ++i)
        EXPECT_EQ(ids[i] & 0xFF, i);
    manager.StopSequence(ids[2]);
    const int32_t again = manager.StartSequence({"long.wav"}, 1, {}, 8, 40, 0, -1, nullptr);
    EXPECT_EQ(again & 0xFF, 2);
    EXPECT_NE(again, ids[2]);
    // The old id no longer reaches the new sequence.
    EXPECT_EQ(manager.SetSequenceParams(ids[2], {}, 8, 40, 1), 0);
    manager.StopSequence(ids[2]);
    EXPECT_EQ(manager.GetSequence(2).active, 1);
    // The new radii reach the sound already playing, with no Update in between. The channel is
    // kept although the position, 3 away from the origin, is beyond the silence radius of 2.
    EXPECT_EQ(manager.SetSequenceParams(again, {3, 0, 0}, 1, 2, 5), 1);
    EXPECT_EQ(manager.FindChannel(manager.GetSequence(2).soundId)->silenceRadius, 2.0f);
}

// The low bits of the result pick the name and kSequenceLoopBit makes that sound loop. Step 0
// gives name 0 once; the next step gives name 1, looped.
int32_t LoopSecondStep(int32_t index, int32_t played)
{
    // First the start sound, then the loop for good.
    (void)index;
    return played == 0 ? 0 : (1 | kSequenceLoopBit);
}

TEST_F(SoundSequences, AStepCallbackChoosesTheSoundsAndCanLoopOne)
{
    Open();
    const int32_t id = manager.StartSequence({"short.wav", "loop.wav"}, 1, {}, 8, 40, 0, 99, LoopSecondStep);
    ASSERT_NE(id, -1);
    EXPECT_EQ(manager.GetSequence(0).remainingSteps, 1); // counts the steps played
    // The short sound fills the first segment and the loop the other nine under one id, hence two
    // names from ten segments.
    const std::vector<std::string> played = RunSequence(*this, manager, 0, 10);
    EXPECT_EQ(played, (std::vector<std::string>{"short.wav", "loop.wav"}));
    const CSoundChannel* channel = manager.FindChannel(manager.GetSequence(0).soundId);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->looped, 1);
    EXPECT_EQ(manager.GetSequence(0).index, 1);
}

TEST_F(SoundSequences, ADisplacedOneShotGoesOnAndADisplacedLoopWaits)
{
    Open();
    // Starting at 1 leaves a single channel free for the sequence, whose priority of 1 makes it
    // the first to give way.
    for (int i = 1; i < kSoundChannelCount; ++i)
        manager.PlaySound("long.wav", 50, 100, 0, 0, 0, 0, 0);
    manager.StartSequence({"long.wav", "short.wav"}, 1, {}, 8, 40, 0, -1, nullptr);
    const int32_t first = manager.GetSequence(0).soundId;
    manager.PlaySound("long.wav", 60, 100, 0, 0, 0, 0, 0); // takes the sequence's channel
    EXPECT_EQ(manager.FindChannel(first), nullptr);
    // The other channels now hold priorities 50 and 60, so a step at priority 1 cannot displace
    // any of them, and even an endless sequence stops.
    manager.Update();
    // No channel for its next one-shot: the sequence ends.
    EXPECT_EQ(manager.GetSequence(0).active, 0);

    manager.StopAllSounds(0);
    for (int i = 1; i < kSoundChannelCount; ++i)
        manager.PlaySound("long.wav", 50, 100, 0, 0, 0, 0, 0);
    manager.StartSequence({"short.wav", "loop.wav"}, 1, {}, 8, 40, 0, 99, LoopSecondStep);
    // 20 ms outlast the 10 ms sound but not the one-second ones, so the only channel to come free
    // is the sequence's own.
    Render(20);
    manager.Update(); // the loop starts
    const int32_t loop = manager.GetSequence(0).soundId;
    manager.PlaySound("long.wav", 60, 100, 0, 0, 0, 0, 0);
    EXPECT_NE(manager.FindWaitingSound(loop), nullptr);
    // The loop's id is still found among the waiting sounds, so the sequence stays on it instead
    // of stepping on or ending.
    manager.Update();
    EXPECT_EQ(manager.GetSequence(0).active, 1);
    EXPECT_EQ(manager.GetSequence(0).soundId, loop);
}

TEST_F(SoundSequences, AmbientSetsPlayLessOftenFartherAwayAndNotAtTheSilenceRadius)
{
    Open();
    EXPECT_EQ(manager.StartAmbientSet({}, {}, 10, 50, 100, 100), -1);
    // Fixed intervals of 1 s: at the set, every second; at 30 of 10..50 the interval doubles;
    // at 50 nothing.
    const float distances[] = {0, 30, 50};
    int plays[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        const int32_t slot = manager.StartAmbientSet({"short.wav"}, {distances[k], 0, 0}, 10, 50, 1000, 1000);
        ASSERT_EQ(slot, 0);
        for (int step = 0; step < 200; ++step) { // 20 s in segments of 100 ms
            now += 100;
            // Each sound started takes the next id, so the growth of the counter across Update is
            // the number of plays.
            const int32_t before = manager.GetNextSoundId();
            manager.Update();
            plays[k] += manager.GetNextSoundId() - before;
            // The set is timed by the test's clock, not by the audio rendered; these 20 ms only
            // let the 10 ms sound end and free its channel.
            Render(20);
        }
        EXPECT_EQ(manager.StopAmbientSet(slot), -1);
        EXPECT_EQ(manager.GetAmbientSet(0).active, 0);
    }
    EXPECT_EQ(plays[0], 20);
    EXPECT_EQ(plays[1], 10);
    EXPECT_EQ(plays[2], 0);
    // An ambient sound is unpositioned, at half to full volume.
    manager.StartAmbientSet({"long.wav"}, {0, 0, 0}, 10, 50, 0, 0);
    now += 100;
    manager.Update();
    const CSoundChannel* channel = manager.FindChannel(manager.GetNextSoundId() - 1);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->unpositioned, 1);
    EXPECT_EQ(channel->priority, 1);
    EXPECT_GE(channel->volume, 50);
    EXPECT_LE(channel->pan, 100);
}

TEST_F(SoundSequences, ASeventeenthAmbientSetIsRefused)
{
    Open();
    for (int i = 0; i < kAmbientSetCount; ++i)
        EXPECT_EQ(manager.StartAmbientSet({"short.wav"}, {}, 10, 50, 100, 200), i);
    EXPECT_EQ(manager.StartAmbientSet({"short.wav"}, {}, 10, 50, 100, 200), -1);
    // Slot 40 is past the last set, so the call must change nothing.
    manager.UpdateAmbientSet(40, {}, 1, 2, 3, 4); // ignored
    manager.UpdateAmbientSet(3, {7, 0, 0}, 1, 2, 3, 4);
    EXPECT_EQ(manager.GetAmbientSet(3).longestInterval, 4);
}

} // namespace
