// One hero of a party as it is kept while the party is out of the world: its names, prototype,
// unit parameters, morph values, the items it carries and the settings its unit had. The items are
// counted references into the party's own item manager.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/objects/InstanceRef.h"
#include "world/rules/UnitParams.h"

class CDataStream;
class CItem;
class CItemManager;
class CItemOwner;

class CPartyHero {
public:
    using ItemList = std::vector<CInstanceRef<CItem>>;

    CPartyHero() = default;
    CPartyHero(CPartyHero&&) = default;
    CPartyHero& operator=(CPartyHero&&) = default;
    // Items belong to one party: records are never copied, only their items (CopyItemsFrom).
    CPartyHero(const CPartyHero&) = delete;
    CPartyHero& operator=(const CPartyHero&) = delete;

    // A duplicate of the item, made in the item's own item manager, is appended and returned.
    CItem* AddWeapon(CItem* item) { return AddTo(weapons, item); }
    CItem* AddQuickItem(CItem* item) { return AddTo(quickItems, item); }
    CItem* AddArmor(CItem* item) { return AddTo(armor, item); }
    CItem* AddSpellItem(CItem* item) { return AddTo(spellItems, item); }
    // The first entry holding exactly this item goes; nothing when there is none.
    void RemoveWeapon(CItem* item) { RemoveFrom(weapons, item); }
    void RemoveQuickItem(CItem* item) { RemoveFrom(quickItems, item); }
    void RemoveArmor(CItem* item) { RemoveFrom(armor, item); }
    void RemoveSpellItem(CItem* item) { RemoveFrom(spellItems, item); }
    void ClearItems();
    // The four lists become duplicates, made by the owner, of the other record's items.
    void CopyItemsFrom(const CPartyHero& other, CItemOwner& owner);
    float GetItemsWeight() const;

    void Save(CDataStream& stream) const;
    // Reads a record of the stream's version; item keys are looked up in the manager (a key it does
    // not hold leaves an empty entry). False with a reason when the stream is cut short or damaged.
    bool Load(CDataStream& stream, CItemManager& items, std::string& error);
    // The fewest bytes a record of the version takes, for checking a count of records.
    static int GetMinimumSize(int32_t version);

    std::string name;
    std::string objectName;   // the unit key is made from it
    std::string baseName;     // the model of the hero's unit kind
    std::string further1;     // handed with the base name to the unit the hero becomes
    std::string further2;
    std::string prototype;
    std::string equipmentPrototype;
    // The unit whose acknowledgements give the hero's voice; empty: the voice of its prototype.
    std::string voice;
    int32_t unitKey = -1;
    CUnitParams params;
    float morph[3] = {0.8f, 0.2f, 1.0f};
    ItemList weapons;
    ItemList quickItems;
    ItemList armor;
    ItemList spellItems;
    // The settings of the hero's unit while the party is out of the world.
    int32_t movementMode = 2;
    int32_t weaponSlot = 0;
    uint8_t selected = 0;
    int32_t leaderKey = -1;
    int32_t commandFlag = 1;

private:
    static CItem* AddTo(ItemList& list, CItem* item);
    static void RemoveFrom(ItemList& list, CItem* item);
};
