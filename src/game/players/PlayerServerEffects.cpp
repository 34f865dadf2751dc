// The server end's effects: which of the world's effects the player may see, and the packets that
// make the client's copies appear, change and go.
#include "core/objects/InstanceSet.h"
#include "game/players/PacketFields.h"
#include "game/players/Player.h"
#include "game/players/PlayerServer.h"
#include "world/effects/Effect.h"
#include "world/objects/MapObject.h"

namespace {

// The effect's channel holds its state since the last change; a change not coded yet is coded
// now, once, and every player sends the same bytes.
void CodeChanges(CEffect& effect)
{
    if ((effect.GetState() & CEffect::kChanged) == 0)
        return;
    effect.WriteUpdate();
    effect.SetState(effect.GetState() & ~CEffect::kChanged);
}

} // namespace

void CPlayerServer::SendEffects(CEffect* effect)
{
    CodeChanges(*effect);
    m_out.WriteUInt8(80);
    m_out.WriteInt32(effect->GetKey());
    m_out.WriteInt32(static_cast<int32_t>(effect->GetClassId()));
    // Against the state every new effect starts from.
    WriteStreamBytes(m_out, effect->GetChannel().GetOutputA());
    player->AddKnownEffect(effect);
}

void CPlayerServer::SendEffectUpdates(CEffect* effect)
{
    CodeChanges(*effect);
    m_out.WriteUInt8(81);
    m_out.WriteInt32(effect->GetKey());
    // Against the state sent last.
    WriteStreamBytes(m_out, effect->GetChannel().GetOutputB());
}

void CPlayerServer::SendEffectsGone(int32_t key)
{
    player->ForgetKnownEffect(key);
    m_out.WriteUInt8(82);
    m_out.WriteInt32(key);
}

void CPlayerServer::ForgetEffects()
{
    describedEffects.ReleaseAll();
}

void CPlayerServer::UpdateEffects(const std::map<int32_t, CBaseObject*>& effects, int32_t changeTick)
{
    CInstanceArray candidates;
    for (auto& [key, object] : effects) {
        auto* effect = dynamic_cast<CEffect*>(object);
        if (effect == nullptr || (effect->GetState() & CEffect::kFinished) != 0)
            continue;
        const CVector at = effect->GetVisiblePosition(this);
        const float dx = at.x - viewPoint.x;
        const float dy = at.y - viewPoint.y;
        const float radius = effect->GetVisibleRadius();
        if (dx * dx + dy * dy < radius * radius)
            candidates.Add(effect);
    }
    // The effects that leave are told gone before the update lets go of them. A key that names
    // another effect than before (the world replaced it) is a gone one and a new one.
    CInstanceArray held;
    held.CopyFrom(describedEffects);
    for (CBaseObject* effect : held)
        effect->AddRef();
    CInstanceArray appeared, gone, kept;
    UpdateInstanceSet(describedEffects, candidates, appeared, gone, kept);
    for (CBaseObject* effect : gone)
        SendEffectsGone(effect->GetKey());
    for (CBaseObject* effect : appeared)
        SendEffects(static_cast<CEffect*>(effect));
    for (CBaseObject* effect : kept)
        if (static_cast<CEffect*>(effect)->changeTick == changeTick)
            SendEffectUpdates(static_cast<CEffect*>(effect));
    held.ReleaseAll();
}
