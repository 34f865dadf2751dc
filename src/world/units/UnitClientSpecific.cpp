/*
 * Carries out the client's showing of a unit: its movement along the server's goals, its
 * animation, the sounds and steps tied to that animation, its armour and weapon parts, its wounds,
 * its lips and its voice lines. Advance moves the unit and its animation to a fractional tick,
 * while Segment does the stepwise work such as glow, weapon visibility, animation events and the
 * acknowledgement queue. The two meet in the animation's time: Advance pushes it on, and Segment
 * fires whatever lies between m_LastEventTime and the new time, so code that jumps the animation
 * has to set that mark too. Weapons and armour are held as item ids, from which the client world
 * gives part names, weapon types and skins. The unit, its world and the sound manager can each be
 * absent, and the helpers answer that with null, -1 or an empty name.
 */
#include "world/units/UnitClientSpecific.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "core/math/CrtRand.h"
#include "models/animation/AnimationNode.h"
#include "models/animation/AnimationSystem2.h"
#include "world/objects/AnimationDatabase.h"
#include "core/math/IsaacRandom.h"
#include "effects/particles/Particle.h"
#include "effects/particles/ParticleManager.h"
#include "platform/Time.h"
#include "render/textures/Texture.h"
#include "render/textures/TextureManager.h"
#include "sound/SoundManager.h"
#include "world/objects/MapObjectManager.h"
#include "runtime/Settings.h"
#include "world/objects/client/ClientObjectWorld.h"
#include "world/objects/client/MapObjectClientSpecific.h"
#include "world/objects/client/Object3DClientSpecific.h"
#include "world/rules/AcksDatabase.h"
#include "world/rules/UnitsDatabase.h"
#include "models/figures/Figure.h"
#include "world/units/Unit.h"

namespace {

// Unit state bits the half reads.
constexpr uint32_t kFadingBit = 0x10000;
constexpr uint32_t kGlowingBit = 0x40000;
constexpr uint32_t kNoShadowBit = 0x8;
// The unit takes its place and heading from elsewhere (a scene places it): no motion update.
constexpr uint32_t kNoMotionBit = 0x4000000;
// A unit whose animation is not the server's to choose: it plays no replicated animation, and its
// heading follows the trajectory at once.
constexpr uint32_t kSnapHeadingBit = 0x10000000;
// Channel 8's entry words: none, and the weapon's own idle.
constexpr uint8_t kNoEntry = 255;
constexpr uint8_t kStanceEntry = 254;
constexpr uint32_t kStanceKey = 0x80580000u;
// Added to the stance search key for a unit that is not of the human kind.
constexpr uint32_t kOtherKindsStanceBit = 0x10000u;
// The kind bits of an entry's selector, and its posture bits.
constexpr int kKindShift = 18;
// A selector packs the weapon classes in bits 0 to 14, the posture in bits 15 to 17, the kind in
// bits 18 to 21 and the sub id in the eight bits from 22. The selector 0x00080020, for example,
// has kind 2, an attack, and weapon bit 5.
constexpr int kSubIdShift = 22;
constexpr int kPostureShift = 15;
constexpr int kHumanObjectKind = 50;
// The weapon classes an animation holds the weapon for, and the flag of a bow's draw.
constexpr uint32_t kWeaponMask = 0x7FFF;
constexpr int32_t kBowWeaponType = 5;
const char* const kBowArrowPart = "rh3.arrow00";
constexpr float kSoundNear = 8.0f;
constexpr float kSoundFar = 40.0f;
// Passed for skill, attack and death sounds; idle, hit and step sounds go out with 0.
constexpr int32_t kEventPriority = 1000;
// Animation kinds with sounds and steps.
enum : uint32_t { kEntrySkill = 1, kEntryAttack = 2, kEntryRun = 4, kEntryWalk = 5, kEntryIdle = 6, kEntryDeath = 7,
                  kEntryHit = 8, kEntryCross = 9 };
// The local player's state while a dialogue holds the screen: attacks make no sound then.
constexpr int32_t kDialogueState = 3;

uint32_t EntryKindOf(const uint8_t* entry)
{
    return (CAnimationEntry(entry).GetSelector() >> kKindShift) & 0xF;
}
// Acknowledgement kinds that may queue behind one that is speaking.
constexpr int kQueueableKinds[] = {29, 30, 31, 35, 36, 37, 38, 42};
constexpr int kStoryAck = 43;
constexpr int32_t kFullVolume = 100;
constexpr int kWoundSizeHuman = 128;
constexpr int kWoundSizeOther = 64;
// The flash of an electrical hit: its particle type, intensity and the carrier point of the whole body.
constexpr int32_t kHitFlashType = 8259;
constexpr float kHitFlashIntensity = 10.0f;
constexpr int32_t kHitFlashCarrierPart = 7;
constexpr int32_t kWoundTextureKey = 0x776f; // "wo": the composition key's kind of a wound texture

// Which queued kinds a newly arriving kind makes pointless.
bool Supersedes(int arriving, int queued)
{
    // The rule runs one way: an arriving 17 drops a queued 5 or 6, but an arriving 5 drops
    // nothing.
    switch (arriving) {
    case 13: return queued == 9;
    case 14: return queued == 1;
    case 15: case 16: case 19: return queued == 3;
    case 17: return queued == 5 || queued == 6;
    default: return false;
    }
}

} // namespace

// The order markers are let go in Done, not here, so Done has to run before the object is
// destroyed.
CUnitClientSpecific::~CUnitClientSpecific()
{
    ReleaseObjectRef(m_MouthTexture);
}

int CUnitClientSpecific::Init()
{
    CUnitSpecific::Init();
    Clear();
    return 1;
}

// Puts back the state of a unit that has nothing yet: -1 stands for no sound, no item id and no
// footprint. The order markers are not reset here, since they hold references that Done gives
// back.
void CUnitClientSpecific::Clear()
{
    m_Goal.Reset();
    m_LastEventTime = 0.0f;
    m_LastTick = 0.0f;
    m_WeaponPartsHidden = 0;
    m_ArrowHidden = 0;
    // Makes UpdateMotion take the first heading at once; without it a new unit would be seen
    // turning from the orientation it was made with.
    m_SnapHeading = 1;
    m_Fade = 1.0f;
    m_GlowTicks = 0;
    m_Footprint = -1;
    m_FootprintCount = -1;
    m_LoopSound = -1;
    m_VoiceSound = -1;
    m_LastAck = nullptr;
    m_LastAckTime = 0;
    m_Acks.clear();
    std::fill(std::begin(m_EquipmentIds), std::end(m_EquipmentIds), -1);
    std::fill(std::begin(m_WeaponIds), std::end(m_WeaponIds), -1);
    m_DressedWeapon = -1;
    ReleaseObjectRef(m_MouthTexture);
    m_Talking = 0;
    m_MouthTicks = 0;
    m_MouthOpen = 0;
    m_WoundTexture.clear();
}

void CUnitClientSpecific::Done()
{
    // The slot is emptied before the particle is called, so a second Done finds null and releases
    // nothing twice.
    for (CParticle*& marker : m_OrderMarkers)
        if (CParticle* held = std::exchange(marker, nullptr)) {
            // The reference is still held during Detach, so the particle stays alive until it has
            // let go of what it was attached to.
            held->Detach();
            held->Release();
        }
    ReleaseObjectRef(m_MouthTexture);
    m_Talking = 0;
    CUnitSpecific::Done();
}

void CUnitClientSpecific::SetOrderMarkers(CParticle* path, CParticle* target)
{
    // The old markers fade out by themselves; only the references go.
    CParticle* markers[2] = {path, target};
    for (int i = 0; i < 2; ++i) {
        // The new marker gains its reference before the old one loses its own, so passing the
        // marker that is already held can't destroy it in between.
        if (markers[i] != nullptr)
            markers[i]->AddRef();
        if (m_OrderMarkers[i] != nullptr)
            m_OrderMarkers[i]->Release();
        m_OrderMarkers[i] = markers[i];
    }
}

// Gives null when there is no unit, when the unit is in no world, or when that world is not a
// client's.
IClientObjectWorld* CUnitClientSpecific::ClientWorld() const
{
    CObjectWorld* world = m_Unit != nullptr ? GetObjectWorld(*m_Unit) : nullptr;
    return world != nullptr ? world->AsClientObjectWorld() : nullptr;
}

CSoundManager* CUnitClientSpecific::Sounds() const
{
    IClientObjectWorld* world = ClientWorld();
    return world != nullptr ? world->GetSoundManager() : nullptr;
}

CObject3DClientSpecific* CUnitClientSpecific::Half3D() const
{
    return m_Unit != nullptr ? dynamic_cast<CObject3DClientSpecific*>(m_Unit->GetHalf3D()) : nullptr;
}

void CUnitClientSpecific::WriteFade()
{
    CObject3DClientSpecific* half = Half3D();
    if (half == nullptr)
        return;
    for (auto* group = half->GetFirstPart(); group != nullptr; group = half->GetNextPart())
        group->fade = m_Fade;
}

// Parts can arrive after the fade was set, so the current value is written to them once the
// figures are there.
int CUnitClientSpecific::OnFiguresLoaded()
{
    WriteFade();
    return 1;
}

void CUnitClientSpecific::ResetFade()
{
    m_Fade = 0.0f;
    WriteFade();
}

// Expects to run once per tick, because the counters below and the shifts by 1 are counted in
// runs. The current entry is read once near the start and used for the weapon, the shadow and the
// arrow alike.
int CUnitClientSpecific::Segment()
{
    if (m_Unit == nullptr)
        return 1;
    // A held trajectory and a held animation keep their place in time.
    if (m_Unit->motionHeld == 1)
        m_Goal.ShiftTimes(1);
    // Moving the start along with the clock keeps the elapsed time the same: a start of 100 at
    // tick 120 gives 20, and a start of 101 at tick 121 still gives 20.
    if (m_Unit->animMode == 1)
        ++m_Unit->animStartTick;
    const uint8_t* entry = GetCurrentEntry();
    // The weapon shows only in animations that hold it.
    const uint8_t hideWeapon = entry == nullptr || (CAnimationEntry(entry).GetSelector() & kWeaponMask) == 0 ? 1 : 0;
    // The parts are touched only when the answer changes. m_WeaponPartsHidden holds what was
    // applied last, so code that puts on fresh weapon parts has to reset it, as SelectWeapon does.
    if (hideWeapon != m_WeaponPartsHidden) {
        SetPartsHidden(WeaponPartsOf(m_DressedWeapon), hideWeapon != 0);
        m_WeaponPartsHidden = hideWeapon;
        // The arrow's flag follows the weapon here and UpdateBowArrow corrects it further down: a
        // bow just brought out leaves the flag at 0, and the arrow is hidden again in the same run
        // unless the bow is being drawn.
        m_ArrowHidden = hideWeapon;
    }
    // No shadow without an animation, under one of posture 6 that is not a cross animation, and
    // for the dead.
    CUnitWorld* world = GetUnitWorld(*m_Unit);
    const int32_t tick = world != nullptr ? world->GetCurrentTick() : 0;
    const uint32_t selector = entry != nullptr ? CAnimationEntry(entry).GetSelector() : 0;
    const bool noShadow = entry == nullptr || (((selector >> kPostureShift) & 7) == 6 && EntryKindOf(entry) != kEntryCross) ||
                          (m_Unit->dead != 0 && m_Unit->animEntry + 50 < tick);
    m_Unit->SetState(noShadow ? m_Unit->GetState() | kNoShadowBit : m_Unit->GetState() & ~kNoShadowBit);
    if (m_Fade < 1.0f) {
        WriteFade();
        m_Fade = std::min(m_Fade + kFadeStep, 1.0f);
    }
    // The glow is cleared once, on the step from 1 to 0; a count already at 0 means no timed glow
    // is running, and the glow is left alone.
    if (m_GlowTicks > 0 && --m_GlowTicks == 0)
        if (CObject3DClientSpecific* half = Half3D())
            half->ClearGlow();
    // The lips of a speaking unit open and shut every few ticks.
    if (m_Talking != 0 && --m_MouthTicks <= 0) {
        // The draw of 0 to 7 plus 2 holds each mouth position for 2 to 9 ticks.
        m_MouthTicks = 2 + static_cast<int32_t>(GetIsaacRandom().Next() % 8);
        if (m_MouthOpen != 0)
            UpdateMouth(false);
        else
            OpenMouth(false);
    }
    // Runs before FireAnimationEvents, so it judges the arrow by the animation time that the last
    // run of the events left behind.
    UpdateBowArrow(entry);
    FireAnimationEvents();
    UpdateAcks();
    if (m_Unit->nextAnimEntry == kStanceEntry)
        if (CAnimationSystem2* animation = Animation(); animation != nullptr && animation->GetQueue().size() < 3)
            PlayStance(false);
    return 1;
}

void CUnitClientSpecific::UpdateBowArrow(const uint8_t* entry)
{
    if (m_Unit->GetType() != kHumanObjectKind || !CurrentWeaponIsBow())
        return;
    bool hidden = true;
    // An animation that draws the bow gives the times of the draw and the release; the arrow shows
    // between them.
    const CAnimationEntry drawn(entry);
    // With a draw at 10 and a release at 25 the arrow shows from 10 up to, but not including, 25.
    // A negative draw time, or a release no later than the draw, keeps it hidden. The null test
    // has to stay in front, because the times are read through the entry.
    if (entry != nullptr && drawn.GetReleaseTime() > drawn.GetDrawTime() && drawn.GetDrawTime() >= 0.0f)
        hidden = !(m_LastEventTime >= drawn.GetDrawTime() && m_LastEventTime < drawn.GetReleaseTime());
    if ((hidden ? 1 : 0) != m_ArrowHidden) {
        SetPartsHidden({kBowArrowPart}, hidden);
        m_ArrowHidden = hidden ? 1 : 0;
    }
}

CAnimationSystem2* CUnitClientSpecific::Animation() const
{
    return m_Unit != nullptr ? dynamic_cast<CAnimationSystem2*>(m_Unit->GetAnimationSystem()) : nullptr;
}

// The animation system deals in records and the rest of this class in entries, so the database
// translates. Null means nothing is playing that the database knows, and callers treat it as no
// animation.
const uint8_t* CUnitClientSpecific::GetCurrentEntry() const
{
    CAnimationSystem2* animation = Animation();
    const CAnimationDatabase* database = m_Unit != nullptr ? m_Unit->GetAnimationDatabase() : nullptr;
    return animation != nullptr && database != nullptr ? database->GetEntryOf(animation->GetAnimation()) : nullptr;
}

// Translates the entry back to its record, then either replaces the running animation or puts the
// new one behind those waiting. An entry without a record changes nothing. The unit must not be
// null here; the callers have tested it.
void CUnitClientSpecific::PlayEntry(const uint8_t* entry, bool now)
{
    CAnimationSystem2* animation = Animation();
    const CAnimationDatabase* database = m_Unit->GetAnimationDatabase();
    const CAnimationRecord* record = database != nullptr ? database->GetRecordOf(entry) : nullptr;
    if (animation == nullptr || record == nullptr)
        return;
    if (now)
        animation->SetAnimation(record);
    else
        animation->QueueAnimation(record);
}

// Gives one bit at the place of the weapon's type, to be matched with the weapon bits of a
// selector: type 5 gives 0x20. The sources are tried in order: the item held, the record of the
// weapon id, then the natural weapon, where a type above 6 gives no bit.
uint32_t CUnitClientSpecific::StanceWeaponMask() const
{
    CUnitItem* weapon = m_Unit->currentWeapon >= 0 ? m_Unit->GetWeapon(m_Unit->currentWeapon) : nullptr;
    // Masking with 31 keeps the shift inside the 32-bit word, since shifting by more is undefined.
    if (weapon != nullptr)
        return 1u << (static_cast<uint32_t>(weapon->GetWeaponType()) & 31u);
    // A unit the server sends holds no items on the client, only their ids: its weapon's class
    // comes from the id's record, or an archer would stand with his bow put away.
    const int32_t id = CurrentWeaponId();
    IClientObjectWorld* world = ClientWorld();
    // An empty id, a missing world or an id without a weapon type gives a negative number here and
    // falls through to the natural weapon.
    if (const int type = !IsEmptyItemId(id) && world != nullptr ? world->GetWeaponType(id) : -1; type >= 0)
        return 1u << (static_cast<uint32_t>(type) & 31u);
    const int natural = m_Unit->unitSummary.naturalWeaponType;
    return natural <= 6 ? 1u << natural : 0u;
}

const uint8_t* CUnitClientSpecific::StanceEntry() const
{
    if (m_Unit == nullptr || (m_Unit->GetState() & kSnapHeadingBit) != 0)
        return nullptr;
    // The key is put together from separate bits: a human with weapon type 5 in his stance gets
    // 0x80580000 with 0x20, which is 0x80580020, and another kind of unit gets 0x80590020.
    uint32_t key = StanceWeaponMask();
    if (m_Unit->GetType() != kHumanObjectKind)
        key |= kOtherKindsStanceBit;
    if (m_Unit->nextAnimEntry == kStanceEntry)
        key |= kStanceKey;
    return m_Unit->FindAnimation(key, true);
}

void CUnitClientSpecific::PlayStance(bool now)
{
    if (const uint8_t* entry = StanceEntry())
        PlayEntry(entry, now);
}

// Replaces what is playing with the server's choice. The queue is emptied first, or animations
// chosen before would still play between the new first and next entries.
void CUnitClientSpecific::OnAnimationChanged(float tick)
{
    if (m_Unit == nullptr || (m_Unit->GetState() & kSnapHeadingBit) != 0)
        return;
    CAnimationSystem2* animation = Animation();
    if (animation != nullptr)
        animation->ClearQueue();
    if (m_Unit->nextAnimEntry == kStanceEntry) {
        PlayStance(true);
    } else {
        const uint8_t* first = m_Unit->animEntry != kNoEntry ? m_Unit->GetAnimationEntryAt(m_Unit->animEntry) : nullptr;
        const uint8_t* next =
            m_Unit->nextAnimEntry != kNoEntry ? m_Unit->GetAnimationEntryAt(m_Unit->nextAnimEntry) : nullptr;
        if (first != nullptr)
            PlayEntry(first, true);
        // With no first entry the next one starts at once, rather than waiting behind the
        // animation it is meant to replace.
        if (next != nullptr)
            PlayEntry(next, first == nullptr);
    }
    // The server started the animation at its start tick: catch up with what it already played, and
    // let the events of that part pass unheard.
    const float elapsed = tick + 1.0f - static_cast<float>(m_Unit->animStartTick);
    // With a start at tick 100 and a tick of 104 the elapsed time is 5: the animation moves on by
    // 5 and m_LastTick becomes 105. An Advance to tick 105 then finds no time to play, so the same
    // stretch isn't played twice.
    if (elapsed > 0.0f && animation != nullptr) {
        animation->AdvanceTime(elapsed);
        // The entry has to be noted along with the time. Otherwise FireAnimationEvents would take
        // the animation for a new one, set its mark back to 0 and fire the skipped events after
        // all.
        m_LastEventEntry = animation->GetAnimation();
        m_LastEventTime = animation->GetTime();
        m_LastTick = static_cast<float>(m_Unit->animStartTick) + elapsed;
    } else {
        m_LastTick = static_cast<float>(m_Unit->animStartTick);
    }
}

// Puts the unit on the new trajectory at the tick it was last shown at. A time step of 0 keeps it
// from starting a smoothed turn, though a heading still waiting to snap is taken.
void CUnitClientSpecific::OnPathGoalReceived()
{
    UpdateMotion(m_LastTick, 0.0f);
}

void CUnitClientSpecific::Advance(float tick)
{
    if (m_Unit == nullptr)
        return;
    float dt = tick - m_LastTick;
    if (dt < 0.0f) {
        // Time went back (a loaded game): the unit stands on the ground again.
        CVector position = m_Unit->m_LocalPosition;
        position.z = m_Unit->GetGroundHeight(position.x, position.y) + m_Unit->flightHeight;
        if (CObjectWorld* world = GetObjectWorld(*m_Unit))
            world->MoveObject(m_Unit, position);
        return;
    }
    // A longer gap is cut to the limit plus 0 to 100 ticks, so units returning after the same gap
    // don't all land on the same point of their animations. The position doesn't suffer, because
    // UpdateMotion works from the tick itself, and the time cut off is not made up later.
    if (dt > kLongestAdvance)
        dt = kLongestAdvance + static_cast<float>(GetIsaacRandom().Next() % 101);
    m_LastTick = tick;
    CObject3DClientSpecific* half = Half3D();
    if (half != nullptr && (m_Unit->GetState() & kFadingBit) != 0)
        half->SetFade(dt);
    if (half != nullptr && (m_Unit->GetState() & kGlowingBit) != 0)
        half->StartGlow(dt);
    if (m_Unit->motionHeld == 0)
        UpdateMotion(tick, dt);
    else
        m_Unit->factor = 1.0f;
    // Mode 1 holds the animation still and mode 2 ties it to the ground covered: a step of 2 ticks
    // at factor 1.5 advances it by 3. Other modes run at plain time.
    if (CAnimationSystem2* animation = Animation(); animation != nullptr && m_Unit->animMode != 1)
        animation->AdvanceTime(m_Unit->animMode == 2 ? dt * m_Unit->factor : dt);
}

namespace {

// Headings as the trajectory gives them: 0 along +x. A unit's forward axis is its negated y axis.
float HeadingOf(const CQuaternion& orientation)
{
    CVector axis;
    CQuaternion::GetAxisY(orientation, axis);
    return std::atan2(-axis.y, -axis.x);
}

void SetHeading(CUnit& unit, float heading)
{
    // The angle is the heading plus a quarter turn. Heading 0 gives atan2(1, 0), a quarter turn
    // that carries the y axis to -x, so the negated axis points along +x and HeadingOf reads 0
    // again. Going through sine and cosine also brings a heading beyond a full turn back into
    // range.
    CQuaternion::SetAngleAxis(unit.m_LocalOrientation, std::atan2(std::cos(heading), -std::sin(heading)),
                              {0.0f, 0.0f, 1.0f});
}

} // namespace

// Places the unit where its trajectory has it at the tick, turns it, and sets the factor by which
// Advance scales the animation, which is why it has to run before the animation is advanced.
void CUnitClientSpecific::UpdateMotion(float tick, float dt)
{
    if (m_Unit == nullptr || (m_Unit->GetState() & kNoMotionBit) != 0)
        return;
    // A unit whose server never set a goal (it has stood where it was made) keeps its place: the
    // empty goal would put it at the corner of the map.
    if (m_Goal.type == PathGoalType::Stand && m_Goal.startTick == 0 && m_Goal.position[0] == 0.0f &&
        m_Goal.position[1] == 0.0f && m_Goal.cells.empty())
        return;
    const CMotionState state = m_Unit->EvaluateMotionAt(tick);
    CVector position = state.position;
    // The height from the trajectory is replaced by the ground under the new place, so x and y
    // have to be settled first.
    position.z = m_Unit->GetGroundHeight(position.x, position.y) + m_Unit->flightHeight;
    if (CObjectWorld* world = GetObjectWorld(*m_Unit))
        world->MoveObject(m_Unit, position);
    const float goal = std::atan2(state.direction.y, state.direction.x);
    // Without a direction atan2 would give 0 and turn the unit to +x, so a standing unit keeps the
    // heading it has, and a pending snap waits for the first real direction.
    if (state.direction.x != 0.0f || state.direction.y != 0.0f) {
        if (m_SnapHeading != 0 || (m_Unit->GetState() & kSnapHeadingBit) != 0) {
            m_SnapHeading = 0;
            SetHeading(*m_Unit, goal);
        } else if (dt > 0.0f) {
            float g = goal;
            float h = HeadingOf(m_Unit->m_LocalOrientation);
            // Brings the two angles within half a turn of each other, so that the unit turns the
            // short way. A goal of -3.0 with a heading of 3.0 becomes 3.283, a turn of 0.283
            // instead of 6.0 back. The limit lies slightly above half a turn, which keeps the two
            // from overtaking each other endlessly.
            while (std::fabs(g - h) > 3.1416f) {
                if (g < h)
                    g += 2.0f * 3.14159265f;
                else
                    h += 2.0f * 3.14159265f;
            }
            // The share of the old heading that is left depends on the time passed, not on the
            // number of calls: one tick leaves 0.74 of the difference, and two ticks leave 0.55
            // whether taken in one step or two.
            const float k = std::exp(-0.3f * dt);
            SetHeading(*m_Unit, g * (1.0f - k) + h * k);
        }
    }
    // The animation keeps pace with the ground the unit covers.
    const uint8_t* entry = GetCurrentEntry();
    if (entry == nullptr) {
        m_Unit->factor = 1.0f;
        return;
    }
    const float stride = CAnimationEntry(entry).GetStride();
    if (stride != 0.0f) {
        const float scale = m_Unit->GetAnimationSpeedScale(m_Unit->GetMorphParameters()[2]);
        const float length = std::sqrt(state.direction.x * state.direction.x + state.direction.y * state.direction.y);
        // The pace grows with the speed and shrinks with the length of the stride, so the feet
        // don't slide. Direction length 1, speed 0.2, stride 1.5 and scale 1 give 3 / 3, a factor
        // of 1, and twice the speed gives 2.
        m_Unit->factor = length * state.speed * 15.0f / (stride * scale * 2.0f);
    } else {
        // An entry with a stride of 0 can't be matched to the ground, and dividing by it would
        // fail, so the unit's own speed factor for the entry is used.
        m_Unit->factor = m_Unit->GetAnimationSpeedFactor(entry);
    }
}

float CUnitClientSpecific::GetAnimationSpeed() const
{
    return m_Unit != nullptr ? m_Unit->factor : 1.0f;
}

// Gives the number of the sound started, or -1 if none was tried. ChooseSound and ChooseStepSound
// answer with an empty name for silence, so their results can be passed in unchecked.
int32_t CUnitClientSpecific::PlayAt(const std::string& name, int32_t priority)
{
    CSoundManager* sounds = Sounds();
    if (name.empty() || sounds == nullptr || m_Unit == nullptr)
        return -1;
    const CVector& p = m_Unit->m_LocalPosition;
    return sounds->PlaySound3D(name.c_str(), priority, SSoundPosition{p.x, p.y, p.z}, kSoundNear, kSoundFar, 0, 0);
}

// The number is set to -1 in the caller's own variable, even without a sound manager, so a second
// call does nothing and can't stop a later sound.
void CUnitClientSpecific::StopSound(int32_t& sound)
{
    if (sound != -1)
        if (CSoundManager* sounds = Sounds())
            sounds->StopSound(sound);
    sound = -1;
}

// Draws one of the entry's sound numbers and builds a file name from it by the kind of animation;
// an empty name means silence. A miss is answered first and needs no entry.
std::string CUnitClientSpecific::ChooseSound(const uint8_t* entry, bool miss) const
{
    if (miss)
        return "weapons\\miss.wav";
    if (entry == nullptr || m_Unit == nullptr)
        return {};
    const CAnimationEntry e(entry);
    int count = 0;
    // The numbers are filled from the front and a 0 ends them: 4, 7, 0 counts two, and the draw
    // below takes 4 or 7.
    while (count < CAnimationEntry::kSoundCount && e.GetSound(count) != 0)
        ++count;
    if (count == 0)
        return {};
    const int32_t number = e.GetSound(RandomBelow(count));
    // The voice prototype goes before the unit's own, and a folder named by the chosen prototype
    // goes before the one of its base record.
    const CUnitPrototype* voice = m_Unit->GetVoicePrototype();
    if (voice == nullptr)
        voice = m_Unit->GetPrototype();
    const CUnitBaseRecord* base = voice != nullptr ? g_unitsDatabase.GetBaseRecord(voice->baseIndex) : nullptr;
    std::string folder = base != nullptr ? base->soundFolder : std::string();
    if (voice != nullptr && !voice->soundFolder.empty())
        folder = voice->soundFolder;
    const uint32_t sub = (e.GetSelector() >> kSubIdShift) & 0xFF;
    char name[256];
    switch (EntryKindOf(entry)) {
    case kEntrySkill:
        switch (sub) {
        case 19: return "heroes\\human\\skills\\tame.wav";
        case 20: return "heroes\\human\\skills\\steal.wav";
        case 21: return "heroes\\human\\skills\\science.wav";
        case 22: case 48: case 52: case 53: return "heroes\\human\\skills\\loot.wav";
        default: return {};
        }
    case kEntryAttack: {
        // A client unit holds no items, only the ids the server sent: the weapon type is the id's.
        const int32_t type = CurrentWeaponType();
        // Bows and crossbows in human hands sound the weapon itself, and they skip the chance roll
        // that other attacks go through.
        if (m_Unit->GetType() == kHumanObjectKind && (type == CUnitItem::kBowType || type == CUnitItem::kCrossbowType)) {
            std::snprintf(name, sizeof name, "weapons\\%d.wav", number);
            return name;
        }
        // The draw lies between 0 and 99, so a chance of 30 lets the draws 0 to 29 sound, 0 keeps
        // the unit silent and 100 sounds each time. Without a base record there is no roll.
        if (base != nullptr && RandomBelow(100) >= base->attackSoundChance)
            return {};
        std::snprintf(name, sizeof name, "%s\\attack\\%d.wav", folder.c_str(), number);
        return name;
    }
    case kEntryIdle:
        if (base != nullptr && RandomBelow(100) >= base->idleSoundChance)
            return {};
        std::snprintf(name, sizeof name, "%s\\idle\\%d.wav", folder.c_str(), number);
        return name;
    case kEntryDeath:
        std::snprintf(name, sizeof name, "%s\\death\\%d.wav", folder.c_str(), number);
        return name;
    case kEntryHit:
        std::snprintf(name, sizeof name, "%s\\hit\\%d.wav", folder.c_str(), number);
        return name;
    default:
        return {};
    }
}

void CUnitClientSpecific::FireAnimationEvents()
{
    CAnimationSystem2* animation = Animation();
    if (animation == nullptr || m_Unit == nullptr)
        return;
    const CAnimationRecord* current = animation->GetAnimation();
    // A new animation is measured from its beginning, so events in its first frames aren't lost to
    // the mark left by the one before it.
    if (current != m_LastEventEntry)
        m_LastEventTime = 0.0f;
    const float now = animation->GetTime();
    const CAnimationDatabase* database = m_Unit->GetAnimationDatabase();
    const uint8_t* entry = database != nullptr ? database->GetEntryOf(current) : nullptr;
    // Nothing can be due here, but the mark is still set, so that a later run doesn't start from
    // an outdated animation or time.
    if (entry == nullptr || now == m_LastEventTime) {
        m_LastEventEntry = current;
        m_LastEventTime = now;
        return;
    }
    const float last = m_LastEventTime;
    // The window leaves out its start and takes in its end, so an event on the border fires once:
    // from 9.5 to 10 an event at 10 fires, and from 10 to 10.5 it doesn't.
    auto fires = [&](float x) { return last < x && x <= now; };
    const CAnimationEntry e(entry);
    // Here the window takes in its start and leaves out its end, so that a sound set at time 0 is
    // heard when the animation begins at 0. A negative sound time means the entry has no moment
    // for one.
    const bool soundDue = e.GetSoundTime() >= 0.0f && last <= e.GetSoundTime() && e.GetSoundTime() < now;
    const CUnitPrototype* prototype = m_Unit->GetPrototype();
    const float shake = prototype != nullptr ? prototype->shakeStrength : 0.0f;
    IClientObjectWorld* world = ClientWorld();
    switch (EntryKindOf(entry)) {
    case kEntrySkill:
        if (soundDue)
            PlayAt(ChooseSound(entry, false), kEventPriority);
        break;
    case kEntryIdle:
    case kEntryHit:
        if (soundDue) {
            const int32_t sound = PlayAt(ChooseSound(entry, false), 0);
            // The idle sound's number is kept so that an attack or a death can cut it off; a hit
            // sound plays to its end.
            if (EntryKindOf(entry) == kEntryIdle)
                m_LoopSound = sound;
        }
        break;
    case kEntryAttack:
        if (world == nullptr || world->GetLocalPlayerState() != kDialogueState) {
            StopSound(m_LoopSound);
            if (fires(static_cast<float>(e.GetHitFrame())) && shake > 0.0f && world != nullptr)
                world->ShakeCamera(m_Unit->m_LocalPosition, 5.0f, shake, 0.25f);
            // For a human whose animFlags are set, the attack has the miss sound besides the cry
            // that follows below.
            if (m_Unit->GetType() == kHumanObjectKind && m_Unit->animFlags != 0 && soundDue)
                PlayAt(ChooseSound(entry, true), kEventPriority);
        }
        // The attack cry waits for the last one to end.
        if (soundDue && SoundFinished(m_VoiceSound)) {
            const int32_t sound = PlayAt(ChooseSound(entry, false), kEventPriority);
            if (sound != -1)
                m_VoiceSound = sound;
        }
        break;
    case kEntryDeath:
        StopSound(m_LoopSound);
        StopSound(m_VoiceSound);
        if (soundDue)
            PlayAt(ChooseSound(entry, false), kEventPriority);
        break;
    case kEntryRun:
    case kEntryWalk:
        for (int i = 0; i < CAnimationEntry::kStepCount; ++i) {
            const int32_t stored = e.GetStoredStep(i);
            // Steps are stored one higher than their frame, and the first value of 0 or 1 ends the
            // list: a stored 13 fires when the animation passes 12.
            if (stored <= 1)
                break;
            if (!fires(static_cast<float>(stored - 1)))
                continue;
            const CUnitBaseRecord* base = m_Unit->GetBaseRecord();
            // Effect 16 silences the step itself; the camera shake and the footprint below still
            // follow.
            if (base != nullptr && !m_Unit->HasEffect(16)) {
                const CVector& p = m_Unit->m_LocalPosition;
                const int tile = world != nullptr ? world->GetTileType(p) : -1;
                // On a bridge the planks sound, whatever lies below.
                CObjectWorld* objects = GetObjectWorld(*m_Unit);
                // A bridge shows as a difference between the height with bridges and the bare
                // ground at the same place; 0.01 absorbs rounding.
                const bool bridge = objects != nullptr && world != nullptr &&
                                    std::fabs(world->GetHeightWithBridges(p.x, p.y) - objects->GetHeight(p.x, p.y)) > 0.01f;
                PlayAt(ChooseStepSound(*base, tile, bridge, m_Unit->movementMode), 0);
            }
            // Movement mode 0, which ChooseStepSound treats as crawling, doesn't shake the camera.
            if (m_Unit->movementMode != 0 && shake > 0.0f && world != nullptr)
                world->ShakeCamera(m_Unit->m_LocalPosition, 5.0f, shake, 0.25f);
            LeaveFootprint(i);
        }
        break;
    default:
        break;
    }
    m_LastEventEntry = current;
    m_LastEventTime = now;
}

void CUnitClientSpecific::OnHitShown(float)
{
    // An electrical hit flashes over the whole body, carried with the unit while it lasts.
    if (IClientObjectWorld* world = m_Unit != nullptr ? ClientWorld() : nullptr) {
        CParticleManager* particles = world->GetParticleManager();
        IParticleCarrier* carrier = world->GetParticleCarrier(m_Unit);
        CParticle* flash = particles != nullptr && carrier != nullptr ? particles->CreateParticle(kHitFlashType) : nullptr;
        if (flash != nullptr) {
            flash->m_LocalPosition = {0.0f, 0.0f, 0.0f};
            // The flash is scaled by the unit's radius, so it grows with the body it has to cover.
            flash->Scale(m_Unit->radius);
            flash->m_ParamD = kHitFlashIntensity;
            flash->m_CarrierPart = kHitFlashCarrierPart;
            flash->AttachTo(carrier);
        }
    }
    if (m_GlowTicks == 0)
        if (CObject3DClientSpecific* half = Half3D())
            half->StartGlow(0.0f);
    // A further hit brings the count back up to the full length but doesn't add to it, and a
    // longer count already running isn't shortened. The glow itself was started only if none was
    // being timed.
    m_GlowTicks = std::max(m_GlowTicks, kHitGlowTicks);
}

void CUnitClientSpecific::OnOwnerChanged(CUnitOwner* player)
{
    if (player == nullptr || m_Unit == nullptr)
        return;
    auto* half = dynamic_cast<CMapObjectClientSpecific*>(m_Unit->GetMapHalf());
    if (half == nullptr)
        return;
    const float colour[4] = {g_settings.heroLight[0], g_settings.heroLight[1], g_settings.heroLight[2], 1.0f};
    half->CreateQuestLight(colour, g_settings.heroLightRadius, false);
}

// Takes the parts of the old weapon off, switches the slot and puts the new parts on. The result
// tells whether a slot was chosen, not whether that slot holds a weapon.
bool CUnitClientSpecific::SelectWeapon(int slot)
{
    if (m_Unit == nullptr)
        return false;
    // The parts come off by the id they were put on for. The ids in the slots may have changed
    // since through SetWeaponIds, and looking the weapon up again could name other parts and leave
    // the old ones on.
    for (const std::string& name : WeaponPartsOf(m_DressedWeapon))
        m_Unit->RemovePartByName(name.c_str());
    // The client shows the slot the server chose; whether it holds anything is the server's call.
    m_Unit->currentWeapon = slot;
    // The new parts have not been hidden yet, so the flag says shown; the next Segment hides them
    // if the running animation holds no weapon.
    m_WeaponPartsHidden = 0;
    // Has to follow the change of currentWeapon, because CurrentWeaponId reads the slot from
    // there.
    m_DressedWeapon = CurrentWeaponId();
    for (const std::string& name : WeaponPartsOf(m_DressedWeapon))
        m_Unit->AddModelPart(name.c_str());
    if (CurrentWeaponIsBow()) {
        // The arrow shows only while the bow is drawn.
        SetPartsHidden({kBowArrowPart}, true);
        m_ArrowHidden = 1;
    }
    // A unit standing in its stance takes the stance of the weapon now in hand at once: the stance
    // loops, and would keep the weapon it was chosen for put away (a bow taken up would not show).
    if (m_Unit->nextAnimEntry == kStanceEntry)
        if (const uint8_t* stance = StanceEntry(); stance != nullptr && stance != GetCurrentEntry())
            PlayEntry(stance, true);
    // The weapon in hand is painted into the second skin.
    RebuildLowerSkin();
    return slot >= 0;
}

bool CUnitClientSpecific::IsEmptyItemId(int32_t id)
{
    // An id is two 16-bit halves, and 0xFFFF in either makes it empty: 0x0003FFFF and 0xFFFF0003
    // are both empty, while 0x00030002 names an item.
    uint32_t word = static_cast<uint32_t>(id);
    return id == -1 || (word >> 16) == 0xFFFF || (word & 0xFFFF) == 0xFFFF;
}

void CUnitClientSpecific::OnItemEquipped(int32_t kindWord)
{
    IClientObjectWorld* world = ClientWorld();
    if (IsEmptyItemId(kindWord) || world == nullptr)
        return;
    // The position is looked up from the item's kind, and EquipAt turns away a position outside
    // its table.
    EquipAt(world->GetArmourPosition(kindWord), kindWord);
}

std::vector<std::string> CUnitClientSpecific::ArmourPartsOf(int position, int32_t hair)
{
    static const char* const kParts[3][7] = {{"hr", "hd"},
                                             {"bd", "rh1", "rh2", "rh3", "lh1", "lh2", "lh3"},
                                             {"hp", "rl1", "rl2", "rl3", "ll1", "ll2", "ll3"}};
    std::vector<std::string> parts;
    if (position < 0 || position > 2)
        return parts;
    for (const char* part : kParts[position]) {
        // The first row names two parts of its seven places; the others are null and end the walk.
        if (part == nullptr)
            break;
        if (std::string(part) != "hr") {
            parts.emplace_back(part);
            continue;
        }
        // The hair part is the prototype's own hair, or none.
        if (hair == -1)
            continue;
        char name[16];
        // The number is padded to two digits, so hair 3 gives hr.03.
        std::snprintf(name, sizeof(name), "hr.%.2d", static_cast<int>(hair));
        parts.emplace_back(name);
    }
    return parts;
}

int32_t CUnitClientSpecific::HairNumber() const
{
    const CUnitPrototype* prototype = m_Unit != nullptr ? m_Unit->GetPrototype() : nullptr;
    return prototype != nullptr ? prototype->hair : -1;
}

// Notes the id and exchanges the plain parts for their armour variants. An id already in its
// position is ignored, so being told of the same piece twice doesn't build the parts again.
void CUnitClientSpecific::EquipAt(int position, int32_t kindWord)
{
    if (IsEmptyItemId(kindWord) || position < 0 || position >= kEquipmentIds || m_EquipmentIds[position] == kindWord)
        return;
    // Another piece in the position comes off first, so that its variants don't stay on.
    if (m_EquipmentIds[position] != -1)
        OnItemUnequipped(position);
    // The id is kept for positions above 2 as well, though they change no model parts, because the
    // skins and HasLowerEquipment read it.
    m_EquipmentIds[position] = kindWord;
    if (position > 2 || m_Unit == nullptr)
        return;
    IClientObjectWorld* world = ClientWorld();
    const int model = world != nullptr ? world->GetArmourModel(kindWord) : -1;
    if (model < 0)
        return;
    const int32_t hair = HairNumber();
    for (const std::string& part : ArmourPartsOf(position, hair)) {
        char variant[64];
        // Part bd with model 4 gives bd.armor04, and hair hr.03 gives hr.03.armor04.
        std::snprintf(variant, sizeof(variant), "%s.armor%.2d", part.c_str(), model);
        const bool isHair = part.compare(0, 2, "hr") == 0;
        if (m_Unit->ModelHasPart(variant)) {
            m_Unit->AddModelPart(variant);
            // The head stays under its helmet; every other plain part gives way to its armour.
            if (part != "hd")
                m_Unit->RemovePartByName(part.c_str());
        } else if (isHair) {
            // A helmet without a hair variant hides the hair.
            m_Unit->RemovePartByName(part.c_str());
        } else {
            // The model has no variant for this part, so the plain one is asked for and the body
            // is not left with a gap there.
            m_Unit->AddModelPart(part.c_str());
        }
    }
}

void CUnitClientSpecific::OnItemUnequipped(int position)
{
    if (position < 0 || position >= kEquipmentIds)
        return;
    // Remembered before the id is cleared: a position that was already empty has its plain parts
    // on, and they needn't be rebuilt.
    const bool worn = m_EquipmentIds[position] != -1;
    m_EquipmentIds[position] = -1;
    if (!worn || position > 2 || m_Unit == nullptr)
        return;
    for (const std::string& part : ArmourPartsOf(position, HairNumber())) {
        std::vector<CFigure*> dressed;
        // Variant names begin with the name of the plain part, so the prefix bd finds bd.armor04
        // as well as bd. The finds are gathered first and removed afterwards, and then the plain
        // part goes back on.
        m_Unit->CollectPartsByPrefix(part.c_str(), dressed);
        for (CFigure* figure : dressed)
            m_Unit->RemovePart(figure);
        m_Unit->AddModelPart(part.c_str());
    }
}

std::vector<std::string> CUnitClientSpecific::WeaponPartsOf(int32_t id) const
{
    IClientObjectWorld* world = ClientWorld();
    return !IsEmptyItemId(id) && world != nullptr ? world->GetWeaponParts(id) : std::vector<std::string>();
}

// Gives -1 for no unit, no slot chosen, a slot outside the table and an empty slot alike, which
// IsEmptyItemId then recognises.
int32_t CUnitClientSpecific::CurrentWeaponId() const
{
    const int slot = m_Unit != nullptr ? m_Unit->currentWeapon : -1;
    return slot >= 0 && slot < kWeaponIds ? m_WeaponIds[slot] : -1;
}

// Takes the place of the node named after the weapon's first part, or of baserh3 when there is no
// weapon. The output is written only when the result is true.
bool CUnitClientSpecific::GetHandOffset(CVector& out) const
{
    CAnimationSystem2* animation = m_Unit != nullptr ? m_Unit->GetAnimationSystem() : nullptr;
    if (animation == nullptr)
        return false;
    const std::vector<std::string> weaponParts = WeaponPartsOf(CurrentWeaponId());
    const std::string name = weaponParts.empty() ? std::string("baserh3") : weaponParts.front();
    const CAnimationNode* node = animation->FindNode(name.c_str());
    if (node == nullptr)
        return false;
    out = node->GetWorldPosition();
    return true;
}

int32_t CUnitClientSpecific::CurrentWeaponType() const
{
    const int32_t id = CurrentWeaponId();
    IClientObjectWorld* world = ClientWorld();
    return !IsEmptyItemId(id) && world != nullptr ? world->GetWeaponType(id) : -1;
}

bool CUnitClientSpecific::CurrentWeaponIsBow() const
{
    return CurrentWeaponType() == kBowWeaponType;
}

// Changes the hidden bit alone and keeps the figure's other state. Names without a part on the
// model are passed over, so a weapon's full list can be given. The caller has to make sure there
// is a unit.
void CUnitClientSpecific::SetPartsHidden(const std::vector<std::string>& names, bool hidden)
{
    for (const std::string& name : names)
        if (CFigure* part = m_Unit->FindPart(name.c_str()))
            part->SetState(hidden ? part->GetState() | FIGURE_HIDDEN : part->GetState() & ~FIGURE_HIDDEN);
}

// The server sends the ids in the order of the equipment positions, so each id keeps its place.
void CUnitClientSpecific::SetEquipmentIds(const int32_t* ids, int count)
{
    // The old pieces come off first, so EquipAt finds the positions empty and puts on even an id
    // that was there before. Positions past the end of a shorter list, or with an empty id, stay
    // bare.
    for (int position = 0; position < kEquipmentIds; ++position)
        OnItemUnequipped(position);
    for (int i = 0; i < std::min(count, kEquipmentIds); ++i)
        EquipAt(i, ids[i]);
}

// Each id keeps its slot: the unit's current weapon is a slot number, so moving a weapon into an
// earlier free slot would show another weapon than the one the server chose.
void CUnitClientSpecific::SetWeaponIds(const int32_t* ids, int count)
{
    std::fill(std::begin(m_WeaponIds), std::end(m_WeaponIds), -1);
    for (int i = 0; i < std::min(count, kWeaponIds); ++i)
        m_WeaponIds[i] = IsEmptyItemId(ids[i]) ? -1 : ids[i];
}

bool CUnitClientSpecific::AddWeaponId(int32_t id)
{
    if (IsEmptyItemId(id))
        return false;
    // Takes the first free slot; false means the table is full and the id was not kept.
    for (int32_t& slot : m_WeaponIds)
        if (slot == -1) {
            slot = id;
            return true;
        }
    return false;
}

bool CUnitClientSpecific::RemoveWeaponId(int32_t id)
{
    // Clears the first match and leaves the other slots where they are, so two weapons with the
    // same id need two calls.
    for (int32_t& slot : m_WeaponIds)
        if (slot == id) {
            slot = -1;
            return true;
        }
    return false;
}

// The client knows the equipment only by the ids it was sent.
bool CUnitClientSpecific::HasLowerEquipment()
{
    return std::any_of(m_EquipmentIds + 3, m_EquipmentIds + kEquipmentIds, [](int32_t id) { return id != -1; });
}

bool CUnitClientSpecific::HasUpperEquipment()
{
    // These first three positions are the ones whose armour changes the model's parts.
    return std::any_of(m_EquipmentIds, m_EquipmentIds + 3, [](int32_t id) { return id != -1; });
}

int CUnitClientSpecific::GetLevel()
{
    // The level is worked out from the experience on each call, and is 0 without a unit.
    return m_Unit != nullptr ? CUnitParams::LevelOfExperience(static_cast<float>(m_Unit->unitSummary.experience)) : 0;
}

int CUnitClientSpecific::RandomBelow(int n)
{
    // Scales the draw to the range 0 to n - 1. A draw equal to kCrtRandMax would give n itself,
    // and the remainder turns that into 0. An n of 0 or less gives 0, which also avoids dividing
    // by it.
    return n <= 0 ? 0 : (CrtRand() * n / kCrtRandMax) % n;
}

std::string CUnitClientSpecific::ChooseStepSound(const CUnitBaseRecord& base, int tile, bool onBridge,
                                                 int movementMode)
{
    // On a bridge the planks sound, whatever lies below.
    if (onBridge)
        tile = 2;
    // Has to come before the casts to size_t below, where a negative tile would become a huge
    // index.
    if (tile < 0)
        return {};
    char name[256];
    // A crawling unit drags itself over the ground with its own sounds, whatever the tile's folder
    // holds; only deep water (6) and tile 14 keep their own even then.
    if (movementMode == 0 && tile != 14 && tile != 6) {
        std::snprintf(name, sizeof(name), "steps\\human\\crawl\\%d.wav", 1 + RandomBelow(6));
        return name;
    }
    // The folders and the counts are two lists read with the same index, so the tile has to lie
    // within both.
    if (static_cast<size_t>(tile) >= base.stepSounds.size() || static_cast<size_t>(tile) >= base.stepSoundCounts.size())
        return {};
    const int count = base.stepSoundCounts[static_cast<size_t>(tile)];
    if (count <= 0)
        return {};
    // Step files are numbered from 1: with a count of 4 the draw of 0 to 3 gives 1 to 4.
    std::snprintf(name, sizeof(name), "%s\\%d.wav", base.stepSounds[static_cast<size_t>(tile)].c_str(),
                  1 + RandomBelow(count));
    return name;
}

// Grades each body part from 0, unhurt, to 3. With a maximum of 40, 30 points or more give 0, 29
// give 1, 13 give 2 and 1 point gives 3.
void CUnitClientSpecific::ComputeWoundLevels(const CUnitParamsSummary& summary, int levels[6])
{
    for (int i = 0; i < kBodyPartCount; ++i) {
        const CSummaryBodyPart& part = summary.bodyParts[i];
        levels[i] = 0;
        // Also keeps the division below from having a maximum of 0.
        if (part.state == 0 || part.maxHitPoints == 0)
            continue;
        float ratio = static_cast<float>(part.hitPoints) / static_cast<float>(part.maxHitPoints);
        // Tested before the lowest grade, because a part with a maximum of 1 has a full ratio of
        // 1, which would otherwise count as its last point and give 3.
        if (ratio == 1.0f)
            continue;
        if (ratio <= 1.0f / static_cast<float>(part.maxHitPoints))
            levels[i] = 3;
        else if (ratio <= 0.33f)
            levels[i] = 2;
        else if (ratio < 0.75f)
            levels[i] = 1;
    }
}

// Changes the levels in place. Their order is the one of the names in WoundLayers: head, body,
// then the two pairs of limbs, so armour position 1 clears the body with the first pair, and
// position 2 the second pair.
void CUnitClientSpecific::ApplyWoundRules(bool human, const bool armourHides[3], int levels[6])
{
    if (human) {
        if (armourHides[2])
            levels[4] = levels[5] = 0;
        if (armourHides[1])
            levels[1] = levels[2] = levels[3] = 0;
        if (armourHides[0])
            levels[0] = 0;
        return;
    }
    // Other kinds have one picture for both sides of a pair, so both take the worse level. Levels
    // 1 and 3 become 3 and 3 and give one layer; left unequal, they would paint two grades over
    // each other.
    levels[2] = levels[3] = std::max(levels[2], levels[3]);
    levels[4] = levels[5] = std::max(levels[4], levels[5]);
}

std::vector<std::string> CUnitClientSpecific::WoundLayers(const std::string& model, bool human, const int levels[6])
{
    static const char* const kHuman[6] = {"hd", "bd", "lh", "rh", "ll", "rl"};
    static const char* const kOther[6] = {"hd", "bd", "h", "h", "l", "l"};
    std::vector<std::string> layers;
    if (std::all_of(levels, levels + 6, [](int level) { return level <= 0; }))
        return layers;
    for (int i = 0; i < 6; ++i) {
        if (levels[i] <= 0)
            continue;
        char name[256];
        // The name is the model, the part, w and the level: a human model named unit with its ll
        // part at level 2 gives unitllw2.mmp.
        std::snprintf(name, sizeof(name), "%s%sw%d.mmp", model.c_str(), (human ? kHuman : kOther)[i], levels[i]);
        // The pair letters of other kinds name one layer for both sides.
        if (std::find(layers.begin(), layers.end(), name) == layers.end())
            layers.push_back(name);
    }
    return layers;
}

// Works from the unit's summary to levels, then to the layers that armour leaves visible, and
// composes these into one texture for the 3D half. With no layers left the earlier wounds texture
// is released.
void CUnitClientSpecific::OnBodyPartsChanged()
{
    if (m_Unit == nullptr)
        return;
    bool human = m_Unit->GetType() == TypeNumber(ObjectKind::Human);
    int levels[6];
    ComputeWoundLevels(m_Unit->unitSummary, levels);
    IClientObjectWorld* world = ClientWorld();
    bool hides[3] = {};
    // Armour counts as hiding wounds only on a human and only when the world says so; without a
    // world the wounds stay visible.
    for (int position = 0; position < 3; ++position)
        hides[position] = human && world != nullptr && m_EquipmentIds[position] != -1 &&
                          !world->ArmourShowsWounds(m_EquipmentIds[position]);
    ApplyWoundRules(human, hides, levels);
    std::vector<std::string> layers = WoundLayers(m_Unit->GetModelName(), human, levels);
    // Cleared before composing, so a failure leaves it empty, and the test at the end then
    // releases the old wounds.
    m_WoundTexture.clear();
    CObject3DClientSpecific* half = Half3D();
    CTextureManager* textures = world != nullptr ? world->GetTextureManager() : nullptr;
    if (layers.empty() || textures == nullptr) {
        if (half != nullptr)
            half->ReleaseWoundsTexture();
        return;
    }
    STextureComposition composition;
    char name[32];
    // The unit's key is part of the name, so two units don't write their wounds to the same one.
    std::snprintf(name, sizeof(name), "mo%dw", m_Unit->GetKey());
    // One name only: the picture is written under it, whether or not an earlier one is there.
    composition.name = composition.altName = name;
    // The wounds lie over the skin as its second stage, see-through between the cuts.
    composition.format = kMMPFormat4444;
    composition.size = human ? kWoundSizeHuman : kWoundSizeOther;
    composition.layers = layers;
    // The key names the layers, so that the same wounds reuse the composed file.
    composition.key.assign(reinterpret_cast<const uint8_t*>(&kWoundTextureKey),
                           reinterpret_cast<const uint8_t*>(&kWoundTextureKey) + sizeof(kWoundTextureKey));
    for (const std::string& layer : layers)
        composition.key.insert(composition.key.end(), layer.begin(), layer.end() + 1);
    if (textures->ComposeTexture(composition) == 1)
        m_WoundTexture = composition.result;
    // A texture that could not be composed and one that could not be created end the same way, so
    // wounds from an earlier state don't stay on the body.
    if (half != nullptr && (m_WoundTexture.empty() || half->CreateWoundsTexture(m_WoundTexture.c_str()) == 0))
        half->ReleaseWoundsTexture();
}

// Composes the skins from the full equipment and weapons for a human unit; it differs from
// RebuildLowerSkin, which SelectWeapon uses, in the last argument alone.
int CUnitClientSpecific::OnItemsChanged()
{
    if (m_Unit != nullptr && m_Unit->GetType() == TypeNumber(ObjectKind::Human))
        if (IClientObjectWorld* world = ClientWorld())
            world->ComposeUnitSkins(*m_Unit, m_EquipmentIds, m_WeaponIds, m_Unit->currentWeapon, true);
    return 1;
}

int CUnitClientSpecific::RebuildLowerSkin()
{
    if (m_Unit != nullptr && m_Unit->GetType() == TypeNumber(ObjectKind::Human))
        if (IClientObjectWorld* world = ClientWorld())
            world->ComposeUnitSkins(*m_Unit, m_EquipmentIds, m_WeaponIds, m_Unit->currentWeapon, false);
    return 1;
}

// A sound still waiting for a channel counts as playing too; otherwise a line just requested would
// be taken for finished and dropped from the queue.
bool CUnitClientSpecific::IsPlaying(int32_t sound) const
{
    CSoundManager* sounds = Sounds();
    return sound != -1 && sounds != nullptr &&
           (sounds->FindChannel(sound) != nullptr || sounds->FindWaitingSound(sound) != nullptr);
}

void CUnitClientSpecific::MarkSpeaking(bool speaking)
{
    IClientObjectWorld* world = ClientWorld();
    if (world != nullptr && m_Unit != nullptr)
        world->MarkSpeaking(m_Unit->GetKey(), speaking);
}

// Starts the voice line and notes its number in the entry. Without a record or a sound manager, or
// on a quick repeat, the number is left as it was and nothing is heard.
void CUnitClientSpecific::StartAck(CPendingAck& ack)
{
    // The mark is set before the record is tested, so a story line marks its unit as speaking even
    // when it has no voice file.
    if (ack.kind == kStoryAck) {
        ack.speaking = true;
        MarkSpeaking(true);
    }
    if (ack.record == nullptr)
        return;
    uint32_t now = platform::TimeGetTime();
    // The same record isn't spoken again within kAckRepeatMs; a different one goes through at
    // once.
    if (ack.record == m_LastAck && now - m_LastAckTime < kAckRepeatMs)
        return;
    CSoundManager* sounds = Sounds();
    if (sounds == nullptr)
        return;
    // Voice lines are heard at full volume from the middle, whatever the unit's place.
    ack.sound = sounds->PlaySound(ack.record->sound.c_str(), 0, kFullVolume, 0, 0, 0, 1, 0);
    m_LastAck = ack.record;
    m_LastAckTime = now;
}

void CUnitClientSpecific::QueueAck(const CAckSound* record, int kind)
{
    // Clears out what the new kind makes pointless and what has already been spoken, so that the
    // test for an empty queue below counts only live entries. A dropped speaker loses its mark
    // here, as nothing would take it off later.
    std::erase_if(m_Acks, [&](const CPendingAck& ack) {
        bool drop = Supersedes(kind, ack.kind) || (ack.delay < 0 && !IsPlaying(ack.sound));
        if (drop && ack.speaking)
            MarkSpeaking(false);
        return drop;
    });
    // While something is still in the queue, a kind outside the list is discarded rather than kept
    // for later.
    if (!m_Acks.empty() && std::find(std::begin(kQueueableKinds), std::end(kQueueableKinds), kind) ==
                               std::end(kQueueableKinds))
        return;
    CPendingAck ack;
    ack.record = record;
    ack.kind = kind;
    if (!m_Acks.empty()) {
        // The count goes down only once the entry stands at the front, so it is a pause after the
        // line before it. A delay of -1 marks an entry that has been started.
        ack.delay = kAckDelay;
        m_Acks.push_back(ack);
        return;
    }
    // An attack cry waits for the unit's last cry to end.
    if ((kind == 2 || kind == 28) && IsPlaying(m_VoiceSound))
        return;
    ack.delay = -1;
    StartAck(ack);
    // The number is shared with the attack cry in FireAnimationEvents, so a cry started by either
    // holds the other back until it ends.
    if (kind == 2 || kind == 28)
        m_VoiceSound = ack.sound;
    // Goes in after StartAck, because the queue gets a copy and would otherwise lack the sound's
    // number and the speaking mark.
    m_Acks.push_back(ack);
}

// Works on the front entry alone and takes one step per run: count down, start, or remove once the
// line has ended. The next entry is looked at in the following run.
void CUnitClientSpecific::UpdateAcks()
{
    if (m_Acks.empty())
        return;
    CPendingAck& head = m_Acks.front();
    if (head.delay >= 0) {
        // A delay of 3 goes to 2, 1 and 0, so the line starts on the third run; the -1 set below
        // then makes the next run ask whether it has ended.
        if (--head.delay == 0) {
            StartAck(head);
            head.delay = -1;
        }
        return;
    }
    if (!IsPlaying(head.sound)) {
        if (head.speaking)
            MarkSpeaking(false);
        m_Acks.erase(m_Acks.begin());
    }
}

// Unlike the clearing in QueueAck, this also stops the sounds. Sounds and speaking marks are dealt
// with before the list is emptied, since their numbers are kept nowhere else for the whole queue.
void CUnitClientSpecific::ClearAcks()
{
    CSoundManager* sounds = Sounds();
    for (CPendingAck& ack : m_Acks) {
        if (sounds != nullptr && ack.sound != -1)
            sounds->StopSound(ack.sound);
        if (ack.speaking)
            MarkSpeaking(false);
    }
    m_Acks.clear();
}
