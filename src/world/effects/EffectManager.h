// Each world's manager of its effect objects; its factory builds them by class id.
#pragma once
#include "core/math/Vector.h"
#include "core/objects/BaseManager.h"

class CEffect;
class CEffectArrowFigure;
class CEffectParticle;
class CEffectTornado;
struct CDamageRecord;

class CEffectManager : public CBaseManager {
public:
    ~CEffectManager() override { DestroyAll(); }
    const char* GetClassName() const override { return "CEffectManager"; }
    ClassId GetClassId() const override { return ClassId::CEffectManager; }
    // Null for a class id that names no effect class.
    CBaseObject* CreateInstance(int32_t type) override;

    // A new effect of the class under a new key, reset and with a primed channel; null for an
    // unknown class id. The caller fills it and hands it to the world.
    CEffect* CreateEffect(ClassId classId);
    // The effect under the key, or null.
    CEffect* FindEffect(int32_t key) const;

    // The effects that units and the weather make, filled and ready for the world to take in.
    // A shot arrow from the point (the shooter's weapon point) at the target, carrying the blow.
    CEffectArrowFigure* CreateArrowShot(int32_t shooter, int32_t target, const CVector& from,
                                        const CDamageRecord& damage);
    // A unit's casting glow: the particle type of its school, riding on the unit.
    CEffectParticle* CreateCastingEffect(int32_t unit, int32_t particleType, float strength);
    // A whirlwind launched from one point to the other.
    CEffectTornado* CreateTornado(const CVector& from, const CVector& to);
};
