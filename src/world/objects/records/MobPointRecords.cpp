/*
 * Reads, applies and writes the records of lights, sounds and particle sources. The shared base
 * class owns the life of the effect: the first Apply creates it through the world and looks it up
 * by the record's key, and later calls move it and let UpdateEffect of the derived class pass on
 * the other values. Lights and particle sources change their effect in place, while a sound
 * removes its effect and makes a new one. Without a world a record can still be read, moved and
 * written, but Apply does nothing.
 */
#include "world/objects/records/MobPointRecords.h"

#include "world/objects/MapObject.h"
#include "world/objects/records/MobServices.h"

namespace {

// Client keys run downwards from here: record key 0 is looked up as -3001 and key 5 as -3006.
constexpr int32_t kClientEffectKeyBase = -3001;

namespace Tag {
constexpr uint32_t kLightRadius = 0xAA02;
constexpr uint32_t kLightFirstLabel = 0xAA03;
constexpr uint32_t kLightPosition = 0xAA04;
constexpr uint32_t kLightKey = 0xAA05;
constexpr uint32_t kLightFlag = 0xAA06;
constexpr uint32_t kLightColour = 0xAA07;
constexpr uint32_t kLightSecondLabel = 0xAA08;

constexpr uint32_t kSoundKey = 0xCC02;
constexpr uint32_t kSoundPosition = 0xCC03;
constexpr uint32_t kInnerRange = 0xCC04;
constexpr uint32_t kSoundFirstLabel = 0xCC05;
constexpr uint32_t kFirstInterval = 0xCC06;
constexpr uint32_t kSecondInterval = 0xCC07;
constexpr uint32_t kSoundSecondLabel = 0xCC08;
constexpr uint32_t kSoundNames = 0xCC0A;
constexpr uint32_t kOuterRange = 0xCC0B;
constexpr uint32_t kAmbient = 0xCC0D;
constexpr uint32_t kSecondSoundFlag = 0xCC0E;

constexpr uint32_t kParticleKey = 0xDD02;
constexpr uint32_t kParticlePosition = 0xDD03;
constexpr uint32_t kParticleSecondLabel = 0xDD04;
constexpr uint32_t kParticleFirstLabel = 0xDD05;
constexpr uint32_t kParticleKind = 0xDD06;
constexpr uint32_t kParticleScale = 0xDD07;
} // namespace Tag

} // namespace

// The point record.

CBaseObject* CMobPointRecord::FindClientObject()
{
    return m_World != nullptr ? m_World->FindClientObject(kClientEffectKeyBase - objectKey) : nullptr;
}

void CMobPointRecord::MoveBy(float dx, float dy, float dz)
{
    position.x += dx;
    position.y += dy;
    position.z += dz;
    if (m_World != nullptr) {
        // The height is taken at the new x and y, after the move. A point at z 12 moved by -5
        // comes to 7, and ground at 9 lifts it to 9. Without a world there is no height to ask for
        // and the point stays where the move put it.
        float ground = m_World->GetTerrainHeight(position.x, position.y);
        if (position.z < ground)
            position.z = ground;
    }
    Apply();
}

// Uses m_World unchecked, so callers must have made sure of it; Apply does. A record with nothing
// to create leaves effect null, and the next Apply tries again.
void CMobPointRecord::CreateEffect()
{
    if (!MakesEffect())
        return;
    m_World->CreateObjectFromRecord(*this);
    // The lookup must follow the creation, which may write a newly chosen key into objectKey.
    effect = m_World->FindEffect(objectKey);
}

void CMobPointRecord::Apply()
{
    if (m_World == nullptr)
        return;
    if (effect == nullptr) {
        CreateEffect();
        return;
    }
    // The position is common to all three kinds and is set here, so UpdateEffect deals only with
    // what is particular to its class.
    effect->SetPosition(position);
    UpdateEffect();
}

// Without an effect only the member changes, and there is nothing to show or hide.
void CMobPointRecord::SetEnabled(bool on)
{
    enabled = on;
    if (effect != nullptr)
        effect->SetShown(on);
}

// Lights.

CMobLightRecord::CMobLightRecord()
    : CMobPointRecord({Tag::kLightKey, Tag::kLightPosition, Tag::kLightFirstLabel, Tag::kLightSecondLabel})
{
    recordType = MobRecordType::Light;
}

void CMobLightRecord::ReadField()
{
    switch (GetId()) {
    case Tag::kLightColour:
        colour = ReadVector();
        break;
    case Tag::kLightFlag:
        // Any nonzero byte counts as true here, unlike the sound flags below: a 2 loads as true
        // and is written back as 1.
        lightFlag = ReadFlagAsNonzero();
        break;
    case Tag::kLightRadius:
        radius = ReadFloat();
        break;
    default:
        // Goes straight to CMobRecord, since the point record has no ReadField of its own; key,
        // position and labels are matched there by the tags given to the constructor.
        CMobRecord::ReadField();
        break;
    }
}

void CMobLightRecord::UpdateEffect()
{
    effect->SetLight(colour, radius);
    effect->SetChanged();
}

// The enabled member is not stored by any of the point records, so a record read back starts out
// enabled.
void CMobLightRecord::Write(CChunk& parent)
{
    SetParent(&parent);
    BeginWrite(MobChunk::kLight);
    CChunk field(this);
    field.WriteIntField(Tag::kLightKey, objectKey);
    field.WriteByteField(Tag::kLightFlag, lightFlag ? 1 : 0);
    field.WriteVectorField(Tag::kLightPosition, position);
    field.WriteVectorField(Tag::kLightColour, colour);
    field.WriteFloatField(Tag::kLightRadius, radius);
    field.WriteStringField(Tag::kLightFirstLabel, firstLabel);
    field.WriteStringField(Tag::kLightSecondLabel, secondLabel);
    EndWrite();
}

// Sounds.

CMobSoundRecord::CMobSoundRecord()
    : CMobPointRecord({Tag::kSoundKey, Tag::kSoundPosition, Tag::kSoundFirstLabel, Tag::kSoundSecondLabel})
{
    recordType = MobRecordType::Sound;
}

void CMobSoundRecord::ReadField()
{
    switch (GetId()) {
    case Tag::kSoundNames:
        ReadStringArray(soundNames);
        break;
    case Tag::kInnerRange:
        innerRange = ReadInt();
        break;
    case Tag::kOuterRange:
        outerRange = ReadInt();
        break;
    case Tag::kFirstInterval:
        firstInterval = ReadInt();
        break;
    case Tag::kSecondInterval:
        secondInterval = ReadInt();
        break;
    case Tag::kAmbient:
        ambient = ReadFlagAsOne();
        break;
    case Tag::kSecondSoundFlag:
        secondSoundFlag = ReadFlagAsOne();
        break;
    default:
        CMobRecord::ReadField();
        break;
    }
}

// CMobEffect has no call that takes sound values, so changed names, ranges or intervals can reach
// the world only through a new effect.
void CMobSoundRecord::UpdateEffect()
{
    m_World->RemoveEffect(objectKey);
    // The removed effect must not be used again, and CreateEffect does not assign the pointer when
    // the list of names is empty; it then stays null.
    effect = nullptr;
    CreateEffect();
}

void CMobSoundRecord::Write(CChunk& parent)
{
    SetParent(&parent);
    BeginWrite(MobChunk::kSound);
    CChunk field(this);
    field.WriteStringArrayField(Tag::kSoundNames, soundNames);
    field.WriteIntField(Tag::kSoundKey, objectKey);
    field.WriteVectorField(Tag::kSoundPosition, position);
    field.WriteIntField(Tag::kInnerRange, innerRange);
    field.WriteIntField(Tag::kOuterRange, outerRange);
    field.WriteStringField(Tag::kSoundFirstLabel, firstLabel);
    field.WriteStringField(Tag::kSoundSecondLabel, secondLabel);
    field.WriteIntField(Tag::kFirstInterval, firstInterval);
    field.WriteIntField(Tag::kSecondInterval, secondInterval);
    field.WriteByteField(Tag::kAmbient, ambient ? 1 : 0);
    field.WriteByteField(Tag::kSecondSoundFlag, secondSoundFlag ? 1 : 0);
    EndWrite();
}

// Particle sources.

CMobParticleSourceRecord::CMobParticleSourceRecord()
    : CMobPointRecord({Tag::kParticleKey, Tag::kParticlePosition, Tag::kParticleFirstLabel, Tag::kParticleSecondLabel})
{
    recordType = MobRecordType::ParticleSource;
}

void CMobParticleSourceRecord::ReadField()
{
    switch (GetId()) {
    case Tag::kParticleKind:
        particleKind = ReadInt();
        break;
    case Tag::kParticleScale:
        particleScale = ReadFloat();
        break;
    default:
        CMobRecord::ReadField();
        break;
    }
}

void CMobParticleSourceRecord::UpdateEffect()
{
    // Scale comes before kind, the reverse of the order in the record. Swapped arguments would
    // still compile, as int and float convert into each other.
    effect->SetParticle(particleScale, particleKind);
    effect->SetChanged();
}

void CMobParticleSourceRecord::Write(CChunk& parent)
{
    SetParent(&parent);
    BeginWrite(MobChunk::kParticleSource);
    CChunk field(this);
    field.WriteIntField(Tag::kParticleKey, objectKey);
    field.WriteVectorField(Tag::kParticlePosition, position);
    field.WriteStringField(Tag::kParticleFirstLabel, firstLabel);
    field.WriteStringField(Tag::kParticleSecondLabel, secondLabel);
    field.WriteIntField(Tag::kParticleKind, particleKind);
    field.WriteFloatField(Tag::kParticleScale, particleScale);
    EndWrite();
}
