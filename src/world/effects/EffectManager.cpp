/*
 * Builds effect objects by class id and fills in the kinds that have a ready-made creator. The
 * creators go through CreateEffect, which registers a new object and narrows it to CEffect, and
 * then set the fields of the concrete class. A failed creation or a type that does not match comes
 * back as null, so callers have to test the result.
 */
#include "world/effects/EffectManager.h"

#include "world/effects/EffectArrow.h"
#include "world/effects/EffectArrowFigure.h"
#include "world/effects/EffectLightning.h"
#include "world/effects/EffectMoshka.h"
#include "world/effects/EffectParticle.h"
#include "world/effects/EffectPointLight.h"
#include "world/effects/EffectShowVisibility.h"
#include "world/effects/EffectSound.h"
#include "world/effects/EffectSoundSeq.h"
#include "world/effects/EffectAmbientSound.h"
#include "world/effects/EffectTornado.h"
#include "world/effects/EffectWall.h"

CBaseObject* CEffectManager::CreateInstance(int32_t type)
{
    switch (static_cast<ClassId>(type)) {
    case ClassId::CEffectSound:
        return new CEffectSound;
    case ClassId::CEffectAmbientSound:
        return new CEffectAmbientSound;
    case ClassId::CEffectParticle:
        return new CEffectParticle;
    case ClassId::CEffectPointLight:
        return new CEffectPointLight;
    case ClassId::CEffectLightning:
        return new CEffectLightning;
    case ClassId::CEffectArrow:
        return new CEffectArrow;
    case ClassId::CEffectWall:
        return new CEffectWall;
    case ClassId::CEffectArrowFigure:
        return new CEffectArrowFigure;
    case ClassId::CEffectShowVisibility:
        return new CEffectShowVisibility;
    case ClassId::CEffectSoundSeq:
        return new CEffectSoundSeq;
    case ClassId::CEffectMoshka:
        return new CEffectMoshka;
    case ClassId::CEffectTornado:
        return new CEffectTornado;
    // A new effect class needs its own case above; without one its id ends here and gives null.
    default:
        return nullptr;
    }
}

CEffect* CEffectManager::CreateEffect(ClassId classId)
{
    // The -1 asks for a new key. The cast gives null both for a null object and for one that is no
    // CEffect.
    return dynamic_cast<CEffect*>(RegisterInstant(static_cast<int32_t>(classId), -1));
}

CEffect* CEffectManager::FindEffect(int32_t key) const
{
    return dynamic_cast<CEffect*>(FindInstant(key));
}

CEffectArrowFigure* CEffectManager::CreateArrowShot(int32_t shooter, int32_t target, const CVector& from,
                                                    const CDamageRecord& damage)
{
    auto* arrow = dynamic_cast<CEffectArrowFigure*>(CreateEffect(ClassId::CEffectArrowFigure));
    if (arrow != nullptr) {
        // SetShot leaves the position alone, so it is set here. A client that reads the arrow
        // while fromHand is still 1 and finds the shooter's unit starts it from the hand instead.
        arrow->m_LocalPosition = from;
        arrow->SetShot(shooter, target, damage);
    }
    return arrow;
}

CEffectParticle* CEffectManager::CreateCastingEffect(int32_t unit, int32_t particleType, float strength)
{
    auto* glow = dynamic_cast<CEffectParticle*>(CreateEffect(ClassId::CEffectParticle));
    if (glow != nullptr) {
        glow->particleType = particleType;
        glow->parameterA = strength;
        // Only the unit's key is kept; nothing here checks that the unit exists.
        glow->carrierKey = unit;
    }
    return glow;
}

CEffectTornado* CEffectManager::CreateTornado(const CVector& from, const CVector& to)
{
    auto* tornado = dynamic_cast<CEffectTornado*>(CreateEffect(ClassId::CEffectTornado));
    if (tornado != nullptr)
        tornado->Launch(from, to);
    return tornado;
}
