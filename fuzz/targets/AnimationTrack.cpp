// Track blocks of animations, read one after another at a cursor as an animation's entries lie, and
// sampled at times before, between and past their keys.
#include "FuzzTarget.h"
#include "models/AnimationTestBlocks.h"
#include "models/animation/AnimationTrack.h"

namespace {

void Run(const uint8_t* data, size_t size)
{
    CAnimationTrack track;
    track.Init();
    const uint8_t* cursor = data;
    size_t remaining = size;
    for (int blocks = 0; blocks < 8 && track.Bind(cursor, remaining); ++blocks) {
        for (float t : {-1.0f, 0.0f, 0.5f, 1.0f, 2.75f, 1e9f})
            track.SetTime(t);
    }
    track.Done();
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.Add("empty", FuzzBytes{});
    SAnimKeys walk;
    walk.rotations = {{1, 0, 0, 0}, {0.7071068f, 0, 0, 0.7071068f}};
    walk.positions = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    walk.frames = {{{0, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {1, 1, 0}}};
    FuzzBytes two = TrackBlock(walk);
    FuzzBytes second = TrackBlock(SAnimKeys{{}, {{3, 2, 1}}, {}, 0});
    two.insert(two.end(), second.begin(), second.end());
    seeds.Add("walk", TrackBlock(walk));
    seeds.Add("two-blocks", two);
    FuzzBytes cut = TrackBlock(walk);
    cut.resize(cut.size() - 5);
    seeds.Add("cut", cut);
}

const CFuzzTarget target("AnimationTrack", Run, Seeds);

} // namespace
