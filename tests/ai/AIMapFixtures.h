// Zone maps written to a temporary folder and loaded into an AI map, and a small server world of
// units and static objects with body parts for the footprint, grid and sight tests.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/navigation/map/AIMap.h"
#include "runtime/Settings.h"
#include "core/base/ReportError.h"
#include "core/objects/BaseManager.h"
#include "support/TempDir.h"
#include "world/objects/MapObject.h"
#include "world/objects/WorldServices.h"
#include "world/units/Unit.h"
#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"
#include "writers/ZoneMapWriter.h"

namespace ai_fixtures {

// Height scale 51.1 gives the height factor 10: one AI height unit is a tenth of a world unit.
constexpr float kScale = 51.1f;

inline const char* kTileDesc = R"(
[0]
string Name = "grass"
int CostMul = 1
[1]
string Name = "mud"
int CostMul = 5
int StepSound = 40
[2]
string Name = "rock"
int CostMul = 71
)";

// A flat map of the given sectors at ground height 1.0, tile index 0 everywhere (AI type 0).
inline CZoneMap FlatMap(int sectorsX = 1, int sectorsY = 1, float ground = 1.0f)
{
    CZoneMap map("zone", sectorsX, sectorsY, kScale);
    map.tileTypes = {0, 1, 2, 3};
    map.materialKinds = {2, 0};
    for (int y = 0; y < map.GetVerticesY(); ++y)
        for (int x = 0; x < map.GetVerticesX(); ++x)
            map.SetGround(x, y, ground);
    return map;
}

// Writes "zone.mpr" and "res/aiinfo.res" and points the resources path at the latter.
class CMapFiles {
public:
    explicit CMapFiles(const CZoneMap& map, const std::string& tileDesc = kTileDesc)
    {
        CResWriter archive;
        map.AddTo(archive);
        archive.Write(MapPath());
        WriteAiInfo(tileDesc);
        m_OldResources = g_settings.resourcesPath;
        g_settings.resourcesPath = dir.Path() + "/res/";
        SetFatalReportsThrow(true);
    }
    ~CMapFiles()
    {
        g_settings.resourcesPath = m_OldResources;
        SetFatalReportsThrow(false);
    }
    void WriteAiInfo(const std::string& tileDesc, bool withNormals = true)
    {
        dir.Write("res/placeholder", "");
        std::string error;
        EXPECT_TRUE(::WriteAiInfo(dir.File("res/aiinfo.res"), tileDesc, error)) << error;
        if (!withNormals) {
            // The same archive without its table of normals.
            std::vector<uint8_t> reg;
            EXPECT_TRUE(CompileRegSource(tileDesc, "tileDesc", reg, error)) << error;
            CResWriter info;
            info.Add("tileDesc.reg", reg);
            info.Write(dir.File("res/aiinfo.res"));
        }
    }
    std::string MapPath() const { return dir.File("zone.mpr"); }

    TempDir dir;

private:
    std::string m_OldResources;
};

#ifdef BRANTOVELLE_GAME_DIR
// Loads a zone map of the built sample installation ("island.mpr", "hills.mpr") with its tile types.
inline int LoadInstalledMap(CAIMap& map, const std::string& name)
{
    const std::string game = BRANTOVELLE_GAME_DIR;
    const std::string old = g_settings.resourcesPath;
    g_settings.resourcesPath = game + "/res/";
    const int loaded = map.Load((game + "/" + name).c_str());
    g_settings.resourcesPath = old;
    return loaded;
}
#endif

// A map loaded from files, inside an update so that tests can see what Load leaves.
struct CLoadedMap {
    explicit CLoadedMap(const CZoneMap& zone) : files(zone) { loaded = map.Load(files.MapPath().c_str()); }
    CMapFiles files;
    CAIMap map;
    int loaded = 0;
};

// One body part of a static object's model.
struct SPart {
    std::string name;
    CVector low, high;
    uint32_t flags = 0;
};

inline constexpr uint32_t PartFlags(int kind, int transparency, bool floor = false)
{
    return static_cast<uint32_t>(kind << 3) | static_cast<uint32_t>(transparency << 6) | (floor ? 1u << 10 : 0u);
}

class CStaticObject : public CMapObject {
public:
    const char* GetClassName() const override { return "CStaticObject"; }
    ClassId GetClassId() const override { return ClassId::CStone; }
    bool BlocksPath() override { return rebuildsGraph; }
    bool rebuildsGraph = true;
};

// The skeleton of a static model: its nodes are its body parts, all at the model's origin.
class CPartsAnimation : public CObjectAnimation {
public:
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "CPartsAnimation"; }
    ClassId GetClassId() const override { return ClassId::CAnimationSystem2; }
    void SetOwner(CObject3D*) override {}
    void AttachFigure(CFigurePart*) override {}
    void DetachFigure(CFigurePart*) override {}
    void DetachAll() override {}
    void SetModel(const char*) override {}
    void SetMorphParameters(float, float, float) override {}
    void SetAnimation(const char*) override {}
    void SetTime(float) override {}
    void ApplyRootMotion() override {}
    void Update() override {}
    void GetNodeNames(std::vector<std::string>& out) override { out = names; }
    int GetNodeCount() override { return static_cast<int>(names.size()); }
    CVector GetNodePosition(int) override { return {}; }
    void ReleaseNodeFigures() override {}
    std::vector<std::string> names;
};

class CAITestWorld : public CManagerOwner, public CObjectWorld, public CFigureServices {
public:
    class CManager : public CBaseManager {
    public:
        CBaseObject* CreateInstance(int32_t type) override
        {
            if (type == static_cast<int32_t>(ClassId::CUnit))
                return new CUnit;
            return new CStaticObject;
        }
        const char* GetClassName() const override { return "CManager"; }
        ClassId GetClassId() const override { return ClassId::CMapObjectManager; }
    };

    CAITestWorld() { objects.Create(this); }
    ~CAITestWorld() override
    {
        for (CMapObject* object : held)
            object->Release();
        objects.DestroyAll();
    }

    CWorld* GetWorld() override { return nullptr; }
    CFigureServices* GetFigureManager() override { return this; }
    CBaseManager* GetMapObjectManager() override { return &objects; }
    CLinkResource* BuildLinkResource(const char*, const std::vector<std::string>*, const float*) override { return nullptr; }
    float GetHeight(float, float) override { return 0.0f; }
    void MoveObject(CMapObject*, const CVector&) override {}
    int32_t GetUpdateCounter() override { return 0; }
    CModelSet* GetModelSet(const char*) override { return nullptr; }
    CFigurePart* MakePart(const char*, const char*, CModelSet*, const float*, bool, bool) override { return nullptr; }
    void PreparePart(CFigurePart*, CLinkResource*, const float*) override {}
    void FillNodeRecord(CModelSet*, int node, const float*, CNodeRecord& record) override
    {
        const SPart& part = m_Building[static_cast<size_t>(node)];
        record.flags = part.flags;
        record.boxLow = part.low;
        record.boxHigh = part.high;
    }

    CUnit* AddUnit(float x, float y, float radius = 0.4f, int movementClass = 3)
    {
        auto* unit = static_cast<CUnit*>(objects.RegisterInstant(static_cast<int32_t>(ClassId::CUnit), -1));
        unit->AddRef();
        held.push_back(unit);
        unit->m_LocalPosition = {x, y, 0.0f};
        unit->collisionRadius = radius;
        unit->movementClass = movementClass;
        return unit;
    }

    CStaticObject* AddStatic(const std::vector<SPart>& parts, CVector position, const CQuaternion& orientation = {})
    {
        auto* object = static_cast<CStaticObject*>(objects.RegisterInstant(1, -1));
        object->AddRef();
        held.push_back(object);
        auto* skeleton = new CPartsAnimation;
        for (const SPart& part : parts)
            skeleton->names.push_back(part.name);
        m_Skeletons.emplace_back(skeleton);
        object->SetAnimationSystem(skeleton);
        m_Building = parts;
        object->ComputeBounds("model");
        object->m_LocalPosition = position;
        object->m_LocalOrientation = orientation;
        return object;
    }

    CManager objects;
    std::vector<CMapObject*> held;

private:
    std::vector<SPart> m_Building;
    std::vector<std::unique_ptr<CPartsAnimation>> m_Skeletons;
};

// A post of the kind inside one cell around (x, y), from the ground up to the height.
inline std::vector<SPart> Post(int kind, int transparency, float height = 5.0f, float half = 0.05f)
{
    return {{"post", {-half, -half, 0.0f}, {half, half, height}, PartFlags(kind, transparency)}};
}

} // namespace ai_fixtures
