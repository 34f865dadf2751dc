/*
 * Wraps units in side views, so that the relations can read and change sides and state flags
 * through CSideUnit alone. A view holds a reference to its unit and writes straight through to it,
 * so it must not outlive the unit. Views made by ForEachUnit last for one visit only.
 */
#include "game/server/WorldSideUnits.h"

#include <vector>

#include "game/players/Player.h"
#include "world/units/Unit.h"

int32_t CUnitSide::GetSide() const
{
    return m_Unit.side;
}

uint32_t CUnitSide::GetHostileSides() const
{
    return m_Unit.hostileSides;
}

void CUnitSide::StoreHostileSides(uint32_t mask)
{
    if (mask == m_Unit.hostileSides)
        return;
    // The mask holds every old side, so it only adds: from 3 to 7 adds, while from 3 to 5 drops a
    // side and replaces the set.
    if ((mask & m_Unit.hostileSides) == m_Unit.hostileSides)
        m_Unit.AddHostileSides(mask);
    else
        m_Unit.SetHostileSides(mask);
}

void CUnitSide::SetStateFlags(uint32_t flags)
{
    m_Unit.SetState(m_Unit.GetState() | flags);
}

std::vector<CSideUnit*> CUnitSide::GetGroupMembers()
{
    // The returned pointers lead into m_Group, so they hold only until the next call or the end of
    // this view.
    m_Group.clear();
    std::vector<CSideUnit*> members;
    auto* player = dynamic_cast<CPlayer*>(m_Unit.GetOwnerPlayer());
    if (player == nullptr)
        return members;
    for (const auto& [key, object] : player->ownedUnits)
        if (auto* unit = dynamic_cast<CUnit*>(object)) {
            m_Group.push_back(std::make_unique<CUnitSide>(*unit));
            members.push_back(m_Group.back().get());
        }
    return members;
}

void CWorldSideUnits::ForEachUnit(const std::function<void(CSideUnit&)>& visit)
{
    // A visit may change a unit but never the world's objects; the list is still taken first.
    std::vector<CUnit*> units;
    for (const auto& [key, object] : m_Objects)
        if (auto* unit = dynamic_cast<CUnit*>(object))
            units.push_back(unit);
    for (CUnit* unit : units) {
        CUnitSide side(*unit);
        visit(side);
    }
}
