// Sampling and posing animated units as a frame does: 500 units of a 16-bone skeleton, each bone with
// rotation keys, the root with position keys and two bones with morph frames, advanced and updated
// once a frame. The time reported per unit (goal: under 5 microseconds on one core).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/objects/BaseManager.h"
#include "models/AnimationTestBlocks.h"
#include "models/animation/AnimationNode.h"
#include "models/animation/AnimationRecord.h"
#include "models/animation/AnimationSystem2.h"
#include "models/animation/AnimationTrack.h"
#include "models/animation/AnimationTypes.h"

namespace {

// The key blocks are built once, one for each bone, and all units play them through one shared
// animation record. Setting up a unit goes from its nodes to the root, then the animation, the
// tracks and a starting time; only advancing and updating are timed. The units are released before
// the manager destroys what it holds.
constexpr int kUnits = 500;
constexpr int kBones = 16;
constexpr int kKeys = 24;
constexpr int kMorphVertices = 40;

class CBenchAnimationManager : public CBaseManager {
public:
    CBaseObject* CreateInstance(int32_t type) override { return CreateAnimationInstance(type); }
    const char* GetClassName() const override { return "CBenchAnimationManager"; }
    ClassId GetClassId() const override { return ClassId::CFigureManager; }
};

// The bone number shifts the phase, so no two bones turn alike. Each rotation is a unit
// quaternion, cosine first, of at most 0.3 radians about x.
std::vector<uint8_t> BoneBlock(int bone)
{
    SAnimKeys keys;
    for (int k = 0; k < kKeys; ++k) {
        float angle = 0.3f * std::sin(0.26f * k + bone);
        keys.rotations.push_back({std::cos(angle / 2), std::sin(angle / 2), 0.0f, 0.0f});
        if (bone == 0)
            keys.positions.push_back({0.1f * k, 0.0f, 0.05f * std::sin(0.5f * k)});
    }
    if (bone == 3 || bone == 7) {
        for (int k = 0; k < kKeys; ++k)
            keys.frames.emplace_back(kMorphVertices, CVector{0.01f * k, 0.0f, 0.0f});
    }
    return TrackBlock(keys);
}

void BM_AnimateUnits(benchmark::State& state)
{
    CBenchAnimationManager manager;
    manager.Init();
    // The last argument is the last key's number, 23, as the 24 keys count from 0.
    CAnimationRecord walk("walk", kAnimationLoopFlags, kKeys - 1);
    std::vector<std::vector<uint8_t>> blocks;
    for (int bone = 0; bone < kBones; ++bone)
        blocks.push_back(BoneBlock(bone));

    std::vector<CAnimationSystem2*> units;
    for (int u = 0; u < kUnits; ++u) {
        auto* system = static_cast<CAnimationSystem2*>(manager.RegisterInstant(kAnimationSystemType, -1));
        system->AddRef();
        for (int bone = 0; bone < kBones; ++bone) {
            // A spine of four bones with three limbs of four hanging from its top and bottom.
            std::string parent = bone == 0 ? "" : "b" + std::to_string(bone % 4 == 0 ? (bone == 4 ? 3 : 0) : bone - 1);
            // Bone 4 hangs from b3, bones 8 and 12 from b0, and bone 9 from b8. A parent has a
            // lower number than its child, so it has been added before it is named.
            system->AddNode(nullptr, ("b" + std::to_string(bone)).c_str(), parent.c_str());
        }
        system->FindRoot();
        system->SetAnimation(&walk);
        for (int bone = 0; bone < kBones; ++bone) {
            CAnimationNode* node = system->GetNodes()[bone];
            node->SetPivot({0.0f, 0.0f, 0.3f});
            // All units read the same blocks. The vector is complete before the first bind and
            // outlives the units, so these pointers stay good.
            node->GetTrack()->BindBlock(blocks[bone].data(), blocks[bone].size());
            node->GetTrack()->SetAnimation(&walk);
        }
        // Units start at different times, unit 100 at 37, so that they don't all sample the same
        // moment.
        system->SetTime(0.37f * u);
        units.push_back(system);
    }

    for (auto _ : state) {
        for (CAnimationSystem2* system : units) {
            system->AdvanceTime(0.5f);
            system->Update();
        }
        benchmark::DoNotOptimize(units[0]->GetRoot()->GetWorldPosition());
    }
    state.SetItemsProcessed(state.iterations() * kUnits);
    // Inverting the rate gives seconds per unit: an iteration of 2 ms over 500 units shows as 4
    // microseconds.
    state.counters["per_unit"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kUnits,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    for (CAnimationSystem2* system : units)
        system->Release();
    manager.DestroyAll();
}
BENCHMARK(BM_AnimateUnits)->Unit(benchmark::kMicrosecond);

} // namespace
