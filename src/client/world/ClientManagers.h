// The small managers that the client world owns (the bolts' and the fog's come with the effects):
// each exists from the client world's creation to its destruction, so that the code that reaches
// them through the client world finds them.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "core/objects/BaseManager.h"
#include "effects/fog/VisibilityFog.h"
#include "effects/lightning/Lightning.h"

class CWorld;

// The client world's precipitation: mode 0 none, 1 rain, 2 snow.
class CWeather : public CBaseObject {
public:
    int Init() override
    {
        mode = 0;
        strength = 0.0f;
        return 1;
    }
    void Done() override {}
    const char* GetClassName() const override { return "CWeather"; }
    ClassId GetClassId() const override { return ClassId::CWeather; }
    // The Destroy slot: back to no precipitation, no world.
    void Destroy()
    {
        Init();
        world = nullptr;
    }

    int32_t mode = 0;
    float strength = 0.0f;
    CWorld* world = nullptr;
};
