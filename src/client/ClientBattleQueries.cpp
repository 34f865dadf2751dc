// What the battle screen asks of the client world: the objects under the pointer and in the
// selection band, by the screen rectangles the last frame recorded, and the zone's exits.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "client/WorldClient.h"
#include "game/players/Player.h"
#include "render/TransformPipeline.h"
#include "render/Visualizator.h"
#include "world/objects/MapObject.h"
#include "world/objects/Object3DSpecific.h"
#include "world/units/Unit.h"
#include "platform/NoCase.h"

namespace {

// The rectangle is half-open: left and top edges count, right and bottom do not. With {10, 10, 20,
// 20}, x = 10 and x = 19 are inside and x = 20 is outside, so a rectangle of no width holds
// nothing.
bool Holds(const int32_t* r, int32_t x, int32_t y)
{
    return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
}

} // namespace

// Replaces hitList and rewinds hitCursor, the state that HitAtCursor and NextUnitOfHits then walk;
// hits of an earlier query are lost.
int CWorldClient::CollectHits(int32_t x, int32_t y, bool byParts)
{
    hitList.clear();
    hitCursor = 0;
    for (const SScreenRect& record : screenRects) {
        if (!Holds(record.rect, x, y))
            continue;
        // The record is last frame's; the figure itself must confirm that it covers the point.
        CMapObject* object = GetObject(record.key);
        CObject3DSpecific* half = object != nullptr ? object->GetHalf3D() : nullptr;
        if (half == nullptr || !(byParts ? half->HitTestParts(x, y) : half->HitTestPoint(x, y)))
            continue;
        hitList.push_back(record);
    }
    // Living before dead, and within each the nearest first, by the depth under the current view.
    const CTransformPipeline* pipeline = m_visualizator != nullptr ? m_visualizator->GetPipeline() : nullptr;
    // Without a view matrix each depth becomes 0, and hits are then ordered only by living before
    // dead.
    const float* view = pipeline != nullptr && pipeline->stacks[STACK_CAMERA_VIEW].depth > 0
                            ? pipeline->Top(STACK_CAMERA_VIEW)
                            : nullptr;
    struct SHitOrder {
        bool dead;
        float depth;
    };
    std::vector<std::pair<SHitOrder, SScreenRect>> order;
    order.reserve(hitList.size());
    for (const SScreenRect& record : hitList) {
        // No null check is needed: the loop above kept only records whose key found an object.
        CMapObject* object = GetObject(record.key);
        const CVector& p = object->m_LocalPosition;
        const float depth = view != nullptr ? view[8] * p.x + view[9] * p.y + view[10] * p.z + view[11] : 0.0f;
        order.push_back({{object->IsDead(), depth}, record});
    }
    // Living hits at depths 30 and 12 and a dead one at 5 come out as 12, 30, 5. Equal depths keep
    // the order of screenRects, because the sort is stable.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        if (a.first.dead != b.first.dead)
            return !a.first.dead;
        return a.first.depth < b.first.depth;
    });
    for (size_t i = 0; i < order.size(); ++i)
        hitList[i] = order[i].second;
    return static_cast<int>(hitList.size());
}

// Skips keys that no longer find an object, but does not step past the hit it returns; a caller
// that wants the next one must advance hitCursor first.
CMapObject* CWorldClient::HitAtCursor()
{
    for (; hitCursor < hitList.size(); ++hitCursor)
        if (CMapObject* object = GetObject(hitList[hitCursor].key))
            return object;
    return nullptr;
}

CMapObject* CWorldClient::FindObjectAt(int32_t x, int32_t y)
{
    CollectHits(x, y, false);
    return HitAtCursor();
}

CMapObject* CWorldClient::FindObjectAtParts(int32_t x, int32_t y)
{
    CollectHits(x, y, true);
    return HitAtCursor();
}

// Leaves hitCursor on the unit it returns, so a second call without advancing gives the same unit.
CMapObject* CWorldClient::NextUnitOfHits()
{
    for (CMapObject* object = HitAtCursor(); object != nullptr; ++hitCursor, object = HitAtCursor())
        if (object->GetClassId() == ClassId::CUnit)
            return object;
    return nullptr;
}

// Collects afresh on each call, so the search starts again from the front hit.
CMapObject* CWorldClient::FindNextUnit(int32_t x, int32_t y)
{
    FindObjectAtParts(x, y);
    return NextUnitOfHits();
}

// The parts test has the first say; only when it yields no unit is the list rebuilt with the point
// test.
CMapObject* CWorldClient::FindUnitAt(int32_t x, int32_t y)
{
    if (CMapObject* unit = FindNextUnit(x, y))
        return unit;
    FindObjectAt(x, y);
    return NextUnitOfHits();
}

// Appends to out without clearing it. The recorded rectangle is not consulted here, only its key;
// the figure itself is tested against the band.
void CWorldClient::CollectObjectsInRect(const RECT& rect, std::vector<CMapObject*>& out)
{
    const int32_t band[4] = {rect.left, rect.top, rect.right, rect.bottom};
    for (const SScreenRect& record : screenRects) {
        CMapObject* object = GetObject(record.key);
        CObject3DSpecific* half = object != nullptr ? object->GetHalf3D() : nullptr;
        if (half != nullptr && half->HitTestRect(band))
            out.push_back(object);
    }
}

// A unit wins even over a nearer object of another class; failing that, the front hit of whatever
// class is taken.
CMapObject* CWorldClient::PickUnitAt(int32_t x, int32_t y)
{
    if (CMapObject* unit = FindUnitAt(x, y))
        return unit;
    return FindObjectAt(x, y);
}

// Passes over units and objects whose use flag is 0, however near they are.
CMapObject* CWorldClient::PickObject(int32_t x, int32_t y)
{
    FindObjectAt(x, y);
    for (CMapObject* object = HitAtCursor(); object != nullptr; ++hitCursor, object = HitAtCursor())
        if (object->GetClassId() != ClassId::CUnit && object->GetUseFlag() != 0)
            return object;
    return nullptr;
}

std::vector<CMapObject*> CWorldClient::ObjectsInScreenRect(const RECT& rect)
{
    std::vector<CMapObject*> out;
    CollectObjectsInRect(rect, out);
    return out;
}

bool CWorldClient::IsPointInExit(const CVector& point, int32_t exit) const
{
    // The sign is tested before the cast, so the -1 that FindExitContaining gives for no exit is
    // turned away here.
    if (exit < 0 || static_cast<size_t>(exit) >= zoneStart.exits.size())
        return false;
    const SZoneExit& e = zoneStart.exits[static_cast<size_t>(exit)];
    // The area is the exit's second rectangle turned by its angle about its middle.
    const float* r = e.removeRect;
    const float mx = (r[0] + r[2]) * 0.5f, my = (r[1] + r[3]) * 0.5f;
    const float c = std::cos(e.rectAngle), s = std::sin(e.rectAngle);
    const float dx = point.x - mx, dy = point.y - my;
    // Turns the offset back by the angle, into the rectangle's own axes. For {0, 0, 4, 2} turned a
    // quarter, the point (2, 2.5) has offset (0, 1.5), which becomes (1.5, 0) and lies inside the
    // half-sizes 2 and 1.
    const float lx = dx * c + dy * s, ly = -dx * s + dy * c;
    // Unlike in Holds, points on any edge count as inside.
    return std::fabs(lx) <= (r[2] - r[0]) * 0.5f && std::fabs(ly) <= (r[3] - r[1]) * 0.5f;
}

int32_t CWorldClient::FindExitContaining(const CVector& point) const
{
    // The screens ask as the zone's own query answers: only the exact name "none" leads nowhere.
    int32_t found = -1;
    return FindExitAt(point.x, point.y, &found) ? found : -1;
}

// An index out of range, -1 included, reads as "none", so the result of FindExitContaining can be
// passed straight in.
std::string CWorldClient::GetExitZoneName(int32_t exit) const
{
    if (exit < 0 || static_cast<size_t>(exit) >= zoneStart.exits.size())
        return "none";
    return zoneStart.exits[static_cast<size_t>(exit)].zoneName;
}

CMotionTarget* CWorldClient::CClientUnitWorld::FindMotionTarget(int32_t key)
{
    // The cast gives null both for an unknown key and for an object that is no unit.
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
