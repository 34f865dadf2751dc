// Zone maps written to a temporary folder and loaded into an AI map, and a small server world of
// units and static objects with body parts for the footprint, grid and sight tests.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "models/manager/FigureManager.h"
#include "models/manager/ModelSet.h"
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
    const int loaded = map.Load((game + "/maps/" + name).c_str());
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

class CAITestWorld : public CManagerOwner, public CObjectWorld {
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
    // No archives: the objects of these tests get their node boxes by hand.
    CFigureManager* GetFigureManager() override { return &figures; }
    CBaseManager* GetMapObjectManager() override { return &objects; }
    CLinkResource* BuildLinkResource(const char*, const std::vector<std::string>*, const float*) override { return nullptr; }
    float GetHeight(float, float) override { return 0.0f; }
    void MoveObject(CMapObject*, const CVector&) override {}
    int32_t GetUpdateCounter() override { return 0; }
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
        // The model's nodes are its body parts, all at the model's origin.
        std::vector<std::string> names;
        std::vector<CNodeRecord> records;
        for (const SPart& part : parts) {
            names.push_back(part.name);
            CNodeRecord record;
            record.flags = part.flags | PART_ATTACHED;
            record.boxLow = part.low;
            record.boxHigh = part.high;
            records.push_back(record);
        }
        object->SetNodeRecords(std::move(names), std::move(records));
        object->m_LocalPosition = position;
        object->m_LocalOrientation = orientation;
        return object;
    }

    CManager objects;
    std::vector<CMapObject*> held;

    CFigureManager figures;
};

// A post of the kind inside one cell around (x, y), from the ground up to the height.
inline std::vector<SPart> Post(int kind, int transparency, float height = 5.0f, float half = 0.05f)
{
    return {{"post", {-half, -half, 0.0f}, {half, half, height}, PartFlags(kind, transparency)}};
}

} // namespace ai_fixtures
