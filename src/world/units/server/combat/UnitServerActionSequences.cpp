// The step sequences of actions and reactions: the swing of an attack, the cast of a spell, the
// animation of a skill used on a target, and the hit and death reactions. Each is looked up in the
// unit's animation database by the flag word its kind, weapon and posture compose.
#include <cstring>
#include <iostream>

#include "core/math/IsaacRandom.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

namespace {

constexpr uint32_t kAttackBits = 0x90000;
constexpr uint32_t kGenericAttackBits = 0x2890000;
constexpr uint32_t kDirectionBits = 0x400000 | 0x800000 | 0x1000000;
constexpr uint32_t kSidewaysLeft = 0xC00000;
constexpr uint32_t kSidewaysRight = 0x1000000;
constexpr uint32_t kHitBits = 0x200000;
constexpr uint32_t kDeathBits = 0x1C0000;
constexpr uint32_t kLootBits = 0x40000;
constexpr uint32_t kNoWeaponBit = 0x20;

// Copies the four bytes because a field inside the raw entry need not be aligned for an integer.
int32_t ReadInt(const uint8_t* entry, int offset)
{
    int32_t value = 0;
    std::memcpy(&value, entry + offset, 4);
    return value;
}

// Sequence steps name their animation by one byte, the low byte of the field at offset 16.
uint8_t IndexOf(const uint8_t* entry)
{
    return static_cast<uint8_t>(ReadInt(entry, 16) & 0xFF);
}

bool IsRangedType(int32_t type)
{
    return type == CUnitItem::kBowType || type == CUnitItem::kCrossbowType;
}

} // namespace

// One bit for the weapon in hand, otherwise for the natural weapon: type 3 gives 8. A natural type
// outside 0 to 6 gives 0, and callers must cope with that. Masking by 31 keeps the shift within
// the width of the integer.
uint32_t CUnitServer::GetWeaponBit() const
{
    if (const CUnitItem* weapon = GetWieldedWeapon())
        return 1u << (static_cast<uint32_t>(weapon->GetWeaponType()) & 31u);
    const int32_t natural = m_Params.naturalWeaponType;
    return natural >= 0 && natural <= 6 ? 1u << natural : 0u;
}

// The entry's hit time scaled by the unit's animation speed: 12 ticks at factor 1.5 become 8. A
// factor that is not positive counts as 1, which avoids dividing by zero.
int32_t CUnitServer::EntryHitTime(const uint8_t* entry) const
{
    if (entry == nullptr || m_Unit == nullptr)
        return 0;
    const float speed = m_Unit->GetAnimationSpeedFactor(entry);
    return static_cast<int32_t>(static_cast<float>(ReadInt(entry, 64)) / (speed > 0.0f ? speed : 1.0f));
}

// Length returns the ticks until the action takes effect, not the duration of the whole sequence;
// PlanAction adds it to the start tick to get the hit tick. For an attack, word holds extra lookup
// flags; otherwise it is the kind of interaction.
CUnitSequence CUnitServer::BuildActionSequence(OrderType type, int32_t word, int32_t& length)
{
    CUnitSequence sequence;
    length = 0;
    const uint32_t weaponBit = GetWeaponBit();
    if (type == OrderType::Attack) {
        const uint8_t* entry = m_Unit->FindAnimation(static_cast<uint32_t>(word) | weaponBit | kAttackBits, false);
        // The first lookup may return an entry made for another weapon, so its weapon bits are
        // checked. With no weapon bit at all this test fails too, and the generic swing is used.
        if (entry == nullptr || (static_cast<uint32_t>(ReadInt(entry, 20)) & weaponBit) == 0)
            entry = m_Unit->FindAnimation(kGenericAttackBits | weaponBit, true);
        if (entry == nullptr) {
            std::cerr << "Unit " << m_Unit->GetKey() << ": no proper attack animation found\n";
            // As a last resort the unit's first animation stands in, so that the blow still has
            // steps and a hit time.
            entry = m_Unit->GetAnimationEntryAt(0);
        }
        if (entry != nullptr) {
            sequence.Append(IndexOf(entry), EntryLength(entry));
            length = EntryHitTime(entry);
        }
        return sequence;
    }
    uint32_t bits = 0;
    const bool loot = word == kLootKind;
    if (loot) {
        const bool ranged = IsRangedType(GetAttackWeaponType());
        if (m_Posture.mode == 2)
            bits = ranged ? 0xD000000 : 0xC000000;
        else
            bits = ranged ? 0x5800000 : 0xD400000;
        bits |= (weaponBit != 0 ? weaponBit : kNoWeaponBit) | kLootBits;
    } else if (word == 0) {
        bits = 0x5440000;
    } else if (word == 1) {
        bits = 0x5040000;
    } else if (word == 2) {
        bits = 0x4C40000;
    }
    const uint8_t* entry = bits != 0 ? m_Unit->FindAnimation(bits, false) : nullptr;
    // An unknown kind or a missing animation gives no steps and length 0, which PlanAction raises
    // to one tick.
    if (entry == nullptr)
        return sequence;
    // The skill animations are played in posture mode 1. A unit in another mode moves into it
    // first and back out afterwards, except when looting in mode 2, which has flags of its own.
    const bool transitions = m_Posture.mode != 1 && !(loot && m_Posture.mode == 2);
    CPosture kneeling = m_Posture;
    kneeling.mode = 1;
    if (transitions) {
        const CUnitSequence in = BuildTransitionSequence(m_Posture, kneeling);
        if (!in.Empty()) {
            sequence.steps.push_back(in.steps.front());
            length += in.steps.front().duration;
        }
    }
    sequence.Append(IndexOf(entry), EntryLength(entry));
    // The hit time counts from the start of the sequence: 5 ticks of transition and a hit at 12
    // land at 17. The way back is not counted.
    length += EntryHitTime(entry);
    if (transitions) {
        const CUnitSequence out = BuildTransitionSequence(kneeling, m_Posture);
        if (!out.Empty())
            sequence.steps.push_back(out.steps.front());
    }
    return sequence;
}

// Fits the cast animation to the casting time. In the examples below the animation lasts e = 30
// ticks and releases at h = 20.
CUnitSequence CUnitServer::BuildCastSequence(int32_t castTime, int32_t& length)
{
    CUnitSequence sequence;
    length = 0;
    const uint32_t weaponBit = GetWeaponBit();
    uint32_t flags = 0x2890000;
    if (m_Unit->GetType() == CUnit::kHumanKind) {
        // Outside mode 1 a random bit picks between two groups of animations. The number is drawn
        // for each plan, also for one made only to validate an order.
        if (m_Posture.mode == 1)
            flags = weaponBit | 0x28E0000;
        else
            flags = weaponBit | (m_Posture.stance ? 0xD0000u : 0xC0000u) |
                    ((GetIsaacRandom().Next() & 1u) != 0 ? 0x1800000u : 0x2800000u);
    }
    const uint8_t* entry = m_Unit->FindAnimation(flags, true);
    if (entry == nullptr)
        return sequence;
    const int32_t e = EntryLength(entry);
    const int32_t h = EntryHitTime(entry);
    const uint8_t index = IndexOf(entry);
    // A short cast does not cut the animation: with a casting time of 25 the spell still leaves at
    // tick 20.
    if (castTime <= e) {
        sequence.Append(index, e);
        length = h;
        return sequence;
    }
    const int32_t d = castTime - e;
    // Movement type 2 waits first and then plays the animation whole: a casting time of 40 waits
    // 10 ticks and releases at 30.
    if (m_Params.movementType == 2) {
        sequence.Append(CSequenceStep::kNone, d);
        sequence.Append(index, e);
        length = d + h;
        return sequence;
    }
    // The frame at the release is held while the cast takes longer than the animation.
    sequence.Append(index, h);
    // The steps last 20, 10 and 10 ticks, again 40 in all with the release at 30. AbortAction
    // recognises this cast by its three steps.
    sequence.Append(CSequenceStep::kNone, d, 1);
    sequence.Append(CSequenceStep::kNone, e - h);
    length = h + d;
    return sequence;
}

uint32_t CUnitServer::ReactionFlags(int32_t direction, bool death, bool whileWalking) const
{
    uint32_t flags = GetWeaponBit() | static_cast<uint32_t>(PostureBits(m_Posture));
    const uint32_t dir = static_cast<uint32_t>(direction);
    if (m_Unit->GetType() == CUnit::kHumanKind) {
        flags &= ~0x10000u;
        // A human's direction matters only when it dies in mode 2.
        if (death && m_Posture.mode == 2)
            flags |= dir;
        if (m_Posture.mode == 0)
            flags |= 0x6030000;
        else if (!death && whileWalking)
            flags |= m_Posture.run && m_Posture.mode == 2 ? 0x2010000u : 0x4000000u;
        else
            flags |= 0x6000000;
    } else {
        flags |= 0x6000000;
        // Other kinds use the direction unless it is sideways, in which case the lookup goes
        // without one.
        if (dir != kSidewaysLeft && dir != kSidewaysRight)
            flags |= dir;
    }
    return flags | (death ? kDeathBits : kHitBits);
}

CUnitSequence CUnitServer::BuildReactionSequence(int32_t direction, bool death, bool whileWalking)
{
    CUnitSequence sequence;
    // No hit reaction is shown in mode 0, nor by a walking unit that is not human. A death is
    // always looked up.
    if (!death && (m_Posture.mode == 0 || (m_Unit->GetType() != CUnit::kHumanKind && whileWalking)))
        return sequence;
    const uint32_t flags = ReactionFlags(direction, death, whileWalking);
    const uint8_t* entry = m_Unit->FindAnimation(flags, true);
    // A death without an animation for its direction is tried again with the direction bits
    // removed; a hit reaction is simply dropped.
    if (entry == nullptr && death)
        entry = m_Unit->FindAnimation(flags & ~kDirectionBits, true);
    if (entry == nullptr)
        return sequence;
    sequence.Append(IndexOf(entry), EntryLength(entry), whileWalking ? 2 : 0);
    return sequence;
}
