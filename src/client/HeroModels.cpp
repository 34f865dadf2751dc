// The party's heroes shown as client-only units, dressed from their hero records, for the screens
// that show the party over the world view.
#include <cstdio>
#include <strings.h>

#include "client/WorldClient.h"
#include "game/players/Party.h"
#include "game/players/PartyHero.h"
#include "world/items/Item.h"
#include "world/objects/MapObjectManager.h"
#include "world/objects/client/Object3DClientSpecific.h"
#include "world/rules/UnitsDatabase.h"
#include "world/units/Unit.h"
#include "world/units/UnitClientSpecific.h"

// Builds the part list in a fixed order, with the hair part third from the "hd" entry. A hair of
// -1 leaves that one part out, so the list has 15 names instead of 16.
std::vector<std::string> CWorldClient::HumanPartNames(int32_t hair)
{
    std::vector<std::string> names;
    for (const char* part : {"hd", "bd", "hp", "hr", "lh1", "lh2", "lh3", "rh1", "rh2", "rh3", "ll1", "ll2", "ll3",
                             "rl1", "rl2", "rl3"}) {
        if (std::string(part) != "hr") {
            names.emplace_back(part);
        } else if (hair != -1) {
            char name[16];
            // The number is padded to two digits: hair 3 gives "hr.03", hair 12 gives "hr.12".
            std::snprintf(name, sizeof name, "hr.%.2d", static_cast<int>(hair));
            names.emplace_back(name);
        }
    }
    return names;
}

// Makes one unit per hero record in a fixed order: register under the hero's key, set prototype
// and morph, load the model, set textures, add items, compose skins, and last hand it to the world
// with AddObject. Null records are passed over. With equipAll false, armour of slot 0 stays off
// the unit.
void CWorldClient::CreateHeroModels(const std::vector<CPartyHero*>& heroes, bool equipAll)
{
    for (CPartyHero* hero : heroes) {
        if (hero == nullptr)
            continue;
        // A prototype that is not found counts as hair -1, so such a hero is built without a hair
        // part.
        const CUnitPrototype* prototype = g_unitsDatabase.FindPrototype(hero->prototype);
        const std::vector<std::string> parts = HumanPartNames(prototype != nullptr ? prototype->hair : -1);
        // A human unit of the map-object manager under the hero's key; the world takes its own count
        // below, the one taken here goes at the end of the step.
        CMapObjectManager& manager = ObjectManager();
        if (objects.count(hero->unitKey) != 0 || manager.FindInstant(hero->unitKey) != nullptr)
            return;
        auto* unit = dynamic_cast<CUnit*>(manager.RegisterInstant(TypeNumber(ObjectKind::Human), hero->unitKey));
        if (unit == nullptr)
            return;
        // This count holds the unit while it is being set up. SDrop gives it back on every way out
        // of the step, the early return after a failed SetModel included; after AddObject the
        // world's own count remains.
        unit->AddRef();
        struct SDrop {
            CUnit* unit;
            ~SDrop() { unit->Release(); }
        } drop{unit};
        unit->SetUserValue(g_unitsDatabase.FindPrototypeIndex(hero->prototype));
        unit->SetPrototypeByName(hero->equipmentPrototype.c_str());
        // Placed by the screen that shows it, never by a trajectory.
        unit->SetState(unit->GetState() | kPlacedByCallerBit);
        unit->SetMorphParameters(hero->morph[0], hero->morph[1], hero->morph[2]);
        // The prototype and morph values are set before the model is asked for, and nothing below
        // runs without a model.
        if (unit->SetModel(hero->baseName.c_str(), &parts, true) == 0)
            return;
        auto* half = dynamic_cast<CObject3DClientSpecific*>(unit->GetHalf3D());
        if (half != nullptr)
            half->LoadTextures();
        unit->SetStartAnimation(hero->baseName.c_str(), nullptr);
        unit->ResetAnimation();
        // The record's word "none", in upper or lower case, stands for no second texture and is
        // passed on as null.
        if (half != nullptr)
            half->SetTextures("none", strcasecmp(hero->further1.c_str(), "none") == 0 ? nullptr : hero->further1.c_str());
        unit->WriteFullUpdate();
        unit->ClearItems();
        auto* client = dynamic_cast<CUnitClientSpecific*>(unit->GetHalf());
        // Each weapon goes to the unit and its kind word to the client half. Weapon 0 is selected
        // only after this loop, when the list is filled.
        for (const CInstanceRef<CItem>& weapon : hero->weapons) {
            if (!weapon)
                continue;
            unit->AddWeapon(weapon.Get());
            if (client != nullptr)
                client->AddWeaponId(weapon->GetKindWord());
        }
        if (client != nullptr && !hero->weapons.empty())
            client->SelectWeapon(0);
        // The cast gives null for an item that is no armour, and such entries are skipped.
        for (const CInstanceRef<CItem>& armour : hero->armor) {
            auto* piece = dynamic_cast<CItemArmor*>(armour.Get());
            if (piece != nullptr && (equipAll || piece->GetSlot() != 0))
                unit->EquipItem(piece);
        }
        for (const CInstanceRef<CItem>& quick : hero->quickItems)
            if (quick)
                unit->AddQuickItem(quick.Get());
        // The composed skins of the hero's key, kept where every unit's are, composed from what the
        // hero now wears.
        m_skins[unit->GetKey()] = {"mo" + std::to_string(unit->GetKey()) + "p", "mo" + std::to_string(unit->GetKey()) + "s"};
        // Runs after all weapons, armour and quick items are on and the skin names are stored,
        // since the skins are made from both. A hero with key 42 has the names "mo42p" and
        // "mo42s".
        if (client != nullptr)
            client->OnItemsChanged();
        ApplyObjectSkins(*unit);
        unit->SetName(hero->name.c_str());
        AddObject(unit);
    }
}

// The pointers lead into the party's own records, not to copies, so they may be used only while
// those records stay where they are.
std::vector<CPartyHero*> CWorldClient::HeroRecords(CParty& party)
{
    std::vector<CPartyHero*> records;
    for (CPartyHero& hero : party.heroes)
        records.push_back(&hero);
    return records;
}

// Takes each hero's unit out of the world by key; RemoveObject leaves the object list as it is for
// a key it does not hold. The result is the length of the list, not the number of units removed:
// three entries with one null still give 3.
int CWorldClient::RemoveHeroModels(const std::vector<CPartyHero*>& heroes)
{
    for (const CPartyHero* hero : heroes)
        if (hero != nullptr)
            RemoveObject(hero->unitKey);
    return static_cast<int>(heroes.size());
}
