// The player's orders from the game protocol, handed to the brain's Player motivation.
#include "ai/brain/PlayerMotivation.h"
#include "ai/brain/UnitBrain.h"

// Passes orders from outside the brain to its CPlayerMotivation, adding m_Brain so that the
// motivation can act on it. The link is offered only while such a motivation exists. The
// forwarding methods look the motivation up again on each call instead of storing it, because
// applying another record replaces the motivations; when there is none, an order is dropped
// without a result and GetLeader returns null.
CPlayerMotivationLink* CUnitBrain::FindPlayerMotivation()
{
    // The link is a member of the brain, so the caller does not own it and it must not outlive the
    // brain.
    return GetPlayerMotivation() != nullptr ? &m_PlayerOrders : nullptr;
}

// Each order goes to the Player motivation the brain holds at that moment.
void CUnitBrain::CPlayerOrders::OrderMove(const CVector& point, bool several, bool orderFlag, const CVector& offset)
{
    if (CPlayerMotivation* player = m_Brain.GetPlayerMotivation())
        player->OrderMove(m_Brain, point, several, orderFlag, offset);
}

void CUnitBrain::CPlayerOrders::OrderMove2(const CVector& point, bool several, bool orderFlag, const CVector& offset)
{
    if (CPlayerMotivation* player = m_Brain.GetPlayerMotivation())
        player->OrderMove2(m_Brain, point, several, orderFlag, offset);
}

void CUnitBrain::CPlayerOrders::OrderAttack(CMapObject* target, int32_t hitLocation, bool flag)
{
    if (CPlayerMotivation* player = m_Brain.GetPlayerMotivation())
        player->OrderAttack(m_Brain, target, hitLocation, flag);
}

void CUnitBrain::CPlayerOrders::OrderInteract(CMapObject* target, int32_t kind, int32_t value, bool flag)
{
    if (CPlayerMotivation* player = m_Brain.GetPlayerMotivation())
        player->OrderInteract(m_Brain, target, kind, value, flag);
}

void CUnitBrain::CPlayerOrders::OrderCastAtObject(int32_t action, CMapObject* target, bool flag)
{
    if (CPlayerMotivation* player = m_Brain.GetPlayerMotivation())
        player->OrderCastAtObject(m_Brain, action, target, flag);
}

void CUnitBrain::CPlayerOrders::OrderCastAtPoint(int32_t action, const CVector& point, bool flag)
{
    if (CPlayerMotivation* player = m_Brain.GetPlayerMotivation())
        player->OrderCastAtPoint(m_Brain, action, point, flag);
}

void CUnitBrain::CPlayerOrders::SetLeader(CMapObject* leader)
{
    if (CPlayerMotivation* player = m_Brain.GetPlayerMotivation())
        player->SetLeader(m_Brain, leader);
}

CMapObject* CUnitBrain::CPlayerOrders::GetLeader()
{
    // Null covers both a missing motivation and whatever the motivation itself reports as having
    // no leader.
    CPlayerMotivation* player = m_Brain.GetPlayerMotivation();
    return player != nullptr ? player->GetLeader() : nullptr;
}
