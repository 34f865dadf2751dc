/*
 * Takes at most one corpse per call off the perception's list of new friend corpses and notes a
 * suspicion where it lies.
 */
#include "ai/brain/CorpseWatcherMotivation.h"

#include "ai/brain/BrainMath.h"
#include "ai/brain/UnitBrain.h"

using namespace brain_math;

int32_t CCorpseWatcherMotivation::GetPower(CUnitBrain& brain)
{
    CAIPerception& perception = brain.GetPerception();
    CAIPerception::RefList& corpses = perception.GetNewFriendCorpses();
    if (corpses.empty())
        return kNoPower;
    // Copied, because erasing the front entry would invalidate a reference to it.
    const CInstanceRef<CMapObject> corpse = corpses.front();
    corpses.erase(corpses.begin());
    if (corpse)
        perception.NoteSuspicion(corpse->m_LocalPosition, CAIPerception::kCorpseLevel, CAIPerception::kCorpseChange);
    return kNoPower;
}
