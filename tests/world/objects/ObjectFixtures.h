// Small worlds for the world-object tests: a world with a map-object manager and a half manager,
// a figure manager, link resources and animation systems that record what they are asked.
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

class CTestFigure : public CFigurePart {
public:
    explicit CTestFigure(std::string partName) : name(std::move(partName)) {}
    int Init() override { return 1; }
    void Done() override {}
    const char* GetName() override { return name.c_str(); }
    const char* GetClassName() const override { return "CTestFigure"; }
    ClassId GetClassId() const override { return ClassId::CFigure; }

    std::string name;
};

class CTestLink : public CLinkResource {
public:
    bool HasEntry(const char* name) const override { return entries.count(name) != 0; }
    const CLinkEntry* GetEntry(const char* name) const override
    {
        auto found = entries.find(name);
        return found != entries.end() ? &found->second : nullptr;
    }

    std::map<std::string, CLinkEntry> entries;
};

class CTestFigureManager : public CFigureServices {
public:
    CModelSet* GetModelSet(const char*) override { return nullptr; }
    CFigurePart* MakePart(const char*, const char* part, CModelSet*, const float*, bool, bool) override
    {
        if (refuse.count(part) != 0)
            return nullptr;
        auto figure = std::make_unique<CTestFigure>(part);
        figure->AddRef(); // the figure manager's own count
        figure->boxLow = {-1, -1, 0};
        figure->boxHigh = {1, 1, 2};
        figures.push_back(std::move(figure));
        return figures.back().get();
    }
    void PreparePart(CFigurePart* part, CLinkResource*, const float*) override { prepared.push_back(part); }
    void FillNodeRecord(CModelSet*, int node, const float*, CNodeRecord& record) override
    {
        record.boxLow = {-1, -1, 0};
        record.boxHigh = {1, 1, static_cast<float>(node + 1)};
    }

    std::vector<std::unique_ptr<CTestFigure>> figures;
    std::vector<CFigurePart*> prepared;
    std::map<std::string, int> refuse;
};

class CTestAnimation : public CObjectAnimation {
public:
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "CTestAnimation"; }
    ClassId GetClassId() const override { return ClassId::CAnimationSystem2; }

    void SetOwner(CObject3D* newOwner) override { owner = newOwner; }
    void AttachFigure(CFigurePart* part) override { attached.push_back(part); }
    void DetachFigure(CFigurePart* part) override { std::erase(attached, part); }
    void DetachAll() override { attached.clear(); }
    void SetModel(const char* model) override { this->model = model; }
    void SetMorphParameters(float x, float, float) override { morphX = x; }
    void SetAnimation(const char* name) override { animation = name != nullptr ? name : "(none)"; }
    void SetTime(float t) override { time = t; }
    void ApplyRootMotion() override {}
    void Update() override { ++updates; }
    void GetNodeNames(std::vector<std::string>& names) override { names = nodes; }
    int GetNodeCount() override { return static_cast<int>(nodes.size()); }
    CVector GetNodePosition(int node) override { return {static_cast<float>(node), 0, 0}; }
    void ReleaseNodeFigures() override { ++releasedNodes; }

    CObject3D* owner = nullptr;
    std::vector<CFigurePart*> attached;
    std::vector<std::string> nodes;
    std::string model;
    std::string animation;
    float morphX = -1;
    float time = -1;
    int updates = 0;
    int releasedNodes = 0;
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
    }

    CWorld* GetWorld() override { return nullptr; }
    CFigureServices* GetFigureManager() override { return &figures; }
    CBaseManager* GetMapObjectManager() override { return &objects; }
    CLinkResource* BuildLinkResource(const char* model, const std::vector<std::string>*, const float* morph) override
    {
        ++linkBuilds;
        if (links.count(model) == 0)
            return nullptr;
        auto* link = new CTestLink;
        link->entries = links[model];
        // Attachment word 13 follows the first morph parameter.
        for (auto& entry : link->entries)
            std::memcpy(&entry.second.attachment[13], &morph[0], 4);
        return link;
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
    CTestFigureManager figures;
    // The link entries of each model that has a link resource.
    std::map<std::string, std::map<std::string, CLinkEntry>> links;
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
