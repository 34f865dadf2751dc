/*
 * Orders the brain to follow an object whenever it is idle and the reference still holds, and
 * saves that object by its key.
 */
#include "ai/brain/FollowMotivation.h"

#include "ai/brain/BrainMath.h"
#include "ai/brain/UnitBrain.h"
#include "core/streams/DataStream.h"

using namespace brain_math;

void CFollowMotivation::Update(CUnitBrain& brain)
{
    // Waiting for idle keeps a running action from being restarted on each update.
    if (brain.GetActionState() == BrainAction::Idle && m_Followed)
        brain.OrderFollow(m_Followed.Get());
}

void CFollowMotivation::OnObjectRemoved(CMapObject* object)
{
    if (m_Followed.Get() == object)
        m_Followed.Reset();
}

bool CFollowMotivation::Load(CDataStream& stream, CUnitBrain& brain)
{
    const int32_t key = stream.ReadInt32();
    if (!stream.IsOk())
        return false;
    m_Followed = brain.FindObject(key);
    return true;
}

void CFollowMotivation::Save(CDataStream& stream) const
{
    stream.WriteInt32(m_Followed.GetKey());
}
