// What the battle screen asks of the client world: the objects under the pointer and in the
// selection band, by the screen rectangles the last frame recorded, and the zone's exits.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "client/WorldClient.h"
#include "game/players/Player.h"
#include "world/objects/MapObject.h"
#include "world/units/Unit.h"
#include "platform/NoCase.h"

namespace {

bool Holds(const int32_t* r, int32_t x, int32_t y)
{
    return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
}

int64_t Area(const int32_t* r)
{
    return static_cast<int64_t>(r[2] - r[0]) * (r[3] - r[1]);
}

} // namespace

CMapObject* CWorldClient::PickUnitAt(int32_t x, int32_t y)
{
    CMapObject* best = nullptr;
    bool bestIsUnit = false;
    int64_t bestArea = std::numeric_limits<int64_t>::max();
    for (const SScreenRect& record : screenRects) {
        if (!Holds(record.rect, x, y))
            continue;
        CMapObject* object = GetObject(record.key);
        if (object == nullptr)
            continue;
        const bool unit = dynamic_cast<CUnit*>(object) != nullptr;
        const int64_t area = Area(record.rect);
        // Units win over other objects; among equals the smaller (nearer-looking) rectangle.
        if (best == nullptr || (unit && !bestIsUnit) || (unit == bestIsUnit && area < bestArea)) {
            best = object;
            bestIsUnit = unit;
            bestArea = area;
        }
    }
    return best;
}

CMapObject* CWorldClient::PickObject(int32_t x, int32_t y)
{
    CMapObject* best = nullptr;
    int64_t bestArea = std::numeric_limits<int64_t>::max();
    for (const SScreenRect& record : screenRects) {
        if (!Holds(record.rect, x, y))
            continue;
        CMapObject* object = GetObject(record.key);
        if (object == nullptr || dynamic_cast<CUnit*>(object) != nullptr || object->GetUseFlag() == 0)
            continue;
        if (Area(record.rect) < bestArea) {
            best = object;
            bestArea = Area(record.rect);
        }
    }
    return best;
}

std::vector<CMapObject*> CWorldClient::ObjectsInScreenRect(const RECT& rect)
{
    std::vector<CMapObject*> out;
    for (const SScreenRect& record : screenRects) {
        const int32_t cx = (record.rect[0] + record.rect[2]) / 2, cy = (record.rect[1] + record.rect[3]) / 2;
        if (cx < rect.left || cx > rect.right || cy < rect.top || cy > rect.bottom)
            continue;
        if (CMapObject* object = GetObject(record.key);
            object != nullptr && std::find(out.begin(), out.end(), object) == out.end())
            out.push_back(object);
    }
    return out;
}

bool CWorldClient::IsPointInExit(const CVector& point, int32_t exit) const
{
    if (exit < 0 || static_cast<size_t>(exit) >= zoneStart.exits.size())
        return false;
    const SZoneExit& e = zoneStart.exits[static_cast<size_t>(exit)];
    // The area is the exit's second rectangle turned by its angle about its middle.
    const float* r = e.removeRect;
    const float mx = (r[0] + r[2]) * 0.5f, my = (r[1] + r[3]) * 0.5f;
    const float c = std::cos(e.rectAngle), s = std::sin(e.rectAngle);
    const float dx = point.x - mx, dy = point.y - my;
    const float lx = dx * c + dy * s, ly = -dx * s + dy * c;
    return std::fabs(lx) <= (r[2] - r[0]) * 0.5f && std::fabs(ly) <= (r[3] - r[1]) * 0.5f;
}

int32_t CWorldClient::FindExitContaining(const CVector& point) const
{
    for (size_t i = 0; i < zoneStart.exits.size(); ++i)
        if (platform::LowerCase(zoneStart.exits[i].zoneName) != "none" && IsPointInExit(point, static_cast<int32_t>(i)))
            return static_cast<int32_t>(i);
    return -1;
}

std::string CWorldClient::GetExitZoneName(int32_t exit) const
{
    if (exit < 0 || static_cast<size_t>(exit) >= zoneStart.exits.size())
        return "none";
    return zoneStart.exits[static_cast<size_t>(exit)].zoneName;
}

CMotionTarget* CWorldClient::CClientUnitWorld::FindMotionTarget(int32_t key)
{
    return dynamic_cast<CUnit*>(m_world.GetObject(key));
}

CUnitItemManager* CWorldClient::CClientUnitWorld::GetItemManager()
{
    return m_world.GetItemManager();
}

CUnitOwner* CWorldClient::CClientUnitWorld::GetLocalPlayer()
{
    return m_world.GetLocalPlayer();
}
