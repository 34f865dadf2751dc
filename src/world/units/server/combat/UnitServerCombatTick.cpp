// Where fighting joins the server half's tick: the start of the action orders (types 3-6 and 10),
// the motion step of the action state, the hit reactions of a standing unit and the abort of an
// action that a move order interrupts. The tick, the order step and the motion step call these.
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

bool CUnitServer::StartActionOrder()
{
    const OrderType type = m_Next.type;
    if (m_Next.IsAction()) {
        TakeNextOrder();
        if (m_Current.run && m_Posture.mode != 2 && !CanAttackTarget(m_Current))
            m_Unit->wantedMovementMode = 2;
        m_IdleCount = 0;
        m_OrderFinished = 0;
        m_RouteFailed = 0;
        BeginAction();
        return true;
    }
    if (type == OrderType::UseSelf) {
        TakeNextOrder();
        m_IdleCount = 0;
        int32_t length = 0;
        m_Plan.Clear();
        m_Plan.sequence = BuildActionSequence(OrderType::Interact, 0, length);
        m_Plan.startTick = Now();
        m_Plan.hitTick = Now() + length;
        EnterActionState(true, false);
        return true;
    }
    return false;
}

void CUnitServer::StepCombatMotion()
{
    switch (m_MotionState) {
    case MotionState::Action:
        if (!IsActionStillValid())
            AbortAction(false);
        else
            StepActionState();
        break;
    case MotionState::Standing:
    case MotionState::Looped:
        PlayReaction();
        break;
    default:
        break;
    }
}

void CUnitServer::PlayReaction()
{
    if (m_ReactionRequest == -1)
        return;
    CUnitSequence reaction = BuildReactionSequence(m_ReactionRequest, false, false);
    if (reaction.Empty())
        return;
    const int32_t now = Now();
    if (m_Current.type == OrderType::Attack && m_MotionState == MotionState::Standing &&
        now + reaction.TotalLength() > m_NextAttackTick)
        return;
    m_SwitchPending = 1;
    m_NextSequence = m_Sequence;
    PlaySequence(reaction);
    m_HoldAction = 1;
}

void CUnitServer::AbortForMove()
{
    if (m_MotionState == MotionState::Action && m_Next.type == OrderType::Move)
        AbortAction(true);
}
