/*
 * Turns a sound kind or a phrase name into an acknowledgement queued on the unit's half. Both
 * entry points condense the unit into a voice description, let a chooser match it against the
 * shared acks database and queue the entry it picks. A choice by kind can also carry an equipment
 * sound, which bypasses the queue and goes straight to the client's sound manager at the unit's
 * position.
 */
#include "world/units/UnitAcks.h"

#include "world/objects/AnimationDatabase.h"
#include "world/objects/WorldServices.h"
#include "world/objects/client/ClientObjectWorld.h"
#include "world/rules/UnitsDatabase.h"
#include "world/units/Unit.h"
#include "world/units/UnitSpecific.h"
#include "sound/SoundManager.h"

namespace {

constexpr int kSilence = 255;
// Where the crash of broken or worn equipment is heard in full and where it fades out.
constexpr float kCrashFullRadius = 8.0f;
constexpr float kCrashSilenceRadius = 20.0f;

// The kind bits of an animation entry's selector.
constexpr uint32_t kAnimationKindShift = 18;
constexpr uint32_t kAnimationKindMask = 0xF;

int CurrentAnimationKind(const CUnit& unit)
{
    // No current entry gives 0, the same value as an entry whose kind bits are clear.
    if (unit.animEntry == CUnit::kNoAnimEntry)
        return 0;
    const uint8_t* entry = const_cast<CUnit&>(unit).GetAnimationEntryAt(unit.animEntry);
    if (entry == nullptr)
        return 0;
    // The kind is bits 18 to 21, so 0 to 15: a selector of 0x140000 gives 5.
    return static_cast<int>((CAnimationEntry(entry).GetSelector() >> kAnimationKindShift) & kAnimationKindMask);
}

} // namespace

SAckVoice MakeAckVoice(const CUnit& unit, uint32_t situationMask)
{
    SAckVoice voice;
    if (const CUnitPrototype* prototype = unit.GetVoicePrototype())
        voice.voiceName = prototype->name;
    if (const CUnitBaseRecord* base = unit.GetBaseRecord())
        voice.baseName = base->name;
    voice.named = unit.IsNamed();
    voice.movementMode = unit.movementMode;
    voice.animationKind = CurrentAnimationKind(unit);
    voice.situationMask = situationMask;
    return voice;
}

const CAckSound* PlayAckSound(CUnit* unit, int kind, uint32_t situationMask)
{
    if (unit == nullptr)
        return nullptr;
    CUnitSpecific* half = unit->GetHalf();
    // Silence returns before any choice is made; it only empties the half's acks.
    if (kind == kSilence) {
        if (half != nullptr)
            half->ClearAcks();
        return nullptr;
    }
    const SAckChoice choice = ChooseAckSound(g_acksDatabase, MakeAckVoice(*unit, situationMask), kind);
    if (choice.equipmentSound != nullptr) {
        // Without a client world or its sound manager the equipment sound is skipped, but the
        // entry below is still queued.
        CObjectWorld* world = GetObjectWorld(*unit);
        IClientObjectWorld* client = world != nullptr ? world->AsClientObjectWorld() : nullptr;
        if (CSoundManager* sounds = client != nullptr ? client->GetSoundManager() : nullptr) {
            const CVector& at = unit->m_LocalPosition;
            sounds->PlaySound3D(choice.equipmentSound, 0, SSoundPosition{at.x, at.y, at.z}, kCrashFullRadius,
                                kCrashSilenceRadius, 0, 0);
        }
    }
    // Null means nothing was queued, though an equipment sound may already have been started.
    if (choice.entry == nullptr || half == nullptr)
        return nullptr;
    half->QueueAck(choice.entry, choice.kind);
    return choice.entry;
}

const CAckSound* PlayAckSoundByName(CUnit* unit, const std::string& name, bool blocking, uint32_t situationMask)
{
    if (unit == nullptr)
        return nullptr;
    const SAckChoice choice = ChooseNamedPhrase(g_acksDatabase, MakeAckVoice(*unit, situationMask), name, blocking);
    CUnitSpecific* half = unit->GetHalf();
    if (choice.entry != nullptr && half != nullptr)
        half->QueueAck(choice.entry, choice.kind);
    // Unlike the choice by kind, this returns the entry even when there was no half to queue it
    // on.
    return choice.entry;
}
