// The server world's manager of object halves: the authority halves of 3D objects, map objects,
// units, player connections and torches. Figures have no server half.
#pragma once
#include "core/objects/BaseManager.h"
#include "core/objects/HalfKind.h"

class CServerSpecificManager : public CBaseManager {
public:
    CServerSpecificManager();

    // A torch half is initialised once as soon as it is built, and again by the registration.
    CBaseObject* CreateInstance(int32_t kind) override;
    const char* GetClassName() const override { return "CServerSpecificManager"; }
    ClassId GetClassId() const override { return ClassId::CServerSpecificManager; }

    // Kinds 70 to 73 and 75.
    CHalfFactories& GetFactories() { return m_Factories; }

private:
    CHalfFactories m_Factories;
};
