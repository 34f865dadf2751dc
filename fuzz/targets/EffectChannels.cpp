// The update channel of an effect object, read by a client's copy: the first byte chooses the
// class, the rest is read as the effect's appeared message, then again as a later change.
#include "FuzzTarget.h"
#include "world/effects/EffectFixtures.h"

namespace {

constexpr int32_t kClasses[] = {72, 73, 74, 75, 77, 78, 90, 91, 94, 99, 101};

void Run(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    effect_fixtures::CWorldFake client(false);
    client.AddTarget(5, {10.0f, 0.0f, 0.0f});
    client.AddUnit(2, {0.0f, 0.0f, 0.0f});
    int32_t id = kClasses[data[0] % std::size(kClasses)];
    auto* effect = dynamic_cast<CEffect*>(client.manager.RegisterInstant(id, -1));
    for (int mode : {CEffect::kAppeared, CEffect::kChangedState}) {
        CMemoryStream stream;
        FuzzFillStream(stream, data + 1, size - 1);
        effect->ReadUpdate(mode, stream);
    }
    effect->Segment();
}

void Seeds(CFuzzSeeds& seeds)
{
    effect_fixtures::CWorldFake server;
    for (size_t i = 0; i < std::size(kClasses); ++i) {
        auto* effect = dynamic_cast<CEffect*>(server.manager.RegisterInstant(kClasses[i], -1));
        effect->m_LocalPosition = {3.0f, 4.0f, 1.0f};
        effect->SetVelocity({0.5f, 0.0f, 0.0f});
        FuzzBytes bytes = effect_fixtures::AppearedMessage(*effect);
        bytes.insert(bytes.begin(), static_cast<uint8_t>(i));
        seeds.Add(effect->GetClassName(), bytes);
    }
}

const CFuzzTarget target("EffectChannels", Run, Seeds);

} // namespace
