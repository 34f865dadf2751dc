// A stone: a map object known by its class.
#pragma once
#include "world/objects/MapObject.h"

class CStone : public CMapObject {
public:
    const char* GetClassName() const override { return "CStone"; }
    ClassId GetClassId() const override { return ClassId::CStone; }
};
