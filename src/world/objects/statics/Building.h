// A building: a map object known by its class.
#pragma once
#include "world/objects/MapObject.h"

class CBuilding : public CMapObject {
public:
    const char* GetClassName() const override { return "CBuilding"; }
    ClassId GetClassId() const override { return ClassId::CBuilding; }
};
