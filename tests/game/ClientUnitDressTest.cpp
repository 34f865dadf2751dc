// Units on the client wear the figure parts of their equipment: armour variants of the body parts,
// the hair under a helmet, the weapon's own parts (hidden outside the animations that hold it, the
// arrow of a bow until it is drawn); and the party's heroes shown as client-only models, dressed
// from their records.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <set>

#include "game/ServerFixtures.h"
#include "game/players/PartyHero.h"
#include "models/figures/Figure.h"
#include "support/FigureArchives.h"
#include "support/FigurePartNames.h"
#include "support/GameDatabases.h"
#include "support/TempDir.h"
#include "world/items/Item.h"
#include "world/items/ItemDatabase.h"
#include "world/objects/client/Object3DClientSpecific.h"
#include "world/units/Unit.h"
#include "world/units/UnitClientSpecific.h"

using namespace server_fixtures;

namespace {

// A body in the game's part names with the hair of "Human Hero" (2), the helmet's head variant but
// no hair variant, the leather jacket's body and right upper arm, a sword and a bow.
const char* const kKnight = R"(
[hd]
string box b = "at 0 0 1.7  size 0.2 0.2 0.25"
[hr.02]
string box b = "at 0 0 1.85  size 0.22 0.22 0.05"
[hd.armor01]
string box b = "at 0 0 1.75  size 0.26 0.26 0.2"
[bd]
string box b = "at 0 0 1.2  size 0.4 0.25 0.6"
[bd.armor01]
string box b = "at 0 0 1.2  size 0.45 0.3 0.62"
[rh1]
string box b = "at 0 -0.3 1.3  size 0.1 0.1 0.3"
[rh1.armor01]
string box b = "at 0 -0.3 1.3  size 0.12 0.12 0.3"
[lh1]
string box b = "at 0 0.3 1.3  size 0.1 0.1 0.3"
[rh3.sword01]
string box b = "at 0.2 -0.35 1.0  size 0.05 0.02 0.9"
[rh3.arrow00]
string box b = "at 0.2 -0.35 1.3  size 0.6 0.01 0.01"
[lh3.bwpartb01]
string box b = "at 0.2 0.35 1.3  size 0.03 0.03 1.2"
)";

class ClientUnitDressTest : public ServerProtocolTest {
protected:
    void SetUp() override
    {
        ServerProtocolTest::SetUp();
        WriteFigureArchives(dir.Path(), {{"Knight", kKnight}});
        // The client world opens every archive from its settings' folder: the sample's, with the
        // test's figures in place of its own.
        for (const auto& entry : std::filesystem::directory_iterator(std::string(BRANTOVELLE_GAME_DIR) + "/res")) {
            const std::filesystem::path target = dir.Path() + "/res/" + entry.path().filename().string();
            if (!std::filesystem::exists(target))
                std::filesystem::create_symlink(entry.path(), target);
        }
        CSettings settings;
        settings.resourcesPath = dir.Path() + "/res/";
        ScopedResourcesPath path(dir.Path());
        ASSERT_TRUE(client.Create(settings));
        client.objectFactory = nullptr;
        LoadUnitDatabases(SampleResources());
    }

    void TearDown() override
    {
        // The records' items live in the server's item manager.
        client.Destroy();
        heroes.clear();
        ServerProtocolTest::TearDown();
    }

    CItem* Item(ItemType type, const char* prototype, const char* material)
    {
        const int index = type == ItemType::Weapon ? g_itemDatabase.weapons.IndexOf(g_itemDatabase.weapons.Find(prototype))
                                                   : g_itemDatabase.armors.IndexOf(g_itemDatabase.armors.Find(prototype));
        const int stuff = g_itemDatabase.materials.IndexOf(g_itemDatabase.materials.Find(material));
        CItem* item = server.itemManager.CreateItem(static_cast<int32_t>(type), index, stuff, -1);
        EXPECT_NE(item, nullptr) << prototype;
        return item;
    }

    CPartyHero& Hero(int32_t key)
    {
        heroes.emplace_back();
        CPartyHero& hero = heroes.back();
        hero.name = "Aldo";
        hero.baseName = "Knight";
        hero.further1 = "none";
        hero.prototype = "Human Hero";
        hero.equipmentPrototype = "Human Hero";
        hero.unitKey = key;
        return hero;
    }

    std::vector<CPartyHero*> Records()
    {
        std::vector<CPartyHero*> records;
        for (CPartyHero& hero : heroes)
            records.push_back(&hero);
        return records;
    }

    static std::set<std::string> PartNames(const CMapObject& object) { return FigurePartNames(object); }

    TempDir dir;
    std::deque<CPartyHero> heroes;
};

TEST_F(ClientUnitDressTest, AHeroModelWearsItsArmourAndWeapon)
{
    CPartyHero& hero = Hero(9101);
    hero.weapons.emplace_back(Item(ItemType::Weapon, "short sword", "iron"));
    hero.armor.emplace_back(Item(ItemType::Armor, "helmet", "iron"));
    hero.armor.emplace_back(Item(ItemType::Armor, "leather jacket", "leather"));
    client.CreateHeroModels(Records(), true);

    auto* unit = dynamic_cast<CUnit*>(client.GetObject(9101));
    ASSERT_NE(unit, nullptr);
    EXPECT_STREQ(unit->GetName(), "Aldo");
    EXPECT_NE(unit->GetState() & CWorldClient::kPlacedByCallerBit, 0u);
    // The helmet keeps the head under it and hides the hair, for which it has no variant; the
    // jacket replaces the body and the arm it covers; the sword is in the right hand.
    EXPECT_EQ(PartNames(*unit), (std::set<std::string>{"hd", "hd.armor01", "bd.armor01", "rh1.armor01", "lh1",
                                                       "rh3.sword01"}));
    auto* half = dynamic_cast<CUnitClientSpecific*>(unit->GetHalf());
    ASSERT_NE(half, nullptr);
    EXPECT_TRUE(half->HasUpperEquipment());
    EXPECT_FALSE(half->HasLowerEquipment());

    // Taking the helmet off brings the hair back and drops the helmet's parts.
    unit->UnequipItem(0);
    EXPECT_EQ(PartNames(*unit), (std::set<std::string>{"hd", "hr.02", "bd.armor01", "rh1.armor01", "lh1", "rh3.sword01"}));

    // Without an animation that holds it the weapon is hidden.
    EXPECT_EQ(unit->FindPart("rh3.sword01")->GetState() & FIGURE_HIDDEN, 0u);
    half->Segment();
    EXPECT_TRUE(half->AreWeaponPartsHidden());
    EXPECT_NE(unit->FindPart("rh3.sword01")->GetState() & FIGURE_HIDDEN, 0u);

    EXPECT_EQ(client.RemoveHeroModels(Records()), 1);
    EXPECT_EQ(client.GetObject(9101), nullptr);
}

TEST_F(ClientUnitDressTest, ABowComesWithItsArrowHiddenAndAnotherWeaponTakesItsPlace)
{
    CPartyHero& hero = Hero(9102);
    hero.weapons.emplace_back(Item(ItemType::Weapon, "bow", "yew"));
    hero.weapons.emplace_back(Item(ItemType::Weapon, "short sword", "iron"));
    // Without equip-all the helmet (slot 0) stays off.
    hero.armor.emplace_back(Item(ItemType::Armor, "helmet", "iron"));
    client.CreateHeroModels(Records(), false);

    auto* unit = dynamic_cast<CUnit*>(client.GetObject(9102));
    ASSERT_NE(unit, nullptr);
    auto* half = dynamic_cast<CUnitClientSpecific*>(unit->GetHalf());
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(PartNames(*unit), (std::set<std::string>{"hd", "hr.02", "bd", "rh1", "lh1", "lh3.bwpartb01", "rh3.arrow00"}));
    EXPECT_TRUE(half->IsArrowHidden());
    EXPECT_NE(unit->FindPart("rh3.arrow00")->GetState() & FIGURE_HIDDEN, 0u);
    EXPECT_EQ(unit->FindPart("lh3.bwpartb01")->GetState() & FIGURE_HIDDEN, 0u);

    half->SelectWeapon(1);
    EXPECT_EQ(PartNames(*unit), (std::set<std::string>{"hd", "hr.02", "bd", "rh1", "lh1", "rh3.sword01"}));
}

TEST_F(ClientUnitDressTest, HeroModelsStopAtTheFirstThatCannotBeMade)
{
    Hero(9103);
    Hero(9103); // the same key again: no second unit
    Hero(9104);
    client.CreateHeroModels(Records(), true);
    EXPECT_NE(client.GetObject(9103), nullptr);
    EXPECT_EQ(client.GetObject(9104), nullptr);
}

} // namespace
