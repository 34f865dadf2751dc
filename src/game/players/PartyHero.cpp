/*
 * Writes and reads one hero of a party and manages the four item lists it carries. A record stores
 * items only as keys, so the item manager must have its instances loaded before a hero is read.
 * The settings of the hero's unit sit at the end of the record, and each is read only when the
 * stream's version has it. Items added from outside are duplicated first.
 */
#include "game/players/PartyHero.h"

#include <algorithm>

#include "core/streams/DataStream.h"
#include "world/items/Item.h"
#include "world/items/ItemManager.h"
#include "world/items/ItemOwner.h"
#include "core/streams/ObjectStreams.h"

namespace {

// Versions of the party stream from which a hero record holds its unit's settings.
constexpr int32_t kUnitStateVersion = 80;
constexpr int32_t kLeaderVersion = 90;
constexpr int32_t kCommandFlagVersion = 96;
constexpr int32_t kEquipmentVersion = 106;
constexpr int32_t kVoiceVersion = 114;

void SaveList(CDataStream& stream, const CPartyHero::ItemList& list)
{
    stream.WriteInt32(static_cast<int32_t>(list.size()));
    for (const CInstanceRef<CItem>& item : list)
        stream.WriteInt32(item.GetKey());
}

bool LoadList(CDataStream& stream, CItemManager& items, CPartyHero::ItemList& list, std::string& error)
{
    int32_t count = 0;
    if (!ReadCount(stream, 4, count)) {
        error = "an item list of a hero announces more keys than the stream holds";
        return false;
    }
    list.clear();
    list.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t key = stream.ReadInt32();
        // Empty entries are kept, so the others keep their positions in the list.
        list.emplace_back(key == -1 ? nullptr : dynamic_cast<CItem*>(items.FindInstant(key)));
    }
    return true;
}

} // namespace

CItem* CPartyHero::AddTo(ItemList& list, CItem* item)
{
    if (item == nullptr)
        return nullptr;
    // The duplicate is made with the spell manager of the item's owner, or with null when the item
    // has no owner.
    CItemOwner* owner = GetItemOwner(*item);
    CItem* copy = item->Duplicate(owner != nullptr ? owner->GetSpellManager() : nullptr);
    if (copy != nullptr)
        list.emplace_back(copy);
    return copy;
}

void CPartyHero::RemoveFrom(ItemList& list, CItem* item)
{
    auto it = std::find_if(list.begin(), list.end(), [item](const CInstanceRef<CItem>& e) { return e.Get() == item; });
    if (it != list.end())
        list.erase(it);
}

void CPartyHero::ClearItems()
{
    weapons.clear();
    quickItems.clear();
    armor.clear();
    spellItems.clear();
}

// The owner makes the duplicates, so they belong to it and not to the other record's party. The
// lists are cleared first, so the other record must not be this one. Empty entries stay empty.
void CPartyHero::CopyItemsFrom(const CPartyHero& other, CItemOwner& owner)
{
    ClearItems();
    auto copy = [&owner](const ItemList& from, ItemList& to) {
        for (const CInstanceRef<CItem>& item : from)
            to.emplace_back(item ? owner.DuplicateItem(*item) : nullptr);
    };
    copy(other.weapons, weapons);
    copy(other.quickItems, quickItems);
    copy(other.armor, armor);
    copy(other.spellItems, spellItems);
}

float CPartyHero::GetItemsWeight() const
{
    float weight = 0;
    for (const ItemList* list : {&weapons, &quickItems, &armor, &spellItems})
        for (const CInstanceRef<CItem>& item : *list)
            if (item)
                weight += item->GetWeight();
    return weight;
}

void CPartyHero::Save(CDataStream& stream) const
{
    for (const std::string* text : {&name, &baseName, &further1, &further2, &prototype})
        stream.WriteString(text->c_str());
    stream.WriteInt32(unitKey);
    params.Save(stream);
    for (float value : morph)
        stream.WriteFloat(value);
    for (const ItemList* list : {&weapons, &quickItems, &armor, &spellItems})
        SaveList(stream, *list);
    stream.WriteString(objectName.c_str());
    stream.WriteInt32(movementMode);
    stream.WriteInt32(weaponSlot);
    stream.WriteUInt8(selected);
    stream.WriteInt32(leaderKey);
    stream.WriteInt32(commandFlag);
    stream.WriteString(equipmentPrototype.c_str());
    stream.WriteString(voice.c_str());
}

// An empty text is its terminating zero and an empty list its 4-byte count, so 5 + 4 + 12 + 16 + 1
// = 38 bytes come on top of the parameters. The settings after the object name are left out
// because old versions lack them.
int CPartyHero::GetMinimumSize(int32_t version)
{
    // Five texts, the unit key, the parameters, the morph values, four counts and the object name.
    return 5 + 4 + CUnitParams::GetImageSize(version) + 12 + 16 + 1;
}

// A failure can leave the record partly filled; CParty::Load then discards the whole temporary
// party.
bool CPartyHero::Load(CDataStream& stream, CItemManager& items, std::string& error)
{
    const int32_t version = stream.GetVersion();
    for (std::string* text : {&name, &baseName, &further1, &further2, &prototype})
        if (!ReadCString(stream, *text)) {
            error = "a hero record is cut short in its names";
            return false;
        }
    unitKey = stream.ReadInt32();
    if (!params.Load(stream, &error))
        return false;
    for (float& value : morph)
        value = stream.ReadFloat();
    for (ItemList* list : {&weapons, &quickItems, &armor, &spellItems})
        if (!LoadList(stream, items, *list, error))
            return false;
    if (!ReadCString(stream, objectName)) {
        error = "a hero record is cut short before its object name";
        return false;
    }
    // The comparison is strict: version 80 has no settings, 81 is the first with them. Fields a
    // version lacks keep their values, the defaults in a new record.
    if (version > kUnitStateVersion) {
        movementMode = stream.ReadInt32();
        weaponSlot = stream.ReadInt32();
        selected = stream.ReadUInt8();
    }
    if (version > kLeaderVersion)
        leaderKey = stream.ReadInt32();
    if (version > kCommandFlagVersion)
        commandFlag = stream.ReadInt32();
    // Up to version 106 the equipment is taken to come from the hero's own prototype.
    if (version > kEquipmentVersion)
        ReadCString(stream, equipmentPrototype);
    else
        equipmentPrototype = prototype;
    voice.clear();
    if (version > kVoiceVersion)
        ReadCString(stream, voice);
    // The settings above are read without single checks, so the stream's flag is tested once here.
    if (!stream.IsOk()) {
        error = "a hero record is cut short in its unit settings";
        return false;
    }
    return true;
}
