/*
 * Lets scripts create, change and remove effects in the server world. CreateEffect hands out a
 * base object, and the other methods take it back and cast it to the kind of effect they need. An
 * object that is null or of another kind is ignored, so a script may pass the wrong one without
 * harm to the world. Removal goes by key, not by object.
 */
#include "game/server/ServerScriptEffects.h"

#include "game/server/WorldServer.h"
#include "world/effects/EffectLightning.h"
#include "world/effects/EffectParticle.h"
#include "world/effects/EffectPointLight.h"
#include "world/effects/EffectSound.h"

CBaseObject* CServerScriptEffects::CreateEffect(ClassId classId)
{
    CEffect* effect = m_world.effectManager.CreateEffect(classId);
    if (effect == nullptr)
        return nullptr;
    // The manager only makes the effect; it joins the world here. A class the manager gives no
    // effect for is answered with null before that.
    m_world.AddEffect(effect);
    return effect;
}

void CServerScriptEffects::RemoveEffect(int32_t key)
{
    m_world.RemoveEffect(key);
}

// The offset is added to the present position, so repeated calls add up: x = 10 moved twice by 2
// gives 14.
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

// The two whole numbers become the inner and outer radius, in that order, and each call switches
// looping off.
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

// The position is written in every case; without an effect it is that of a default CVector.
void CServerScriptEffects::GetPosition(CBaseObject* object, float position[3])
{
    auto* effect = dynamic_cast<CEffect*>(object);
    const CVector at = effect != nullptr ? effect->m_LocalPosition : CVector{};
    position[0] = at.x;
    position[1] = at.y;
    position[2] = at.z;
}

void CServerScriptEffects::SetPointLight(CBaseObject* object, const float position[3], float radius,
                                         const float colour[3])
{
    auto* light = dynamic_cast<CEffectPointLight*>(object);
    if (light == nullptr)
        return;
    light->m_LocalPosition = {position[0], position[1], position[2]};
    light->radius = radius;
    light->colour = {colour[0], colour[1], colour[2]};
    light->SetChanged();
}

void CServerScriptEffects::SetParticles(CBaseObject* object, const float position[3], int32_t type, float size)
{
    auto* particles = dynamic_cast<CEffectParticle*>(object);
    if (particles == nullptr)
        return;
    particles->m_LocalPosition = {position[0], position[1], position[2]};
    particles->particleType = type;
    particles->SetScale(size);
    particles->SetChanged();
}

// Changes the size alone, leaving the position and type given by SetParticles.
void CServerScriptEffects::SetParticleSize(CBaseObject* object, float size)
{
    if (auto* particles = dynamic_cast<CEffectParticle*>(object)) {
        particles->SetScale(size);
        particles->SetChanged();
    }
}

void CServerScriptEffects::SetCarrier(CBaseObject* object, int32_t key)
{
    if (auto* particles = dynamic_cast<CEffectParticle*>(object))
        particles->SetCarrierId(key);
}

// Both ends and the strength go over in a single call, so the effect is not given one end without
// the other.
void CServerScriptEffects::SetLightning(CBaseObject* object, const float start[3], const float end[3], float strength)
{
    if (auto* lightning = dynamic_cast<CEffectLightning*>(object))
        lightning->SetEndPoints(CVector{start[0], start[1], start[2]}, CVector{end[0], end[1], end[2]}, strength);
}
