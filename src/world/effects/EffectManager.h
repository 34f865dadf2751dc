// Each world's manager of its effect objects; its factory builds them by class id.
#pragma once
#include "core/objects/BaseManager.h"

class CEffect;

class CEffectManager : public CBaseManager {
public:
    ~CEffectManager() override { DestroyAll(); }
    const char* GetClassName() const override { return "CEffectManager"; }
    ClassId GetClassId() const override { return ClassId::CEffectManager; }
    // Null for a class id that names no effect class (and for the quest-completion creature, which
    // only the client world makes, itself).
    CBaseObject* CreateInstance(int32_t type) override;

    // A new effect of the class under a new key, reset and with a primed channel; null for an
    // unknown class id. The caller fills it and hands it to the world.
    CEffect* CreateEffect(ClassId classId);
    // The effect under the key, or null.
    CEffect* FindEffect(int32_t key) const;
};
