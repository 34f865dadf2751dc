/*
 * Holds two bit masks per side, where bit j of entry i is side i's view of side j and neither bit
 * set means neutral. SetRelation edits this table and can pass the change on to the masks that
 * units keep themselves, while MarkAttacked changes only the units. A unit can therefore be
 * hostile to a side that its own side's entry calls neutral, until SetRelation updates that bit in
 * the units.
 */
#include "core/objects/Relations.h"

#include "core/streams/DataStream.h"

void CRelations::Reset()
{
    for (int i = 0; i < kSideCount; ++i) {
        m_Friendly[i] = SideBit(i);
        m_Hostile[i] = 0;
    }
}

void CRelations::SetRelation(int32_t i, int32_t j, int32_t relation, bool updateUnits)
{
    if (!IsSide(i))
        return;
    // Only i is range-checked; j wraps modulo 32, so 33 addresses side 1.
    uint32_t bit = SideBit(j);
    switch (static_cast<SideRelation>(relation)) {
    case SideRelation::Friendly:
        // Each case also clears the opposite bit, so no call leaves a pair both friendly and
        // hostile.
        m_Hostile[i] &= ~bit;
        m_Friendly[i] |= bit;
        break;
    case SideRelation::Neutral:
        m_Hostile[i] &= ~bit;
        m_Friendly[i] &= ~bit;
        break;
    case SideRelation::Hostile:
        m_Hostile[i] |= bit;
        m_Friendly[i] &= ~bit;
        break;
    default:
        return;
    }
    if (!updateUnits || m_Units == nullptr)
        return;
    bool hostile = static_cast<SideRelation>(relation) == SideRelation::Hostile;
    m_Units->ForEachUnit([&](CSideUnit& unit) {
        if (unit.GetSide() != i)
            return;
        uint32_t mask = unit.GetHostileSides();
        // Touches just the bit of side j, so hostility the unit has gathered towards other sides
        // stays.
        unit.StoreHostileSides(hostile ? (mask | bit) : (mask & ~bit));
    });
}

SideRelation CRelations::GetRelation(int32_t i, int32_t j) const
{
    if (!IsSide(i))
        return SideRelation::Neutral;
    uint32_t bit = SideBit(j);
    if (m_Friendly[i] & bit)
        return SideRelation::Friendly;
    if (m_Hostile[i] & bit)
        return SideRelation::Hostile;
    return SideRelation::Neutral;
}

uint32_t CRelations::GetHostileMask(int32_t i) const
{
    return IsSide(i) ? m_Hostile[i] : 0xFFFFFFFFu;
}

void CRelations::MarkAttacked(CSideUnit* attacker, CSideUnit* victim) const
{
    if (attacker == nullptr || victim == nullptr)
        return;
    int32_t attackerSide = attacker->GetSide();
    int32_t victimSide = victim->GetSide();
    // Sides outside the table have no relations to consult or mark.
    if (!IsSide(attackerSide) || !IsSide(victimSide))
        return;
    // The victim's side decides, not the attacker's: an attacker of side 3 is bit 0x8, looked up
    // in the victim side's friendly mask.
    uint32_t bit = SideBit(attackerSide);
    if (m_Friendly[victimSide] & bit)
        return;
    victim->StoreHostileSides(victim->GetHostileSides() | bit);
    victim->SetStateFlags(CSideUnit::kHostilityChanged);
    // Group members gain the bit whatever their own side, but the state flag is set on the victim
    // alone.
    for (CSideUnit* member : victim->GetGroupMembers()) {
        if (member != nullptr)
            member->StoreHostileSides(member->GetHostileSides() | bit);
    }
}

void CRelations::Save(CDataStream& stream) const
{
    for (uint32_t mask : m_Friendly)
        stream.WriteUInt32(mask);
    for (uint32_t mask : m_Hostile)
        stream.WriteUInt32(mask);
}

bool CRelations::Load(CDataStream& stream)
{
    if (!stream.IsOk() || stream.GetRemaining() < kSavedSize)
        return false;
    // Filled completely before the table is touched, in the order Save writes: 32 friendly masks,
    // then 32 hostile ones.
    uint32_t friendly[kSideCount];
    uint32_t hostile[kSideCount];
    for (uint32_t& mask : friendly)
        mask = stream.ReadUInt32();
    for (uint32_t& mask : hostile)
        mask = stream.ReadUInt32();
    if (!stream.IsOk())
        return false;
    for (int i = 0; i < kSideCount; ++i) {
        m_Friendly[i] = friendly[i];
        m_Hostile[i] = hostile[i];
    }
    return true;
}
