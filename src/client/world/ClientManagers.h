// The small managers that the client world owns and that the bolts, the fog over perceived cells
// and the precipitation fill with their own work: each exists from the client world's creation to
// its destruction, so that the code that reaches them through the client world finds them.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "core/objects/BaseManager.h"

class CWorld;

// The lightning bolts of the client world.
class CLightningManager : public CBaseManager {
public:
    const char* GetClassName() const override { return "CLightningManager"; }
    ClassId GetClassId() const override { return ClassId::CLightningManager; }
    // No bolt is made yet: null for every type.
    CBaseObject* CreateInstance(int32_t) override { return nullptr; }
    void DestroyAll() override
    {
        bolts.clear();
        CBaseManager::DestroyAll();
    }

    std::map<int32_t, CBaseObject*> bolts;
};

// The fog over the cells that the player's units do not perceive.
class CVisFogManager : public CBaseManager {
public:
    const char* GetClassName() const override { return "CVisFogManager"; }
    ClassId GetClassId() const override { return ClassId::CVisFogManager; }
    // No fog is made yet: null for every type.
    CBaseObject* CreateInstance(int32_t) override { return nullptr; }
    void DestroyAll() override
    {
        fogs.clear();
        CBaseManager::DestroyAll();
    }
    // One step of the fog's drift; counted so that the segment's order can be seen.
    int Segment() override
    {
        ++segments;
        return 0;
    }

    std::vector<CBaseObject*> fogs;
    int32_t segments = 0;
};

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
