/*
 * Holds the running effects in shared references and steps, prunes, saves and restores them in
 * order. Update rebuilds the list from the effects that report they are still running, and the
 * removal of an object drops those that cannot go on without it. Load gathers into a list of its
 * own and touches m_Effects only once the whole sequence has been read.
 */
#include "world/magic/MagicEffectList.h"

#include <algorithm>

#include "core/streams/DataStream.h"

void CMagicEffectList::Add(CMagicEffect* effect)
{
    if (effect != nullptr)
        m_Effects.emplace_back(effect);
}

void CMagicEffectList::Update()
{
    // Effects made during the pass (none are, but a rule may) wait for the next tick.
    size_t count = m_Effects.size();
    std::vector<CSharedRef<CMagicEffect>> kept;
    kept.reserve(count);
    // Reached by index because an addition during Update may reallocate the vector; survivors are
    // collected aside in their old order.
    for (size_t i = 0; i < count; ++i)
        if (m_Effects[i]->Update() != 0)
            kept.push_back(m_Effects[i]);
    for (size_t i = count; i < m_Effects.size(); ++i)
        kept.push_back(m_Effects[i]);
    m_Effects.swap(kept);
}

void CMagicEffectList::OnObjectRemoved(CMapObject* object)
{
    std::erase_if(m_Effects, [&](const CSharedRef<CMagicEffect>& effect) { return !effect->OnObjectRemoved(object); });
}

void CMagicEffectList::Save(CDataStream& stream)
{
    for (const CSharedRef<CMagicEffect>& effect : m_Effects) {
        stream.WriteUInt8(1);
        effect->Save(stream);
    }
    stream.WriteUInt8(0);
}

bool CMagicEffectList::Load(CDataStream& stream, CMagicWorld* world)
{
    std::vector<CSharedRef<CMagicEffect>> loaded;
    bool ok = true;
    for (;;) {
        uint8_t more = stream.ReadUInt8();
        if (!stream.IsOk()) {
            ok = false;
            break;
        }
        if (more == 0)
            break;
        // Each entry is a fixed layout: a stream too short for one more is damaged.
        if (stream.GetRemaining() < CMagicEffect::kSavedSize) {
            ok = false;
            break;
        }
        CSharedRef<CMagicEffect> effect(NewSharedObject<CMagicEffect>());
        if (!effect->Load(stream, world)) {
            ok = false;
            break;
        }
        loaded.push_back(std::move(effect));
    }
    if (!ok) {
        for (CSharedRef<CMagicEffect>& effect : loaded)
            effect->Abandon();
        // The size check can fail while every read so far was good, so the stream is marked bad
        // here for the caller.
        stream.SetOk(false);
        return false;
    }
    for (CSharedRef<CMagicEffect>& effect : loaded)
        m_Effects.push_back(std::move(effect));
    return true;
}
