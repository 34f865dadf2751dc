/*
 * Builds, copies, saves and restores a party. Its items and spells live in managers of its own,
 * and the inventory and heroes hold counted references into them, so the references must go before
 * the managers. One stream format serves save files, tagged archives and even assignment, which
 * writes an image and reads it back. Streams from outside are read into a temporary party first,
 * so a damaged one leaves the target as it was.
 */
#include "game/players/Party.h"

#include <algorithm>

#include "runtime/ConsoleStream.h"
#include "core/math/IsaacRandom.h"
#include "core/objects/NameObjectId.h"
#include "core/streams/MemoryStream.h"
#include "core/streams/TagArchive.h"
#include "game/players/MapList.h"
#include "game/players/SaveBlock.h"
#include "platform/FileSystem.h"
#include "world/items/Item.h"
#include "world/items/ItemManager.h"
#include "world/items/SpellManager.h"
#include "world/objects/MapObjectManager.h"
#include "core/streams/ObjectStreams.h"
#include "world/rules/UnitsDatabase.h"

CPartyFileList g_partyFileList;

namespace {

// From this version the money is stored masked with a random pad.
constexpr int32_t kMaskedMoneyVersion = 107;
// Personage files are small; a larger file is not read.
constexpr uint64_t kMaxPartyFileBytes = 64u << 20;
constexpr size_t kMaxFileNameLength = 64;
constexpr const char* kNoWeapon = "none";

bool Fail(std::string& error, const std::string& reason)
{
    error = reason;
    return false;
}

} // namespace

// The last dot splits the name: "12.mp" passes, ".mp" has no number, and "1.2.mp" fails because
// its stem holds a dot. Separators and colons are refused in the extension too, so the name
// carries no path.
bool IsPartyFileName(const std::string& fileName)
{
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot == 0 || fileName.size() > kMaxFileNameLength)
        return false;
    for (size_t i = 0; i < dot; ++i)
        if (fileName[i] < '0' || fileName[i] > '9')
            return false;
    for (size_t i = dot + 1; i < fileName.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(fileName[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '.')
            return false;
    }
    return true;
}

CParty::CParty() { Init(); }

CParty::CParty(const CParty& other) : CBaseObject(), CItemWorkshop()
{
    // The new party needs its own managers before Assign can read the items into them.
    Init();
    Assign(other);
}

CParty& CParty::operator=(const CParty& other)
{
    Assign(other);
    return *this;
}

CParty::~CParty()
{
    // The items are released before the services that hold them go.
    heroes.clear();
    inventory.clear();
}

int CParty::Init()
{
    // Clear works on both managers, so they must exist first.
    CreateServices();
    Clear(true);
    return 1;
}

void CParty::Done()
{
    heroes.clear();
    inventory.clear();
    DestroyServices();
}

// The lists drop their references before the managers release the items. The services stay for
// reuse. Without clearValues the named values survive, which TakeOver relies on when a stream
// carries none.
void CParty::Clear(bool clearValues, bool keepOwner)
{
    inventory.clear();
    heroes.clear();
    GetItemManager()->ReleaseAll();
    GetSpellManager()->Done();
    if (!keepOwner)
        GetSpellManager()->SetOwner(this);
    if (clearValues)
        values.Clear();
    zone.clear();
    entrance = 0;
    money = 0;
}

void CParty::Save(CDataStream& stream, bool withValues) const { Write(stream, withValues, GetIsaacRandom().Next()); }

// Read takes the fields back in exactly this order. The instances precede the inventory and the
// heroes because those store only item keys, which Read resolves against the items already loaded.
void CParty::Write(CDataStream& stream, bool withValues, uint32_t pad) const
{
    auto* self = const_cast<CParty*>(this);
    stream.WriteString(zone.c_str());
    stream.WriteInt32(entrance);
    self->GetItemManager()->SaveKeys(stream);
    self->GetSpellManager()->SaveKeys(stream);
    self->GetItemManager()->SaveInstances(stream);
    self->GetSpellManager()->SaveInstances(stream);
    stream.WriteInt32(static_cast<int32_t>(inventory.size()));
    for (const CInstanceRef<CItem>& item : inventory)
        stream.WriteInt32(item.GetKey());
    stream.WriteInt32(static_cast<int32_t>(heroes.size()));
    for (const CPartyHero& hero : heroes)
        hero.Save(stream);
    if (withValues)
        values.Save(stream);
    stream.WriteInt32(static_cast<int32_t>(static_cast<uint32_t>(money) ^ pad));
    stream.WriteUInt32(pad);
}

// Appends to the lists, so the party must be empty at the start: Load uses a fresh one, TakeOver
// clears first. A failure leaves it half filled, which is why outside streams go through Load.
bool CParty::Read(CDataStream& stream, bool withValues, std::string& error)
{
    CItemManager& items = *GetItemManager();
    CSpellManager& spells = *GetSpellManager();
    if (!ReadCString(stream, zone))
        return Fail(error, "the party stream ends in its zone name");
    entrance = stream.ReadInt32();
    if (!items.LoadKeys(stream))
        return Fail(error, "item keys: " + items.GetLoadError());
    if (!spells.LoadKeys(stream))
        return Fail(error, "spell keys: " + spells.GetLoadError());
    if (!items.LoadInstances(stream))
        return Fail(error, "items: " + items.GetLoadError());
    if (!spells.LoadInstances(stream))
        return Fail(error, "spells: " + spells.GetLoadError());

    int32_t itemCount = 0;
    // Each key takes 4 bytes, so a count of 10 needs 40 bytes left; the check keeps a damaged
    // count away from the reserve.
    if (!ReadCount(stream, 4, itemCount))
        return Fail(error, "the inventory announces more items than the stream holds");
    inventory.reserve(static_cast<size_t>(itemCount));
    for (int32_t i = 0; i < itemCount; ++i) {
        const int32_t key = stream.ReadInt32();
        // A key of -1, an unknown key or an object that is no item leaves an empty entry, so walks
        // over the inventory test each one.
        inventory.emplace_back(key == -1 ? nullptr : dynamic_cast<CItem*>(items.FindInstant(key)));
    }

    int32_t heroCount = 0;
    if (!ReadCount(stream, CPartyHero::GetMinimumSize(stream.GetVersion()), heroCount))
        return Fail(error, "the party announces more heroes than the stream holds");
    for (int32_t i = 0; i < heroCount; ++i) {
        heroes.emplace_back();
        if (!heroes.back().Load(stream, items, error))
            return false;
    }
    if (withValues)
        values.Load(stream);
    // XOR with the pad restores the money: 500 with pad 255 is stored as 267, and 267 ^ 255 is
    // 500. Streams up to version 107 have no pad, and XOR with 0 changes nothing.
    uint32_t masked = stream.ReadUInt32();
    uint32_t pad = stream.GetVersion() > kMaskedMoneyVersion ? stream.ReadUInt32() : 0;
    if (!stream.IsOk())
        return Fail(error, "the party stream ends before its money");
    money = static_cast<int32_t>(masked ^ pad);
    // Only now do the inventory and the heroes hold their references; run earlier, this would drop
    // items they are about to name.
    items.ReleaseUnreferenced();
    spells.ReleaseUnreferenced();
    return true;
}

bool CParty::Load(CDataStream& stream, bool withValues, std::string* error)
{
    std::string reason;
    CParty loaded;
    if (!loaded.Read(stream, withValues, reason)) {
        if (error != nullptr)
            *error = reason;
        return false;
    }
    TakeOver(loaded, withValues);
    return true;
}

// Copies through an image so that this party's managers create their own items and nothing refers
// into the other party's. The image is complete before Clear runs. Pad 0 leaves the money unmasked
// and draws no random number.
void CParty::TakeOver(const CParty& loaded, bool withValues)
{
    CMemoryStream image;
    loaded.Write(image, withValues, 0);
    image.Seek(0);
    Clear(withValues);
    std::string ignored;
    // The image is this program's own, at the newest version: it reads.
    Read(image, withValues, ignored);
}

void CParty::Assign(const CParty& source)
{
    if (&source != this)
        TakeOver(source, true);
}

bool CParty::Serialize(CTagArchive& archive, uint8_t tag)
{
    CMemoryStream image;
    if (!archive.IsReading()) {
        Write(image, true, GetIsaacRandom().Next());
        archive.FieldStream(tag, image);
        return true;
    }
    archive.FieldStream(tag, image);
    return Load(image, true);
}

// With merge, an equal entry grows instead of a duplicate being added: an entry of 3 and an item
// of 5 make 8 with useItemCount, 4 without. The pointer returned is the party's entry.
CItem* CParty::AddItem(CItem* item, bool useItemCount, bool merge)
{
    if (item == nullptr)
        return nullptr;
    const int32_t count = useItemCount ? item->GetCount() : 1;
    if (merge) {
        for (CInstanceRef<CItem>& entry : inventory) {
            if (entry && entry->IsSame(*item)) {
                entry->SetCount(entry->GetCount() + count);
                return entry.Get();
            }
        }
    }
    CItem* copy = DuplicateItem(*item);
    if (copy == nullptr)
        return nullptr;
    copy->SetCount(count);
    inventory.emplace_back(copy);
    return copy;
}

// Returns the item while part of its stack remains, else null. A stack of 3 becomes 2 unless all
// is set; a count of 1 erases the entry, perhaps the last reference, so the pointer must not be
// used afterwards.
CItem* CParty::RemoveItem(CItem* item, bool all)
{
    auto it = std::find_if(inventory.begin(), inventory.end(),
                           [item](const CInstanceRef<CItem>& entry) { return entry && entry.Get() == item; });
    if (it == inventory.end())
        return nullptr;
    if (item->GetCount() > 1 && !all) {
        item->SetCount(item->GetCount() - 1);
        return item;
    }
    inventory.erase(it);
    return nullptr;
}

void CParty::RemoveQuestItems()
{
    // Walking from the back keeps the indices still to be visited valid after an erase.
    for (size_t i = inventory.size(); i-- > 0;)
        if (inventory[i] && inventory[i]->GetClassId() == ClassId::CItemQuest)
            inventory.erase(inventory.begin() + static_cast<std::ptrdiff_t>(i));
}

void CParty::DestroyItems() { inventory.clear(); }

CPartyHero* CParty::AddHero(const std::string& objectName, const std::string& prototype, const std::string& name)
{
    // Prototype names come from saves, scripts and peers: the game goes on without the hero.
    if (g_unitsDatabase.FindPrototype(prototype) == nullptr) {
        UnfilteredOut() << "Can't find prototype \"" << prototype << "\" for new hero." << std::endl;
        return nullptr;
    }
    heroes.emplace_back();
    CPartyHero& hero = heroes.back();
    hero.objectName = objectName;
    // -1 stands for no object name, and several heroes may share it.
    hero.unitKey = objectName.empty() ? -1 : NameToObjectId(objectName.c_str());
    hero.prototype = prototype;
    hero.name = name;
    EquipFromPrototype(hero);
    return &hero;
}

// Appends to the hero's lists without clearing them; names for which no item can be made are
// skipped. The items come from this party's own managers.
bool CParty::EquipFromPrototype(CPartyHero& hero)
{
    const CUnitPrototype* prototype = g_unitsDatabase.FindPrototype(hero.prototype);
    if (prototype == nullptr)
        return false;
    // The hero's unit takes the model of its unit kind.
    if (const CUnitBaseRecord* base = g_unitsDatabase.GetBaseRecord(prototype->baseIndex))
        hero.baseName = base->modelFolder;
    CMapObjectManager::FillHeroParameters(hero.params, hero.prototype.c_str());
    std::copy(std::begin(prototype->morph), std::end(prototype->morph), hero.morph);
    CItemManager& items = *GetItemManager();
    for (const std::string& armour : prototype->armour)
        if (CItem* item = items.CreateItemByName(armour))
            hero.armor.emplace_back(item);
    for (const std::string* weapon : {&prototype->weapon1, &prototype->weapon2})
        if (!weapon->empty() && *weapon != kNoWeapon)
            if (CItem* item = items.CreateItemByName(*weapon))
                hero.weapons.emplace_back(item);
    for (const std::string& spell : prototype->spells)
        if (CItem* item = items.CreateSpellItem(spell, GetSpellManager()))
            hero.spellItems.emplace_back(item);
    hero.equipmentPrototype = hero.prototype;
    return true;
}

CPartyHero* CParty::FindHero(int32_t unitKey)
{
    for (CPartyHero& hero : heroes)
        if (hero.unitKey == unitKey)
            return &hero;
    return nullptr;
}

bool CParty::RemoveHero(int32_t unitKey)
{
    auto it = std::find_if(heroes.begin(), heroes.end(), [unitKey](const CPartyHero& h) { return h.unitKey == unitKey; });
    if (it == heroes.end())
        return false;
    heroes.erase(it);
    return true;
}

// Both lists are emptied before the look-up, so a hero without a template ends with no spells or
// weapons and the answer is false. The kit's money is added to the party's, its experience goes to
// the hero.
bool CParty::ApplyStartingKit(CPartyHero& hero)
{
    hero.spellItems.clear();
    hero.weapons.clear();
    const CHeroTemplate* kit = g_unitsDatabase.FindHeroTemplate(hero.prototype);
    if (kit == nullptr)
        return false;
    CItemManager& items = *GetItemManager();
    for (const std::string& spell : kit->spells)
        if (CItem* item = items.CreateSpellItem(spell, GetSpellManager()))
            hero.spellItems.emplace_back(item);
    // The template's second list holds the quick items, its first the weapons.
    for (const std::string& name : kit->items10)
        if (CItem* item = items.CreateItemByName(name))
            hero.quickItems.emplace_back(item);
    for (const std::string& name : kit->items9)
        if (CItem* item = items.CreateItemByName(name))
            hero.weapons.emplace_back(item);
    money += kit->money;
    hero.params.AddExperienceRaw(kit->freeExperience);
    hero.equipmentPrototype = hero.prototype;
    return true;
}

void CParty::MarkReachableZones(const CMapList& mapList)
{
    const CMapZone* here = mapList.FindZone(zone);
    if (here == nullptr || here->kind != ZoneKind::Edge)
        return;
    // An exit to "camp" sets "z.camp" to 1 if camp is a known Game zone. A flag that is no longer
    // 0 keeps its value.
    for (const CMapExit& exit : here->exits) {
        const CMapZone* target = mapList.FindZone(exit.targetZone);
        const std::string name = "z." + exit.targetZone;
        if (target != nullptr && target->kind == ZoneKind::Game && values.Get(name) == 0.0f)
            values.Set(name, 1.0f);
    }
}

// Folder and name are joined as they stand, so the folder must end with a separator.
bool CParty::SaveFile(const std::string& folder, const std::string& fileName) const
{
    // The name may have been typed by a player: anything but a number and an extension is not
    // written, and nothing is deleted for it.
    if (!IsPartyFileName(fileName))
        return false;
    CMemoryStream payload;
    Save(payload, true);
    CMemoryStream block;
    WriteSaveBlock(block, kPartyFileBlockType, kSaveBlockVersion, payload);
    // Written beside the file and renamed over it: a failed write keeps the previous file.
    return platform::WriteFileAtomic(folder + fileName, block.GetBuffer(), static_cast<size_t>(block.GetSize()));
}

bool CParty::LoadFile(const std::string& folder, const std::string& fileName)
{
    if (!IsPartyFileName(fileName))
        return false;
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(folder + fileName, bytes, kMaxPartyFileBytes))
        return false;
    CMemoryStream file;
    // The size limit on party files keeps the byte count within an int.
    if (!bytes.empty())
        file.Write(bytes.data(), static_cast<int>(bytes.size()));
    file.Seek(0);
    CMemoryStream payload;
    if (!ReadSaveBlock(payload, kPartyFileBlockType, kSaveBlockVersion, kOldestSaveBlockVersion, file))
        return false;
    return Load(payload, true);
}

// Lists only files that read and hold exactly one hero; others are passed over without a report.
// The named values are dropped, so a listed party brings its hero but no game progress.
void CPartyFileList::Scan()
{
    entries.clear();
    for (const std::string& name : platform::FindFiles(folder + "*.mp")) {
        auto party = std::make_unique<CParty>();
        if (!party->LoadFile(folder, name))
            continue;
        party->values.Clear();
        if (party->heroes.size() == 1)
            entries.push_back({std::move(party), name});
    }
}

void CPartyFileList::SaveAll()
{
    // Without a folder the list has no place on disk, so nothing is written.
    if (folder.empty())
        return;
    platform::CreateDirectory(folder);
    for (const SEntry& entry : entries)
        entry.party->SaveFile(folder, entry.fileName);
}
