// What the camp does with items: putting them on and off the current personage, the trade lists,
// the repair list, and the accept and cancel buttons that settle a deal or a level-up.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "api/ClientAPI.h"
#include "core/resources/TextManager.h"
#include "api/AppAPI.h"
#include "game/players/Party.h"
#include "game/players/PlayerProfile.h"
#include "models/interface/I3DFigure.h"
#include "runtime/Settings.h"
#include "ui/camp/CampPanels.h"
#include "ui/camp/CampScreen.h"
#include "ui/camp/SkillsPanel.h"
#include "ui/camp/UnitInfoPanel.h"
#include "ui/camp/inventory/InfoPanel.h"
#include "ui/camp/inventory/InventoryStrip.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"
#include "world/items/Item.h"
#include "world/items/Spell.h"
#include "world/items/SpellDatabase.h"
#include "world/units/Unit.h"
#include "ui/camp/inventory/InventoryTexts.h"

namespace {

constexpr int kMaxWeapons = 4;
constexpr int kMaxQuickItems = 4;
constexpr int kMaxSpellItems = 8;

bool IsWeaponOrArmour(const CItem* item)
{
    return item != nullptr && (item->GetItemType() == ItemType::Weapon || item->GetItemType() == ItemType::Armor);
}

// The mana reserve of a hero: maximum mana over the mana cost factor, truncated.
int ManaReserve(const CUnitParams& params)
{
    const float factor = params.GetManaCostFactor();
    // A maximum of 100 with a factor of 1.5 gives 66. A factor of zero or less yields no reserve
    // instead of a division by zero.
    return factor > 0.0f ? TruncateCampValue(params.GetMaxMana() / factor) : 0;
}

// Prices whole stacks, so three items at 40 add 120. The sum is kept in 64 bits and clamped at the
// end, and a null list costs nothing, which lets UpdateBottomTexts pass lists that do not exist.
int SumCosts(CCampScreen& camp, const CParty* list, int action)
{
    int64_t sum = 0;
    if (list != nullptr)
        for (const CInstanceRef<CItem>& item : list->inventory)
            if (item)
                sum += static_cast<int64_t>(item->GetCount()) * camp.GetItemCost(item.Get(), action);
    return static_cast<int>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

void RestoreDurability(CParty* list)
{
    if (list == nullptr)
        return;
    for (CInstanceRef<CItem>& item : list->inventory)
        if (item)
            item->SetDurability(item->GetMaxDurability());
}

bool SwitchFilters() { return g_settings.switchFilters != 0; }

} // namespace

// The price of a single piece; action selects the kind of price, and SumCosts multiplies by the
// stack count.
int CCampScreen::GetItemCost(CItem* item, int action)
{
    return item != nullptr ? GetCampItemCost(*item, action, m_Factors) : 0;
}

void CCampScreen::GetPartyBest(int skillIndex, int& bestSkill, int& bestManaReserve)
{
    const CParty* party = Party();
    // Cleared first, so a caller without a party still reads defined zeros.
    bestSkill = 0;
    bestManaReserve = 0;
    if (party != nullptr)
        GetPartyBestOf(*party, skillIndex, bestSkill, bestManaReserve);
}

// Decides by screen mode which items react to a click, and OnItemClicked asks it before moving
// anything. It covers both directions, so a rule meant only for putting something on has to test
// for the party strip, or the item could not be taken off again.
bool CCampScreen::CanAcceptItem(CItem* item, int panelId)
{
    if (item == nullptr)
        return false;
    const ItemType type = item->GetItemType();
    switch (m_Mode) {
    case 0:
        // Durability is rounded before the test: 0.4 counts as 0 and is refused, 0.5 counts as 1
        // and passes. A worn item that has broken can still be taken off, since that click comes
        // from another panel.
        if (panelId == kCampPartyStrip && IsWeaponOrArmour(item) && std::lround(item->GetDurability()) < 1)
            return false;
        return type == ItemType::Weapon || type == ItemType::Armor || type == ItemType::Quick;
    case 1: {
        // Taking a spell off has no conditions; the checks below apply only to giving the hero
        // one.
        if (panelId != kCampPartyStrip)
            return true;
        CSpell* spell = item->GetSpell();
        CPartyHero* hero = GetCurrentPersonage();
        if (!IsSpellItem(item) || spell == nullptr || hero == nullptr)
            return false;
        const CSpellPrototype* prototype = GetSpellPrototype(*spell);
        if (prototype == nullptr)
            return false;
        const long skill = std::lround(hero->params.GetSkillValue(prototype->skillIndex));
        // Skill is rounded while reserve and cost are both truncated, so a skill of 29.6 meets a
        // requirement of 30, and a cost of 20.9 fits a reserve of 20.
        return skill >= spell->requiredSkill && ManaReserve(hero->params) >= TruncateCampValue(spell->manaCost);
    }
    case 2:
        return IsSpellItem(item) || IsSpellPrototypeItem(item) || IsRuneItem(item);
    case 3:
        return CanAcceptSpellPart(item, panelId);
    case 4:
        // Spells, spell prototypes and runes are left to the spell trade of mode 2; quest items
        // cannot be traded here.
        return type != ItemType::Quest && !IsSpellItem(item) && !IsSpellPrototypeItem(item) && !IsRuneItem(item);
    case 5:
        return CanAcceptItemPart(item, panelId);
    case 6:
        // Items already on the repair list pass this test as well, because their durability is
        // restored only in Accept, so a click can still send them back to the party.
        return IsWeaponOrArmour(item) && item->GetMaxDurability() > item->GetDurability();
    default:
        return false;
    }
}

// Matches by pointer identity. Trade, repair and construction lists have no strip and give null,
// which ShowMoved takes as nothing to refresh.
CInventoryStrip* CCampScreen::StripOf(CParty* container) const
{
    if (container == nullptr)
        return nullptr;
    if (container == Party())
        return m_PartyStrip;
    if (container == m_ItemStock)
        return m_ItemStockStrip;
    if (container == m_SpellStock)
        return m_SpellStockStrip;
    return nullptr;
}

void CCampScreen::ShowMoved(CParty* container, CItem* item)
{
    if (CInventoryStrip* strip = StripOf(container))
        strip->RefreshAndShow(item);
}

// Routes a click first by the panel it came from, then by the mode. Trade and repair clicks only
// move items between the party or a stock and a pending list; money changes hands in Accept, and
// CancelChanges sends the items back.
void CCampScreen::OnItemClicked(CItem* item, int panelId)
{
    if (!CanAcceptItem(item, panelId)) {
        m_Owner->PlaySound("buttons\\messbox\\cancel.wav", false);
        return;
    }
    CParty* party = Party();
    if (party == nullptr)
        return;
    auto putOn = [this]() { m_Owner->PlaySound("buttons\\camp\\put_on.wav", false); };
    auto putOff = [this]() { m_Owner->PlaySound("buttons\\camp\\put_off.wav", false); };
    // An item of a trade list goes back to where it came from.
    auto holds = [item](const CParty* list) {
        return std::any_of(list->inventory.begin(), list->inventory.end(),
                           [item](const CInstanceRef<CItem>& entry) { return entry.Get() == item; });
    };
    // The list that holds the item tells its origin: the buy list was filled from the stock, the
    // sell list from the party.
    auto giveBack = [&](CParty* buyList, CParty* sellList, CParty* stock) {
        if (holds(buyList))
            ShowMoved(stock, TransferItem(item, stock, buyList, 0, true, false));
        else if (holds(sellList))
            ShowMoved(party, TransferItem(item, party, sellList, 0, true, false));
        putOff();
    };
    switch (panelId) {
    // PutOff plays its own sound, so this case returns without calling putOff.
    case kCampEquipmentPanel:
        ShowMoved(party, PutOff(item));
        return;
    case kCampPartyStrip:
        switch (m_Mode) {
        case 0:
        case 1:
            // PutOn plays the sound itself; leaving by break would play it a second time.
            PutOn(item);
            return;
        case 2:
            TransferItem(item, m_SpellSell.get(), party, kTradeListCapacity, true, false);
            break;
        case 3:
            TransferItem(item, m_SpellConstruction.get(), party, 0, false, false);
            break;
        case 4:
            TransferItem(item, m_ItemSell.get(), party, kTradeListCapacity, true, false);
            break;
        case 5:
            PutItemPart(item, panelId);
            break;
        case 6:
            TransferItem(item, m_Repair.get(), party, kRepairListCapacity, true, false);
            break;
        default:
            return;
        }
        putOn();
        return;
    case kCampSpellStock:
        if (m_Mode == 2)
            TransferItem(item, m_SpellBuy.get(), m_SpellStock, kTradeListCapacity, true, false);
        else if (m_Mode == 3)
            TransferItem(item, m_SpellConstruction.get(), m_SpellStock, 0, false, true);
        putOn();
        return;
    case kCampItemStock:
        if (m_Mode == 4)
            TransferItem(item, m_ItemBuy.get(), m_ItemStock, kTradeListCapacity, true, false);
        else if (m_Mode == 5)
            PutItemPart(item, panelId);
        putOn();
        return;
    case kCampSpellTradePanel:
        giveBack(m_SpellBuy.get(), m_SpellSell.get(), m_SpellStock);
        return;
    case kCampItemTradePanel:
        giveBack(m_ItemBuy.get(), m_ItemSell.get(), m_ItemStock);
        return;
    case kCampSpellConstructionPanel:
    case kCampItemConstructionPanel:
        ClickConstructionPanel(item, panelId);
        putOff();
        return;
    case kCampRepairPanel:
        ShowMoved(party, TransferItem(item, party, m_Repair.get(), 0, true, false));
        putOff();
        return;
    default:
        return;
    }
}

// Switches the filters of the strips to suit the panel command, but only if the setting allows it.
// Commands not listed here, such as 11 or 17, leave the strips as they are, and a strip that does
// not exist is skipped.
void CCampScreen::OnPanelCommand(int code, int)
{
    if (!SwitchFilters())
        return;
    auto party = [this](int mode) {
        if (m_PartyStrip != nullptr)
            m_PartyStrip->SwitchToMode(mode);
    };
    if ((code >= 1 && code <= 10) || code == 16) {
        party(2);
    } else if (code == 13) {
        party(2);
        if (m_ItemStockStrip != nullptr)
            m_ItemStockStrip->SwitchToMode(5);
    } else if (code == 14) {
        party(0);
        if (m_ItemStockStrip != nullptr)
            m_ItemStockStrip->CycleMode(0, 4);
    } else if (code == 15) {
        party(0);
        if (m_ItemStockStrip != nullptr)
            m_ItemStockStrip->SwitchToMode(4);
    } else if (code == 19) {
        party(2);
        if (m_SpellStockStrip != nullptr)
            m_SpellStockStrip->SwitchToMode(5);
    } else if (code == 20) {
        party(1);
        if (m_SpellStockStrip != nullptr)
            m_SpellStockStrip->CycleMode(0, 3);
    } else if (code == 21) {
        party(1);
        if (m_SpellStockStrip != nullptr)
            m_SpellStockStrip->CycleMode(3, 2);
    }
}

// Moves an item from the party to the current hero. The hero's list takes it first and the party
// gives it up only once that has worked, so a full list leaves the item where it was.
void CCampScreen::PutOn(CItem* item)
{
    m_Owner->PlaySound("buttons\\camp\\put_on.wav", false);
    CPartyHero* hero = GetCurrentPersonage();
    CParty* party = Party();
    if (hero == nullptr || party == nullptr || item == nullptr)
        return;
    bool done = false;
    switch (item->GetItemType()) {
    case ItemType::Weapon:
        if (static_cast<int>(hero->weapons.size()) < kMaxWeapons) {
            hero->AddWeapon(item);
            // The first weapon becomes the selected one, since PutOff leaves weaponSlot at -1 when
            // the last weapon goes.
            if (hero->weapons.size() == 1)
                hero->weaponSlot = 0;
            done = true;
            RefreshPersonageFigure();
        }
        break;
    case ItemType::Armor: {
        const int slot = item->GetSlot();
        // Collected before anything is taken off, because PutOff removes entries from hero->armor
        // and would upset a loop running over it.
        std::vector<CItem*> worn;
        for (const CInstanceRef<CItem>& armour : hero->armor)
            if (armour && armour->GetSlot() == slot)
                worn.push_back(armour.Get());
        for (CItem* armour : worn)
            PutOff(armour);
        CItem* kept = hero->AddArmor(item);
        if (CUnit* unit = GetPersonageUnit(m_Current); unit != nullptr && kept != nullptr)
            unit->EquipItem(kept);
        // The armour values are rebuilt from the whole list rather than adjusted, so nothing of a
        // replaced piece remains in them.
        hero->params.ClearArmour();
        for (const CInstanceRef<CItem>& armour : hero->armor)
            if (armour)
                hero->params.AddArmour(*armour.Get());
        done = true;
        break;
    }
    case ItemType::Quick:
        if (static_cast<int>(hero->quickItems.size()) < kMaxQuickItems) {
            hero->AddQuickItem(item);
            done = true;
        }
        break;
    case ItemType::Spell:
        if (static_cast<int>(hero->spellItems.size()) < kMaxSpellItems) {
            hero->AddSpellItem(item);
            done = true;
        }
        break;
    default:
        break;
    }
    if (!done)
        return;
    // Comes last, after the hero's list and the unit have dealt with the item.
    party->RemoveItem(item, false);
    if (m_UnitPanel != nullptr)
        m_UnitPanel->RebuildText();
}

// Moves an item from the current hero back to the party and answers with the entry that AddItem
// reports, or null if the hero, party or item is missing or the type cannot be worn. PutOn also
// uses it to clear an armour slot.
CItem* CCampScreen::PutOff(CItem* item)
{
    m_Owner->PlaySound("buttons\\camp\\put_off.wav", false);
    CPartyHero* hero = GetCurrentPersonage();
    CParty* party = Party();
    if (hero == nullptr || party == nullptr || item == nullptr)
        return nullptr;
    const ItemType type = item->GetItemType();
    // Has to come before the move: the default branch of the switch below treats whatever is left
    // as a spell.
    if (type != ItemType::Weapon && type != ItemType::Armor && type != ItemType::Quick && type != ItemType::Spell)
        return nullptr;
    // The item stays alive while it leaves the hero's list.
    CInstanceRef<CItem> keep(item);
    CItem* added = party->AddItem(item, false, true);
    switch (type) {
    case ItemType::Weapon: {
        // The position must be found before the weapon is removed, because it decides how the
        // selection shifts.
        const auto it = std::find_if(hero->weapons.begin(), hero->weapons.end(),
                                     [item](const CInstanceRef<CItem>& w) { return w.Get() == item; });
        const int index = static_cast<int>(it - hero->weapons.begin());
        // Keeps the same weapon selected when an earlier one leaves: with slot 2 selected,
        // removing index 0 moves the selection to 1.
        if (index < hero->weaponSlot)
            --hero->weaponSlot;
        hero->RemoveWeapon(item);
        // If the selected weapon was the last in the list, the selection falls back to the new
        // last one, and to -1 when no weapon is left.
        if (hero->weaponSlot >= static_cast<int>(hero->weapons.size()))
            hero->weaponSlot = static_cast<int>(hero->weapons.size()) - 1;
        RefreshPersonageFigure();
        break;
    }
    case ItemType::Armor: {
        // The unit is told by slot number, and only if the hero has one at the moment; the hero's
        // own list is updated either way.
        if (CUnit* unit = GetPersonageUnit(m_Current))
            unit->UnequipItem(item->GetSlot());
        hero->RemoveArmor(item);
        hero->params.ClearArmour();
        for (const CInstanceRef<CItem>& armour : hero->armor)
            if (armour)
                hero->params.AddArmour(*armour.Get());
        break;
    }
    case ItemType::Quick:
        hero->RemoveQuickItem(item);
        break;
    default:
        hero->RemoveSpellItem(item);
        break;
    }
    if (m_UnitPanel != nullptr)
        m_UnitPanel->RebuildText();
    return added;
}

// Works out the cost, the title and the button states for the current mode, then draws them.
// Accept charges m_PendingCost as this method last left it, so it must run again after the mode,
// the hero or a pending list changes. A positive cost is paid by the party, a negative one is paid
// to it.
void CCampScreen::UpdateBottomTexts()
{
    m_PendingCost = 0;
    m_AcceptEnabled = 0;
    m_CancelEnabled = 0;
    m_TitleKey.clear();
    std::string moneyKey = "camp_current_money";
    CParty* party = Party();
    int amount = party != nullptr ? party->money : 0;
    switch (m_Mode) {
    case 0:
        // Repairing the worn gear is offered only with an item trader present and
        // m_ConstructionOff at zero; otherwise the cost stays 0 and the button stays off.
        if (m_ItemTrader != 0 && m_ConstructionOff == 0) {
            if (CPartyHero* hero = GetCurrentPersonage()) {
                int64_t sum = 0;
                // The same two lists that Accept repairs in this mode; they must stay in step, or
                // the price would not match the work.
                for (const CPartyHero::ItemList* list : {&hero->weapons, &hero->armor})
                    for (const CInstanceRef<CItem>& item : *list)
                        if (item)
                            sum += GetItemCost(item.Get(), kPriceRepair);
                m_PendingCost = static_cast<int>(std::min<int64_t>(sum, INT32_MAX));
            }
            m_AcceptEnabled = m_PendingCost > 0 ? 1 : 0;
            m_TitleKey = "camp_repair_all";
        }
        break;
    case 1:
        // Cost and amount are experience here, not money, which is why the check against the
        // party's money further down leaves mode 1 out.
        if (m_SkillsPanel != nullptr && m_SkillsPanel->HasChanges()) {
            m_AcceptEnabled = 1;
            m_CancelEnabled = 1;
            m_PendingCost = m_SkillsPanel->GetSpentSinceSnapshot();
            m_TitleKey = "camp_level_up";
        }
        moneyKey = "camp_current_exp";
        amount = m_SkillsPanel != nullptr ? m_SkillsPanel->GetAvailableAtSnapshot() : 0;
        break;
    case 2:
    case 4: {
        CParty* buy = m_Mode == 2 ? m_SpellBuy.get() : m_ItemBuy.get();
        CParty* sell = m_Mode == 2 ? m_SpellSell.get() : m_ItemSell.get();
        if ((buy != nullptr && !buy->inventory.empty()) || (sell != nullptr && !sell->inventory.empty())) {
            m_TitleKey = m_Mode == 2 ? "camp_spell_trade" : "camp_item_trade";
            m_AcceptEnabled = 1;
            m_CancelEnabled = 1;
            // Purchases minus sales: buying for 300 and selling for 120 leaves 180 to pay, while
            // selling alone gives -120.
            m_PendingCost = SumCosts(*this, buy, m_Mode == 2 ? kPriceBuySpellPart : kPriceBuyItem) -
                            SumCosts(*this, sell, m_Mode == 2 ? kPriceSellSpellPart : kPriceSellItem);
        }
        break;
    }
    case 3:
        ConstructionBottom(m_SpellConstruction.get(), kPriceSpellConstruction, kPriceBuySpellPart,
                           kPriceSpellDeconstruction, true);
        break;
    case 5:
        ConstructionBottom(m_ItemConstruction.get(), kPriceItemConstruction, kPriceBuyItem, kPriceItemDeconstruction,
                           false);
        break;
    case 6:
        if (m_Repair && !m_Repair->inventory.empty()) {
            m_TitleKey = "camp_item_repair";
            m_AcceptEnabled = 1;
            m_CancelEnabled = 1;
            m_PendingCost = SumCosts(*this, m_Repair.get(), kPriceRepair);
        }
        break;
    default:
        break;
    }
    // The party can never accept a deal it cannot pay.
    if (m_Mode != 1 && party != nullptr && party->money < m_PendingCost)
        m_AcceptEnabled = 0;

    // Without a surface only the drawing is dropped; the cost and the button states are already
    // set for Accept.
    if (GetSurfaces().empty())
        return;
    CInterfaceSurface* bottom = GetSurfaces()[0];
    bottom->GetDC();
    bottom->Clear();
    char line[256];
    std::snprintf(line, sizeof line, "%s %d", InfoText(moneyKey).c_str(), amount);
    bottom->DrawText(line, RECT{0, 10, 200, 30}, 1, kTitleColour, DT_CENTER, true);
    if (!m_TitleKey.empty()) {
        bottom->DrawText(InfoText(m_TitleKey).c_str(), RECT{0, 30, 200, 50}, 1, kTitleColour, DT_CENTER, true);
        // Shown as the change to the purse, so a cost of 180 reads -180 and an income of 120 reads
        // +120. Widening before the negation keeps the smallest int from overflowing, and zero has
        // its own branch because the format would print +0.
        if (m_PendingCost != 0)
            std::snprintf(line, sizeof line, "%+lld", -static_cast<long long>(m_PendingCost));
        else
            std::snprintf(line, sizeof line, "0");
        bottom->DrawText(line, RECT{0, 50, 200, 70}, 1, kTitleColour, DT_CENTER, true);
    }
    bottom->ReleaseDC();
    // A disabled button is dimmed to half brightness.
    SetButtonColour(kAcceptFigure, m_AcceptEnabled != 0 ? 1.0f : 0.5f);
    SetButtonColour(kCancelFigure, m_CancelEnabled != 0 ? 1.0f : 0.5f);
}

// Carries out the pending deal of the current mode, then charges the cost that UpdateBottomTexts
// worked out beforehand. Emptying the lists on the way therefore does not change the price.
void CCampScreen::Accept()
{
    m_Owner->PlaySound("buttons\\camp\\buy.wav", false);
    CParty* party = Party();
    if (party == nullptr)
        return;
    switch (m_Mode) {
    case 0:
        if (CPartyHero* hero = GetCurrentPersonage())
            for (CPartyHero::ItemList* list : {&hero->weapons, &hero->armor})
                for (CInstanceRef<CItem>& item : *list)
                    if (item)
                        item->SetDurability(item->GetMaxDurability());
        break;
    // Returns instead of breaking: the skills panel settles experience itself, and m_PendingCost
    // holds experience that must not be taken from the party's money.
    case 1:
        if (m_SkillsPanel != nullptr)
            m_SkillsPanel->CommitOrRevert(true, false);
        return;
    case 2:
        RestoreDurability(m_SpellSell.get());
        // Sold magic is entered in the profile's catalogue: a spell by its own prototype, a
        // prototype item or a rune by the database entry it points to. This has to precede the
        // transfer below, which moves the goods out of the sell list.
        if (m_Profile != nullptr) {
            for (const CInstanceRef<CItem>& item : m_SpellSell->inventory) {
                if (!item)
                    continue;
                const auto* loot = dynamic_cast<const CItemLoot*>(item.Get());
                if (IsSpellItem(item.Get()) && item->GetSpell() != nullptr)
                    m_Profile->spellCatalog.AddSpellPrototype(GetSpellPrototype(*item->GetSpell()));
                else if (IsSpellPrototypeItem(item.Get()) && loot != nullptr)
                    m_Profile->spellCatalog.AddSpellPrototype(g_spellDatabase.GetPrototype(loot->targetIndex));
                else if (IsRuneItem(item.Get()) && loot != nullptr)
                    m_Profile->spellCatalog.AddRune(g_spellDatabase.GetRune(loot->targetIndex));
            }
        }
        ShowMoved(m_SpellStock, TransferAllItems(m_SpellStock, m_SpellSell.get()));
        ShowMoved(party, TransferAllItems(party, m_SpellBuy.get()));
        break;
    case 3:
        // The flag selects taking a finished spell apart; otherwise a preview means that the parts
        // make a new one.
        if (m_ConstructionReady != 0) {
            DeconstructSpell();
        } else if (m_SpellPreview) {
            // The parts are used up and the previewed spell takes their place. The preview
            // reference is released only after the list has received the item.
            while (!m_SpellConstruction->inventory.empty())
                m_SpellConstruction->RemoveItem(m_SpellConstruction->inventory.front().Get(), false);
            m_SpellConstruction->AddItem(m_SpellPreview.Get(), true, false);
            m_SpellPreview.Reset();
        }
        break;
    case 4: {
        std::vector<CInstanceRef<CItem>>& sold = m_ItemSell->inventory;
        // Runs backwards because plain loot is removed inside the loop; the entries that move up
        // have already been handled.
        for (size_t i = sold.size(); i-- > 0;) {
            CItem* item = sold[i].Get();
            if (item == nullptr)
                continue;
            item->SetDurability(item->GetMaxDurability());
            const auto* loot = dynamic_cast<const CItemLoot*>(item);
            if (m_Profile != nullptr) {
                if (IsWeaponOrArmour(item) || item->GetItemType() == ItemType::Quick) {
                    // Only constructed weapons, armour and quick items add their prototype to the
                    // catalogue; others are sold without an entry.
                    if (IsConstructedItem(item)) {
                        const CItemPrototype* prototype = item->GetPrototype();
                        if (item->GetItemType() == ItemType::Weapon)
                            m_Profile->itemCatalog.AddWeapon(dynamic_cast<const CWeaponPrototype*>(prototype));
                        else if (item->GetItemType() == ItemType::Armor)
                            m_Profile->itemCatalog.AddArmor(dynamic_cast<const CArmorPrototype*>(prototype));
                        else
                            m_Profile->itemCatalog.AddQuickItem(dynamic_cast<const CQuickItemPrototype*>(prototype));
                    }
                } else if (IsInstructionItem(item) && loot != nullptr) {
                    // Kind 0 points into the weapon table, 1 into the armour table, and any other
                    // value into the quick items.
                    if (loot->instructionKind == 0)
                        m_Profile->itemCatalog.AddWeapon(g_itemDatabase.weapons.Get(loot->targetIndex));
                    else if (loot->instructionKind == 1)
                        m_Profile->itemCatalog.AddArmor(g_itemDatabase.armors.Get(loot->targetIndex));
                    else
                        m_Profile->itemCatalog.AddQuickItem(g_itemDatabase.quickItems.Get(loot->targetIndex));
                }
            }
            // Plain loot is bought to be thrown away.
            if (loot != nullptr && loot->lootKind == 0)
                m_ItemSell->RemoveItem(item, true);
        }
        // What is left of the sold goods goes to the stock, and the bought goods go to the party.
        ShowMoved(m_ItemStock, TransferAllItems(m_ItemStock, m_ItemSell.get()));
        ShowMoved(party, TransferAllItems(party, m_ItemBuy.get()));
        break;
    }
    case 5:
        // Works as in mode 3, with items in place of spells.
        if (m_ConstructionReady != 0) {
            DeconstructItem();
        } else if (m_ItemPreview) {
            while (!m_ItemConstruction->inventory.empty())
                m_ItemConstruction->RemoveItem(m_ItemConstruction->inventory.front().Get(), false);
            m_ItemConstruction->AddItem(m_ItemPreview.Get(), true, false);
            m_ItemPreview.Reset();
        }
        break;
    case 6:
        RestoreDurability(m_Repair.get());
        ShowMoved(party, TransferAllItems(party, m_Repair.get()));
        break;
    default:
        return;
    }
    // Money of 500 with a cost of 180 becomes 320, and with a cost of -120 it becomes 620. The
    // difference is taken in 64 bits and clamped so that it cannot wrap.
    const int64_t money = static_cast<int64_t>(party->money) - m_PendingCost;
    party->money = static_cast<int32_t>(std::clamp<int64_t>(money, INT32_MIN, INT32_MAX));
    // Must follow the charge, because it resets m_PendingCost and works it out afresh from the
    // lists as they now are.
    UpdateBottomTexts();
}

// Undoes what is pending without touching money. Bought goods return to the stock and sold goods
// to the party, the reverse of Accept. Mode 0 has no pending list, so only the texts are
// refreshed.
void CCampScreen::CancelChanges()
{
    m_Owner->PlaySound("buttons\\messbox\\cancel.wav", false);
    CParty* party = Party();
    if (party == nullptr)
        return;
    switch (m_Mode) {
    case 1:
        // Unlike in Accept, the code goes on to refresh the texts, which is harmless here because
        // nothing is charged afterwards.
        if (m_SkillsPanel != nullptr)
            m_SkillsPanel->CommitOrRevert(false, false);
        break;
    case 2:
        ShowMoved(m_SpellStock, TransferAllItems(m_SpellStock, m_SpellBuy.get()));
        ShowMoved(party, TransferAllItems(party, m_SpellSell.get()));
        break;
    case 3:
        ReturnAll(m_SpellConstruction.get(), m_SpellStock, true);
        break;
    case 4:
        ShowMoved(m_ItemStock, TransferAllItems(m_ItemStock, m_ItemBuy.get()));
        ShowMoved(party, TransferAllItems(party, m_ItemSell.get()));
        break;
    case 5:
        ReturnAll(m_ItemConstruction.get(), m_ItemStock, true);
        break;
    case 6:
        // The items come back with the durability they had, since only Accept restores it.
        ShowMoved(party, TransferAllItems(party, m_Repair.get()));
        break;
    default:
        break;
    }
    UpdateBottomTexts();
}
