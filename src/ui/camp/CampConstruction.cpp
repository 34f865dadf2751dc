// Building spells and items from parts in the camp, and taking built ones apart. Item names are
// looked up exactly, and the databases keep them in lower case. The parts lie in
// the camp's two construction containers; parts taken from the trader's stock carry its mark, are
// paid at the buying price and go back to the stock when they are not used.
#include <algorithm>
#include <cmath>
#include <strings.h>

#include "game/players/Party.h"
#include "game/players/PlayerProfile.h"
#include "ui/camp/CampPanels.h"
#include "ui/camp/CampScreen.h"
#include "ui/camp/inventory/InfoPanel.h"
#include "ui/camp/inventory/InventoryStrip.h"
#include "ui/framework/Interface3D.h"
#include "world/items/Item.h"
#include "world/items/ItemManager.h"
#include "world/items/Spell.h"
#include "world/items/SpellDatabase.h"
#include "world/items/SpellManager.h"
#include "ui/camp/inventory/InventoryTexts.h"

namespace {

// The limit is tested against container entries in CanAcceptSpellPart, before a further rune is
// let in.
constexpr int kMaxRunes = 8;

// A null item and an item without interface data both give 0, which the callers read as the
// party's own property. Any other value means the part came from the trader's stock.
uint8_t MarkOf(const CItem* item)
{
    const CItemInterfaceData* data = item != nullptr ? GetItemInterfaceData(*item) : nullptr;
    return data != nullptr ? data->mark : 0;
}

// The item holds only an index, and the record itself stays in the spell database, so the pointer
// is borrowed and must not be freed.
const CSpellPrototype* SpellPrototypeOf(const CItem* item)
{
    const CItemLoot* loot = AsLootItem(item);
    return loot != nullptr ? g_spellDatabase.GetPrototype(loot->targetIndex) : nullptr;
}

// A loot item's targetIndex counts runes from 0, while the letters in a spell's rune list count
// from 1. Code that goes from one to the other has to add or subtract 1.
const CRuneRecord* RuneOf(const CItem* item)
{
    const CItemLoot* loot = AsLootItem(item);
    return loot != nullptr ? g_spellDatabase.GetRune(loot->targetIndex) : nullptr;
}

// Items with the same targetIndex give the same record pointer, which is why the callers can
// compare materials by pointer.
const CItemMaterial* MaterialOf(const CItem* item)
{
    const CItemLoot* loot = AsLootItem(item);
    return loot != nullptr ? g_itemDatabase.materials.Get(loot->targetIndex) : nullptr;
}

// The prototype record an instruction is the plan of, by its kind.
const CItemPrototype* InstructionTarget(const CItem* item)
{
    const CItemLoot* loot = AsLootItem(item);
    if (loot == nullptr)
        return nullptr;
    // The kinds 0, 1 and 2 must stay in step with InstructionItemType and with the instruction
    // names used in DeconstructItem, since targetIndex only has a meaning within the table chosen
    // here.
    switch (loot->instructionKind) {
    case 0:
        return g_itemDatabase.weapons.Get(loot->targetIndex);
    case 1:
        return g_itemDatabase.armors.Get(loot->targetIndex);
    case 2:
        return g_itemDatabase.quickItems.Get(loot->targetIndex);
    default:
        return nullptr;
    }
}

// Kinds other than 1 and 2 come out as Weapon. For an unknown kind that has no effect on building,
// because InstructionTarget gives null for it and BuildItemPreview then stops.
ItemType InstructionItemType(const CItem* item)
{
    const CItemLoot* loot = AsLootItem(item);
    const int kind = loot != nullptr ? loot->instructionKind : 0;
    return kind == 1 ? ItemType::Armor : kind == 2 ? ItemType::Quick : ItemType::Weapon;
}

// The rune kind of a rune record: the place of its letter among the prototype's five allowances.
int RuneKind(const CRuneRecord& rune)
{
    // The position found here is used directly as an index into a prototype's allowance array, so
    // the order of the letters and of the allowances must agree.
    for (int k = 0; k < 5; ++k)
        if (CSpellPrototype::kAllowanceLetters[k] == rune.Letter())
            return k;
    // A negative result must be caught before it is used as an index, as CanAcceptSpellPart does.
    return -1;
}

// The test is by identity, not by kind or name: another item with equal contents does not count as
// held.
bool HoldsItem(const CParty* container, const CItem* item)
{
    return container != nullptr &&
           std::any_of(container->inventory.begin(), container->inventory.end(),
                       [item](const CInstanceRef<CItem>& entry) { return entry.Get() == item; });
}

// Counts entries, not the units inside them. Empty references are skipped before the test runs, so
// the predicate is not handed a null pointer.
template <class Test>
int CountItems(const CParty* container, Test test)
{
    int n = 0;
    if (container != nullptr)
        for (const CInstanceRef<CItem>& entry : container->inventory)
            if (entry && test(entry.Get()))
                ++n;
    return n;
}

// The order of the inventory decides which match is returned. The pointer is borrowed from the
// container's reference, so it has to be used before the entry is removed.
template <class Test>
CItem* FirstItem(const CParty* container, Test test)
{
    if (container != nullptr)
        for (const CInstanceRef<CItem>& entry : container->inventory)
            if (entry && test(entry.Get()))
                return entry.Get();
    return nullptr;
}

} // namespace

// Decides whether a click may move the item, with panelId naming the panel it lies in now. A part
// already in the construction panel passes at once, because that click takes it out. Parts from
// the strip or the stock must fit what is in the container and what the party's skill and mana
// allow.
bool CCampScreen::CanAcceptSpellPart(CItem* item, int panelId)
{
    if (panelId == kCampSpellConstructionPanel)
        return true;
    if (panelId != kCampPartyStrip && panelId != kCampSpellStock)
        return false;
    CParty* container = m_SpellConstruction.get();
    if (container == nullptr)
        return false;
    const bool empty = container->inventory.empty();
    // A finished spell goes in alone, since it is there to be taken apart rather than combined
    // with other parts.
    if (IsSpellItem(item))
        return empty;
    if (IsSpellPrototypeItem(item)) {
        const CSpellPrototype* prototype = SpellPrototypeOf(item);
        // The prototype has to be the first part. Runes are checked against it below, so a second
        // one would leave it unclear which allowances and skill apply.
        if (!empty || prototype == nullptr)
            return false;
        int skill = 0, mana = 0;
        GetPartyBest(prototype->skillIndex, skill, mana);
        // This is the need of the bare prototype. Each rune added later raises it, and the rune
        // branch repeats the check with the new total.
        return mana >= TruncateCampValue(prototype->manaCost) && skill >= prototype->skillLevel;
    }
    if (IsRuneItem(item)) {
        const CRuneRecord* rune = RuneOf(item);
        CItem* prototypeItem = FirstItem(container, [](CItem* i) { return IsSpellPrototypeItem(i); });
        const CSpellPrototype* prototype = SpellPrototypeOf(prototypeItem);
        if (rune == nullptr || prototype == nullptr || FirstItem(container, [](CItem* i) { return IsSpellItem(i); }))
            return false;
        if (CountItems(container, [](CItem* i) { return IsRuneItem(i); }) >= kMaxRunes)
            return false;
        const int kind = RuneKind(*rune);
        // The kind is tested first because -1 would read outside the allowance array. An allowance
        // of 0 means that this prototype takes no runes of that kind at all.
        if (kind < 0 || prototype->allowance[kind] == 0)
            return false;
        // The sums start with the prototype and the rune being offered, and the loop adds the
        // runes already lying there. With a prototype of skill level 10, an offered rune of 5 and
        // present runes of 5 and 8, the party needs a skill of 28.
        int64_t level = prototype->skillLevel + rune->skillLevel;
        float mana = prototype->manaCost + rune->manaCost;
        for (const CInstanceRef<CItem>& entry : container->inventory) {
            if (!entry || !IsRuneItem(entry.Get()))
                continue;
            if (const CRuneRecord* present = RuneOf(entry.Get())) {
                level += present->skillLevel;
                mana += present->manaCost;
            }
        }
        int skill = 0, reserve = 0;
        GetPartyBest(prototype->skillIndex, skill, reserve);
        return skill >= level && reserve >= TruncateCampValue(mana);
    }
    return false;
}

// The counterpart of CanAcceptSpellPart for items. An instruction or a finished item needs an
// empty container, materials need the instruction, and an enchantment needs a complete recipe,
// which it recognises by the preview that BuildItemPreview leaves in m_ItemPreview.
bool CCampScreen::CanAcceptItemPart(CItem* item, int panelId)
{
    if (panelId == kCampItemConstructionPanel)
        return true;
    if (panelId != kCampPartyStrip && panelId != kCampItemStock)
        return false;
    CParty* container = m_ItemConstruction.get();
    if (container == nullptr)
        return false;
    const bool empty = container->inventory.empty();
    if (IsInstructionItem(item) || IsConstructedItem(item))
        return empty;
    if (IsMaterialItem(item)) {
        if (FirstItem(container, [](CItem* i) { return IsConstructedItem(i); }) != nullptr)
            return false;
        // Without an instruction there is no prototype to say which material class and amount are
        // wanted, so a material cannot go in first.
        const CItemPrototype* prototype = InstructionTarget(FirstItem(container, [](CItem* i) { return IsInstructionItem(i); }));
        const CItemMaterial* material = MaterialOf(item);
        if (prototype == nullptr || material == nullptr)
            return false;
        CItem* present = FirstItem(container, [](CItem* i) { return IsMaterialItem(i); });
        // The first material only has to be of the right class, compared without regard to case.
        // From then on it fixes the choice, and further units must be the very same material.
        if (present == nullptr)
            return strcasecmp(prototype->materialClass.c_str(), material->materialClass.c_str()) == 0;
        // Every unit counts, whether the units lie in one entry or in several.
        int units = 0;
        for (const CInstanceRef<CItem>& entry : container->inventory)
            if (entry && IsMaterialItem(entry.Get()))
                units += entry->GetCount();
        // The test is made before the unit moves, so it must be strictly less. If the recipe takes
        // 4 and entries of 2 and 1 are present, the fourth unit is accepted and a fifth is
        // refused.
        return MaterialOf(present) == material && units < static_cast<int>(prototype->materialAmount);
    }
    if (IsSpellItem(item)) {
        // The preview exists only once the material amount is exactly right, so an enchantment
        // cannot be put in before the recipe is complete.
        CItem* preview = m_ItemPreview.Get();
        CSpell* spell = item->GetSpell();
        if (preview == nullptr || spell == nullptr)
            return false;
        if (FirstItem(container, [](CItem* i) { return IsSpellItem(i); }) != nullptr)
            return false;
        bool itemRune = false;
        for (uint8_t letter : spell->runes) {
            // A letter of 0 is an unused place in the spell. The others are rune indices plus 1,
            // so letter 3 is the rune record at index 2.
            const CRuneRecord* rune = letter != 0 ? g_spellDatabase.GetRune(letter - 1) : nullptr;
            if (rune != nullptr && (rune->Code() == "ic" || rune->Code() == "it"))
                itemRune = true;
        }
        // Quick items take a spell whatever its runes are. Weapons and armour take it only if at
        // least one of its runes has one of the two codes tested above.
        if (preview->GetItemType() != ItemType::Quick && !itemRune)
            return false;
        // The limits come from the previewed item, so they depend on the chosen prototype and
        // material together. A spell that exactly reaches either limit still fits.
        return preview->spellSkillLimit >= spell->requiredSkill && preview->chargeCapacity >= spell->manaCost;
    }
    return false;
}

// Moves a part from the strip or the stock into the item container. What comes from the stock is
// marked, so that ConstructionBottom charges for it and ReturnPart knows where it goes back to.
void CCampScreen::PutItemPart(CItem* item, int panelId)
{
    CParty* source = panelId == kCampItemStock ? m_ItemStock : Party();
    const bool mark = panelId == kCampItemStock;
    if (source == nullptr)
        return;
    if (IsMaterialItem(item) && m_Owner->IsShift()) {
        // Exactly the missing amount moves: one unit at a time while the recipe still takes it.
        const int units = item->GetCount();
        // The count is read once beforehand as an upper bound. Within it the loop ends early when
        // the entry has left the source or the recipe is full: a stack of 10 offered to a recipe
        // that still lacks 3 units gives up 3 and keeps 7.
        for (int i = 0; i < units && HoldsItem(source, item) && CanAcceptItem(item, panelId); ++i) {
            CItem* moved = TransferItem(item, m_ItemConstruction.get(), source, 0, false, mark);
            // The preview is rebuilt after each unit, so that m_ItemPreview matches the container
            // before the next acceptance test.
            BuildItemPreview();
            if (moved == nullptr)
                break;
        }
        return;
    }
    TransferItem(item, m_ItemConstruction.get(), source, 0, false, mark);
}

CItem* CCampScreen::ReturnPart(CParty* container, CParty* stock, CItem* item, bool whole)
{
    // The mark has to be read before the move, because it is cleared on the returned item below. A
    // marked part falls back to the party when there is no stock to take it.
    CParty* origin = MarkOf(item) != 0 && stock != nullptr ? stock : Party();
    if (origin == nullptr || container == nullptr)
        return nullptr;
    // The flag whole is passed to both AddItem and RemoveItem, so that the amount added and the
    // amount taken away agree. Later steps use the returned item, not the one handed in.
    CItem* moved = origin->AddItem(item, whole, true);
    if (moved != nullptr) {
        // Back on the shelf it is the trader's again, and in the party the party's own.
        if (CItemInterfaceData* data = GetItemInterfaceData(*moved))
            data->mark = 0;
    }
    container->RemoveItem(item, whole);
    ShowMoved(origin, moved);
    return moved;
}

// Empties the container entry by entry, and each part finds its own way back by its mark, so one
// call can serve both the party and the trader. The last parameter is unnamed and has no effect.
void CCampScreen::ReturnAll(CParty* container, CParty* stock, bool)
{
    if (container == nullptr)
        return;
    while (!container->inventory.empty()) {
        // The front is read afresh on each pass, as ReturnPart changes the inventory and would
        // invalidate an iterator kept across the call.
        CItem* item = container->inventory.front().Get();
        if (item == nullptr) {
            // An empty reference has no item that ReturnPart could take out, so its entry is
            // erased here.
            container->inventory.erase(container->inventory.begin());
            continue;
        }
        ReturnPart(container, stock, item, true);
    }
}

// Takes parts back out according to what depends on them. A rune can leave by itself, but a
// prototype, an instruction or a finished thing takes everything with it, because the remaining
// parts would have nothing to belong to. Shift moves the whole entry instead of a single unit.
void CCampScreen::ClickConstructionPanel(CItem* item, int panelId)
{
    const bool whole = m_Owner->IsShift();
    if (panelId == kCampSpellConstructionPanel) {
        CParty* container = m_SpellConstruction.get();
        // The item must still lie in this container, otherwise ReturnPart would add something to
        // the stock or party that was not taken from here.
        if (!HoldsItem(container, item))
            return;
        if (IsRuneItem(item))
            ReturnPart(container, m_SpellStock, item, whole);
        else
            ReturnAll(container, m_SpellStock, true);
        return;
    }
    CParty* container = m_ItemConstruction.get();
    if (!HoldsItem(container, item))
        return;
    if (IsSpellItem(item)) {
        ReturnPart(container, m_ItemStock, item, whole);
    } else if (IsInstructionItem(item) || IsConstructedItem(item)) {
        ReturnAll(container, m_ItemStock, true);
    } else if (IsMaterialItem(item)) {
        if (whole) {
            // With shift all the materials leave, not only the clicked entry. The search starts
            // anew each time because the return changes the inventory.
            while (CItem* material = FirstItem(container, [](CItem* i) { return IsMaterialItem(i); }))
                ReturnPart(container, m_ItemStock, material, true);
        } else {
            ReturnPart(container, m_ItemStock, item, false);
        }
        // An enchantment without its recipe has nothing to go into.
        if (CItem* spellItem = FirstItem(container, [](CItem* i) { return IsSpellItem(i); }))
            ReturnPart(container, m_ItemStock, spellItem, true);
    }
}

// Works out the price, the title, the buttons and the left info panel from the container's
// contents. The three action codes choose the prices that GetItemCost gives for using a part,
// buying it and taking a finished thing apart. It sets m_CancelEnabled but does not clear it.
void CCampScreen::ConstructionBottom(CParty* container, int partAction, int buyAction, int takeApartAction, bool spell)
{
    CInstanceRef<CItem>& preview = spell ? m_SpellPreview : m_ItemPreview;
    // An old spell preview must not outlive its parts. It is filled again by BuildSpellPreview
    // when the loop meets a prototype.
    if (spell)
        preview.Reset();
    m_ConstructionReady = 0;
    bool shown = false;
    int64_t cost = 0;
    if (container != nullptr && !container->inventory.empty()) {
        m_CancelEnabled = 1;
        for (const CInstanceRef<CItem>& entry : container->inventory) {
            CItem* part = entry.Get();
            if (part == nullptr)
                continue;
            const bool marked = MarkOf(part) != 0;
            const bool builtThing = spell ? IsSpellItem(part) : IsConstructedItem(part);
            if (builtThing) {
                m_AcceptEnabled = 1;
                // The finished thing's price replaces whatever was summed so far, and the loop
                // ends there. If it is marked it must also be bought, since the party keeps the
                // parts.
                cost = GetItemCost(part, takeApartAction) + (marked ? GetItemCost(part, buyAction) : 0);
                // This becomes 1 only for a finished thing waiting to be taken apart. A complete
                // set of parts is signalled by m_AcceptEnabled alone.
                m_ConstructionReady = 1;
                if (m_LeftInfo != nullptr)
                    m_LeftInfo->SetItem(part);
                m_TitleKey = spell ? "camp_spell_deconstr" : "camp_item_deconstr";
                shown = true;
                break;
            }
            // Each part costs its use, and a marked one its purchase as well. Parts with use
            // prices of 5 and 7, the second marked and sold at 20, come to 32.
            cost += GetItemCost(part, partAction);
            if (marked)
                cost += GetItemCost(part, buyAction);
            const bool starts = spell ? IsSpellPrototypeItem(part) : IsInstructionItem(part);
            if (starts) {
                // The builders read the whole container themselves, so it does not matter whether
                // the other parts come before or after the starting one. The loop goes on
                // afterwards to add the remaining costs.
                m_AcceptEnabled = (spell ? BuildSpellPreview() : BuildItemPreview()) ? 1 : 0;
                if (m_LeftInfo != nullptr && preview)
                    m_LeftInfo->SetItem(preview.Get());
                // Shown and accepted are separate: a spell that is too hard for the party still
                // has a preview, so it appears in the panel while the accept button stays off.
                shown = static_cast<bool>(preview);
                if (m_AcceptEnabled != 0)
                    m_TitleKey = spell ? "camp_spell_constr" : "camp_item_constr";
            }
        }
    } else if (!spell) {
        m_ItemPreview.Reset();
    }
    // Nothing can be charged while accepting is impossible, so an incomplete set of parts shows no
    // price.
    if (m_AcceptEnabled == 0)
        cost = 0;
    // The sum is kept in 64 bits and limited here, so that large prices stop at the end of the int
    // range instead of wrapping round.
    m_PendingCost = static_cast<int>(std::clamp<int64_t>(cost, INT32_MIN, INT32_MAX));
    if (!shown && m_LeftInfo != nullptr)
        m_LeftInfo->ShowCampHelp(spell ? 103 : 102);
}

// Builds the spell from the prototype and runes and wraps it in an item for display. The result
// says whether the party could cast it, not whether a preview exists: on false, m_SpellPreview may
// still be filled.
bool CCampScreen::BuildSpellPreview()
{
    m_SpellPreview.Reset();
    CParty* container = m_SpellConstruction.get();
    if (container == nullptr)
        return false;
    const CSpellPrototype* prototype = nullptr;
    std::vector<const CRuneRecord*> runes;
    // The parts are gathered first because the constructor needs the prototype before any rune,
    // whatever their order in the container. An entry of 3 runes adds its record three times.
    for (const CInstanceRef<CItem>& entry : container->inventory) {
        if (!entry)
            continue;
        if (prototype == nullptr && IsSpellPrototypeItem(entry.Get()))
            prototype = SpellPrototypeOf(entry.Get());
        else if (IsRuneItem(entry.Get()))
            for (int n = 0; n < entry->GetCount(); ++n)
                runes.push_back(RuneOf(entry.Get()));
    }
    if (prototype == nullptr)
        return false;
    CSpellConstructor* constructor = container->GetSpellConstructor();
    CSpellManager* spells = container->GetSpellManager();
    CItemManager* items = container->GetItemManager();
    if (constructor == nullptr || spells == nullptr || items == nullptr)
        return false;
    // The constructor belongs to the container and is only lent a manager for this build. There is
    // no return between here and the matching reset to null, and none should be added.
    constructor->SetManager(spells);
    // The steps report success with 1. After the first failure ok stays false, so the remaining
    // runes and the final step are skipped.
    bool ok = constructor->BeginConstructSpell(prototype) == 1;
    for (const CRuneRecord* rune : runes)
        ok = ok && rune != nullptr && constructor->AddRune(rune) == 1;
    CSpellContainer* workbench = constructor->GetContainer();
    CInstanceRef<CSpell> spell;
    // The result lies in the constructor's own workbench, so the preview takes a clone made with
    // the spell manager.
    if (ok && workbench != nullptr && constructor->EndConstructSpell() == 1)
        spell.Assign(workbench->GetResult().Clone(*spells));
    constructor->SetManager(nullptr);
    if (!spell)
        return false;
    // A spell cannot lie in an inventory by itself. It is carried by an item of type Spell whose
    // prototype is the quick item named here.
    const int containerIndex =
        g_itemDatabase.quickItems.IndexOf(g_itemDatabase.FindQuickItemPrototype("spell container"));
    CItem* item = items->CreateItem(static_cast<int32_t>(ItemType::Spell), containerIndex, 0, -1);
    if (item == nullptr)
        return false;
    // The item is stored before the party's skill and mana are tested, which is what lets a spell
    // be shown that the party cannot manage yet.
    m_SpellPreview.Assign(item);
    item->SetSpell(spell.Get());
    int skill = 0, reserve = 0;
    GetPartyBest(prototype->skillIndex, skill, reserve);
    return reserve >= TruncateCampValue(spell->manaCost) && skill >= spell->requiredSkill;
}

// Builds the finished item from instruction, material and optional enchantment. Unlike
// BuildSpellPreview, it returns true exactly when m_ItemPreview has been filled. No part is used
// up here.
bool CCampScreen::BuildItemPreview()
{
    m_ItemPreview.Reset();
    CParty* container = m_ItemConstruction.get();
    if (container == nullptr)
        return false;
    CSpell* spell = nullptr;
    const CItemPrototype* prototype = nullptr;
    ItemType type = ItemType::Weapon;
    const CItemMaterial* material = nullptr;
    int materials = 0;
    for (const CInstanceRef<CItem>& entry : container->inventory) {
        CItem* part = entry.Get();
        if (part == nullptr)
            continue;
        if (IsSpellItem(part) && part->GetSpell() != nullptr) {
            spell = part->GetSpell();
        } else if (IsInstructionItem(part)) {
            prototype = InstructionTarget(part);
            type = InstructionItemType(part);
        } else if (IsMaterialItem(part)) {
            const CItemMaterial* m = MaterialOf(part);
            // Two different materials end the build even if they share a class, because the item
            // is made from one material record.
            if (material != nullptr && m != material)
                return false;
            material = m;
            materials += part->GetCount();
        }
    }
    // The amount must match exactly. With a recipe of 4, neither 3 nor 5 units give a preview.
    if (material == nullptr || prototype == nullptr || materials != static_cast<int>(prototype->materialAmount) ||
        strcasecmp(prototype->materialClass.c_str(), material->materialClass.c_str()) != 0)
        return false;
    CItemConstructor* constructor = container->GetItemConstructor();
    CItemManager* items = container->GetItemManager();
    CSpellManager* spells = container->GetSpellManager();
    if (constructor == nullptr || items == nullptr || spells == nullptr)
        return false;
    CInstanceRef<CSpell> copy;
    // The new item gets its own copy, so the enchantment lying in the container keeps its spell
    // and can still be taken back.
    if (spell != nullptr)
        copy.Assign(spell->Clone(*spells));
    constructor->SetManager(items);
    CItem* item = nullptr;
    // The order is fixed: begin, prototype, material, then the spell if there is one. The first
    // step that does not return 1 stops the chain, and CancelCreate drops the half-made item.
    if (constructor->BeginCreateItem(static_cast<int32_t>(type), -1) == 1 && constructor->SetPrototype(prototype) == 1 &&
        constructor->SetMaterial(material) == 1 && (copy.Get() == nullptr || constructor->SetSpell(copy.Get()) == 1))
        item = constructor->EndCreate();
    else
        constructor->CancelCreate();
    constructor->SetManager(nullptr);
    if (item == nullptr)
        return false;
    m_ItemPreview.Assign(item);
    return true;
}

// Replaces the finished spell at the front of the container with a prototype and one rune per used
// letter, which are the parts BuildSpellPreview would need to make it again.
void CCampScreen::DeconstructSpell()
{
    CParty* container = m_SpellConstruction.get();
    if (container == nullptr || container->inventory.empty() || !container->inventory.front())
        return;
    // Both references are taken before the removal, so that the item and its spell stay alive
    // while the parts are read from them.
    CInstanceRef<CItem> built(container->inventory.front().Get());
    CInstanceRef<CSpell> spell(built->GetSpell());
    container->RemoveItem(built.Get(), false);
    CItemManager* items = container->GetItemManager();
    if (items == nullptr || !spell)
        return;
    auto add = [&](const char* name, int index) {
        CInstanceRef<CItem> part(items->CreateItemByName(std::string(name)));
        // Only loot items have a targetIndex, and without it the part would not say which
        // prototype or rune it stands for. Anything else created under the name is dropped.
        if (auto* loot = dynamic_cast<CItemLoot*>(part.Get())) {
            loot->targetIndex = index;
            container->AddItem(loot, false, false);
        }
    };
    add("prototype", spell->GetPrototypeIndex());
    for (uint8_t letter : spell->runes)
        if (letter != 0)
            add("rune", letter - 1);
}

// The reverse of BuildItemPreview: the finished item is replaced by its instruction, the full
// amount of its material and, if it was enchanted, the spell as a separate item.
void CCampScreen::DeconstructItem()
{
    CParty* container = m_ItemConstruction.get();
    if (container == nullptr || container->inventory.empty() || !container->inventory.front())
        return;
    CInstanceRef<CItem> built(container->inventory.front().Get());
    container->RemoveItem(built.Get(), false);
    CItemManager* items = container->GetItemManager();
    if (items == nullptr)
        return;
    const ItemType type = built->GetItemType();
    // The name must fit the table that InstructionTarget will search, because the prototype index
    // set below is only valid for that kind.
    const char* instruction = type == ItemType::Armor   ? "instruction armor"
                              : type == ItemType::Quick ? "instruction quick item"
                                                        : "instruction weapon";
    {
        CInstanceRef<CItem> part(items->CreateItemByName(std::string(instruction)));
        if (auto* loot = dynamic_cast<CItemLoot*>(part.Get())) {
            loot->targetIndex = built->GetPrototypeIndex();
            container->AddItem(loot, false, false);
        }
    }
    const CItemPrototype* prototype = built->GetPrototype();
    const CItemMaterial* material = g_itemDatabase.materials.Get(built->GetMaterialIndex());
    if (prototype != nullptr && material != nullptr) {
        // The units are created one at a time, so a recipe of 4 makes four calls. They are counted
        // from the prototype, as the finished item does not hold its materials.
        for (uint32_t n = 0; n < prototype->materialAmount; ++n) {
            CInstanceRef<CItem> part(items->CreateItemByName("material." + material->name));
            if (part)
                container->AddItem(part.Get(), false, false);
        }
    }
    if (CSpell* spell = built->GetSpell()) {
        const int containerIndex =
            g_itemDatabase.quickItems.IndexOf(g_itemDatabase.FindQuickItemPrototype("spell container"));
        CSpellManager* spells = container->GetSpellManager();
        CInstanceRef<CItem> enchantment(items->CreateItem(static_cast<int32_t>(ItemType::Spell), containerIndex, 0, -1));
        if (enchantment && spells != nullptr) {
            // The spell is cloned because the original still belongs to the item being taken
            // apart, which is released at the end of the method.
            CInstanceRef<CSpell> copy(spell->Clone(*spells));
            enchantment->SetSpell(copy.Get());
            container->AddItem(enchantment.Get(), false, false);
        }
    }
}

// Throws away what both traders have and fills their stocks straight from the databases:
// instructions, finished items and materials in one, runes and spell prototypes in the other.
void CCampScreen::FillTradersWithEverything()
{
    if (m_ItemStock != nullptr) {
        m_ItemStock->DestroyItems();
        CItemManager* items = m_ItemStock->GetItemManager();
        CItemConstructor* constructor = m_ItemStock->GetItemConstructor();
        auto addNamed = [&](const std::string& name, int index, int count) {
            CInstanceRef<CItem> item(items->CreateItemByName(std::string(name)));
            if (!item)
                return;
            // An index of -1 leaves the target as creation by name set it. Materials use this,
            // since their full name already says which one is meant.
            if (auto* loot = dynamic_cast<CItemLoot*>(item.Get()); loot != nullptr && index >= 0)
                loot->targetIndex = index;
            item->SetCount(count);
            m_ItemStock->AddItem(item.Get(), true, true);
        };
        auto addBuilt = [&](ItemType type, const CItemPrototype* prototype) {
            // Makes one finished item for each material of the prototype's class. A prototype
            // whose class has three materials adds three items, none of them enchanted.
            for (const CItemMaterial& material : g_itemDatabase.materials.Records()) {
                if (strcasecmp(material.materialClass.c_str(), prototype->materialClass.c_str()) != 0)
                    continue;
                constructor->SetManager(items);
                CItem* item = nullptr;
                if (constructor->BeginCreateItem(static_cast<int32_t>(type), -1) == 1)
                    if (constructor->SetPrototype(prototype) == 1 && constructor->SetMaterial(&material) == 1)
                        item = constructor->EndCreate();
                if (item == nullptr)
                    constructor->CancelCreate();
                constructor->SetManager(nullptr);
                CInstanceRef<CItem> held(item);
                if (held)
                    m_ItemStock->AddItem(held.Get(), true, true);
            }
        };
        // The lambdas above use both pointers without testing them, so they may be called only
        // inside this check.
        if (items != nullptr && constructor != nullptr) {
            const auto& weapons = g_itemDatabase.weapons.Records();
            for (size_t i = 0; i < weapons.size(); ++i) {
                addNamed("instruction weapon", static_cast<int>(i), 10);
                addBuilt(ItemType::Weapon, &weapons[i]);
            }
            const auto& armours = g_itemDatabase.armors.Records();
            for (size_t i = 0; i < armours.size(); ++i) {
                if (armours[i].name.find("prototype") != std::string::npos)
                    continue;
                addNamed("instruction armor", static_cast<int>(i), 10);
                addBuilt(ItemType::Armor, &armours[i]);
            }
            const auto& quick = g_itemDatabase.quickItems.Records();
            // Only quick items with "wand" in the name get an instruction, and no finished ones
            // are added for them. The index still counts all records, because InstructionTarget
            // looks it up in the full table.
            for (size_t i = 0; i < quick.size(); ++i)
                if (quick[i].name.find("wand") != std::string::npos)
                    addNamed("instruction quick item", static_cast<int>(i), 10);
            for (const CItemMaterial& material : g_itemDatabase.materials.Records())
                addNamed("material." + material.name, -1, 20);
        }
        ShowMoved(m_ItemStock, nullptr);
    }
    if (m_SpellStock != nullptr) {
        m_SpellStock->DestroyItems();
        CItemManager* items = m_SpellStock->GetItemManager();
        auto addNamed = [&](const char* name, int index) {
            CInstanceRef<CItem> item(items->CreateItemByName(std::string(name)));
            if (auto* loot = dynamic_cast<CItemLoot*>(item.Get())) {
                loot->targetIndex = index;
                loot->SetCount(10);
                m_SpellStock->AddItem(loot, true, true);
            }
        };
        if (items != nullptr) {
            // The index is stored as it is, from 0, which is what RuneOf and SpellPrototypeOf
            // expect. The offset of 1 applies only to the letters inside a spell.
            for (size_t i = 0; i < g_spellDatabase.runes.size(); ++i)
                addNamed("rune", static_cast<int>(i));
            for (size_t i = 0; i < g_spellDatabase.prototypes.size(); ++i)
                addNamed("prototype", static_cast<int>(i));
        }
        ShowMoved(m_SpellStock, nullptr);
    }
}
