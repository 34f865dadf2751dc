// A model's animation database (".adb"), and the picks of an animation by selector made from it.
#include "FuzzTarget.h"
#include "world/objects/AnimationDatabase.h"
#include "world/units/UnitFixtures.h"

namespace {

// Builds a database over the input, reads its three speeds, then walks the entries and reads the
// fields of each, its selector also going through the matcher. The results go into volatile
// variables so that the reads are kept. The seeds are well-formed databases, one of them without
// entries, for the fuzzer to change.
void Run(const uint8_t* data, size_t size)
{
    CAnimationDatabase database(data, static_cast<int>(size));
    volatile float speeds = database.GetSpeedA() + database.GetSpeedB() + database.GetSpeedC();
    (void)speeds;
    for (int i = 0; i < database.GetEntryCount(); ++i) {
        const uint8_t* bytes = database.GetEntry(i);
        // A null entry ends the walk, because CAnimationEntry is built straight on the pointer.
        if (bytes == nullptr)
            break;
        CAnimationEntry entry(bytes);
        volatile size_t sum = entry.GetName().size() + static_cast<size_t>(entry.GetIndex()) + entry.GetChance() +
                              static_cast<size_t>(entry.GetFrameCount()) + static_cast<size_t>(entry.GetHitFrame()) + entry.GetRequirement();
        (void)sum;
        // The value is the selector of the "stand" seeds, so at least those entries are matched
        // against an equal one.
        AnimationSelectorMatches(entry.GetSelector(), 0x00040001);
    }
}

void Seeds(CFuzzSeeds& seeds)
{
    using unit_fixtures::AnimationDatabase;
    seeds.Add("hero", AnimationDatabase({{"stand", 0x00040001}, {"walk", 0x00040007}, {"Run", 0x00080003},
                                         {"plain", 0x00040000}, {"dieA", 0x001C0000, 1u << 22}}));
    seeds.Add("empty", AnimationDatabase({}));
    seeds.Add("monster", AnimationDatabase({{"stand", 0x00040001}, {"attackA", 0x000C0002}, {"attackB", 0x000C0002},
                                            {"hit", 0x00020000, 1u << 3}, {"dieB", 0x001C0000, 1u << 22},
                                            {"sleep", 0x00100005}}));
}

const CFuzzTarget target("AnimationDatabase", Run, Seeds);

} // namespace
