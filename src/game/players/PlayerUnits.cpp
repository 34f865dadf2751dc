// The player as its units see it: they join and leave it, read the items of their hero records,
// and speak and report broken weapons through its connection.
#include "game/players/Player.h"
#include "game/players/PlayerServer.h"
#include "world/items/Item.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

void CPlayer::AddUnit(CUnit* unit)
{
    AddUnit(static_cast<CMapObject*>(unit));
}

void CPlayer::RemoveUnit(CUnit* unit)
{
    RemoveUnit(static_cast<CMapObject*>(unit));
}

CUnitItem* CPlayer::GetHeroItem(CUnit* unit, HeroItemList list, int slot)
{
    CPartyHero* hero = unit != nullptr ? party.FindHero(unit->GetKey()) : nullptr;
    if (hero == nullptr || slot < 0)
        return nullptr;
    const CPartyHero::ItemList& items = list == HeroItemList::Weapons      ? hero->weapons
                                        : list == HeroItemList::QuickItems ? hero->quickItems
                                                                           : hero->spellItems;
    return static_cast<size_t>(slot) < items.size() ? items[static_cast<size_t>(slot)].Get() : nullptr;
}

void CPlayer::OnWeaponBroken(CUnit* unit, int slot)
{
    if (auto* end = dynamic_cast<CPlayerServer*>(m_connection.get()); end != nullptr && unit != nullptr)
        end->SendRemoveHeroWeapon(unit->GetKey(), slot);
}

void CPlayer::AddItems(const std::vector<CUnitItem*>& list, int flag)
{
    std::vector<CItem*> items;
    for (CUnitItem* item : list)
        if (auto* real = dynamic_cast<CItem*>(item))
            items.push_back(real);
    AddItems(items, static_cast<int32_t>(flag));
}

void CPlayer::SendUnitValue(CUnit* unit, int32_t value)
{
    if (auto* end = dynamic_cast<CPlayerServer*>(m_connection.get()); end != nullptr && unit != nullptr)
        end->SendUnitValue(unit->GetKey(), value);
}

void CPlayer::DropReleasedUnits()
{
    std::vector<CUnit*> released;
    for (auto& [key, object] : ownedUnits) {
        CUnit* unit = AsUnit(object);
        if (unit != nullptr && unit->IsServerUnit() && static_cast<CUnitServer*>(unit->GetHalf())->IsReleased())
            released.push_back(unit);
    }
    // SetOwner takes each out of the map; the map is not walked while it changes.
    for (CUnit* unit : released)
        unit->SetOwner(nullptr);
}

void CPlayer::OnUnitTamed(CUnit* unit)
{
    if (unit != nullptr && !unit->HasOwner())
        unit->SetOwner(this);
}
