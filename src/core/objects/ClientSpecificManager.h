// The client world's manager of object halves: figure halves and the presentation halves of 3D
// objects, map objects, units, player connections and torches.
#pragma once
#include "core/objects/BaseManager.h"
#include "core/objects/HalfKind.h"

class CClientSpecificManager : public CBaseManager {
public:
    CClientSpecificManager();

    CBaseObject* CreateInstance(int32_t kind) override;
    const char* GetClassName() const override { return "CClientSpecificManager"; }
    ClassId GetClassId() const override { return ClassId::CClientSpecificManager; }

    // Every kind but 74.
    CHalfFactories& GetFactories() { return m_Factories; }

private:
    CHalfFactories m_Factories;
};
