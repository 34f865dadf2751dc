// Small worlds for the world-object tests: a world with a map-object manager and a half manager,
// and a real figure manager over archives that a test writes from model texts.
#pragma once
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/objects/BaseManager.h"
#include "core/objects/ServerSpecificManager.h"
#include "world/objects/MapObject.h"
#include "world/objects/MapObjectServer.h"
#include "world/objects/MapObjectSpecific.h"
#include "world/objects/Object3DServer.h"
#include "world/objects/WorldServices.h"
#include "models/manager/FigureManager.h"
#include "models/manager/ModelSet.h"
#include "support/FigureArchives.h"

// A concrete map object.
class CTestObject : public CMapObject {
public:
    const char* GetClassName() const override { return "CTestObject"; }
    ClassId GetClassId() const override { return classId; }
    void SetFrozen(bool frozen) override { frozenCalls.push_back(frozen); }
    int RecalculateParameters(bool full) override
    {
        recalculations.push_back(full);
        return 1;
    }
    void OnHitPointsReceived() override { ++hitPointsReceived; }
    // The effect list as an update would leave it.
    std::vector<CMapObjectEffect>& TestEffects() { return Effects(); }

    ClassId classId = ClassId::CStone;
    std::vector<bool> frozenCalls;
    std::vector<bool> recalculations;
    int hitPointsReceived = 0;
};

// The client's map-object half, as far as these tests need one.
class CTestClientHalf : public CMapObjectSpecific {
public:
    const char* GetClassName() const override { return "CTestClientHalf"; }
    ClassId GetClassId() const override { return ClassId::CMapObjectClientSpecific; }
    bool IsDead() override { return false; }
    bool IsDestroyed() override { return false; }
    void OnEffectsRead(bool full) override { effectReads.push_back(full); }
    void ShowQuestState(int state) override { questStates.push_back(state); }

    std::vector<bool> effectReads;
    std::vector<int> questStates;
};

class CTestObjectManager : public CBaseManager {
public:
    CBaseObject* CreateInstance(int32_t type) override { return type >= 1 && type <= 99 ? new CTestObject : nullptr; }
    const char* GetClassName() const override { return "CTestObjectManager"; }
    ClassId GetClassId() const override { return ClassId::CMapObjectManager; }

    // The ".adb" resources of the models.
    const void* GetResource(const char* name, int* size) override
    {
        auto found = resources.find(name);
        if (found == resources.end())
            return nullptr;
        if (size != nullptr)
            *size = static_cast<int>(found->second.size());
        return found->second.data();
    }

    std::map<std::string, std::vector<uint8_t>> resources;
};

// A figure made by hand (not by a figure manager), named as a part.
class CTestFigure : public CMorphFigure {
public:
    explicit CTestFigure(const std::string& partName) { SetName(partName); }
};

// The client's half manager of these tests: map-object halves only.
class CTestClientHalves : public CBaseManager {
public:
    CBaseObject* CreateInstance(int32_t kind) override
    {
        return kind == TypeNumber(HalfKind::MapObject) ? new CTestClientHalf : nullptr;
    }
    const char* GetClassName() const override { return "CTestClientHalves"; }
    ClassId GetClassId() const override { return ClassId::CClientSpecificManager; }
};

// A world that is the owner of its managers: the server world gives objects server halves, the
// client world stores the positions it is asked to move objects to.
class CTestWorld : public CManagerOwner, public CObjectWorld {
public:
    explicit CTestWorld(bool server) : isServer(server)
    {
        objects.Create(this);
        serverHalves.Create(this);
        clientHalves.Create(this);
        serverHalves.GetFactories().Set(HalfKind::Object3D, [] { return static_cast<CBaseObject*>(new CObject3DServer); });
        serverHalves.GetFactories().Set(HalfKind::MapObject,
                                        [] { return static_cast<CBaseObject*>(new CMapObjectServer); });
    }
    ~CTestWorld() override
    {
        objects.DestroyAll();
        serverHalves.DestroyAll();
        clientHalves.DestroyAll();
        figures.DestroyAll();
    }

    // The figure manager opens the archives written from the model texts in the folder (until then
    // it has none, as the server world's, and objects load no parts).
    void OpenFigures(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& models)
    {
        WriteFigureArchives(folder, models);
        ScopedResourcesPath path(folder);
        figures.Create(this);
    }

    CWorld* GetWorld() override { return nullptr; }
    CFigureManager* GetFigureManager() override { return &figures; }
    CBaseManager* GetMapObjectManager() override { return &objects; }
    CLinkResource* BuildLinkResource(const char* model, const std::vector<std::string>* parts,
                                     const float* morph) override
    {
        ++linkBuilds;
        return ::BuildLinkResource(figures, model, parts, morph);
    }
    float GetHeight(float x, float) override { return groundSlope * x; }
    void MoveObject(CMapObject* object, const CVector& position) override
    {
        if (!isServer)
            object->m_LocalPosition = position;
    }
    int32_t GetUpdateCounter() override { return updateCounter; }

    // A registered, held object of the kind with the halves of this world.
    CTestObject* Create(int32_t kind, int32_t key = -1)
    {
        auto* object = static_cast<CTestObject*>(objects.RegisterInstant(kind, key));
        object->AddRef();
        if (isServer) {
            object->AttachHalf(serverHalves.RegisterInstant(TypeNumber(HalfKind::Object3D), -1));
            object->AttachHalf(serverHalves.RegisterInstant(TypeNumber(HalfKind::MapObject), -1));
        } else {
            object->AttachHalf(clientHalves.RegisterInstant(TypeNumber(HalfKind::MapObject), -1));
        }
        return object;
    }

    bool isServer;
    CTestObjectManager objects;
    CServerSpecificManager serverHalves;
    CTestClientHalves clientHalves;
    CFigureManager figures;
    int linkBuilds = 0;
    int32_t updateCounter = 0;
    float groundSlope = 0.0f;
};

inline CMapObjectServer* ServerHalf(CMapObject* object)
{
    return dynamic_cast<CMapObjectServer*>(object->GetMapHalf());
}

inline CTestClientHalf* ClientHalf(CMapObject* object)
{
    return dynamic_cast<CTestClientHalf*>(object->GetMapHalf());
}
