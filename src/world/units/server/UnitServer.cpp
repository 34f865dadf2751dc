#include "world/units/server/UnitServer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "ai/navigation/map/AIMap.h"
#include "runtime/GameRules.h"
#include "runtime/Settings.h"
#include "core/math/IsaacRandom.h"
#include "world/items/Spell.h"
#include "world/units/Unit.h"
#include "world/rules/DefenceRecord.h"
#include "world/rules/RuleMath.h"

namespace {

// The acknowledgements a unit's player may hear from its server half: the answers 0..41 and the
// attack shout.
constexpr int kLastOwnerAck = 41;
constexpr int kAttackShoutAck = 48;
constexpr int kChatterAck = 41;
constexpr int32_t kChatterAfter = 500;
constexpr int32_t kChatterRestart = 400;
constexpr int kFootstepPriority = 26;
// Bits of the unit's state word: set by the AI object grid when it inserts or moves the unit; set
// while the unit is silenced and cannot cast.
constexpr uint32_t kGridMoved = 0x8000;
constexpr uint32_t kSilencedBit = 0x10000000;
// The effect that silences (a feeble mind), and the natural weapon of units whose attacks are
// spells: these cast even so.
constexpr int kFeebleMindEffect = 32;
constexpr int32_t kMagicNaturalWeapon = 16;

} // namespace

CUnitServer::~CUnitServer()
{
    // The brain may belong to a world that is going away: it is not told of the reset.
    m_Brain.reset();
    Reset();
}

int CUnitServer::Init()
{
    CUnitSpecific::Init();
    Reset();
    m_Brain.reset();
    m_BrainMade = 0;
    return 1;
}

void CUnitServer::Reset()
{
    m_Current.Clear();
    m_Next.Clear();
    m_HoldAll = m_HoldAction = 0;
    m_Sequence.Clear();
    m_Path.Clear();
    m_NextAttackTick = 0;
    m_NextSequence.Clear();
    m_MotionState = MotionState::Idle;
    m_ReactionRequest = -1;
    m_SwitchPending = m_RouteFailed = m_Replan = m_WalkAnimationSet = 0;
    m_Posture = CPosture{};
    m_WantedPosture = CPosture{};
    m_BusyUntil = -1;
    m_Current.type = OrderType::Stop;
    m_Next.type = OrderType::None;
    m_NextAttackTick = 0;
    m_LastPursuitTick = 0;
    m_OrderFinished = m_DeathReported = m_ActionStarted = 0;
    m_Waiting = 0;
    m_BlockingUnit.Reset();
    if (m_Brain)
        m_Brain->Reset();
    m_Acks.Reset();
    m_NoiseFactor = m_HearingFactor = m_VisibilityFactor = m_SightFactor = 1.0f;
    m_Params.Clear();
    m_FootstepMask = 15;
    m_KnownEnemies = 0;
    m_DeathSinkStep = 0.0f;
    m_StandingCache = CSequenceCache{};
    m_WalkCache = CSequenceCache{};
    m_IdleCount = 0;
    m_SequenceEnd = nullptr;
    m_RunBlocked = 0;
    m_WantedWeapon = -1;
    ResetCombat();
}

void CUnitServer::FindWorlds() const
{
    // The unit's owner is asked on every step of the tick: its casts are kept until it changes.
    auto* owner = m_Unit != nullptr ? m_Unit->GetOwner() : nullptr;
    if (owner == m_WorldsOf && m_WorldsFound)
        return;
    m_WorldsOf = owner;
    m_WorldsFound = true;
    m_ServerWorld = dynamic_cast<CServerUnitWorld*>(owner);
    m_UnitWorld = m_Unit != nullptr ? GetUnitWorld(*m_Unit) : nullptr;
}

CServerUnitWorld* CUnitServer::GetServerWorld() const
{
    FindWorlds();
    return m_ServerWorld;
}

CUnitPlayerLink* CUnitServer::GetPlayerLink() const
{
    CServerUnitWorld* world = GetServerWorld();
    if (world == nullptr || m_Unit == nullptr || m_Unit->GetOwnerPlayer() == nullptr)
        return nullptr;
    return world->GetPlayerLink(m_Unit->GetOwnerPlayer());
}

int32_t CUnitServer::Now() const
{
    FindWorlds();
    return m_UnitWorld != nullptr ? m_UnitWorld->GetCurrentTick() : 0;
}

int CUnitServer::Segment()
{
    if (m_Unit == nullptr)
        return 1;
    // The half meets its world only once its unit holds it.
    MakeBrain();
    if (m_Unit->dead)
        SegmentDead();
    else
        SegmentLiving();
    return 1;
}

void CUnitServer::SegmentDead()
{
    if (m_Unit->m_LocalPosition.z > 0.0f) {
        m_DeathSinkStep += 0.01f;
        m_Unit->m_LocalPosition.z = std::max(m_Unit->m_LocalPosition.z - m_DeathSinkStep, 0.0f);
        m_Unit->SetChanged(CMapObject::kChannelPlacement);
    }
    if (!m_DeathReported && m_Sequence.Empty()) {
        m_DeathReported = 1;
        if (CServerUnitWorld* world = GetServerWorld())
            world->BroadcastUnitDeath(m_Unit);
        CUnitPlayerLink* link = GetPlayerLink();
        const bool leader = link != nullptr && link->IsLeader(m_Unit);
        m_Unit->SetOwner(nullptr);
        if (leader) {
            link->OnHeroLost();
        } else {
            if (m_Brain)
                m_Brain->Clear();
            m_Acks.Reset();
        }
        m_Current.Clear();
        m_Next.Clear();
    }
    StepAnimation();
}

void CUnitServer::SegmentLiving()
{
    CServerUnitWorld* world = GetServerWorld();
    // Regeneration.
    if (RegenerateDefence(m_Unit->GetDefence(), m_Params, m_Unit, m_Current.type != OrderType::Stop)) {
        m_Params.Recalculate(m_Unit->GetDefence(), m_Unit);
        m_Unit->SetChanged(CMapObject::kChannelSummary);
        m_Unit->SetChanged(CUnit::kChannelParams);
    }
    EmitFootstep();
    RunItemSpells();
    if (m_Unit->HasOwner()) {
        if (world != nullptr)
            world->UpdatePerception(m_Unit, m_Unit->perception);
        m_Unit->SetChanged(CUnit::kChannelPerception);
        UpdateIdleChatter();
    }
    m_Acks.Update(*this);
    if (m_Brain)
        m_Brain->Update();
    m_Unit->SetState(m_Unit->GetState() & ~kGridMoved);
    SpreadClaims();
    if (!(m_Unit->GetState() & CUnit::kFrozen) && !m_SwitchPending &&
        (m_MotionState == MotionState::Walking || m_MotionState == MotionState::Turning ||
         m_MotionState == MotionState::Standing || m_MotionState == MotionState::Idle))
        StepOrder();
    else if (m_MotionState == MotionState::Action && m_Next.type == OrderType::Move) {
        // A move cuts an action short.
        if (CUnitActionRules* rules = GetActionRules())
            rules->AbortAction(*this, true);
    }
    StepMotion();
    StepAnimation();
}

void CUnitServer::EmitFootstep()
{
    CServerUnitWorld* world = GetServerWorld();
    FindWorlds();
    CUnitWorld* unitWorld = m_UnitWorld;
    if (world == nullptr || unitWorld == nullptr || (unitWorld->GetCurrentTick() & m_FootstepMask) != 0)
        return;
    float stepSound = 1.0f;
    if (CAIMap* map = world->GetAIMap(); map != nullptr && map->IsLoaded())
        stepSound = map->GetTileRecord(m_Unit->m_LocalPosition).StepSound;
    world->EmitFootstep(m_Unit, m_NoiseFactor * m_Params.presence[3].current * stepSound, kFootstepPriority);
}

void CUnitServer::UpdateIdleChatter()
{
    m_IdleCount += 1;
    if (m_IdleCount <= kChatterAfter)
        return;
    if (GetIsaacRandom().Next() % 1001 != 0)
        return;
    CUnitPlayerLink* link = GetPlayerLink();
    if (link != nullptr && link->GetConnectionMode() == 0) {
        m_Unit->GetOwnerPlayer()->SendUnitValue(m_Unit, kChatterAck);
        m_IdleCount = kChatterRestart;
    } else {
        m_IdleCount = 0;
    }
}

void CUnitServer::OnEquipmentChanged()
{
    if (m_Unit == nullptr)
        return;
    // The word at byte 16 holds the speeds of the four movement modes: a route planned at the old
    // speeds is planned again. A cleared summary (a new unit, or one being loaded) held no speeds,
    // so its first fill changes none: a loaded unit walks on as it was saved.
    uint8_t speeds[sizeof m_Unit->unitSummary.modeFactors];
    std::memcpy(speeds, m_Unit->unitSummary.modeFactors, sizeof speeds);
    const bool hadSpeeds = std::any_of(std::begin(speeds), std::end(speeds), [](uint8_t b) { return b != 0; });
    m_Params.FillNetworkSummary(m_Unit->unitSummary);
    // The hits since the last fill are in the summary now; left set, every later fill would show
    // them again.
    m_Params.hitFlags = 0;
    RefreshProtectionTail();
    m_Unit->SetChanged(CUnit::kChannelParams);
    if (hadSpeeds && std::memcmp(speeds, m_Unit->unitSummary.modeFactors, sizeof speeds) != 0)
        m_Replan = 1;
}

void CUnitServer::RefreshProtectionTail()
{
    m_Params.SumBodyProtection(m_Unit, m_Unit->GetDefence(), m_ProtectionTail);
    // A player's unit defends with its own skill; the others are scaled by the difficulty.
    const bool player = m_Unit->GetOwnerPlayer() != nullptr;
    const float factor = player ? 1.0f : g_gameRules.defence[std::clamp(g_settings.difficulty, 0, kDifficultyLevels - 1)];
    const CUnitItem* weapon = GetWieldedWeapon();
    const float defence = player && weapon != nullptr ? m_Params.GetAttackSkill(weapon->GetWeaponType(), m_Unit) * factor
                                                      : factor * m_Params.naturalDefence;
    // A hostile image can make the skill NaN or huge: the conversion holds it in range.
    m_ProtectionTail.values[0] = static_cast<int16_t>(TruncateToInt32(defence));
}

bool CUnitServer::SelectWeapon(int slot)
{
    if (m_Unit == nullptr)
        return false;
    // An empty slot, or a stack used up (thrown weapons), leaves the unit without a weapon in hand
    // rather than wielding nothing under a slot number.
    const CUnitItem* weapon = slot >= 0 && slot < CUnit::kWeaponSlots ? m_Unit->weapons[slot].Get() : nullptr;
    if (weapon == nullptr || weapon->GetCount() <= 0)
        slot = -1;
    m_Unit->currentWeapon = slot;
    m_WantedWeapon = slot;
    m_Unit->SetChanged(CUnit::kChannelModes);
    if (m_Unit->GetOwnerPlayer() != nullptr)
        if (CCombatBrain* brain = GetCombatBrain())
            brain->ReevaluateArmament();
    RebuildItemSpells();
    return slot != -1;
}

bool CUnitServer::HasLowerEquipment()
{
    return m_Unit != nullptr && m_Unit->HasEquipment(3, 6);
}

bool CUnitServer::HasUpperEquipment()
{
    return m_Unit != nullptr && m_Unit->HasEquipment(0, 2);
}

void CUnitServer::SetParams(const CUnitParams& params)
{
    m_Params = params;
    if (m_Unit == nullptr)
        return;
    m_Unit->SetChanged(CUnit::kChannelParams);
    // The first pass gives the body parts their maxima, which the healing fills; the second takes
    // the whole unit's hit points from the healed parts.
    RecalculateParameters(true);
    m_Params.HealBodyParts();
    RecalculateParameters(true);
    CDefenceRecord& defence = m_Unit->GetDefence();
    defence.hitPoints = defence.maxHitPoints;
    defence.mana = defence.maxMana;
    m_Unit->UpdateHealth(m_Params);
}

void CUnitServer::UpdateSilence()
{
    if (m_Unit == nullptr)
        return;
    const bool silenced = m_Unit->HasEffect(kFeebleMindEffect) && m_Params.naturalWeaponType != kMagicNaturalWeapon;
    const uint32_t state = m_Unit->GetState();
    m_Unit->SetState(silenced ? state | kSilencedBit : state & ~kSilencedBit);
}

void CUnitServer::OnItemEquipped(int32_t kindWord)
{
    (void)kindWord;
    // The layers are built again from everything worn rather than the new piece added on top: a
    // piece put on over another of its position lets the old one go, and its protection with it.
    if (m_Unit != nullptr)
        m_Params.RebuildArmour(*m_Unit);
}

void CUnitServer::OnItemUnequipped(int position)
{
    (void)position;
    if (m_Unit != nullptr)
        m_Params.RebuildArmour(*m_Unit);
}

void CUnitServer::OnEquipmentCleared()
{
    m_Params.ClearArmour();
}

void CUnitServer::PlayAck(int kind)
{
    if ((kind < 0 || kind > kLastOwnerAck) && kind != kAttackShoutAck)
        return;
    if (m_Unit == nullptr || m_Unit->GetOwnerPlayer() == nullptr)
        return;
    m_Unit->GetOwnerPlayer()->SendUnitValue(m_Unit, kind);
}

void CUnitServer::Settle()
{
    if (m_Unit == nullptr || m_Unit->dead)
        return;
    CServerUnitWorld* world = GetServerWorld();
    CAIMap* map = world != nullptr ? world->GetAIMap() : nullptr;
    if (map == nullptr || !map->IsLoaded())
        return;
    map->GetObjectGrid().Remove(m_Unit);
    if (!map->HasFreeNeighbour(m_Unit)) {
        // The search for a free cell starts where the unit stands.
        CVector free = m_Unit->m_LocalPosition;
        if (map->FindNearestFreePoint(m_Unit, m_Unit->m_LocalPosition, free)) {
            m_Unit->m_LocalPosition = free;
            m_Unit->SetChanged(CMapObject::kChannelPlacement);
        } else {
            // Nowhere free: the unit dies rather than stay inside an obstacle.
            TakeHit(CDamageRecord{}, nullptr, nullptr);
        }
    }
    map->GetObjectGrid().Insert(m_Unit);
}

void CUnitServer::OnObjectRemoved(CMapObject* object)
{
    if (object == nullptr)
        return;
    if (m_Current.target.Get() == object) {
        m_Current.Clear();
        if (m_Next.type == OrderType::None)
            m_Next.type = OrderType::Stop;
    }
    if (m_Next.target.Get() == object && m_Current.type != OrderType::Stop && !m_Next.IsNamedAnimation()) {
        m_Next.Clear();
        m_Next.type = OrderType::Stop;
    }
    if (m_Plan.targetKey != -1 && m_Plan.targetKey == object->GetKey()) {
        // The swing or cast at an object that is gone ends now; only an action under way has an
        // animation to let play out.
        CUnitActionRules* rules = m_MotionState == MotionState::Action ? GetActionRules() : nullptr;
        if (rules != nullptr)
            rules->AbortAction(*this, false);
        else
            m_Plan.Clear();
    }
    if (m_Brain)
        m_Brain->OnObjectRemoved(object);
    if (m_BlockingUnit.Get() == object) {
        m_Waiting = 0;
        m_BlockingUnit.Reset();
    }
}

void CUnitServer::UpdateSenseFactors()
{
    if (m_Unit == nullptr)
        return;
    CServerUnitWorld* world = GetServerWorld();
    const float weight = world != nullptr ? world->GetSenseWeight() : 0.0f;
    const float scale = world != nullptr ? world->GetSenseScale() : 1.0f;
    m_SightFactor = (weight * m_Params.senses[0].current * 0.01f + (1.0f - weight)) * scale;
    m_NoiseFactor = m_HearingFactor = m_VisibilityFactor = 1.0f;
    const int32_t mode = m_Unit->movementMode;
    if (mode == 0)
        m_VisibilityFactor = 0.5f;
    else if (mode == 1)
        m_VisibilityFactor = 0.75f;
    if (m_MotionState == MotionState::Walking) {
        if (mode == 0)
            m_NoiseFactor = 0.4f;
        else if (mode == 1)
            m_NoiseFactor = 0.2f;
        else if (mode == 3) {
            m_NoiseFactor = 2.0f;
            m_HearingFactor = 0.5f;
        }
        const float speed = m_Unit->GetMoveSpeed();
        m_FootstepMask = speed > 1.2f ? 0 : speed > 0.6f ? 1 : speed > 0.3f ? 3 : speed > 0.15f ? 7 : 15;
    } else {
        m_NoiseFactor = 0.0f;
        m_FootstepMask = 15;
    }
    if (m_MotionState == MotionState::Action &&
        (m_Current.type == OrderType::UseAt || m_Current.type == OrderType::Use)) {
        // Only the quiet spells are cast without showing the caster.
        const auto* spell = dynamic_cast<const CSpell*>(GetActionSpell(m_Current.param));
        if (spell != nullptr && GetSpellCastingType(*spell) != 1)
            m_VisibilityFactor *= 1.5f;
    }
}
