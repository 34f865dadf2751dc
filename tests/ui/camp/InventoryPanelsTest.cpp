// The inventory panels over the sample installation's texts, pictures and databases: the exact
// texts of the information panel for sample items, the equipment and spell-item panels over a hero
// record, and a frame of a strip with the information panel pinned by its checksum.
#include "InventoryFixture.h"

#include <sstream>

#include "client/WorldClient.h"
#include "render/textures/Texture.h"
#include "game/server/AppPaths.h"
#include "runtime/Settings.h"
#include "support/QuietFatalReports.h"
#include "support/TempDir.h"
#include "ui/camp/inventory/EquipmentPanels.h"
#include "ui/camp/inventory/InfoPanel.h"
#include "ui/camp/inventory/InventoryStrip.h"
#include "uiharness/UiHarness.h"
#include "world/items/Spell.h"

namespace {

// An inventory screen of the base's pieces: the slot frame, a strip of the party's items at the
// bottom, the equipment row at the top and the information panel on the right.
class CShowcaseScreen : public CInventoryScreen {
public:
    CShowcaseScreen(CInterface3D* owner, CParty* party) : CInventoryScreen(owner), m_Party(party) {}
    void Create() override
    {
        // The showcase's own picture, which the slot frame takes, is the slot sheet itself.
        LoadTexture("campslots", 3, nullptr);
        BuildSlotFrame();
        strip = new CInventoryStrip(m_Owner, this, 1);
        strip->Build(&m_Party->inventory, false);
        AddChild(strip);
        equipment = new CEquipmentPanel(m_Owner, this);
        for (CTexture* texture : m_Textures)
            if (texture != nullptr && texture->Name() == "campslots")
                equipment->AddTexture(texture);
        equipment->Build(false);
        AddChild(equipment);
        info = new CInfoPanel(m_Owner, this);
        info->ShowAt(600, 100);
        AddChild(info);
        infoPanel = info;
    }
    void Destroy() override {}
    CPartyHero* GetCurrentPersonage() override { return m_Party->heroes.empty() ? nullptr : &m_Party->heroes.front(); }
    bool CanAcceptItem(CItem* item, int) override { return item != nullptr && item->GetItemType() != ItemType::Quest; }
    void OnItemClicked(CItem* item, int panelId) override { clicks.push_back({item, panelId}); }
    void OnPanelCommand(int code, int panelId) override { commands.push_back({code, panelId}); }

    CInventoryStrip* strip = nullptr;
    CEquipmentPanel* equipment = nullptr;
    CInfoPanel* info = nullptr;
    std::vector<std::pair<CItem*, int>> clicks;
    std::vector<std::pair<int, int>> commands;

private:
    CParty* m_Party;
};

class InventoryPanelsTest : public InventoryTest {
protected:
    void SetUp() override
    {
        oldPaths = g_appPaths;
        oldResources = g_settings.resourcesPath;
        std::string error;
        ASSERT_TRUE(harness.Start(800, 600, out.Path(), error)) << error;
        Run(std::string("installation ") + BRANTOVELLE_GAME_DIR);
        InventoryTest::SetUp();
        party = Container();
    }
    void TearDown() override
    {
        g_interface.CloseAllScreens();
        g_interface.FlushCloseAll();
        party.reset();
        harness.Stop();
        g_appPaths = oldPaths;
        g_settings.resourcesPath = oldResources;
        InventoryTest::TearDown();
    }
    void Run(const std::string& script)
    {
        std::istringstream lines(script);
        std::string error;
        ASSERT_TRUE(harness.RunScript(lines, error)) << error;
    }
    CShowcaseScreen* Show()
    {
        auto* screen = new CShowcaseScreen(&g_interface, party.get());
        g_interface.SetScreen(screen);
        return screen;
    }
    std::vector<std::string> RowsOf(CItem* item)
    {
        CShowcaseScreen* screen = Show();
        screen->info->SetItem(item);
        return screen->info->GetRows();
    }

    CQuietFatalReports quiet;
    TempDir out;
    CAppPaths oldPaths;
    std::string oldResources;
    CUiHarness harness;
    std::unique_ptr<CParty> party;
};

} // namespace

TEST_F(InventoryPanelsTest, WeaponTextListsItsValueRows)
{
    CItem* sword = Put(*party, "short sword.iron");
    const std::vector<std::string> expected = {
        "Iron Short Sword",
        "",
        "Type: Weapon",
        "Material: Iron x 5",
        "Weight: 2",
        "Mana: 20",
        "Spell level: 0/10",
        "Durability: 100/100",
        "Damage: 4-8 cutting",
        "Kind: 18",
        "Attack: 2",
        "Defence: 1",
        "",
        "A plain blade of iron.",
    };
    EXPECT_EQ(RowsOf(sword), expected);
}

TEST_F(InventoryPanelsTest, QuestItemHasNoMaterialWeightOrDurability)
{
    CItem* key = Put(*party, "old_key");
    const std::vector<std::string> expected = {"Old Key", "", "Type: Quest item", "", "A rusty key."};
    EXPECT_EQ(RowsOf(key), expected);
}

TEST_F(InventoryPanelsTest, SkillAndPerkTextsComeFromTheirEntries)
{
    // Without a personage only the title and the description show: the entry "perk " + name gives
    // both, a perk group by its base name, a statistic by its own.
    CShowcaseScreen* screen = Show();
    auto rows = [&](int kind, const char* name) {
        SSkillInfo record;
        record.kind = kind;
        record.name = name;
        screen->info->ShowSkillInfo(record);
        return screen->info->GetRows();
    };
    EXPECT_EQ(rows(SSkillInfo::kPerkGroup, "Blade Mastery 0"),
              (std::vector<std::string>{"Blade Mastery", "", "Swords hit more often. Each level adds to the bonus."}));
    EXPECT_EQ(rows(SSkillInfo::kMainStat, "Intelligence"),
              (std::vector<std::string>{"Intelligence", "", "The mind behind the spells: more mana, and every spell costs less of it."}));
    // The unit panel's other hovers take their key's text and its "_desc".
    EXPECT_EQ(rows(SSkillInfo::kBodyPart, "hl_torso"),
              (std::vector<std::string>{"Torso", "", "The protection of the body against each kind of damage, from armour and skin."}));
}

TEST_F(InventoryPanelsTest, MaterialAndLootTexts)
{
    CItem* iron = Put(*party, "material.iron");
    const std::vector<std::string> material = {
        "Iron", "", "Type: Material", "Material type: metal", "Weight: 1", "Mana: 0", "Spell level: 0",
        "Durability: 1", "Damage: 1.0", "Protection: 1.0", "", "Common metal for blades and armour.",
    };
    EXPECT_EQ(RowsOf(iron), material);
    CItem* ring = Put(*party, "gold ring");
    const std::vector<std::string> loot = {
        "Gold Ring", "", "Type: Loot", "Weight: 0", "", "Worth a good price. Traders pay well for it.",
    };
    EXPECT_EQ(RowsOf(ring), loot);
}

TEST_F(InventoryPanelsTest, SpellItemTextAndTheSameItemKeepsTheText)
{
    CItem* heal = party->GetItemManager()->CreateSpellItem(std::string("heal"), party->GetSpellManager());
    ASSERT_NE(heal, nullptr);
    party->inventory.emplace_back(heal);
    CShowcaseScreen* screen = Show();
    screen->info->SetItem(heal);
    const std::vector<std::string> rows = screen->info->GetRows();
    ASSERT_EQ(rows.size(), 14u) << ::testing::PrintToString(rows);
    EXPECT_EQ(rows[0], "Heal");
    EXPECT_EQ(rows[2], "Type: Spell");
    EXPECT_EQ(rows[5], "School: " + InfoText("school_" + std::to_string(g_spellDatabase.FindSpellPrototype("heal")->school)));
    // No runes: the description is the last text, with no rune paragraph after it.
    EXPECT_EQ(rows[13], "Restores hit points.");
    // The same item again changes nothing; the panel's copy stays.
    CItem* shown = screen->info->GetItem();
    screen->info->SetItem(heal);
    EXPECT_EQ(screen->info->GetItem(), shown);
    screen->info->SetItem(nullptr);
    EXPECT_TRUE(screen->info->GetRows().empty());
    EXPECT_EQ(screen->info->GetItem(), nullptr);
}

TEST_F(InventoryPanelsTest, ProtectionTextsSplitStrongAndWeakKinds)
{
    const float even[7] = {2, 2, 2, 2, 2, 2, 2};
    SProtectionTexts texts = BuildProtectionTexts(even, false);
    EXPECT_EQ(texts.overall, "2.0");
    EXPECT_EQ(texts.strong, "");
    EXPECT_EQ(texts.weak, "");
    const float mixed[7] = {3, 1, 2, 1.5f, 2, 4, 2.5f};
    texts = BuildProtectionTexts(mixed, true);
    EXPECT_EQ(texts.overall, "2");
    EXPECT_EQ(texts.strong, "pierce, lightning");
    EXPECT_EQ(texts.weak, "cut, crush, fire, acid");
}

TEST_F(InventoryPanelsTest, EquipmentPanelsAnswerTheHeroRecord)
{
    CPartyHero& hero = party->heroes.emplace_back();
    CItemManager& items = *party->GetItemManager();
    hero.weapons.emplace_back(items.CreateItemByName(std::string("short sword.iron")));
    for (const char* name : {"healing potion", "lockpicks", "wand.oak", "bear trap"})
        hero.quickItems.emplace_back(items.CreateItemByName(std::string(name)));
    hero.armor.emplace_back(items.CreateItemByName(std::string("helmet.iron")));
    hero.armor.emplace_back(items.CreateItemByName(std::string("helmet.steel")));
    hero.weaponSlot = -1;
    CShowcaseScreen* screen = Show();
    CEquipmentPanel* panel = screen->equipment;
    int code = 0;
    EXPECT_EQ(panel->ItemAtPoint(50, 50, code), hero.weapons[0].Get());
    EXPECT_EQ(code, 2);
    EXPECT_EQ(panel->ItemAtPoint(150, 50, code), nullptr);
    EXPECT_EQ(code, 2);
    // Quick item 0 sits in the rightmost cell, the fourth in cell 4.
    EXPECT_EQ(panel->ItemAtPoint(750, 50, code), hero.quickItems[0].Get());
    EXPECT_EQ(code, 3);
    EXPECT_EQ(panel->ItemAtPoint(450, 50, code), hero.quickItems[3].Get());
    panel->SelectWeapon(hero.weapons[0].Get());
    EXPECT_EQ(hero.weaponSlot, 0);
    panel->SelectWeapon(hero.quickItems[0].Get());
    EXPECT_EQ(hero.weaponSlot, -1);
    Run("time 16\n");
    EXPECT_FALSE(panel->IsWeaponFrameShown());
    // An empty slot's click is a panel command; an item's click goes to the screen.
    g_interface.OnLButtonDown(1, 150, 50);
    g_interface.OnLButtonUp(0, 150, 50);
    g_interface.OnLButtonDown(1, 50, 50);
    g_interface.OnLButtonUp(0, 50, 50);
    ASSERT_EQ(screen->commands.size(), 1u);
    EXPECT_EQ(screen->commands[0], std::make_pair(2, 0));
    ASSERT_EQ(screen->clicks.size(), 1u);
    EXPECT_EQ(screen->clicks[0].first, hero.weapons[0].Get());
}

TEST_F(InventoryPanelsTest, StripWithTheInformationPanelFrame)
{
    for (const char* name : {"short sword.iron", "helmet.iron", "healing potion", "wand.oak", "material.steel",
                             "gold ring", "old_key", "bow.yew", "lockpicks"})
        Put(*party, name);
    party->inventory[2]->SetCount(3);
    CShowcaseScreen* screen = Show();
    screen->info->SetItem(party->inventory[0].Get());
    screen->hoveredItem = party->inventory[1].Get();
    Run("time 16\ntime 16\nframe inventory.bmp\n");
    EXPECT_EQ(harness.FrameChecksum(), 0xE9D36215u) << std::hex << harness.FrameChecksum();
    // The quest item, which this screen refuses, is tinted red over its cell (the tint is
    // see-through, alpha 130) beside its key's figure; the potion's picture shows in the third cell.
    const uint32_t refused = harness.PixelAt(675, 565);
    EXPECT_GE(refused >> 16 & 0xFF, 3 * (refused >> 8 & 0xFF) / 2) << std::hex << refused;
    EXPECT_GT(refused >> 16 & 0xFF, 60u) << std::hex << refused;
    const uint32_t potion = harness.PixelAt(300, 560);
    EXPECT_GT(potion >> 16 & 0xFF, 0xC0u) << std::hex << potion;
    // Pinned again after looking: each item shows its own figure and picture: the short sword
    // lying flat (its steel grey over the first cell's plate), the helmet, the potion's flask, the
    // wand with its blue crystal, the steel ingot, the ring and the refused key.
    const uint32_t steel = harness.PixelAt(90, 551), plate = harness.PixelAt(90, 544);
    EXPECT_GT((steel & 0xFF) + (steel >> 8 & 0xFF), (plate & 0xFF) + (plate >> 8 & 0xFF) + 200) << std::hex << steel;
    EXPECT_LT(static_cast<int>(steel & 0xFF) - static_cast<int>(steel >> 16 & 0xFF), 20) << std::hex << steel;
    const uint32_t crystal = harness.PixelAt(400, 529);
    EXPECT_GT(crystal & 0xFF, (crystal >> 16 & 0xFF) + 80) << std::hex << crystal;
}
