// A lever: a map object with positions, shown by its second morph parameter, and an update channel
// of its own (5) after the map object's.
#pragma once
#include "world/objects/MapObject.h"

class CLeverObject : public CMapObject {
public:
    static constexpr int kChannelCount = 6;

    int Init() override;
    const char* GetClassName() const override { return "CLeverObject"; }
    ClassId GetClassId() const override { return ClassId::CLeverObject; }
};
