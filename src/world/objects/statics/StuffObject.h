// A loose thing lying about: a map object known by its class.
#pragma once
#include "world/objects/MapObject.h"

class CStuffObject : public CMapObject {
public:
    const char* GetClassName() const override { return "CStuffObject"; }
    ClassId GetClassId() const override { return ClassId::CStuffObject; }
};
