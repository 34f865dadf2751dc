// The unit's part of a saved game, after the map object's and the unit half's. Items are saved by
// key and owners by their id in the server's player table; prototypes by name, so that a save
// survives a reordered units database.
#include <cstring>

#include "core/streams/DataStream.h"
#include "core/streams/ObjectStreams.h"
#include "world/units/Unit.h"
#include "world/units/UnitSpecific.h"
#include "world/rules/UnitsDatabase.h"

namespace {

// Bytes that one saved item key takes in the stream; used to bound the item count before any key
// is read.
constexpr int kKeySize = 4;

// Writes the keys in slot order without a count, so the reader must expect the same fixed number
// of slots. On loading, a key of -1 leaves its slot empty.
void SaveKeys(CDataStream& stream, const CInstanceRef<CUnitItem>* slots, int count)
{
    for (int i = 0; i < count; ++i)
        stream.WriteInt32(slots[i].GetKey());
}

// An index without a prototype is saved as an empty name. The returned text belongs to the
// database entry, so it is written at once and not kept.
const char* PrototypeName(int32_t index)
{
    const CUnitPrototype* prototype = g_unitsDatabase.GetPrototype(index);
    return prototype != nullptr ? prototype->name.c_str() : "";
}

// The first prototype of that name in table order, -1 when none.
int32_t SearchPrototype(const std::string& name)
{
    const auto& table = g_unitsDatabase.Prototypes();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].name == name)
            return static_cast<int32_t>(i);
    return -1;
}

// The fields of the save that are read before anything is taken.
struct CUnitSaveFields {
    std::string name;
    uint32_t hostileSides = 0;
    int32_t ownerId = -1;
    int32_t side = 0;
    uint8_t animEntry = 0;
    uint8_t nextAnimEntry = 0;
    int32_t animStartTick = 0;
    int32_t animMode = 0;
    int32_t motionHeld = 0;
    int32_t movementMode = 0;
    int32_t wantedMovementMode = 0;
    int32_t currentWeapon = 0;
    int32_t previousWeapon = 0;
    int32_t dead = 0;
    int32_t moving = 0;
    CUnitMotion motion;
    float flightHeight = 0.0f;
    int32_t movementClass = 0;
    float radius = 0.0f;
    // All slot keys in one run, in the order Save writes them: weapons, quick items, spells,
    // equipment. Load walks it with a single pointer, so the order of the sizes here, of the
    // SaveKeys calls and of Load's loops must stay the same.
    int32_t slotKeys[CUnit::kWeaponSlots + CUnit::kQuickSlots + CUnit::kSpellSlots + CUnit::kEquipmentPositions] = {};
    uint8_t perception[CUnit::kPerceptionSize] = {};
    uint32_t hostileFilter = 0;
    std::vector<int32_t> itemKeys;
    float clearance = 0.0f;
    int32_t commandFlag = 0;
    std::string prototype;
    std::string voice;
};

// Reads the unit's own part in exactly the order Save writes it, and touches only f. False means
// that the stream failed or a count was impossible; the caller then throws f away.
bool ReadFields(CDataStream& stream, CUnitSaveFields& f)
{
    ReadCString(stream, f.name);
    f.hostileSides = stream.ReadUInt32();
    f.ownerId = stream.ReadInt32();
    f.side = stream.ReadInt32();
    f.animEntry = stream.ReadUInt8();
    f.nextAnimEntry = stream.ReadUInt8();
    f.animStartTick = stream.ReadInt32();
    f.animMode = stream.ReadInt32();
    f.motionHeld = stream.ReadInt32();
    f.movementMode = stream.ReadInt32();
    f.wantedMovementMode = stream.ReadInt32();
    f.currentWeapon = stream.ReadInt32();
    f.previousWeapon = stream.ReadInt32();
    f.dead = stream.ReadInt32();
    f.moving = stream.ReadInt32();
    if (!stream.IsOk() || !f.motion.Load(stream))
        return false;
    f.flightHeight = stream.ReadFloat();
    f.movementClass = stream.ReadInt32();
    f.radius = stream.ReadFloat();
    // The current weapon is stored a second time; that copy wins.
    f.currentWeapon = stream.ReadInt32();
    for (int32_t& key : f.slotKeys)
        key = stream.ReadInt32();
    stream.Read(f.perception, CUnit::kPerceptionSize);
    f.hostileFilter = stream.ReadUInt32();
    int32_t count = stream.ReadInt32();
    // The count is checked against the bytes left before the list is sized, so a damaged count
    // cannot ask for a huge allocation. With 20 bytes left, 20 / 4 = 5 keys could fit, so a count
    // of 6 is refused.
    if (!stream.IsOk() || count < 0 || count > stream.GetRemaining() / kKeySize)
        return false;
    f.itemKeys.resize(static_cast<size_t>(count));
    for (int32_t& key : f.itemKeys)
        key = stream.ReadInt32();
    f.clearance = stream.ReadFloat();
    // The last three fields were added to the format one by one. A save from before a field keeps
    // the default in f, and Load checks the same versions before using it.
    if (stream.GetVersion() >= CUnit::kCommandFlagVersion)
        f.commandFlag = stream.ReadInt32();
    if (stream.GetVersion() >= CUnit::kPrototypeVersion)
        ReadCString(stream, f.prototype);
    if (stream.GetVersion() >= CUnit::kVoicePrototypeVersion)
        ReadCString(stream, f.voice);
    return stream.IsOk();
}

} // namespace

// The field order is the file format: a field added or moved here needs the same change in
// ReadFields, and a new one needs a version check there so that older saves still load.
void CUnit::Save(CDataStream& stream)
{
    CMapObject::Save(stream);
    if (m_Half != nullptr)
        m_Half->Save(stream);
    stream.WriteString(m_Name.c_str());
    stream.WriteUInt32(hostileSides);
    // A unit without an owner stores -1, which Load turns back into no owner.
    stream.WriteInt32(m_Owner != nullptr ? m_Owner->GetPlayerId() : -1);
    stream.WriteInt32(side);
    stream.WriteUInt8(animEntry);
    stream.WriteUInt8(nextAnimEntry);
    stream.WriteInt32(animStartTick);
    stream.WriteInt32(animMode);
    stream.WriteInt32(motionHeld);
    stream.WriteInt32(movementMode);
    stream.WriteInt32(wantedMovementMode);
    stream.WriteInt32(currentWeapon);
    stream.WriteInt32(previousWeapon);
    stream.WriteInt32(dead);
    stream.WriteInt32(moving);
    motion.Save(stream);
    stream.WriteFloat(flightHeight);
    stream.WriteInt32(movementClass);
    stream.WriteFloat(collisionRadius);
    stream.WriteInt32(currentWeapon);
    SaveKeys(stream, weapons, kWeaponSlots);
    SaveKeys(stream, quickItems, kQuickSlots);
    SaveKeys(stream, spells, kSpellSlots);
    SaveKeys(stream, equipment, kEquipmentPositions);
    stream.Write(perception, kPerceptionSize);
    stream.WriteUInt32(hostileFilter);
    stream.WriteInt32(static_cast<int32_t>(m_Items.size()));
    for (const auto& item : m_Items)
        stream.WriteInt32(item.GetKey());
    stream.WriteFloat(clearance);
    stream.WriteInt32(commandFlag);
    stream.WriteString(PrototypeName(GetUserValue()));
    stream.WriteString(PrototypeName(voicePrototype));
}

void CUnit::Load(CDataStream& stream)
{
    // Every part (map object, its half, the unit half, the unit) is read first and taken only
    // when the stream held them all: a cut stream leaves the unit as it was.
    SSavedMapObject mapPart;
    CUnitSaveFields f;
    bool whole = ReadSaved(stream, mapPart);
    // Once a part fails, the later ones are not read. A unit without a half skips that part, so it
    // must have a half on loading exactly when it had one on saving.
    whole = whole && (m_Half == nullptr || m_Half->ReadSaved(stream));
    whole = whole && ReadFields(stream, f);
    if (!whole) {
        // The caller learns of the failure through the stream, as Load returns nothing. Both the
        // unit and its half drop what they had staged.
        stream.SetOk(false);
        DropSaved();
        if (m_Half != nullptr)
            m_Half->DropSaved();
        return;
    }
    CommitSaved(mapPart);
    if (m_Half != nullptr)
        m_Half->CommitSaved();
    // Done after the commits, so the unit is not speaking whatever state they left.
    SetState(GetState() & ~kSpeaking);
    CUnitWorld* world = GetUnitWorld(*this);
    CUnitItemManager* itemManager = world != nullptr ? world->GetItemManager() : nullptr;
    // A key of -1, an unknown key or a world without an item manager all give null, which empties
    // the slot. Items must therefore be registered with the manager before their units load.
    auto findItem = [itemManager](int32_t key) -> CUnitItem* {
        return key != -1 && itemManager != nullptr ? itemManager->FindItem(key) : nullptr;
    };

    m_Name = std::move(f.name);
    hostileSides = f.hostileSides;
    side = f.side;
    animEntry = f.animEntry;
    nextAnimEntry = f.nextAnimEntry;
    animStartTick = f.animStartTick;
    animMode = f.animMode;
    motionHeld = f.motionHeld;
    movementMode = f.movementMode;
    wantedMovementMode = f.wantedMovementMode;
    previousWeapon = f.previousWeapon;
    dead = f.dead;
    moving = f.moving;
    motion = std::move(f.motion);
    flightHeight = f.flightHeight;
    movementClass = f.movementClass;
    collisionRadius = f.radius;
    unitSummary.Clear();
    currentWeapon = f.currentWeapon;
    const int32_t* key = f.slotKeys;
    for (auto& slot : weapons)
        slot = findItem(*key++);
    for (auto& slot : quickItems)
        slot = findItem(*key++);
    for (auto& slot : spells)
        slot = findItem(*key++);
    for (auto& slot : equipment)
        slot = findItem(*key++);
    std::memcpy(perception, f.perception, kPerceptionSize);
    // Comes after the slots and the perception block are filled, since the summary was cleared
    // above.
    SyncSummary();
    bool onServer = world != nullptr && world->IsServerWorld();
    // Player ids mean something only in the server world; elsewhere, and for -1, the unit ends up
    // without an owner.
    SetOwner(onServer && f.ownerId != -1 ? world->FindPlayer(f.ownerId) : nullptr);
    hostileFilter = f.hostileFilter;
    // An item that is not found still gets an empty entry, so the list keeps its saved length:
    // three keys with one unknown give three entries, one of them empty.
    m_Items.clear();
    for (int32_t itemKey : f.itemKeys)
        m_Items.emplace_back(findItem(itemKey));
    clearance = f.clearance;
    // An older save returns here, and the unit keeps the command flag and prototypes it already
    // had. This relies on the command flag version not being later than the prototype version.
    if (stream.GetVersion() < kCommandFlagVersion)
        return;
    commandFlag = f.commandFlag;
    if (stream.GetVersion() < kPrototypeVersion)
        return;
    SetUserValue(g_unitsDatabase.FindPrototypeIndex(f.prototype));
    // A save without a voice name takes the voice from the unit's own prototype name, using the
    // first table entry that bears it.
    voicePrototype = stream.GetVersion() >= kVoicePrototypeVersion ? g_unitsDatabase.FindPrototypeIndex(f.voice)
                                                                    : SearchPrototype(f.prototype);
}
