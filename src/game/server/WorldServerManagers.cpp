// What the objects, units and records of the server world reach through their world: its AI map,
// players, units' brains and the order resets of units.
#include <strings.h>

#include "ai/map/AIObjectGrid.h"
#include "game/players/Player.h"
#include "game/server/AppPaths.h"
#include "game/server/WorldServer.h"
#include "game/server/ZoneScript.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

namespace {

// The AI map and its object grid as the static objects and the records use them.
class CWorldAIMapServices : public CAIMapServices {
public:
    explicit CWorldAIMapServices(CAIMap& map) : m_Map(map) {}

    void FindUnitsInRadius(const CVector& point, float radius, std::vector<CMapObject*>& units) override
    {
        std::vector<CUnit*> found;
        m_Map.GetObjectGrid().FindUnitsInRadius(point, found, radius);
        units.assign(found.begin(), found.end());
    }
    void Insert(CMapObject* object) override { m_Map.GetObjectGrid().Insert(object); }
    void Remove(CMapObject* object) override { m_Map.GetObjectGrid().Remove(object); }
    bool Move(CMapObject* object, const CVector& position) override
    {
        return m_Map.GetObjectGrid().Move(object, position);
    }
    void BeginUpdate() override { m_Map.BeginUpdate(); }
    void EndUpdate() override { m_Map.EndUpdate(); }
    void SetStampingFlag(uint8_t) override {}
    bool HasFreeNeighbour(CMapObject* unit) override
    {
        auto* u = dynamic_cast<CUnit*>(unit);
        return u != nullptr && m_Map.HasFreeNeighbour(u);
    }
    CVector FindNearestFreePoint(CMapObject* unit, const CVector& point) override
    {
        CVector target = unit != nullptr ? unit->m_LocalPosition : point;
        if (auto* u = dynamic_cast<CUnit*>(unit))
            m_Map.FindNearestFreePoint(u, point, target);
        return target;
    }

private:
    CAIMap& m_Map;
};

// The server world draws nothing: its objects have a model name and bounds but no figure parts.
class CServerFigures : public CFigureServices {
public:
    CModelSet* GetModelSet(const char*) override { return nullptr; }
    CFigurePart* MakePart(const char*, const char*, CModelSet*, const float*, bool, bool) override { return nullptr; }
    void PreparePart(CFigurePart*, CLinkResource*, const float*) override {}
    void FillNodeRecord(CModelSet*, int, const float*, CNodeRecord&) override {}
};

} // namespace

CFigureServices* CWorldServer::GetServerFigures()
{
    static CServerFigures figures;
    return &figures;
}

CAIMapServices* CWorldServer::GetObjectAIMap()
{
    if (!aiMapServices)
        aiMapServices = std::make_unique<CWorldAIMapServices>(aiMap);
    return aiMapServices.get();
}

CUnitPlayerLink* CWorldServer::GetPlayerLink(CUnitOwner* player)
{
    return dynamic_cast<CUnitPlayerLink*>(player);
}

std::unique_ptr<CUnitBrainLink> CWorldServer::CreateBrain(CUnitServer* half)
{
    return brainFactory ? brainFactory(half) : nullptr;
}

bool CWorldServer::AreFriends(int32_t a, int32_t b)
{
    return a == b;
}

void CWorldServer::RunZoneScript(const std::string& text, int flag)
{
    if (zoneScript != nullptr)
        zoneScript->Compile(text, flag);
}

void CWorldServer::ResetOrders(CMapObject* unit)
{
    auto* u = dynamic_cast<CUnit*>(unit);
    if (auto* half = u != nullptr ? dynamic_cast<CUnitServer*>(u->GetHalf()) : nullptr)
        half->ResetOrders();
}

CMotionTarget* CWorldServer::FindMotionTarget(int32_t key)
{
    return dynamic_cast<CUnit*>(GetObject(key));
}

CUnitItemManager* CWorldServer::GetUnitItemManager()
{
    return &itemManager;
}

CUnitOwner* CWorldServer::FindPlayer(int32_t id)
{
    return dynamic_cast<CUnitOwner*>(GetPlayer(id));
}

bool CWorldServer::IsFreeForMovement(const CVector& point, int movementClass)
{
    return aiMap.IsLoaded() && aiMap.IsPassable(movementClass, point);
}

std::string CWorldServer::GetResourcesPath()
{
    return g_appPaths.resourcesPath;
}
