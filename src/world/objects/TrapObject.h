// A trap: a map object known by its class.
#pragma once
#include "world/objects/MapObject.h"

class CTrapObject : public CMapObject {
public:
    const char* GetClassName() const override { return "CTrapObject"; }
    ClassId GetClassId() const override { return ClassId::CTrapObject; }
};
