// The units' part of the map-object factory: builds the unit classes by kind and does the part of the
// prototype step that only a unit has. Every world that holds units hands it to its factory.
#pragma once
#include "world/objects/MapObjectManager.h"

class CUnitFactory final : public CMapObjectUnitFactory {
public:
    CBaseObject* CreateUnit(ObjectKind kind) override;
    bool SetUnitParams(CMapObject* object, const CUnitParams& params) override;
    bool ApplyUnitPrototype(CMapObject* object, const CUnitPrototype& prototype, const CDefenceRecord& defence,
                            const CUnitParams& params) override;
    int EquipFromPrototype(CUnit* unit, const char* name) override;
};

// The one factory of the units; it holds nothing, so every world can share it.
CUnitFactory& GetUnitFactory();
