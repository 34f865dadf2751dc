// A magic trap: a map object known by its class.
#pragma once
#include "world/objects/MapObject.h"

class CMagicTrapObject : public CMapObject {
public:
    const char* GetClassName() const override { return "CMagicTrapObject"; }
    ClassId GetClassId() const override { return ClassId::CMagicTrapObject; }
};
