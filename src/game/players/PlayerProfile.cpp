/*
 * Keeps a camp's trade in two stages: the catalogs hold what may be sold, and each restock
 * generates goods from them into a list that then joins a trader's stock. The number must be set
 * before the catalogs are built, since it selects the bit tested in the trader masks. Restocking
 * the item trader also draws on the spell catalog, so both catalogs have to be filled, by building
 * or by loading, before that. Saving covers traders and catalogs together.
 */
#include "game/players/PlayerProfile.h"

#include <new>

#include "core/streams/MemoryStream.h"
#include "core/streams/TagArchive.h"
#include "world/items/Item.h"
#include "world/items/ItemDatabase.h"
#include "world/items/ItemManager.h"
#include "world/items/SpellDatabase.h"
#include "world/items/SpellManager.h"

namespace {

// The parameters of the default camps: the first nine are set, the tenth stays 0.
constexpr float kDefaultParameters[9] = {1.0f, 0.5f, 0.2f, 0.1f, 1.0f, 0.5f, 0.2f, 0.1f, 0.2f};

struct SDefaultProfile {
    int32_t number;
    uint8_t itemTraderOpen;
    uint8_t spellTraderOpen;
    bool noParameters;
};

// In single-player, camp 1 opens only its item trader and camp 2 only its spell trader; camp 5
// sets noParameters, so all ten of its parameters stay 0.
constexpr SDefaultProfile kSinglePlayerProfiles[] = {
    {1, 1, 0, false}, {2, 0, 1, false}, {3, 1, 1, false}, {4, 1, 1, false}, {5, 1, 1, true}};
constexpr SDefaultProfile kNetworkProfiles[] = {{1, 1, 1, false}, {3, 1, 1, false}, {4, 1, 1, false}, {5, 1, 1, false}};

// The bit must lie in 0 to 31, as a wider shift is undefined. Mask 5 (binary 101) with bit 2
// shifts down to 1 and passes; with bit 1 it gives 2, whose lowest bit is 0, and fails.
bool HasBit(uint32_t mask, uint32_t bit) { return (mask >> bit & 1u) != 0; }

// Every item of the list joins the trader's stock, equal items merged; the list lets go of them.
void Stock(CParty& trader, CTradeCatalog::ItemList& goods)
{
    for (CInstanceRef<CItem>& item : goods)
        trader.AddItem(item.Get(), true, true);
    goods.clear();
}

} // namespace

// The traders are declared before the catalogs, so they are already constructed when their
// addresses are passed on.
CPlayerProfile::CPlayerProfile() : itemCatalog(&itemTrader), spellCatalog(&spellTrader) {}

CPlayerProfile::~CPlayerProfile()
{
    // The goods go before the catalogs and the parties themselves.
    itemTrader.Done();
    spellTrader.Done();
}

void CPlayerProfile::Serialize(CTagArchive& archive)
{
    archive.Field(1, &number, 4);
    archive.Field(2, &itemTraderOpen, 1);
    archive.Field(3, &spellTraderOpen, 1);
    // The whole array goes as one field, so changing kParameterCount changes the size of the saved
    // field.
    archive.Field(4, parameters, sizeof parameters);
    CMemoryStream block;
    if (!archive.IsReading()) {
        // The four parts follow one another in a single block, so the loading below has to take
        // them in this same order.
        itemTrader.Save(block, false);
        spellTrader.Save(block, false);
        itemCatalog.Save(block);
        spellCatalog.Save(block);
        archive.FieldStream(5, block);
    } else {
        archive.FieldStream(5, block);
        // Read into fresh traders and catalogs, so that a damaged block changes nothing.
        CParty items, spells;
        // These temporary catalogs point at the member traders, not at the local parties: they are
        // copied into the members on success, and the locals are gone after this branch.
        CTradeCatalog itemGoods(&itemTrader), spellGoods(&spellTrader);
        // The first part that fails stops the chain, so nothing later is read from a stream whose
        // position can no longer be relied on.
        m_ReadFailed = !(items.Load(block, false) && spells.Load(block, false) && itemGoods.Load(block) &&
                         spellGoods.Load(block));
        if (!m_ReadFailed) {
            itemTrader.Assign(items);
            spellTrader.Assign(spells);
            itemCatalog = itemGoods;
            spellCatalog = spellGoods;
        }
    }
    archive.Field(6, &restockPending, 1);
    // The value just read is overridden: a loaded profile is always due for a restock, whatever
    // was saved.
    if (archive.IsReading())
        restockPending = 1;
}

void CPlayerProfile::BuildTradeCatalogs()
{
    // Camp 1 tests bit 0 and camp 5 bit 4. The mask keeps the shift legal for any number; the
    // unset -1, for instance, becomes -2 and ends up as bit 30.
    const uint32_t bit = static_cast<uint32_t>(number - 1) & 31u;
    CStringArray names;
    CItemManager::ListWeaponNames(names);
    // A name the database does not resolve gives null and is left out; the same holds for the
    // other kinds below.
    for (const std::string& name : names)
        if (const CWeaponPrototype* p = g_itemDatabase.FindWeaponPrototype(name); p && HasBit(p->traderMask, bit))
            itemCatalog.AddWeapon(p);
    CItemManager::ListArmorNames(names);
    for (const std::string& name : names)
        if (const CArmorPrototype* p = g_itemDatabase.FindArmorPrototype(name); p && HasBit(p->traderMask, bit))
            itemCatalog.AddArmor(p);
    CItemManager::ListQuickItemNames(names);
    for (const std::string& name : names)
        if (const CQuickItemPrototype* p = g_itemDatabase.FindQuickItemPrototype(name); p && HasBit(p->traderMask, bit))
            itemCatalog.AddQuickItem(p);
    // Every camp's item trader sells every material; their trader masks do not limit them.
    CItemManager::ListMaterialNames(names);
    for (const std::string& name : names)
        if (const CItemMaterial* m = g_itemDatabase.FindMaterial(name))
            itemCatalog.AddMaterial(m, 20, 50);
    CSpellManager::ListPrototypeNames(names);
    // A spell that passes the mask enters both catalogs, as do the runes below.
    for (const std::string& name : names) {
        const CSpellPrototype* p = g_spellDatabase.FindSpellPrototype(CSpellManager::GetPrototypeKey(name));
        if (p != nullptr && HasBit(p->traderMask, bit)) {
            spellCatalog.AddSpellPrototype(p);
            itemCatalog.AddSpellPrototype(p);
        }
    }
    CSpellManager::ListRuneNames(names);
    for (const std::string& name : names) {
        const CRuneRecord* rune = g_spellDatabase.FindRuneRecord(CSpellManager::GetRuneCode(name));
        if (rune != nullptr && HasBit(rune->traderMask, bit)) {
            spellCatalog.AddRune(rune);
            itemCatalog.AddRune(rune);
        }
    }
}

void CPlayerProfile::SetSkillLevels(const float lowest[CTradeCatalog::kSkillCount],
                                    const float highest[CTradeCatalog::kSkillCount])
{
    itemCatalog.SetSkillLevels(lowest, highest);
    spellCatalog.SetSkillLevels(lowest, highest);
}

void CPlayerProfile::RestockItemTrader()
{
    // A closed trader keeps its present goods. Neither restock method touches restockPending, so
    // clearing it is up to the caller.
    if (itemTraderOpen == 0)
        return;
    itemTrader.Clear(true);
    // Zero-based like the bit in BuildTradeCatalogs: camp 3 passes 2.
    itemCatalog.SetAvailabilityBit(number - 1);
    // Done before any goods are generated, so that they are drawn from the spell catalog's lists
    // as they stand now.
    itemCatalog.CopySpellLists(spellCatalog);
    itemCatalog.RollMaterialCounts();
    // The goods gather here and reach the trader only in the final Stock call, which merges equal
    // items across all the kinds.
    CTradeCatalog::ItemList goods;
    itemCatalog.GenerateWeapons(40, 50, goods);
    itemCatalog.GenerateArmor(40, 50, goods);
    itemCatalog.GenerateQuickItems(40, 50, goods);
    itemCatalog.GenerateWeaponInstructions(1, 3, goods);
    itemCatalog.GenerateArmorInstructions(1, 3, goods);
    itemCatalog.GenerateQuickItemInstructions(1, 3, goods);
    itemCatalog.GenerateMaterials(20, 50, goods);
    Stock(itemTrader, goods);
}

void CPlayerProfile::RestockSpellTrader()
{
    if (spellTraderOpen == 0)
        return;
    spellTrader.Clear(true);
    spellCatalog.SetAvailabilityBit(number - 1);
    CTradeCatalog::ItemList goods;
    spellCatalog.GenerateSpellItems(goods);
    spellCatalog.GenerateSpellPrototypes(1, 3, goods);
    spellCatalog.GenerateRunes(20, 50, goods);
    Stock(spellTrader, goods);
}

// The first match wins and empty references are skipped. The result is borrowed from the list; a
// caller that keeps it beyond the list's life needs a reference of its own.
CPlayerProfile* FindPlayerProfile(const CProfileList& profiles, int32_t number)
{
    for (const CSharedRef<CPlayerProfile>& profile : profiles)
        if (profile && profile->number == number)
            return profile.Get();
    return nullptr;
}

void CreateDefaultProfiles(CProfileList& profiles, bool networkGame)
{
    // Drops the list's references to the former profiles, so pointers got earlier from
    // FindPlayerProfile may dangle afterwards.
    profiles.clear();
    auto add = [&profiles](const SDefaultProfile& d) {
        CSharedRef<CPlayerProfile> profile(NewSharedObject<CPlayerProfile>());
        profile->number = d.number;
        profile->itemTraderOpen = d.itemTraderOpen;
        profile->spellTraderOpen = d.spellTraderOpen;
        if (!d.noParameters)
            std::copy(std::begin(kDefaultParameters), std::end(kDefaultParameters), profile->parameters);
        // Needs the number assigned above, or the masks would be tested with the wrong bit.
        profile->BuildTradeCatalogs();
        profiles.push_back(std::move(profile));
    };
    if (networkGame)
        for (const SDefaultProfile& d : kNetworkProfiles)
            add(d);
    else
        for (const SDefaultProfile& d : kSinglePlayerProfiles)
            add(d);
}

// Only sets the flag; the goods stay until a restock method runs.
void MarkProfilesForRestock(CProfileList& profiles)
{
    for (CSharedRef<CPlayerProfile>& profile : profiles)
        if (profile)
            profile->restockPending = 1;
}

// A failed allocation of the object gives null, but an exception thrown inside the constructor
// still reaches the caller.
CSharedObject* CreatePlayerProfile() { return new (std::nothrow) CPlayerProfile; }
