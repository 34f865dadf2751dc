// A tree: a map object known by its class.
#pragma once
#include "world/objects/MapObject.h"

class CTree : public CMapObject {
public:
    const char* GetClassName() const override { return "CTree"; }
    ClassId GetClassId() const override { return ClassId::CTree; }
};
