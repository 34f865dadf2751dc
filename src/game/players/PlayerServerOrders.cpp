// The unit orders of the server end: packets 48 to 59. Every order acts only on units that the
// sending player owns; a listed unit of anyone else is skipped with a line on the net stream. Counts
// are capped by the bytes present, points must lie in the zone, and whatever the order hands to a
// unit's brain goes through the unit's Player motivation.
#include <algorithm>
#include <set>

#include "runtime/ConsoleStream.h"
#include "game/players/PacketFields.h"
#include "game/players/Player.h"
#include "ai/brain/PlayerMotivationLink.h"
#include "game/players/PlayerServer.h"
#include "game/players/PlayerWorld.h"
#include "world/objects/MapObject.h"
#include "world/units/Unit.h"

namespace {

constexpr uint32_t kTakesNoOrders = 0x800000;
// Hit locations: the six body parts and 6, the whole body; -1 aims at none in particular.
constexpr int32_t kLastHitLocation = 6;
constexpr int32_t kLastMoveMode = 3;

bool IsActionSlot(int32_t action)
{
    const auto bits = static_cast<uint32_t>(action);
    if (bits & kQuickItemAction)
        return (bits & ~kQuickItemAction) < static_cast<uint32_t>(CUnit::kQuickSlots);
    return bits < static_cast<uint32_t>(CUnit::kSpellSlots);
}

bool IsInteractionKind(int32_t kind)
{
    return kind == 0 || kind == 1 || kind == 2 || kind == 101013;
}

float DistanceSquared2D(const CVector& a, const CVector& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

} // namespace

CMapObject* CPlayerServer::FindOwnedUnit(int32_t key, UnitTest test, int32_t* refused)
{
    if (key == -1)
        return nullptr;
    CMapObject* unit = m_world.FindObject(key);
    if (unit == nullptr || !player->OwnsUnit(key)) {
        if (refused != nullptr)
            ++*refused;
        else
            NetOut() << "Order of player " << player->playerId << " names unit " << key << " it does not own\n";
        return nullptr;
    }
    if ((test == UnitTest::Eligible || test == UnitTest::Usable) && (unit->GetState() & kTakesNoOrders) != 0)
        return nullptr;
    if ((test == UnitTest::Usable || test == UnitTest::Living) && unit->IsDead())
        return nullptr;
    return unit;
}

bool CPlayerServer::ReadOwnedUnits(CStateStream& in, std::vector<CMapObject*>& units, int32_t& count)
{
    if (!ReadCount(in, 4, count))
        return false;
    // A list may name any number of units the player does not own: one line tells of them all,
    // so that a client cannot fill the log.
    int32_t refused = 0;
    int32_t firstRefused = -1;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t key = in.ReadInt32();
        const int32_t before = refused;
        CMapObject* unit = FindOwnedUnit(key, UnitTest::Eligible, &refused);
        if (refused != before && firstRefused == -1)
            firstRefused = key;
        if (unit != nullptr && std::find(units.begin(), units.end(), unit) == units.end())
            units.push_back(unit);
    }
    if (refused == 1)
        NetOut() << "Order of player " << player->playerId << " names unit " << firstRefused << " it does not own\n";
    else if (refused > 1)
        NetOut() << "Order of player " << player->playerId << " names " << refused
                 << " units it does not own, the first " << firstRefused << "\n";
    return in.IsOk();
}

bool CPlayerServer::CheckValue(bool valid, const char* what, int32_t value)
{
    if (!valid)
        NetOut() << "Order of player " << player->playerId << " names " << what << " " << value << ", which no unit has\n";
    return valid;
}

bool CPlayerServer::CheckPoint(const CVector& point)
{
    if (m_world.IsPointInZone(point))
        return true;
    NetOut() << "Order of player " << player->playerId << " aims outside the zone\n";
    return false;
}

int CPlayerServer::OnMoveOrder(CStateStream& in, bool together)
{
    std::vector<CMapObject*> units;
    int32_t count = 0;
    if (!ReadOwnedUnits(in, units, count))
        return 0;
    const int32_t mode = in.ReadInt32();
    const CVector point = ReadVector(in);
    if (!in.IsOk())
        return 0;
    if (units.empty() || !CheckPoint(point))
        return 1;
    std::vector<CVector> positions;
    for (CMapObject* unit : units)
        positions.push_back(unit->m_LocalPosition);
    const std::vector<CVector> offsets = FormationOffsets(positions);
    for (size_t i = 0; i < units.size(); ++i) {
        CPlayerMotivationLink* motivation = m_world.FindPlayerMotivation(units[i]);
        if (motivation == nullptr)
            continue;
        if (together)
            motivation->OrderMove2(point, count > 1, mode != 0, offsets[i]);
        else
            motivation->OrderMove(point, count > 1, mode != 0, offsets[i]);
    }
    return 1;
}

int CPlayerServer::OnAttackOrder(CStateStream& in)
{
    std::vector<CMapObject*> units;
    int32_t count = 0;
    if (!ReadOwnedUnits(in, units, count))
        return 0;
    const int32_t flag = in.ReadInt32();
    const int32_t hitLocation = in.ReadInt32();
    const int32_t targetKey = in.ReadInt32();
    if (!in.IsOk())
        return 0;
    CMapObject* target = m_world.FindObject(targetKey);
    if (target == nullptr || !CheckValue(hitLocation >= -1 && hitLocation <= kLastHitLocation, "hit location", hitLocation))
        return 1;
    for (CMapObject* unit : units)
        if (CPlayerMotivationLink* motivation = m_world.FindPlayerMotivation(unit))
            motivation->OrderAttack(target, hitLocation, flag != 0);
    return 1;
}

int CPlayerServer::OnCastAtPoint(CStateStream& in)
{
    const int32_t action = in.ReadInt32();
    const int32_t key = in.ReadInt32();
    const CVector point = ReadVector(in);
    const uint8_t flag = in.ReadUInt8();
    if (!in.IsOk())
        return 0;
    CMapObject* unit = FindOwnedUnit(key, UnitTest::Usable);
    if (unit == nullptr || !CheckPoint(point) || !CheckValue(IsActionSlot(action), "action slot", action))
        return 1;
    if (CPlayerMotivationLink* motivation = m_world.FindPlayerMotivation(unit))
        motivation->OrderCastAtPoint(action, point, flag != 0);
    return 1;
}

int CPlayerServer::OnCastAtObject(CStateStream& in)
{
    const int32_t action = in.ReadInt32();
    const int32_t key = in.ReadInt32();
    const int32_t targetKey = in.ReadInt32();
    const uint8_t flag = in.ReadUInt8();
    if (!in.IsOk())
        return 0;
    CMapObject* target = m_world.FindObject(targetKey);
    CMapObject* unit = FindOwnedUnit(key, UnitTest::Usable);
    if (unit == nullptr || target == nullptr || !CheckValue(IsActionSlot(action), "action slot", action))
        return 1;
    if (CPlayerMotivationLink* motivation = m_world.FindPlayerMotivation(unit))
        motivation->OrderCastAtObject(action, target, flag != 0);
    return 1;
}

int CPlayerServer::OnUnitSetting(uint8_t id, CStateStream& in)
{
    const int32_t key = in.ReadInt32();
    const uint8_t value = in.ReadUInt8();
    if (!in.IsOk())
        return 0;
    switch (id) {
    case 52:
        if (CMapObject* unit = FindOwnedUnit(key, UnitTest::Usable);
            unit != nullptr && CheckValue(value < CUnit::kWeaponSlots, "weapon slot", value))
            m_world.SetWantedWeapon(unit, value);
        break;
    case 53:
        // The move mode is taken by any living unit of the player, even one that takes no orders.
        if (CMapObject* unit = FindOwnedUnit(key, UnitTest::Living);
            unit != nullptr && CheckValue(value <= kLastMoveMode, "move mode", value))
            m_world.SetMoveMode(unit, value);
        break;
    default:
        if (CMapObject* unit = FindOwnedUnit(key, UnitTest::Exists))
            m_world.SetCommandFlag(unit, value);
        break;
    }
    return 1;
}

CMapObject* CPlayerServer::ChooseInteractingUnit(const std::vector<CMapObject*>& units, CMapObject* target,
                                                 int32_t kind)
{
    if (units.size() == 1)
        return units.front();
    std::vector<CMapObject*> candidates = units;
    CMapObject* fallback = nullptr;
    while (!candidates.empty()) {
        auto nearest = candidates.begin();
        float best = 1.0e30f;
        for (auto it = candidates.begin(); it != candidates.end(); ++it) {
            const float d = DistanceSquared2D((*it)->m_LocalPosition, target->m_LocalPosition);
            if (d < best) {
                best = d;
                nearest = it;
            }
        }
        CMapObject* unit = *nearest;
        if (fallback == nullptr)
            fallback = unit;
        if (m_world.CanInteract(unit, target, kind, m_pathSearchesLeft))
            return unit;
        candidates.erase(nearest);
    }
    return fallback;
}

int CPlayerServer::OnInteractOrder(CStateStream& in)
{
    std::vector<CMapObject*> units;
    int32_t count = 0;
    if (!ReadOwnedUnits(in, units, count))
        return 0;
    const int32_t flag = in.ReadInt32();
    const int32_t kind = in.ReadInt32();
    const int32_t value = in.ReadInt32();
    const int32_t targetKey = in.ReadInt32();
    if (!in.IsOk())
        return 0;
    CMapObject* target = m_world.FindObject(targetKey);
    if (target == nullptr || units.empty() || !CheckValue(IsInteractionKind(kind), "interaction kind", kind))
        return 1;
    // A lever is a player's to use only when its record offers it (a gate that only the zone's
    // script opens is not); the clients, which do not know the flag, offer every lever.
    if (kind == 0 && target->GetClassId() == ClassId::CLeverObject && target->GetUseFlag() == 0)
        return 1;
    CMapObject* unit = ChooseInteractingUnit(units, target, kind);
    if (CPlayerMotivationLink* motivation = m_world.FindPlayerMotivation(unit))
        motivation->OrderInteract(target, kind, value, flag != 0);
    return 1;
}

bool CPlayerServer::WouldLeadInCircle(CMapObject* unit, CMapObject* leader)
{
    // The chain from the new leader must not come back to the unit; a chain that loops elsewhere
    // ends at the first unit met twice.
    std::set<CMapObject*> visited{unit};
    for (CMapObject* next = leader; next != nullptr;) {
        if (!visited.insert(next).second)
            return true;
        CPlayerMotivationLink* motivation = m_world.FindPlayerMotivation(next);
        next = motivation != nullptr ? motivation->GetLeader() : nullptr;
    }
    return false;
}

int CPlayerServer::OnLeaderOrder(CStateStream& in)
{
    const int32_t key = in.ReadInt32();
    const int32_t leaderKey = in.ReadInt32();
    if (!in.IsOk())
        return 0;
    CMapObject* unit = FindOwnedUnit(key, UnitTest::Exists);
    CPlayerMotivationLink* motivation = unit != nullptr ? m_world.FindPlayerMotivation(unit) : nullptr;
    if (motivation == nullptr)
        return 1;
    // Only a unit leads; any other object, or none, leaves the unit without a leader.
    CMapObject* leader = leaderKey != -1 ? m_world.FindObject(leaderKey) : nullptr;
    if (leader != nullptr && leader->GetClassId() != ClassId::CUnit)
        leader = nullptr;
    if (leader != nullptr && WouldLeadInCircle(unit, leader)) {
        NetOut() << "Order of player " << player->playerId << " would make unit " << key << " follow itself\n";
        return 1;
    }
    motivation->SetLeader(leader);
    return 1;
}

int CPlayerServer::OnUnitOrder(uint8_t id, CStateStream& in)
{
    switch (id) {
    case 48:
        return OnMoveOrder(in, false);
    case 58:
        return OnMoveOrder(in, true);
    case 49:
        return OnAttackOrder(in);
    case 50:
        return OnCastAtPoint(in);
    case 51:
        return OnCastAtObject(in);
    case 52:
    case 53:
    case 59:
        return OnUnitSetting(id, in);
    case 54:
        return OnInteractOrder(in);
    case 56: {
        // Consumed and accepted; the unit is not touched.
        in.ReadInt32();
        in.ReadInt32();
        return in.IsOk() ? 1 : 0;
    }
    case 57:
        return OnLeaderOrder(in);
    default:
        // 55 and anything else: no client sends it.
        return 0;
    }
}
