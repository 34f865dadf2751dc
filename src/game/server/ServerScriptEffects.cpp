#include "game/server/ServerScriptEffects.h"

#include "game/server/WorldServer.h"
#include "world/effects/EffectSound.h"

CBaseObject* CServerScriptEffects::CreateEffect(ClassId classId)
{
    CEffect* effect = m_world.effectManager.CreateEffect(classId);
    if (effect == nullptr)
        return nullptr;
    m_world.AddEffect(effect);
    return effect;
}

void CServerScriptEffects::RemoveEffect(int32_t key)
{
    m_world.RemoveEffect(key);
}

void CServerScriptEffects::MoveEffect(CBaseObject* object, const float offset[3])
{
    auto* effect = dynamic_cast<CEffect*>(object);
    if (effect == nullptr)
        return;
    effect->m_LocalPosition.x += offset[0];
    effect->m_LocalPosition.y += offset[1];
    effect->m_LocalPosition.z += offset[2];
    effect->SetChanged();
}

void CServerScriptEffects::SetSound(CBaseObject* object, const float position[3], const std::string& sound,
                                    int32_t value1, int32_t value2)
{
    auto* effect = dynamic_cast<CEffectSound*>(object);
    if (effect == nullptr)
        return;
    effect->m_LocalPosition = {position[0], position[1], position[2]};
    effect->SetName(sound);
    effect->innerRadius = static_cast<float>(value1);
    effect->outerRadius = static_cast<float>(value2);
    effect->looped = 0;
    effect->SetChanged();
}
