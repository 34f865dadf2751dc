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
        zoneScript->Load(text, flag);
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
    return zoneMap.Map().IsLoaded() && zoneMap.Map().IsPassable(movementClass, point);
}

std::string CWorldServer::GetResourcesPath()
{
    return g_appPaths.resourcesPath;
}
