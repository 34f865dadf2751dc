/*
 * Implements the unit as a map object whose behaviour sits in an attached half, on the server or
 * the client, while the unit itself holds the state both sides share. Calls such as hits,
 * parameter changes and ticks are forwarded to the half, and most do nothing or return a neutral
 * value without one. Setters store a value and mark its update channel as changed. Speeds, sight
 * and health are worked out from the compact summaries, whereas movement is evaluated from the
 * motion state together with the half's path goal.
 */
#include "world/units/Unit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "runtime/GameRules.h"
#include "core/objects/HalfKind.h"
#include "core/objects/NameObjectId.h"
#include "world/objects/MapObjectManager.h"
#include "world/objects/client/ClientObjectWorld.h"
#include "world/units/CheckedCast.h"
#include "world/rules/RuleMath.h"
#include "models/animation/AnimationNode.h"
#include "world/units/UnitClientSpecific.h"
#include "world/units/UnitSpecific.h"
#include "world/rules/UnitsDatabase.h"

namespace {

// Eye heights of lying and sneaking units, relative to the standing one.
constexpr float kLyingEyeFactor = 0.2f;
constexpr float kSneakingEyeFactor = 0.7f;
constexpr uint8_t kFlyingClass = 2;
// Animation entries: the kind of a death and the fall direction of its second word.
constexpr uint32_t kDeathKind = 7;
// A selector holds the weapon mask in bits 0 to 14, the variant in bits 15 to 17 and the kind in
// bits 18 to 21.
constexpr uint32_t kWeaponMaskBits = 0x7FFF;
constexpr uint32_t kVariantBits = 0x38000;
constexpr uint32_t kVariantOne = 0x8000;
constexpr uint32_t kVariantTwo = 0x10000;
constexpr uint32_t kNeedsLowerEquipment = 0x10;
constexpr uint32_t kNeedsUpperEquipment = 0x20;

uint32_t EntryKind(const uint8_t* entry)
{
    // Shifts bits 18 to 21 down: a selector of 0x1C0000 gives kind 7, a death.
    return (CAnimationEntry(entry).GetSelector() >> 18) & 0xF;
}

// The first entry whose selector is exactly the key, or with the same match rule as the map-object
// manager's lookup when `matching` is set.
const uint8_t* FindEntry(const CAnimationDatabase& database, uint32_t key, bool matching)
{
    for (int i = 0; i < database.GetEntryCount(); ++i) {
        const uint8_t* entry = database.GetEntry(i);
        // A null entry ends the search instead of being skipped.
        if (entry == nullptr)
            break;
        uint32_t selector = CAnimationEntry(entry).GetSelector();
        if (matching ? AnimationSelectorMatches(selector, key) : selector == key)
            return entry;
    }
    return nullptr;
}

} // namespace

// The class id is compared first, which turns most other objects away before any cast. A derived
// unit that reports the same class id passes too, through the full cast.
CUnit* AsUnit(CBaseObject* object)
{
    if (object == nullptr || object->GetClassId() != ClassId::CUnit)
        return nullptr;
    return CheckedCast<CUnit>(object);
}

CUnit::CUnit()
{
    Reset();
}

CUnit::~CUnit()
{
    // The order matters: owner, half and items are let go while the unit is still whole, then the
    // base part ends, and Reset puts the fields back to their defaults.
    CUnit::DropReferences();
    CMapObject::Done();
    Reset();
}

void CUnit::Reset()
{
    // The half goes first, so it no longer points at the unit while the fields below are being
    // reset.
    ReleaseHalf();
    m_Name.clear();
    voicePrototype = -1;
    hostileSides = 0;
    hostileFilter = 0xFFFFFFFF;
    // This clears the pointer without telling the owner. An owned unit must go through
    // DropReferences first, or the owner would keep it in its list.
    m_Owner = nullptr;
    side = 0;
    animEntry = kNoAnimEntry;
    nextAnimEntry = kNoAnimEntry;
    animFlags = 0;
    animStartTick = 0;
    animMode = 0;
    motionHeld = 0;
    movementMode = 2;
    wantedMovementMode = 2;
    currentWeapon = -1;
    previousWeapon = -1;
    dead = 0;
    moving = 0;
    motion.Reset();
    motion.SetSpeeds(0.1f, 0.1f);
    flightHeight = 0.0f;
    movementClass = 3;
    collisionRadius = 0.75f;
    clearance = 0.5f;
    atRest = 0;
    unitSummary.Clear();
    commandFlag = 1;
    orderState = 0;
    // Callers release the items first (DropReferences); an empty slot releases nothing.
    for (auto& slot : weapons)
        slot.Reset();
    for (auto& slot : quickItems)
        slot.Reset();
    for (auto& slot : spells)
        slot.Reset();
    for (auto& slot : equipment)
        slot.Reset();
    m_Items.clear();
    GetUpdateState().Reset();
}

int CUnit::Init()
{
    CMapObject::Init();
    Reset();
    GetUpdateState().SetChannelCount(kUnitChannelCount);
    GetUpdateState().Reset();
    return 1;
}

void CUnit::Done()
{
    DropReferences();
    CMapObject::Done();
    Reset();
}

void CUnit::DropReferences()
{
    // Done while the half is still attached, so that both the old owner and the half hear of the
    // change.
    SetOwner(nullptr);
    if (m_Half != nullptr)
        m_Half->Clear();
    for (auto& slot : weapons)
        slot.Reset();
    for (auto& slot : quickItems)
        slot.Reset();
    for (auto& slot : spells)
        slot.Reset();
    for (auto& slot : equipment)
        slot.Reset();
    m_Items.clear();
}

int CUnit::Segment()
{
    if (m_Half != nullptr)
        m_Half->Segment();
    CMapObject::Segment();
    return 1;
}

void CUnit::ReleaseHalf()
{
    if (m_Half == nullptr)
        return;
    // The half loses its pointer to the unit before the reference is dropped, since others may
    // still hold the half and would otherwise reach a unit that has left it.
    m_Half->SetUnit(nullptr);
    ReleaseObjectRef(m_Half);
    m_ServerHalf = false;
}

void CUnit::AttachHalf(CBaseObject* half)
{
    // A half of another kind, or null, belongs to the base class; attaching null here therefore
    // doesn't release the unit's own half.
    if (half == nullptr || half->GetType() != TypeNumber(HalfKind::Unit)) {
        CMapObject::AttachHalf(half);
        return;
    }
    auto* unitHalf = dynamic_cast<CUnitSpecific*>(half);
    if (unitHalf == nullptr)
        return;
    // The new reference is taken before the old one is released. Attaching the half that is
    // already attached could otherwise destroy it in between.
    unitHalf->AddRef();
    ReleaseHalf();
    m_Half = unitHalf;
    // Remembers the class test, so later checks for a server unit needn't repeat it; ReleaseHalf
    // clears the flag again.
    m_ServerHalf = m_Half->GetClassId() == ClassId::CUnitServer;
    m_Half->SetUnit(this);
}

bool CUnit::IsClientUnit() const
{
    return m_Half != nullptr && m_Half->GetClassId() == ClassId::CUnitClientSpecific;
}

bool CUnit::IsNamed() const
{
    return IsNameObjectId(GetKey());
}

CPathGoal* CUnit::GetPathGoal() const
{
    return m_Half != nullptr ? &m_Half->GetPathGoal() : nullptr;
}

// Forwarding to the half.

bool CUnit::AcceptsAnimation(const uint8_t* entry)
{
    // Only the human kind is restricted. Its half says whether lower or upper equipment is worn,
    // and an entry is refused when it lacks the matching requirement bit: with upper equipment on,
    // bit 0x20 must be set.
    if (GetType() != kHumanKind || entry == nullptr)
        return true;
    uint32_t requirement = CAnimationEntry(entry).GetRequirement();
    if (m_Half == nullptr)
        return true;
    if (m_Half->HasLowerEquipment() && (requirement & kNeedsLowerEquipment) == 0)
        return false;
    if (m_Half->HasUpperEquipment() && (requirement & kNeedsUpperEquipment) == 0)
        return false;
    return true;
}

int CUnit::PrepareFigures()
{
    // Once the state bit is set the half isn't told again, so its hook doesn't run on each call.
    if (GetState() & kFiguresPrepared)
        return 1;
    int result = CObject3D::PrepareFigures();
    if (m_Half != nullptr)
        m_Half->OnFiguresLoaded();
    return result;
}

void CUnit::UpdateEffects()
{
    CMapObject::UpdateEffects();
    if (m_Half != nullptr)
        m_Half->Settle();
}

void CUnit::UpdateEffectFlags()
{
    if (m_Half != nullptr)
        m_Half->UpdateSilence();
}

int CUnit::ApplyHit(const CDamageRecord& record, CMapObject* attacker, CMapObject* source)
{
    // The damage model is in the half; without one the blow has no effect and the result is 0.
    return m_Half != nullptr ? m_Half->TakeHit(record, attacker, source) : 0;
}

int CUnit::SyncSummary()
{
    CMapObject::SyncSummary();
    if (m_Half != nullptr)
        m_Half->OnEquipmentChanged();
    return 1;
}

int CUnit::RecalculateParameters(bool full)
{
    return m_Half != nullptr ? m_Half->RecalculateParameters(full) : 0;
}

void CUnit::SetFrozen(bool frozen)
{
    SetState(frozen ? GetState() | kFrozen : GetState() & ~kFrozen);
}

void CUnit::ForgetObject(CMapObject* object)
{
    if (m_Half != nullptr)
        m_Half->OnObjectRemoved(object);
}

void CUnit::OnHitPointsReceived()
{
    if (m_Half != nullptr)
        m_Half->OnBodyPartsChanged();
}

void CUnit::UpdateLoadClass()
{
    if (m_Half != nullptr)
        m_Half->UpdateLoadClass();
}

void CUnit::UpdateSenseFactors()
{
    if (m_Half != nullptr)
        m_Half->UpdateSenseFactors();
}

void CUnit::SetParams(const CUnitParams& params)
{
    // The cast-free call relies on a server unit having its half attached. On a client the
    // parameters are ignored.
    if (IsServerUnit())
        m_Half->SetParams(params);
}

void CUnit::Advance(float tick)
{
    if (m_Half != nullptr)
        m_Half->Advance(tick);
    // The half has already advanced; from here on only named units add a sight circle to the
    // world.
    if (!IsNamed())
        return;
    CUnitWorld* world = GetUnitWorld(*this);
    if (world == nullptr)
        return;
    // Summary bytes 34 and 35: the sight range and how much of it remains at night (in percent).
    float night = world->GetNightFactor();
    float sight = static_cast<float>(unitSummary.senses[0]);
    float kept = static_cast<float>(unitSummary.senses[1]);
    // Blends day and night sight. With range 20 and 50 percent kept, full day (night 0) gives 20,
    // full night (night 1) gives 10, and a night factor of 0.5 gives 15.
    world->AddSightCircle(m_LocalPosition, sight * (kept * night * 0.01f + (1.0f - night)));
}

// Identity and prototypes.

void CUnit::SetPrototype(const CUnitPrototype* prototype)
{
    // Sets only the voice prototype; GetPrototype goes by the user value and is unaffected. The
    // match is by address, so a copy of a prototype, like null, leaves -1.
    voicePrototype = -1;
    if (prototype == nullptr)
        return;
    const auto& table = g_unitsDatabase.Prototypes();
    for (size_t i = 0; i < table.size(); ++i)
        if (&table[i] == prototype)
            voicePrototype = static_cast<int32_t>(i);
}

void CUnit::SetPrototypeByName(const char* name)
{
    voicePrototype = g_unitsDatabase.FindPrototypeIndex(name != nullptr ? name : "");
}

const CUnitPrototype* CUnit::GetVoicePrototype() const
{
    return g_unitsDatabase.GetPrototype(voicePrototype);
}

const CUnitPrototype* CUnit::GetPrototype() const
{
    return g_unitsDatabase.GetPrototype(GetUserValue());
}

const CUnitBaseRecord* CUnit::GetBaseRecord() const
{
    // Goes through two tables: the user value picks the prototype, whose base index picks the base
    // record. A miss in the first gives null.
    const CUnitPrototype* prototype = GetPrototype();
    return prototype != nullptr ? g_unitsDatabase.GetBaseRecord(prototype->baseIndex) : nullptr;
}

int CUnit::GetLevel()
{
    if (IsNamed())
        return m_Half != nullptr ? m_Half->GetLevel() : 0;
    // A unit without a character sheet is as strong as its prototype says.
    const CUnitPrototype* prototype = GetPrototype();
    // The fraction is cut off, so a skill level of 3.9 counts as 3.
    return prototype != nullptr ? TruncateToInt32(prototype->skillLevel) : 0;
}

void CUnit::SetSummaryFromPrototype(const char* name)
{
    auto* manager = dynamic_cast<CMapObjectManager*>(GetManager());
    if (manager == nullptr)
        return;
    // Both records are temporary: the manager fills them from the named prototype, and only their
    // network summaries stay with the unit.
    CDefenceRecord defence;
    CUnitParams params;
    manager->GetPrototypeDefence(&defence, &params, name);
    defence.FillSummary(summary);
    params.FillNetworkSummary(unitSummary);
}

// Sides and owner.

void CUnit::AddHostileSides(uint32_t mask)
{
    uint32_t before = hostileSides;
    hostileSides |= mask;
    // Sides that were hostile already cause no update, so repeated calls cost no traffic.
    if (hostileSides == before)
        return;
    SetState(GetState() | kHostilityChanged);
    SetChanged(kChannelSides);
}

void CUnit::SetHostileSides(uint32_t mask)
{
    hostileSides = mask;
    // Unlike AddHostileSides, this may also remove sides, so the half drops the enemies it
    // remembers. The change is marked even when the mask is the same.
    if (m_Half != nullptr)
        m_Half->ForgetEnemies();
    SetState(GetState() | kHostilityChanged);
    SetChanged(kChannelSides);
}

void CUnit::SetHostileFilter(uint32_t mask)
{
    hostileFilter = mask;
    SetChanged(kChannelSides);
}

void CUnit::SetSide(int32_t value)
{
    side = value;
    SetState(GetState() | kHostilityChanged);
    // The state bit is set in either case, but the channel is marked only when a half is attached.
    if (m_Half != nullptr)
        SetChanged(kChannelSides);
}

void CUnit::SetOwner(CUnitOwner* player)
{
    if (player == m_Owner)
        return;
    CUnitOwner* old = m_Owner;
    // The new owner is stored before either player is called, so a nested SetOwner with the same
    // player returns at the test above instead of adding the unit twice.
    m_Owner = player;
    if (old != nullptr)
        old->RemoveUnit(this);
    if (player != nullptr)
        player->AddUnit(this);
    SetChanged(kChannelSides);
    if (m_Half != nullptr)
        m_Half->OnOwnerChanged(player);
}

// Movement and geometry.

void CUnit::SetMovementModes(int32_t mode, int32_t wanted)
{
    movementMode = mode;
    wantedMovementMode = wanted;
    SetChanged(kChannelModes);
}

namespace {

// The speed of a mode from the summary's mode factors (bytes 16-19 for modes 3, 2, 1, 0) and its base
// speed (byte 20); the first factor is the speed along the path, the second the turning speed.
void ModeFactors(const CUnitParamsSummary& summary, int32_t mode, float& first, float& second)
{
    // A full byte stands for a base speed of 10, so a byte of 51 gives 2.0.
    float base = static_cast<float>(summary.moveSpeed) * 10.0f / 255.0f;
    // A factor byte scales the base by up to 2. With base 2.0, a byte of 51 gives 0.8 and a byte
    // of 255 gives 4.0.
    auto factor = [base](uint8_t byte) { return static_cast<float>(byte) * base * 2.0f / 255.0f; };
    switch (mode) {
    case 0:
        first = second = factor(summary.modeFactors[3]);
        break;
    case 1:
        first = second = factor(summary.modeFactors[2]);
        break;
    case 2:
    case 4:
        // In these two modes the unit moves at its own factor but turns at that of mode 3.
        first = factor(summary.modeFactors[1]);
        second = factor(summary.modeFactors[0]);
        break;
    case 3:
        first = second = factor(summary.modeFactors[0]);
        break;
    default:
        // An unknown mode uses the unscaled base speed for both.
        first = second = base;
        break;
    }
}

} // namespace

void CUnit::GetMovementFactors(float& first, float& second) const
{
    ModeFactors(unitSummary, movementMode, first, second);
    // The rule multiplier touches only the turning speed, which is why GetModeSpeed, returning
    // just the first value, can leave it out.
    second *= g_gameRules.rotateSpeedMult;
}

float CUnit::GetMoveSpeed()
{
    float first = 0.0f;
    float second = 0.0f;
    GetMovementFactors(first, second);
    return first;
}

float CUnit::GetWantedMoveSpeed() const
{
    return GetModeSpeed(wantedMovementMode);
}

float CUnit::GetModeSpeed(int32_t mode) const
{
    float first = 0.0f;
    float second = 0.0f;
    ModeFactors(unitSummary, mode, first, second);
    return first;
}

float CUnit::GetStandingEyeHeight() const
{
    // With a computed box whose top is at 1.0 the eyes are at 1.8. Without one the bounding sphere
    // serves: 0.7 of the radius above its centre.
    if (boundsFlags & kBoxComputed)
        return 1.8f * boxHigh.z;
    return 0.7f * radius + boundsCentre.z;
}

float CUnit::GetEyeHeight() const
{
    float standing = GetStandingEyeHeight();
    // A dead unit sees from lying height whatever its mode. For a standing height of 1.8 that is
    // 0.36, and sneaking gives 1.26.
    if (movementMode == 0 || dead != 0)
        return kLyingEyeFactor * standing;
    if (movementMode == 1)
        return kSneakingEyeFactor * standing;
    return standing;
}

float CUnit::GetGroundHeight(float x, float y)
{
    // For a flying unit this is its height in the air, not that of the terrain: the world's flight
    // base plus the unit's own height, which the server keeps in the position's z and the client
    // in flightHeight.
    if (unitSummary.movementType == kFlyingClass) {
        CUnitWorld* world = GetUnitWorld(*this);
        float base = world != nullptr ? world->GetFlightBaseHeight(x, y) : 0.0f;
        return base + (IsServerUnit() ? m_LocalPosition.z : flightHeight);
    }
    CObjectWorld* world = GetObjectWorld(*this);
    if (world == nullptr)
        return 0.0f;
    // On the client the walkable ground is the terrain or a bridge deck over it; the server's
    // heights come from its AI map, whose floors already hold the decks.
    if (!IsServerUnit())
        if (IClientObjectWorld* client = world->AsClientObjectWorld())
            return client->GetHeightWithBridges(x, y);
    return world->GetHeight(x, y);
}

CVector CUnit::GetEyePoint()
{
    float x = m_LocalPosition.x;
    float y = m_LocalPosition.y;
    // The height is asked of the world at the unit's x and y, not taken from the position's z.
    return {x, y, GetGroundHeight(x, y) + GetEyeHeight()};
}

void CUnit::SetFlightHeight(float h)
{
    // Stored first, because GetGroundHeight reads it for a flying unit on the client.
    flightHeight = h;
    m_LocalPosition.z = GetGroundHeight(m_LocalPosition.x, m_LocalPosition.y);
}

CVector CUnit::GetHandPosition()
{
    if (IsServerUnit())
        return m_LocalPosition;
    if (GetType() == kHumanKind) {
        // The figure is found by prefix, so a part with a longer name also serves; without one the
        // unit's position stands in.
        if (const CFigure* hand = FindPartByPrefix("rh3"))
            return GetPartPosition(*hand);
        return m_LocalPosition;
    }
    // Other bodies hold their weapon, and cast, where their skeleton's hand is.
    CVector offset;
    if (const auto* half = dynamic_cast<const CUnitClientSpecific*>(m_Half); half != nullptr && half->GetHandOffset(offset)) {
        // The offset is in the unit's own frame and must be turned by its orientation before it is
        // added to the world position.
        const CVector turned = RotateByQuaternion(m_LocalOrientation, offset);
        return {m_LocalPosition.x + turned.x, m_LocalPosition.y + turned.y, m_LocalPosition.z + turned.z};
    }
    // The last resort is the middle of the bounding box: sides at -1 and 3 on an axis add 1 to the
    // position there.
    return {m_LocalPosition.x + (boxLow.x + boxHigh.x) * 0.5f, m_LocalPosition.y + (boxLow.y + boxHigh.y) * 0.5f,
            m_LocalPosition.z + (boxLow.z + boxHigh.z) * 0.5f};
}

void CUnit::UpdateMetrics()
{
    UpdateSenseFactors();
    if (!IsServerUnit()) {
        // Clients know only the summary, so they take a fixed radius and leave the clearance as it
        // is.
        movementClass = unitSummary.movementType == kFlyingClass ? 0 : 3;
        collisionRadius = 0.75f;
        return;
    }
    movementClass = m_Half->GetMovementClass(movementMode);
    // The larger horizontal reach of the box sets both sizes. A reach of 1.0 gives a clearance of
    // 0.9 and a collision radius of 0.95; an owned unit gets a clearance of 1.1.
    float m = std::max(std::fabs(boxHigh.x), std::fabs(boxHigh.y));
    clearance = 0.9f * m;
    collisionRadius = 0.9f * m + 0.05f;
    if (HasOwner())
        clearance = 0.9f * m + 0.2f;
    // Caps the clearance alone; the collision radius still grows with the box.
    clearance = std::min(clearance, 2.0f);
    const CUnitPrototype* prototype = GetPrototype();
    // Comes after the cap so that it has the last word: a large unit of movement class 0, the
    // class clients give to flying units, needs almost no clearance.
    if (movementClass == 0 && prototype != nullptr && prototype->size > 1.5f)
        clearance = 0.01f;
}

void CUnit::RestartMotion()
{
    CPathGoal* goal = GetPathGoal();
    if (goal == nullptr)
        return;
    goal->ForgetFollowTarget(GetKey());
    float first = 0.0f;
    float second = 0.0f;
    GetMovementFactors(first, second);
    // Speeds and segment are set before Start, so the new motion doesn't begin with those of the
    // old one.
    motion.SetSpeeds(first, second);
    motion.ResetSegment();
    motion.Start(*goal);
    SetChanged(kChannelGoal);
}

void CUnit::RestartMotionWith(float first, float second)
{
    CPathGoal* goal = GetPathGoal();
    if (goal == nullptr)
        return;
    goal->ForgetFollowTarget(GetKey());
    motion.SetSpeeds(first, second);
    motion.ResetSegment();
    // Takes the caller's speeds in place of the mode's and, unlike RestartMotion, doesn't mark the
    // goal channel.
    motion.Start(*goal);
}

CMotionState CUnit::EvaluateMotion(int32_t tick)
{
    CMotionState state;
    CPathGoal* goal = GetPathGoal();
    if (goal == nullptr) {
        // Without a goal the unit stands where it is, and the other fields of the state keep their
        // defaults.
        state.position = m_LocalPosition;
        return state;
    }
    motion.Evaluate(GetUnitWorld(*this), *goal, tick, state);
    // Motion works in steps of half a world unit, so x and y are halved: 21 becomes 10.5. The
    // height isn't part of the path and stays the unit's own.
    state.position = {state.position.x * 0.5f, state.position.y * 0.5f, m_LocalPosition.z};
    return state;
}

CMotionState CUnit::EvaluateMotionAt(float time)
{
    CMotionState state;
    CPathGoal* goal = GetPathGoal();
    if (goal == nullptr) {
        state.position = m_LocalPosition;
        return state;
    }
    motion.EvaluateAt(GetUnitWorld(*this), *goal, time, state);
    // The same conversion as in EvaluateMotion, which must stay in step with it.
    state.position = {state.position.x * 0.5f, state.position.y * 0.5f, m_LocalPosition.z};
    return state;
}

CVector CUnit::GetPredictedPosition(int32_t tick)
{
    if (dead != 0)
        return GetBodyPoint();
    CPathGoal* goal = GetPathGoal();
    // Only a route can be foreseen; for other goals, or when the state forbids prediction, the
    // present position is the answer.
    if (goal == nullptr || goal->type != PathGoalType::Route || (GetState() & kNoPrediction) != 0)
        return m_LocalPosition;
    return EvaluateMotion(tick).position;
}

CVector CUnit::GetBodyPoint()
{
    // Only a dead unit playing a death animation has a body point apart from its position.
    if (dead == 0 || animEntry == kNoAnimEntry)
        return m_LocalPosition;
    const uint8_t* entry = GetAnimationEntry(animEntry);
    if (entry == nullptr || EntryKind(entry) != kDeathKind)
        return m_LocalPosition;
    // Bits 22 to 24 of the requirement word hold the fall direction: 1 is backward, 2 forward, 3
    // and 4 the two sides. Other values leave the body at the unit's position.
    uint32_t fall = (CAnimationEntry(entry).GetRequirement() >> 22) & 7;
    CVector forward;
    CVector sideways;
    CQuaternion::GetAxisY(m_LocalOrientation, forward);
    CQuaternion::GetAxisX(m_LocalOrientation, sideways);
    CVector offset;
    switch (fall) {
    case 1:
        CVector::Scaled(offset, forward, -boxHigh.y);
        break;
    case 2:
        // The body is moved by the box's reach in the direction of the fall: with boxHigh.y at
        // 0.9, a forward fall puts it 0.9 ahead.
        CVector::Scaled(offset, forward, boxHigh.y);
        break;
    case 3:
        CVector::Scaled(offset, sideways, boxHigh.x);
        break;
    case 4:
        CVector::Scaled(offset, sideways, -boxHigh.x);
        break;
    default:
        return m_LocalPosition;
    }
    CVector point;
    CVector::Add(point, m_LocalPosition, offset);
    if (IsServerUnit()) {
        CUnitWorld* world = GetUnitWorld(*this);
        // On the server the moved point must be free for movement; otherwise, say when the unit
        // fell against a wall, its position is used.
        if (world == nullptr || !world->IsFreeForMovement(point, 3))
            return m_LocalPosition;
    }
    return point;
}

float CUnit::GetPathLengthLimit(float d) const
{
    // For a distance of 20 a unit without an owner may take a path of 70. An owned one with short
    // paths stops growing at 10, which gives 40, and other owned units are practically unlimited.
    if (!HasOwner())
        return 3.0f * d + 10.0f;
    if (GetState() & kShortPaths)
        return 3.0f * std::min(d, 10.0f) + 10.0f;
    return 1000000.0f;
}

bool CUnit::IsFacedBy(const CMapObject& other)
{
    if (!HasOwner())
        return false;
    if (currentWeapon >= 0) {
        CUnitItem* weapon = GetWeapon(currentWeapon);
        if (weapon != nullptr) {
            int32_t type = weapon->GetWeaponType();
            // A unit with a bow or crossbow in hand doesn't count as faced, whichever way the
            // other looks.
            if (type == CUnitItem::kBowType || type == CUnitItem::kCrossbowType)
                return false;
        }
    }
    CVector towards{other.m_LocalPosition.x - m_LocalPosition.x, other.m_LocalPosition.y - m_LocalPosition.y,
                    other.m_LocalPosition.z - m_LocalPosition.z};
    float length = towards.Length();
    // Two units at the same point have no direction between them, and the division below would
    // fail.
    if (length == 0.0f)
        return false;
    CVector::Scaled(towards, towards, 1.0f / length);
    CVector forward;
    CQuaternion::GetAxisY(other.m_LocalOrientation, forward);
    // The vector runs from this unit to the other, so a direct look back gives -1. The limit of
    // -0.5 admits 60 degrees to either side.
    return forward.Dot(towards) < -0.5f;
}

const uint8_t* CUnit::FindAnimation(uint32_t key, bool fallback)
{
    if (GetType() < 50 || GetType() > 52)
        return nullptr;
    const CAnimationDatabase* database = GetAnimationDatabase();
    if (database == nullptr)
        return nullptr;
    // The search goes from strict to loose: the exact key first, then keys without weapon bits,
    // and last the looser match rule if the caller allows it.
    if (const uint8_t* entry = FindEntry(*database, key, false))
        return entry;
    uint32_t k = key & ~kWeaponMaskBits;
    // Variant one may be replaced, by no variant first and then by variant two. Key 0x8005 thus
    // tries 0x8005, 0 and 0x10000; other variants go straight to the fallback.
    if ((k & kVariantBits) == kVariantOne) {
        if (const uint8_t* entry = FindEntry(*database, k & ~kVariantBits, false))
            return entry;
        if (const uint8_t* entry = FindEntry(*database, (k & ~kVariantBits) | kVariantTwo, false))
            return entry;
    }
    return fallback ? FindEntry(*database, k, true) : nullptr;
}

float CUnit::GetBodyRadius() const
{
    const CFigure* part = FindPart("bd");
    if (part == nullptr)
        part = FindPart("chest");
    if (part == nullptr)
        return 0.0f;
    // The part's offset, as its attachment block keeps it (words 1 to 3).
    float x = 0.0f;
    float y = 0.0f;
    std::memcpy(&x, &part->m_Attachment[1], 4);
    std::memcpy(&y, &part->m_Attachment[2], 4);
    // The height is left out, so this is the horizontal distance from the origin: offsets 3 and 4
    // give 5.
    float radius = std::sqrt(x * x + y * y);
    // That model's body part lies at half its reach.
    if (GetType() == kCreatureKind && strcasecmp(GetModelName().c_str(), "unmosp") == 0)
        radius *= 2.0f;
    return radius;
}

float CUnit::GetAnimationSpeedRatio()
{
    float base = GetAnimationSpeedScale(baseShape[2]);
    // Compares the speed scale of the current third morph parameter with that of the base shape; a
    // base scale of 0 gives 1.0 instead of a division by zero.
    return base != 0.0f ? GetAnimationSpeedScale(GetMorphParameters()[2]) / base : 1.0f;
}

float CUnit::GetAnimationSpeedFactor(const uint8_t* entry) const
{
    if (entry == nullptr)
        return 1.0f;
    // animSpeedFactors holds the kinds 2, 3, 8, 7, 9 and 1 in that order.
    switch (EntryKind(entry)) {
    case 1:
        return animSpeedFactors[5];
    case 2:
        return animSpeedFactors[0];
    case 3:
        return animSpeedFactors[1];
    case 7:
        return animSpeedFactors[3];
    case 8:
        return animSpeedFactors[2];
    case 9:
        // Humans take the speed of this kind from the game rules, so their own factor at index 4
        // isn't used.
        return GetType() == kHumanKind ? g_gameRules.humanCrossAnimationSpeed : animSpeedFactors[4];
    default:
        return 1.0f;
    }
}

void CUnit::UpdateHealth(const CUnitParams& params)
{
    params.FillNetworkSummary(unitSummary);
    // Only named units derive their maximum from the stats; the others keep their fixed one.
    const float maximum = IsNamed() ? params.GetMaxHitPoints() : params.fixedMaxHitPoints;
    summary.maxHitPoints = RoundToInt16(maximum);
    // The current value is worked out against the same unrounded maximum, so both numbers sent to
    // clients belong together.
    summary.hitPoints = RoundToInt16(params.GetCurrentHitPoints(maximum));
    SetChanged(kChannelParams);
}

void CUnit::SetAnimationState(uint8_t entry, uint8_t next, int32_t startTick, uint8_t flags)
{
    animEntry = entry;
    nextAnimEntry = next;
    animStartTick = startTick;
    animFlags = flags;
    // Marked even when nothing differs, since the same animation may be started anew; the two
    // setters below skip equal values instead.
    SetChanged(kChannelAnimation);
}

void CUnit::SetAnimMode(int32_t mode)
{
    if (mode == animMode)
        return;
    animMode = mode;
    SetChanged(kChannelMotionFlags);
}

void CUnit::SetMotionHeld(int32_t held)
{
    if (held == motionHeld)
        return;
    motionHeld = held;
    SetChanged(kChannelMotionFlags);
}

void CUnit::SetCommandFlag(int32_t value)
{
    commandFlag = value;
    SetChanged(kChannelCommand);
}

void CUnit::SetEquipmentSlot0Shown(bool shown)
{
    // The state bit means hidden, so showing the item clears it. The item itself stays in its
    // slot.
    SetState(shown ? GetState() & ~kEquipmentHidden : GetState() | kEquipmentHidden);
    SetChanged(kChannelItems);
}

float CUnit::GetHealthRatio() const
{
    // Works on the rounded summary, so clients can ask too: 30 of 120 gives 0.25. A maximum of 0,
    // as in an unfilled summary, gives 0, and the result isn't clamped.
    return summary.maxHitPoints != 0 ? static_cast<float>(summary.hitPoints) / static_cast<float>(summary.maxHitPoints)
                                     : 0.0f;
}
