/*
 * Builds motivations from their saved type ids and holds the start-up behaviour that standing
 * orders and reactions share.
 */
#include "ai/brain/Motivation.h"

#include "ai/brain/AggressionMotivation.h"
#include "ai/brain/BrainMath.h"
#include "ai/brain/CorpseWatcherMotivation.h"
#include "ai/brain/FearMotivation.h"
#include "ai/brain/FollowMotivation.h"
#include "ai/brain/GuardMotivation.h"
#include "ai/brain/PatrolMotivation.h"
#include "ai/brain/PlayerMotivation.h"
#include "ai/brain/SentryMotivation.h"
#include "ai/brain/SuspectionMotivation.h"
#include "ai/brain/TamedMotivation.h"
#include "ai/brain/UnitBrain.h"
#include "core/math/IsaacRandom.h"

using namespace brain_math;

CMotivation* CMotivation::Create(int32_t type)
{
    // The ids match MotivationType and come from saves, so they must keep their meaning; 9 and
    // unknown ids give null.
    switch (type) {
    case 0: return new CGuardMotivation(Vec(), -1.0f, -1.0f);
    case 1: return new CPatrolMotivation();
    case 2: return new CSentryMotivation(Vec());
    case 3: return new CSuspectionMotivation();
    case 4: return new CAggressionMotivation(false);
    case 5: return new CCorpseWatcherMotivation();
    case 6: return new CPlayerMotivation();
    case 7: return new CFearMotivation(false);
    case 8: return new CTamedMotivation();
    case 10: return new CFollowMotivation(nullptr);
    default: return nullptr;
    }
}

const char* CMotivation::TypeName(int32_t type)
{
    // Indexed by type id: the filler at 9 keeps Follow at 10.
    static const char* const kNames[] = {"Guard", "Patrol", "Sentry", "Suspection", "Aggression", "CorpseWatcher",
                                         "Player", "Fear", "Tamed", "", "Follow"};
    return type >= 0 && type <= 10 ? kNames[type] : "";
}

int32_t COrderMotivation::GetPower(CUnitBrain& brain)
{
    (void)brain;
    return kOrderPower;
}

void COrderMotivation::Activate(CUnitBrain& brain)
{
    brain.StopAction();
    // Scales the draw to a spread of 0.4: a draw of 2147483648 gives 0.2, so the pace factor
    // becomes 1.0.
    const float r = static_cast<float>(GetIsaacRandom().Next()) * 0.4f / 4294967296.0f;
    brain.SetPaceFactor(0.8f + r);
    if (brain.GetHalf() != nullptr)
        brain.GetActions().SetCombatStance(*brain.GetHalf(), false);
}

void CReactionMotivation::Activate(CUnitBrain& brain)
{
    // Unlike a standing order, a reaction leaves pace and combat stance as they were.
    brain.StopAction();
}
