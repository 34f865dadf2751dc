// The step sequences of actions and reactions of a server unit: the swing of an attack, the cast of
// a spell, the animation of a skill used on a target, and the hit and death reactions. Each looks its
// animation up in the unit's animation database by the flag word that its kind, weapon and posture
// compose; the action rules (combat/) plan when they start and land.
#include <cstring>
#include <string>

#include "core/math/IsaacRandom.h"
#include "platform/DebugOutput.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

namespace {

// Each builder composes a flag word, asks the unit for a matching entry and turns it into steps
// made of the entry's index and its length. The length handed back by the action and cast builders
// is the time from the start of the sequence to its hit frame, not the full duration. When no
// entry is found, the sequence comes back empty and that length is 0. The sequences are only
// returned here; starting them is left to the caller.
constexpr uint32_t kAttackBits = 0x90000;
constexpr uint32_t kGenericActionBits = 0x2890000;
constexpr uint32_t kScienceBits = 0x5440000;
constexpr uint32_t kStealBits = 0x5040000;
constexpr uint32_t kTameBits = 0x4C40000;
constexpr uint32_t kLootBits = 0x40000;
constexpr uint32_t kNoWeaponBit = 0x20;
// The direction is a value within this mask and not a set of independent flags: 0xC00000 is two of
// the bits together, so ReactionFlags compares the sideways values whole.
constexpr uint32_t kDirectionBits = 0x400000 | 0x800000 | 0x1000000;
constexpr uint32_t kSidewaysLeft = 0xC00000;
constexpr uint32_t kSidewaysRight = 0x1000000;
constexpr uint32_t kHitBits = 0x200000;
constexpr uint32_t kDeathBits = 0x1C0000;
constexpr uint32_t kPostureTwoBit = 0x10000;


bool IsRanged(int32_t weaponType) { return weaponType == CUnitItem::kBowType || weaponType == CUnitItem::kCrossbowType; }

} // namespace

int32_t CUnitServer::EntryHitTime(const uint8_t* entry) const
{
    return EntryTicks(entry, kHitFrameAt);
}

int32_t CUnitServer::GetSequenceWeaponType() const
{
    CUnitItem* weapon = m_Unit->currentWeapon >= 0 ? m_Unit->GetWeapon(m_Unit->currentWeapon) : nullptr;
    return weapon != nullptr ? weapon->GetWeaponType() : m_Params.naturalWeaponType;
}

// A carried weapon gives the bit of its type, masked to 31 to keep the shift in range; type 3
// gives 8. Without one, only natural types 0 to 6 have a bit, and anything else gives 0, which
// callers must allow for.
uint32_t CUnitServer::GetWeaponBit() const
{
    CUnitItem* weapon = m_Unit->currentWeapon >= 0 ? m_Unit->GetWeapon(m_Unit->currentWeapon) : nullptr;
    if (weapon != nullptr)
        return 1u << (static_cast<uint32_t>(weapon->GetWeaponType()) & 31u);
    const int32_t natural = m_Params.naturalWeaponType;
    return natural >= 0 && natural <= 6 ? 1u << natural : 0u;
}

uint32_t CUnitServer::InteractionBits(int32_t kind) const
{
    switch (kind) {
    case 0:
        return kScienceBits;
    case 1:
        return kStealBits;
    case 2:
        return kTameBits;
    case CUnitOrder::kLootKind: {
        const bool ranged = IsRanged(GetSequenceWeaponType());
        uint32_t bits = m_Posture.mode == 2 ? (ranged ? 0xD000000u : 0xC000000u) : (ranged ? 0x5800000u : 0xD400000u);
        const uint32_t weapon = GetWeaponBit();
        // A unit without a weapon bit searches with kNoWeaponBit instead. In mode 2, not ranged
        // and with no weapon bit, the word is 0xC000000 | 0x20 | 0x40000 = 0xC040020.
        return bits | (weapon != 0 ? weapon : kNoWeaponBit) | kLootBits;
    }
    default:
        return 0;
    }
}

// A human outside mode 1 draws a random variant, so two calls for the same cast can give different
// words; call it once per cast. With weapon bit 8, the stance set and an odd draw, the word is
// 0x18D0008. Other kinds leave the weapon out altogether.
uint32_t CUnitServer::CastFlags() const
{
    const uint32_t weapon = GetWeaponBit();
    if (m_Unit->GetType() != CUnit::kHumanKind)
        return kGenericActionBits;
    if (m_Posture.mode == 1)
        return weapon | 0x28E0000u;
    const uint32_t stance = m_Posture.stance ? 0xD0000u : 0xC0000u;
    const uint32_t variant = (GetIsaacRandom().Next() & 1u) ? 0x1800000u : 0x2800000u;
    return weapon | stance | variant;
}

CUnitSequence CUnitServer::BuildActionSequence(OrderType type, int32_t word, int32_t& length)
{
    CUnitSequence sequence;
    length = 0;
    const uint32_t weapon = GetWeaponBit();
    if (type == OrderType::Attack) {
        // The word is the swing class of the blow.
        const uint8_t* entry = m_Unit->FindAnimation(static_cast<uint32_t>(word) | weapon | kAttackBits, false);
        // An entry whose selector shares no bit with the weapon is dropped for the generic one. A
        // weapon bit of 0 can never match, so such a unit takes the generic search.
        if (entry == nullptr || (AnimationEntryInt(entry, 20) & static_cast<int32_t>(weapon)) == 0)
            entry = m_Unit->FindAnimation(kGenericActionBits | weapon, true);
        if (entry == nullptr) {
            // A complaint for the developer's debugger only: server figures without animations
            // strike on every attack, and the blow still lands on time without one.
            platform::OutputDebugText("Unit " + std::to_string(m_Unit->GetKey()) + ": no proper attack animation found\n");
            entry = m_Unit->GetAnimationEntryAt(0);
        }
        if (entry != nullptr) {
            sequence.Append(AnimationEntryIndex(entry), EntryLength(entry));
            length = EntryHitTime(entry);
        }
        return sequence;
    }
    // Interactions; the use of a quick item on oneself plays the science animation.
    const int32_t kind = type == OrderType::UseSelf ? 0 : word;
    const uint8_t* entry = m_Unit->FindAnimation(InteractionBits(kind), false);
    if (entry == nullptr)
        return sequence;
    // Interactions are played in mode 1, so a unit in another mode goes down first and comes back
    // up after; looting in mode 2 is done as it stands.
    const bool transitions = m_Posture.mode != 1 && !(kind == CUnitOrder::kLootKind && m_Posture.mode == 2);
    CPosture kneeling = m_Posture;
    kneeling.mode = 1;
    if (transitions) {
        const CUnitSequence in = BuildTransitionSequence(m_Posture, kneeling);
        if (!in.Empty()) {
            sequence.steps.push_back(in.steps.front());
            // The way down delays the hit, so it counts towards length, while the way back up does
            // not. With 10 ticks down, a hit at 15 of 40 and 12 ticks up, length is 25 and the
            // sequence lasts 62.
            length += in.steps.front().duration;
        }
    }
    sequence.Append(AnimationEntryIndex(entry), EntryLength(entry));
    length += EntryHitTime(entry);
    if (transitions) {
        const CUnitSequence out = BuildTransitionSequence(kneeling, m_Posture);
        if (!out.Empty())
            sequence.steps.push_back(out.steps.front());
    }
    return sequence;
}

CUnitSequence CUnitServer::BuildCastSequence(int32_t castTime, int32_t& length)
{
    CUnitSequence sequence;
    length = 0;
    const uint8_t* entry = m_Unit->FindAnimation(CastFlags(), true);
    if (entry == nullptr)
        return sequence;
    const uint8_t index = AnimationEntryIndex(entry);
    const int32_t e = EntryLength(entry);
    const int32_t h = EntryHitTime(entry);
    // A cast no longer than the animation plays it unchanged, and the hit comes at the animation's
    // own hit time, whatever castTime says.
    if (castTime <= e) {
        sequence.Append(index, e);
        length = h;
        return sequence;
    }
    // Both longer forms last castTime in all and hit at the same moment. For castTime 100, length
    // 40 and hit at 25, d is 60: movement type 2 waits 60 and then plays 40, the others play 25,
    // hold 60 and finish with 15, and length is 85 either way.
    const int32_t d = castTime - e;
    if (m_Params.movementType == 2) {
        sequence.Append(CSequenceStep::kNone, d);
        sequence.Append(index, e);
        length = d + h;
        return sequence;
    }
    // The frame at the hit frame is held while the spell gathers, then the rest plays out.
    sequence.Append(index, h);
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
        // The bit is dropped here because the human cases below set it themselves where it
        // belongs, as 0x6030000 and 0x2010000 do.
        flags &= ~kPostureTwoBit;
        if (death && m_Posture.mode == 2)
            flags |= dir;
        if (m_Posture.mode == 0)
            flags |= 0x6030000u;
        else if (!death && whileWalking)
            flags |= m_Posture.run && m_Posture.mode == 2 ? 0x2010000u : 0x4000000u;
        else
            flags |= 0x6000000u;
    } else {
        flags |= 0x6000000u;
        // For kinds other than human, a sideways direction is left out of the search word, for
        // hits and deaths alike.
        if (dir != kSidewaysLeft && dir != kSidewaysRight)
            flags |= dir;
    }
    return flags | (death ? kDeathBits : kHitBits);
}

CUnitSequence CUnitServer::BuildReactionSequence(int32_t direction, bool death, bool whileWalking)
{
    CUnitSequence sequence;
    // A hit shows nothing in mode 0, nor on a walking unit that is not human. A death is looked up
    // in every case.
    if (!death && (m_Posture.mode == 0 || (m_Unit->GetType() != CUnit::kHumanKind && whileWalking)))
        return sequence;
    const uint32_t flags = ReactionFlags(direction, death, whileWalking);
    const uint8_t* entry = m_Unit->FindAnimation(flags, true);
    // A death without an entry for its direction is searched again with the direction removed; a
    // hit gets no second search.
    if (entry == nullptr && death)
        entry = m_Unit->FindAnimation(flags & ~kDirectionBits, true);
    if (entry == nullptr)
        return sequence;
    sequence.Append(AnimationEntryIndex(entry), EntryLength(entry), whileWalking ? 2 : 0);
    return sequence;
}
