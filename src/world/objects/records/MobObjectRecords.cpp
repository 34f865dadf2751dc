/*
 * Reads, applies and writes the records of placed objects and their torch, magic trap and lever
 * variants. ReadField of the most derived class takes the tags it knows and hands the others down
 * the class chain, ending in CMobRecord. Applying creates the world object through the record's
 * world when there is none yet and otherwise updates it in place, except for torches, which are
 * replaced. Writing goes through WriteRecord, which puts a class's own fields ahead of the shared
 * ones. The tags serve both directions, so a change to a field's layout must be made in reading
 * and writing alike.
 */
#include "world/objects/records/MobObjectRecords.h"

#include <cstdio>

#include "world/objects/MapObject.h"
#include "world/objects/statics/StaticObjectServices.h"
#include "world/objects/records/MobServices.h"

namespace {

namespace Tag {
constexpr uint32_t kKey = 0xB002;
constexpr uint32_t kKind = 0xB003;
constexpr uint32_t kFirstLabel = 0xB004;
constexpr uint32_t kModel = 0xB006;
constexpr uint32_t kFirstServerName = 0xB007;
constexpr uint32_t kSecondServerName = 0xB008;
constexpr uint32_t kPosition = 0xB009;
constexpr uint32_t kOrientation = 0xB00A;
constexpr uint32_t kMorph = 0xB00C;
constexpr uint32_t kServerNames = 0xB00D;
constexpr uint32_t kDefence = 0xB00E;
constexpr uint32_t kSecondLabel = 0xB00F;
constexpr uint32_t kSide = 0xB011;
constexpr uint32_t kDisplayNumber = 0xB012;
constexpr uint32_t kMarked = 0xB013;
constexpr uint32_t kVisible = 0xB014;
constexpr uint32_t kQuestName = 0xB016;

constexpr uint32_t kFlameSize = 0xBBBF0001;
constexpr uint32_t kFlameOffset = 0xBBBF0002;
constexpr uint32_t kTorchSound = 0xBBBF0003;

constexpr uint32_t kSideMask = 0xBBAB0001;
constexpr uint32_t kSpellName = 0xBBAB0002;
constexpr uint32_t kCircles = 0xBBAB0003;
constexpr uint32_t kTargets = 0xBBAB0004;
constexpr uint32_t kPeriod = 0xBBAB0005;
// The single-target flag lies in the lever's range of tags.
constexpr uint32_t kSingleTarget = 0xBBAC0005;

constexpr uint32_t kLeverState = 0xBBAC0002;
constexpr uint32_t kLeverCount = 0xBBAC0003;
constexpr uint32_t kCyclic = 0xBBAC0004;
constexpr uint32_t kLock = 0xBBAC0006;
constexpr uint32_t kUseFlag = 0xBBAC0007;
constexpr uint32_t kBlockingFlag = 0xBBAC0008;
} // namespace Tag

// The order follows the members of CMobBaseTags: key, position, first label, second label. All
// four are plain uint32_t, so a swapped pair would still compile and one field would be read as
// another.
constexpr CMobBaseTags kObjectTags{Tag::kKey, Tag::kPosition, Tag::kFirstLabel, Tag::kSecondLabel};

// The morph parameters lie in the file in the order second, first, third.
constexpr int kMorphFileOrder[3] = {1, 0, 2};

} // namespace

// The object record.

CMobObjectRecord::CMobObjectRecord() : CMobRecord(kObjectTags)
{
    recordType = MobRecordType::Object;
}

void CMobObjectRecord::ReadField()
{
    switch (GetId()) {
    case Tag::kOrientation:
        orientation = ReadQuaternion();
        break;
    case Tag::kQuestName:
        questName = ReadCString();
        break;
    case Tag::kKind:
        objectKind = ReadInt();
        break;
    case Tag::kModel:
        modelName = ReadCString();
        break;
    case Tag::kDefence:
        defencePrototype = ReadCString();
        break;
    case Tag::kDisplayNumber:
        displayNumber = ReadInt();
        break;
    case Tag::kMorph:
        // The first float read goes to morph[1], the second to morph[0], the third to morph[2]: a
        // field holding 0.2, 0.7, 0.4 gives morph {0.7, 0.2, 0.4}.
        for (int i : kMorphFileOrder)
            morph[i] = ReadFloat();
        break;
    case Tag::kMarked:
        marked = ReadFlagAsOne();
        break;
    case Tag::kVisible:
        visible = ReadFlagAsOne();
        break;
    case Tag::kSide:
        side = ReadByte();
        break;
    case Tag::kFirstServerName:
        firstServerName = ReadCString();
        break;
    case Tag::kSecondServerName:
        secondServerName = ReadCString();
        break;
    case Tag::kServerNames:
        ReadStringArray(serverNames);
        break;
    default:
        // The key, position and both labels have no case here; the base class matches them against
        // kObjectTags and ignores a tag it does not know either.
        CMobRecord::ReadField();
        break;
    }
}

// The returned pointer refers to m_DisplayName, so it holds only until the next call or the end of
// the record.
const char* CMobObjectRecord::GetDisplayName()
{
    // Sixteen characters suffice: the longest result, -2147483648, takes 11 and the terminating
    // zero.
    char text[16];
    std::snprintf(text, sizeof text, "%i", displayNumber);
    m_DisplayName = text;
    return m_DisplayName.c_str();
}

// Clearing worldObject sends Apply down its creating branch. Without a world the object is left
// alone, since Apply then returns at once.
void CMobObjectRecord::Recreate()
{
    if (worldObject != nullptr && m_World != nullptr) {
        m_World->RemoveObject(objectKey);
        worldObject = nullptr;
    }
    Apply();
}

// The world stores the object it creates in worldObject, and that pointer decides the next call:
// null creates again, anything else updates in place.
void CMobObjectRecord::Apply()
{
    if (m_World == nullptr)
        return;
    if (worldObject == nullptr) {
        m_World->CreateObjectFromRecord(*this);
        return;
    }
    UpdateWorldObject();
}

void CMobObjectRecord::ApplyShape(CMapObject& object)
{
    object.SetMorphParameters(morph[0], morph[1], morph[2]);
    for (int i = 0; i < 3; ++i)
        object.baseShape[i] = morph[i];
    object.ApplyMorph();
    // Only the invisible bit is changed; the other state bits are written back as they were read.
    uint32_t state = object.GetState();
    object.SetState(visible ? state & ~CMapObject::kInvisible : state | CMapObject::kInvisible);
}

// Needs both a world and a world object; Apply checks them before calling.
void CMobObjectRecord::UpdateWorldObject()
{
    CAIMapServices* map = m_World->GetAIMap();
    if (map != nullptr) {
        map->BeginUpdate();
        // The object leaves the AI map before its position, orientation or shape changes and goes
        // back in afterwards, so the map never holds it while it is half changed.
        map->Remove(worldObject);
    }
    worldObject->m_LocalPosition = position;
    worldObject->m_LocalOrientation = orientation;
    ApplyShape(*worldObject);
    worldObject->SetChanged(CMapObject::kChannelPlacement);
    worldObject->SetChanged(CMapObject::kChannelShape);
    if (map != nullptr) {
        map->Insert(worldObject);
        map->EndUpdate();
    }
}

// Flags the placement without copying the record's position into the object; that copy is made in
// UpdateWorldObject. The base class would run a full Apply here.
void CMobObjectRecord::MarkMoved()
{
    if (worldObject != nullptr)
        worldObject->SetChanged(CMapObject::kChannelPlacement);
}

// The fields are children of this record's chunk, so they must all be written between BeginWrite
// and EndWrite. WriteOwnFields is virtual and writes nothing for a plain object.
void CMobObjectRecord::WriteRecord(CChunk& parent, uint32_t id)
{
    SetParent(&parent);
    BeginWrite(id);
    CChunk field(this);
    WriteOwnFields(field);
    WriteObjectFields(field);
    EndWrite();
}

void CMobObjectRecord::Write(CChunk& parent)
{
    WriteRecord(parent, MobChunk::kObject);
}

void CMobObjectRecord::WriteObjectFields(CChunk& field)
{
    field.WriteStringArrayField(Tag::kServerNames, serverNames);
    field.WriteByteField(Tag::kSide, side);
    field.WriteIntField(Tag::kKey, objectKey);
    field.WriteIntField(Tag::kKind, objectKind);
    field.WriteStringField(Tag::kFirstLabel, firstLabel);
    field.WriteStringField(Tag::kModel, modelName);
    field.WriteStringField(Tag::kDefence, defencePrototype);
    field.WriteStringField(Tag::kFirstServerName, firstServerName);
    field.WriteStringField(Tag::kSecondServerName, secondServerName);
    field.WriteStringField(Tag::kSecondLabel, secondLabel);
    field.WriteVectorField(Tag::kPosition, position);
    field.WriteQuaternionField(Tag::kOrientation, orientation);
    field.WriteByteField(Tag::kMarked, marked ? 1 : 0);
    field.WriteByteField(Tag::kVisible, visible ? 1 : 0);
    field.WriteIntField(Tag::kDisplayNumber, displayNumber);
    field.WriteStringField(Tag::kQuestName, questName);
    // Not a vector field: three floats in the order second, first, third.
    field.BeginWrite(Tag::kMorph);
    // The same table as in ReadField, so morph {0.7, 0.2, 0.4} goes out as 0.2, 0.7, 0.4 and comes
    // back unchanged.
    for (int i : kMorphFileOrder)
        field.WriteFloat(morph[i]);
    field.EndWrite();
}

// The torch record.

CMobTorchRecord::CMobTorchRecord()
{
    // The base constructor has already set Object; its body runs first, so this assignment is the
    // one that stays.
    recordType = MobRecordType::Torch;
}

void CMobTorchRecord::ReadField()
{
    switch (GetId()) {
    case Tag::kFlameSize:
        flameSize = ReadFloat();
        break;
    case Tag::kFlameOffset:
        flameOffset = ReadVector();
        break;
    case Tag::kTorchSound:
        soundName = ReadCString();
        break;
    default:
        CMobObjectRecord::ReadField();
        break;
    }
}

// After Recreate, worldObject is already null, so the removal here is skipped and the old torch is
// removed just once.
void CMobTorchRecord::Apply()
{
    if (m_World == nullptr)
        return;
    if (worldObject != nullptr) {
        m_World->RemoveObject(objectKey);
        worldObject = nullptr;
    }
    m_World->CreateObjectFromRecord(*this);
}

void CMobTorchRecord::WriteOwnFields(CChunk& field)
{
    field.WriteVectorField(Tag::kFlameOffset, flameOffset);
    field.WriteFloatField(Tag::kFlameSize, flameSize);
    field.WriteStringField(Tag::kTorchSound, soundName);
}

// The magic trap record.

CMobMagicTrapRecord::CMobMagicTrapRecord()
{
    recordType = MobRecordType::MagicTrap;
}

void CMobMagicTrapRecord::ReadField()
{
    switch (GetId()) {
    case Tag::kSideMask:
        trap.sideMask = ReadInt();
        break;
    case Tag::kSpellName:
        trap.spellName = ReadCString();
        break;
    case Tag::kPeriod:
        trap.period = ReadInt();
        break;
    case Tag::kSingleTarget:
        trap.singleTarget = ReadFlagAsOne();
        break;
    case Tag::kCircles: {
        int32_t count = ReadInt();
        // A circle takes three floats of four bytes, 12 in all. With 28 bytes left a count of 2
        // passes and 3 is refused, before memory is set aside for the list.
        if (!Failed() && (count < 0 || count > GetRemaining() / 12)) {
            Fail("a list of " + std::to_string(count) + " trigger circles does not fit its field");
            break;
        }
        // If the count itself could not be read, an empty list replaces the old one; a refused
        // count leaves the old list as it was.
        std::vector<CMagicTrapBlock::Circle> circles(static_cast<size_t>(Failed() ? 0 : count));
        for (auto& circle : circles) {
            circle.x = ReadFloat();
            circle.y = ReadFloat();
            circle.radius = ReadFloat();
        }
        trap.circles = std::move(circles);
        break;
    }
    case Tag::kTargets: {
        int32_t count = ReadInt();
        // A target takes two floats, 8 bytes: with 20 bytes left a count of 2 passes and 3 is
        // refused.
        if (!Failed() && (count < 0 || count > GetRemaining() / 8)) {
            Fail("a list of " + std::to_string(count) + " target points does not fit its field");
            break;
        }
        std::vector<CMagicTrapBlock::Target> targets(static_cast<size_t>(Failed() ? 0 : count));
        for (auto& target : targets) {
            target.x = ReadFloat();
            target.y = ReadFloat();
        }
        trap.targets = std::move(targets);
        break;
    }
    default:
        CMobObjectRecord::ReadField();
        break;
    }
}

void CMobMagicTrapRecord::WriteOwnFields(CChunk& field)
{
    field.WriteIntField(Tag::kSideMask, trap.sideMask);
    field.WriteStringField(Tag::kSpellName, trap.spellName);
    field.WriteIntField(Tag::kPeriod, trap.period);
    field.WriteByteField(Tag::kSingleTarget, trap.singleTarget ? 1 : 0);
    field.BeginWrite(Tag::kCircles);
    // The count goes first because ReadField sizes its list from it. Two circles make a field of 4
    // + 2 * 12 = 28 bytes.
    field.WriteInt(static_cast<int32_t>(trap.circles.size()));
    for (const auto& circle : trap.circles) {
        field.WriteFloat(circle.x);
        field.WriteFloat(circle.y);
        field.WriteFloat(circle.radius);
    }
    field.EndWrite();
    field.BeginWrite(Tag::kTargets);
    field.WriteInt(static_cast<int32_t>(trap.targets.size()));
    for (const auto& target : trap.targets) {
        field.WriteFloat(target.x);
        field.WriteFloat(target.y);
    }
    field.EndWrite();
}

// The lever record.

CMobLeverRecord::CMobLeverRecord()
{
    recordType = MobRecordType::Lever;
}

void CMobLeverRecord::ReadField()
{
    switch (GetId()) {
    case Tag::kLock:
        // Three integers share one field with no tags between them, so their order must match
        // WriteOwnFields.
        lever.lock.kindMask = ReadInt();
        lever.lock.keyId = ReadInt();
        lever.lock.level = ReadInt();
        break;
    case Tag::kLeverState:
        lever.state = ReadByte();
        break;
    case Tag::kLeverCount:
        lever.count = ReadByte();
        break;
    case Tag::kCyclic:
        lever.cyclic = ReadFlagAsOne();
        break;
    case Tag::kUseFlag:
        lever.useFlag = ReadFlagAsOne();
        break;
    case Tag::kBlockingFlag:
        lever.blockingFlag = ReadFlagAsOne();
        break;
    default:
        CMobObjectRecord::ReadField();
        break;
    }
}

void CMobLeverRecord::WriteOwnFields(CChunk& field)
{
    field.BeginWrite(Tag::kLock);
    field.WriteInt(lever.lock.kindMask);
    field.WriteInt(lever.lock.keyId);
    field.WriteInt(lever.lock.level);
    field.EndWrite();
    // State and count are int32_t in the block but one byte each in the file, so only 0 to 255
    // come back unchanged; 256 would be stored as 0.
    field.WriteByteField(Tag::kLeverState, static_cast<uint8_t>(lever.state));
    field.WriteByteField(Tag::kLeverCount, static_cast<uint8_t>(lever.count));
    field.WriteByteField(Tag::kCyclic, lever.cyclic ? 1 : 0);
    field.WriteByteField(Tag::kUseFlag, lever.useFlag ? 1 : 0);
    field.WriteByteField(Tag::kBlockingFlag, lever.blockingFlag ? 1 : 0);
}
