// The camp over the game's client world connected to a server world on the sample island: the
// party leaves the zone for the camp of a trader profile, trades, repairs, builds and takes apart,
// learns and forgets, and leaving returns every borrowed item and uploads the party.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "ai/brain/UnitBrain.h"
#include "api/AppAPI.h"
#include "api/ClientAPI.h"
#include "client/WorldClient.h"
#include "core/resources/TextManager.h"
#include "core/streams/MemoryStream.h"
#include "game/players/Party.h"
#include "game/players/PartyStore.h"
#include "game/players/Player.h"
#include "game/players/PlayerClient.h"
#include "game/players/PlayerProfile.h"
#include "game/server/WorldServerFixture.h"
#include "platform/D3DDevice.h"
#include "render/DXDirect3DDevice.h"
#include "runtime/TickLength.h"
#include "ui/camp/CampPanels.h"
#include "ui/camp/CampScreen.h"
#include "ui/camp/CampScreens.h"
#include "ui/camp/SkillsPanel.h"
#include "ui/camp/UnitInfoPanel.h"
#include "ui/camp/inventory/InventoryStrip.h"
#include "ui/framework/InterfaceTestSupport.h"
#include "ui/framework/MouseCursor.h"
#include "world/items/Item.h"
#include "world/items/ItemManager.h"
#include "world/items/Spell.h"
#include "world/items/SpellDatabase.h"
#include "support/FigurePartNames.h"
#include "world/units/BattleInfo.h"
#include "world/units/Unit.h"
#include "world/units/UnitClientSpecific.h"

namespace {

// Layout points of the camp's buttons (the test display is 800 x 600).
constexpr int kAcceptX = 30, kAcceptY = 470;
constexpr int kCancelX = 170, kCancelY = 470;
struct SPoint {
    int x, y;
};
constexpr SPoint kModeButtons[8] = {{640, 445}, {640, 475}, {680, 475}, {720, 475},
                                    {680, 445}, {720, 445}, {760, 445}, {760, 475}};

class CampScreenTest : public WorldServerTest {
protected:
    void SetUp() override
    {
        WorldServerTest::SetUp();
        m_Settings = g_settings;
        g_settings.resourcesPath = Game() + "/res/";
        g_settings.workPath = Game() + "/";
        g_settings.audio = 0;
        server.brainFactory = MakeUnitBrain;
        g_tickLength = kNormalTickLength;
        CreateDefaultProfiles(g_partyStore.profiles, false);
        ASSERT_TRUE(client().Create(g_settings));
        // The personages stand in the camp as figures of the client world. The graphics come before
        // the zone: its daylight goes to this test's visualizator, not to the last test's.
        ui = std::make_unique<CInterfaceFixture>(800, 600);
        ASSERT_TRUE(client().InitGraphics(&ui->visualizator));
        client().ConnectToLocalServer(server.localConnector);
        client().GetPlayerClient()->uploadParty = 0;
        client().Segment();
        for (int i = 0; i < 4; ++i)
            Step();
        player = server.GetPlayerManager()->GetPlayers().front();
        RegisterCampScreens();
    }
    void TearDown() override
    {
        // The renderer goes with the interface, before the world.
        client().ReleaseGraphics();
        ui.reset();
        client().Destroy();
        g_partyStore.profiles.clear();
        WorldServerTest::TearDown();
        g_settings = m_Settings;
    }
    static CWorldClient& client() { return g_worldClient; }
    void Step()
    {
        server.Tick();
        while (client().HasServerUpdate())
            client().Segment();
        client().Segment();
    }
    // The server player's party, deployed into the zone, with the camp's variables set.
    void DeployParty(int heroes, int32_t money, float profile)
    {
        CParty& party = player->party;
        for (int i = 0; i < heroes; ++i)
            ASSERT_NE(party.AddHero(i == 0 ? "Hero" : "Companion", "Human Hero", i == 0 ? "" : "Mara"), nullptr);
        party.money = money;
        party.values.Set("constr.current", profile);
        server.DeployParty(player, nullptr, false);
        for (int i = 0; i < 4; ++i)
            Step();
    }
    // The party leaves the zone for the camp, as a conversation's camp topic does.
    CCampScreen* OpenCamp(int heroes, int32_t money, float profile)
    {
        DeployParty(heroes, money, profile);
        return OpenCamp();
    }
    CCampScreen* OpenCamp()
    {
        CClientAPI::LeaveWorld(5);
        for (int i = 0; i < 6 && dynamic_cast<CCampScreen*>(ui->root.GetTopScreen()) == nullptr; ++i) {
            Step();
            ui->root.Update();
        }
        return dynamic_cast<CCampScreen*>(ui->root.GetTopScreen());
    }
    void Click(int x, int y, bool shift = false)
    {
        ui->root.OnMouseMove(0, x, y);
        if (shift)
            ui->root.OnKeyDown(16, 1, 0x2A);
        ui->root.OnLButtonDown(1, x, y);
        ui->root.OnLButtonUp(0, x, y);
        if (shift)
            ui->root.OnKeyUp(16, 1, 0x2A);
        ui->root.Update();
    }
    // A frame's work without the drawing (the screenshots draw): the bottom line follows the lists.
    void Frame()
    {
        ui->root.Update();
        if (auto* camp = dynamic_cast<CCampScreen*>(ui->root.GetTopScreen()))
            camp->UpdateBottomTexts();
    }
    static CParty& Local() { return *CClientAPI::GetPlayerState(); }
    static int Units(const CParty* party)
    {
        int n = 0;
        for (const CInstanceRef<CItem>& item : party->inventory)
            n += item ? item->GetCount() : 0;
        return n;
    }
    static CItem* Find(const CParty* party, bool (*test)(const CItem*))
    {
        for (const CInstanceRef<CItem>& item : party->inventory)
            if (item && test(item.Get()))
                return item.Get();
        return nullptr;
    }
    // The first entry of the container whose item is of the type (and, for loot, the loot type).
    static CItem* FindType(const CParty* party, ItemType type, int lootType = -1)
    {
        for (const CInstanceRef<CItem>& item : party->inventory) {
            if (!item || item->GetItemType() != type)
                continue;
            const auto* loot = dynamic_cast<const CItemLoot*>(item.Get());
            if (lootType < 0 || (loot != nullptr && loot->lootKind == 2 && loot->instructionKind == lootType))
                return item.Get();
        }
        return nullptr;
    }
    // The dagger's instruction and one material of the stock, by name.
    static CItem* FindDaggerInstruction(const CParty* stock)
    {
        for (const CInstanceRef<CItem>& item : stock->inventory) {
            const auto* loot = dynamic_cast<const CItemLoot*>(item.Get());
            if (loot != nullptr && loot->lootKind == 2 && loot->instructionKind == 0 &&
                g_itemDatabase.weapons.Get(loot->targetIndex)->name == "dagger")
                return item.Get();
        }
        return nullptr;
    }
    static CItem* FindMaterial(const CParty* stock, const std::string& name)
    {
        for (const CInstanceRef<CItem>& item : stock->inventory) {
            const auto* loot = dynamic_cast<const CItemLoot*>(item.Get());
            if (loot != nullptr && loot->lootKind == 1 && g_itemDatabase.materials.Get(loot->targetIndex)->name == name)
                return item.Get();
        }
        return nullptr;
    }
    // Every hero of the party masters the three schools of magic.
    static void MasterMagic(CParty& party)
    {
        for (CPartyHero& h : party.heroes)
            h.params.skills[SKILL_ELEMENTAL] = h.params.skills[SKILL_SENSE] = h.params.skills[SKILL_ASTRAL] = 100;
    }
    void ClickMode(int mode) { Click(kModeButtons[mode].x, kModeButtons[mode].y); }
    // The camp of one hero (no money, a trader of profile 3) open on its equipment page; the hero
    // is the current personage.
    void OpenEquipmentPage(CCampScreen*& camp, CPartyHero*& hero)
    {
        camp = OpenCamp(1, 0, 3.0f);
        ASSERT_NE(camp, nullptr);
        ClickMode(0);
        hero = camp->GetCurrentPersonage();
        ASSERT_NE(hero, nullptr);
    }
    // The packets the client queued since the mark.
    std::vector<uint8_t> Sent(int from)
    {
        CStateStream& out = client().GetPlayerClient()->Outgoing();
        return std::vector<uint8_t>(out.GetBuffer() + from, out.GetBuffer() + out.GetSize());
    }

    CSettings m_Settings;
    CPlayer* player = nullptr;
    std::unique_ptr<CInterfaceFixture> ui;
};

TEST_F(CampScreenTest, ACampWithoutATraderOpensOnTheEquipmentWithOnlyItsThreeButtons)
{
    CCampScreen* camp = OpenCamp(2, 100, 0.0f);
    ASSERT_NE(camp, nullptr);
    EXPECT_TRUE(CAppAPI::IsServerPaused());
    EXPECT_EQ(camp->GetMode(), 0);
    EXPECT_FALSE(camp->HasItemTrader());
    EXPECT_FALSE(camp->HasSpellTrader());
    // The trade buttons have no place: a click there keeps the mode.
    for (int mode = 2; mode <= 6; ++mode) {
        ClickMode(mode);
        EXPECT_EQ(camp->GetMode(), 0) << mode;
    }
    ClickMode(1);
    EXPECT_EQ(camp->GetMode(), 1);
    EXPECT_STREQ(camp->GetTutorialName(), "camp_skills");
    // Two personages: the arrows step between them.
    EXPECT_EQ(camp->GetCurrentPersonageIndex(), 0);
    Click(185, 135);
    EXPECT_EQ(camp->GetCurrentPersonageIndex(), 1);
    EXPECT_EQ(camp->GetUnitPanel()->GetPersonageName(), "Mara");
    Click(15, 135);
    EXPECT_EQ(camp->GetCurrentPersonageIndex(), 0);
}

TEST_F(CampScreenTest, ACampWithBothTradersOpensOnItemTradeAndTheVariablesCloseModes)
{
    player->party.values.Set("i.noconstr", 1.0f);
    player->party.values.Set("i.offspellconstr", 1.0f);
    CCampScreen* camp = OpenCamp(1, 100, 3.0f);
    ASSERT_NE(camp, nullptr);
    EXPECT_EQ(camp->GetMode(), 4);
    EXPECT_TRUE(camp->HasItemTrader());
    EXPECT_FALSE(camp->HasSpellTrader());
    EXPECT_TRUE(camp->IsConstructionOff());
    // The profile asked for goods: the camp stocked the trader.
    EXPECT_FALSE(camp->ItemStock()->inventory.empty());
    EXPECT_EQ(camp->GetTraderProfile()->restockPending, 0);
    ClickMode(5);
    EXPECT_EQ(camp->GetMode(), 4);
    ClickMode(2);
    EXPECT_EQ(camp->GetMode(), 4);
    ClickMode(6);
    EXPECT_EQ(camp->GetMode(), 6);
    // The turn buttons do nothing outside the equipment.
    Click(315, 485);
    ui->root.Update();
    EXPECT_EQ(camp->GetTurnAngle(), 0.0f);
}

TEST_F(CampScreenTest, LosingTheInputKeepsTheTradeBeingSetUpAndCancelStillUndoesIt)
{
    CCampScreen* camp = OpenCamp(1, 1000, 3.0f);
    ASSERT_NE(camp, nullptr);
    camp->FillTradersWithEverything();
    CItem* sword = FindType(camp->ItemStock(), ItemType::Weapon);
    ASSERT_NE(sword, nullptr);
    camp->OnItemClicked(sword, kCampItemStock);
    ASSERT_EQ(camp->ItemBuyList()->inventory.size(), 1u);
    const int stockUnits = Units(camp->ItemStock());
    // The main loop resets the root's input when the game window is activated again: the camp's
    // drags end, its trade stays.
    ui->root.ResetInputState();
    EXPECT_EQ(camp->ItemBuyList()->inventory.size(), 1u);
    EXPECT_EQ(Units(camp->ItemStock()), stockUnits);
    Click(kCancelX, kCancelY);
    EXPECT_TRUE(camp->ItemBuyList()->inventory.empty());
    EXPECT_EQ(Units(camp->ItemStock()), stockUnits + 1);
    EXPECT_EQ(Local().money, 1000);
}

TEST_F(CampScreenTest, TradeRepairAndLeavingEndWithTheExpectedMoneyAndUpload)
{
    CCampScreen* camp = OpenCamp(1, 1000, 3.0f);
    ASSERT_NE(camp, nullptr);
    camp->FillTradersWithEverything();
    CParty& party = Local();
    const float* factors = camp->GetPriceFactors();

    // Buy two different weapons: the list shows them and the bottom line the cost.
    CItem* sword = FindType(camp->ItemStock(), ItemType::Weapon);
    ASSERT_NE(sword, nullptr);
    int swordPrice = GetCampItemCost(*sword, kPriceBuyItem, factors);
    camp->OnItemClicked(sword, kCampItemStock);
    ASSERT_EQ(camp->ItemBuyList()->inventory.size(), 1u);
    camp->UpdateBottomTexts();
    EXPECT_EQ(camp->GetPendingCost(), swordPrice);
    EXPECT_TRUE(camp->IsAcceptEnabled());
    // Cancel gives the goods back without a money change.
    const int stockUnits = Units(camp->ItemStock());
    Click(kCancelX, kCancelY);
    EXPECT_TRUE(camp->ItemBuyList()->inventory.empty());
    EXPECT_EQ(Units(camp->ItemStock()), stockUnits + 1);
    EXPECT_EQ(party.money, 1000);

    // Buy again and accept: the money goes down by the price, the weapon joins the party.
    sword = FindType(camp->ItemStock(), ItemType::Weapon);
    swordPrice = GetCampItemCost(*sword, kPriceBuyItem, factors);
    camp->OnItemClicked(sword, kCampItemStock);
    Frame();
    Click(kAcceptX, kAcceptY);
    EXPECT_EQ(party.money, 1000 - swordPrice);
    CItem* bought = FindType(&party, ItemType::Weapon);
    ASSERT_NE(bought, nullptr);

    // Wear it down and repair it.
    bought->SetDurability(bought->GetMaxDurability() * 0.5f);
    const int repairPrice = GetCampItemCost(*bought, kPriceRepair, factors);
    ASSERT_GT(repairPrice, 0);
    ClickMode(6);
    ASSERT_EQ(camp->GetMode(), 6);
    camp->OnItemClicked(bought, kCampPartyStrip);
    ASSERT_EQ(camp->RepairList()->inventory.size(), 1u);
    Frame();
    EXPECT_EQ(camp->GetPendingCost(), repairPrice);
    Click(kAcceptX, kAcceptY);
    const int afterRepair = 1000 - swordPrice - repairPrice;
    EXPECT_EQ(party.money, afterRepair);
    bought = FindType(&party, ItemType::Weapon);
    ASSERT_NE(bought, nullptr);
    EXPECT_EQ(bought->GetDurability(), bought->GetMaxDurability());

    // Sell it back: the gain shows as a "+" and raises the money.
    ClickMode(4);
    const int sellPrice = GetCampItemCost(*bought, kPriceSellItem, factors);
    camp->OnItemClicked(bought, kCampPartyStrip);
    Frame();
    EXPECT_EQ(camp->GetPendingCost(), -sellPrice);
    Click(kAcceptX, kAcceptY);
    EXPECT_EQ(party.money, afterRepair + sellPrice);
    EXPECT_EQ(FindType(&party, ItemType::Weapon), nullptr);

    // Leave with a pending purchase: it goes back to the trader, and the party is uploaded.
    CItem* armour = FindType(camp->ItemStock(), ItemType::Armor);
    ASSERT_NE(armour, nullptr);
    camp->OnItemClicked(armour, kCampItemStock);
    const int stockBefore = Units(camp->ItemStock());
    const int mark = client().GetPlayerClient()->Outgoing().GetSize();
    ui->root.OnKeyDown(27, 1, 1);
    EXPECT_TRUE(camp->HasLeft());
    EXPECT_EQ(Units(camp->ItemStock()), stockBefore + 1);
    EXPECT_TRUE(camp->ItemBuyList()->inventory.empty());
    const std::vector<uint8_t> sent = Sent(mark);
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent.front(), 80);
    EXPECT_EQ(sent.back(), 5);
    // The uploaded party reads back with the camp's money and goods.
    CMemoryStream packet;
    packet.Write(sent.data() + 1, static_cast<int>(sent.size()) - 1);
    packet.Seek(0);
    CMemoryStream block;
    ASSERT_TRUE(packet.ReadBlock(block));
    block.Seek(0);
    CParty uploaded;
    ASSERT_TRUE(uploaded.Load(block, false));
    EXPECT_EQ(uploaded.money, afterRepair + sellPrice);
    EXPECT_EQ(uploaded.inventory.size(), party.inventory.size());
    EXPECT_EQ(uploaded.heroes.size(), 1u);
}

TEST_F(CampScreenTest, ItemConstructionTakesExactlyTheMaterialAndTakingApartGivesItBack)
{
    CCampScreen* camp = OpenCamp(1, 100000, 3.0f);
    ASSERT_NE(camp, nullptr);
    camp->FillTradersWithEverything();
    ClickMode(5);
    ASSERT_EQ(camp->GetMode(), 5);
    CParty* stock = camp->ItemStock();
    // The dagger's instruction: two units of metal.
    CItem* instruction = FindDaggerInstruction(stock);
    ASSERT_NE(instruction, nullptr);
    CItem* iron = FindMaterial(stock, "iron");
    CItem* steel = FindMaterial(stock, "steel");
    ASSERT_NE(iron, nullptr);
    ASSERT_NE(steel, nullptr);
    EXPECT_FALSE(camp->CanAcceptItem(iron, kCampItemStock)); // no instruction yet
    camp->OnItemClicked(instruction, kCampItemStock);
    EXPECT_FALSE(camp->CanAcceptItem(instruction, kCampItemStock));
    // Shift moves exactly the missing amount out of a stack of 20.
    const int ironBefore = iron->GetCount();
    ui->root.OnKeyDown(16, 1, 0x2A);
    camp->OnItemClicked(iron, kCampItemStock);
    ui->root.OnKeyUp(16, 1, 0x2A);
    EXPECT_EQ(iron->GetCount(), ironBefore - 2);
    EXPECT_FALSE(camp->CanAcceptItem(iron, kCampItemStock));
    EXPECT_FALSE(camp->CanAcceptItem(steel, kCampItemStock));
    camp->UpdateBottomTexts();
    ASSERT_TRUE(camp->IsAcceptEnabled());
    ASSERT_NE(camp->GetItemPreview(), nullptr);
    const int cost = camp->GetPendingCost();
    EXPECT_GT(cost, 0);
    Click(kAcceptX, kAcceptY);
    EXPECT_EQ(Local().money, 100000 - cost);
    ASSERT_EQ(camp->ItemConstructionContainer()->inventory.size(), 1u);
    CItem* dagger = camp->ItemConstructionContainer()->inventory.front().Get();
    EXPECT_EQ(dagger->GetItemType(), ItemType::Weapon);
    EXPECT_EQ(g_itemDatabase.weapons.Get(dagger->GetPrototypeIndex())->name, "dagger");

    // Taking it apart gives the instruction and both units of iron back.
    camp->UpdateBottomTexts();
    EXPECT_TRUE(camp->IsConstructionReady());
    Click(kAcceptX, kAcceptY);
    const CParty* bench = camp->ItemConstructionContainer();
    EXPECT_NE(FindType(bench, ItemType::Loot, 0), nullptr);
    int ironUnits = 0;
    for (const CInstanceRef<CItem>& item : bench->inventory)
        if (IsMaterialItem(item.Get()))
            ironUnits += item->GetCount();
    EXPECT_EQ(ironUnits, 2);
    // Cancel puts them into the party: they carry no mark any more.
    const size_t partyItems = Local().inventory.size();
    Click(kCancelX, kCancelY);
    EXPECT_TRUE(bench->inventory.empty());
    EXPECT_GT(Local().inventory.size(), partyItems);
}

TEST_F(CampScreenTest, SpellConstructionFollowsTheRuneAllowancesAndTakesSpellsApart)
{
    DeployParty(1, 100000, 3.0f);
    MasterMagic(player->party);
    CCampScreen* camp = OpenCamp();
    ASSERT_NE(camp, nullptr);
    MasterMagic(Local());
    for (CPartyHero& h : Local().heroes)
        h.params.intelligence = h.params.dexterity = 40;
    camp->FillTradersWithEverything();
    ClickMode(3);
    ASSERT_EQ(camp->GetMode(), 3);
    CParty* stock = camp->SpellStock();
    CItem* prototype = FindType(stock, ItemType::Loot, 3);
    ASSERT_NE(prototype, nullptr);
    const CSpellPrototype* record = g_spellDatabase.GetPrototype(dynamic_cast<CItemLoot*>(prototype)->targetIndex);
    ASSERT_NE(record, nullptr);
    // A rune needs a prototype first.
    CItem* rune = nullptr;
    CItem* refused = nullptr;
    for (const CInstanceRef<CItem>& item : stock->inventory) {
        const auto* loot = dynamic_cast<const CItemLoot*>(item.Get());
        if (loot == nullptr || loot->instructionKind != 4)
            continue;
        const CRuneRecord* r = g_spellDatabase.GetRune(loot->targetIndex);
        int kind = -1;
        for (int k = 0; k < 5; ++k)
            if (CSpellPrototype::kAllowanceLetters[k] == r->Letter())
                kind = k;
        if (kind >= 0 && record->allowance[kind] != 0 && rune == nullptr)
            rune = item.Get();
        if (kind >= 0 && record->allowance[kind] == 0 && refused == nullptr)
            refused = item.Get();
    }
    ASSERT_NE(rune, nullptr);
    EXPECT_FALSE(camp->CanAcceptItem(rune, kCampSpellStock));
    camp->OnItemClicked(prototype, kCampSpellStock);
    EXPECT_TRUE(camp->CanAcceptItem(rune, kCampSpellStock));
    if (refused != nullptr) {
        EXPECT_FALSE(camp->CanAcceptItem(refused, kCampSpellStock));
    }
    camp->OnItemClicked(rune, kCampSpellStock);
    camp->OnItemClicked(rune, kCampSpellStock);
    Frame();
    ASSERT_TRUE(camp->IsAcceptEnabled());
    ASSERT_NE(camp->GetSpellPreview(), nullptr);
    const int cost = camp->GetPendingCost();
    Click(kAcceptX, kAcceptY);
    EXPECT_EQ(Local().money, 100000 - cost);
    ASSERT_EQ(camp->SpellConstructionContainer()->inventory.size(), 1u);
    CItem* spellItem = camp->SpellConstructionContainer()->inventory.front().Get();
    ASSERT_TRUE(IsSpellItem(spellItem));
    ASSERT_NE(spellItem->GetSpell(), nullptr);
    EXPECT_EQ(spellItem->GetSpell()->GetRuneCount(), 2);

    // Taking it apart: one prototype and two runes of the same record.
    Frame();
    EXPECT_TRUE(camp->IsConstructionReady());
    Click(kAcceptX, kAcceptY);
    const CParty* table = camp->SpellConstructionContainer();
    int prototypes = 0, runes = 0;
    std::vector<int> records;
    for (const CInstanceRef<CItem>& item : table->inventory) {
        prototypes += IsSpellPrototypeItem(item.Get()) ? item->GetCount() : 0;
        if (IsRuneItem(item.Get())) {
            runes += item->GetCount();
            records.push_back(dynamic_cast<CItemLoot*>(item.Get())->targetIndex);
        }
    }
    EXPECT_EQ(prototypes, 1);
    EXPECT_EQ(runes, 2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], records[1]);
}

TEST_F(CampScreenTest, LevelUpIsKeptByAcceptAndUndoneByCancelKeepingTheHealthShare)
{
    CCampScreen* camp = OpenCamp(1, 0, 0.0f);
    ASSERT_NE(camp, nullptr);
    CPartyHero& hero = Local().heroes.front();
    hero.params.experience = 1000000.0f;
    ClickMode(1);
    ASSERT_EQ(camp->GetMode(), 1);
    CSkillsPanel* skills = camp->GetSkillsPanel();
    skills->SnapshotAll();
    skills->SelectPersonage(0);
    // Half health before learning.
    CUnitParams& p = hero.params;
    for (CBodyPart& part : p.bodyParts)
        if (part.state > HL_ABSENT)
            part.hitPoints = part.maxHitPoints * 0.5f;
    const float share = p.GetCurrentHitPoints(p.GetMaxHitPoints()) / p.GetMaxHitPoints();

    const int melee = p.skills[SKILL_MELEE];
    Click(300, 142); // the Melee row
    EXPECT_EQ(p.skills[SKILL_MELEE], melee + 1);
    Frame();
    EXPECT_TRUE(camp->IsAcceptEnabled());
    EXPECT_EQ(camp->GetPendingCost(), GetSkillCost(melee, melee + 1));
    Click(kCancelX, kCancelY);
    EXPECT_EQ(p.skills[SKILL_MELEE], melee);
    EXPECT_NEAR(p.GetCurrentHitPoints(p.GetMaxHitPoints()) / p.GetMaxHitPoints(), share, 1e-3);
    EXPECT_FALSE(skills->HasChanges());

    Click(300, 142);
    Frame();
    Click(kAcceptX, kAcceptY);
    EXPECT_EQ(p.skills[SKILL_MELEE], melee + 1);
    EXPECT_FALSE(skills->HasChanges());
    // Leaving keeps what was accepted.
    ui->root.OnKeyDown(27, 1, 1);
    EXPECT_EQ(p.skills[SKILL_MELEE], melee + 1);
}

} // namespace

namespace {

TEST_F(CampScreenTest, EquipmentGoesOnAndOffTheCurrentPersonageWithinItsLimits)
{
    CCampScreen* camp = nullptr;
    CPartyHero* hero = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenEquipmentPage(camp, hero));
    ASSERT_EQ(camp->GetMode(), 0);
    CParty& party = Local();
    auto give = [&party](const char* name, int count) {
        CInstanceRef<CItem> made(party.GetItemManager()->CreateItemByName(std::string(name)));
        EXPECT_TRUE(made) << name;
        made->SetCount(count);
        return party.AddItem(made.Get(), true, true);
    };
    const size_t carried = hero->weapons.size();
    CItem* swords = give("short sword.iron", 6);
    // A weapon worn to nothing is refused.
    CItem* broken = give("dagger.iron", 1);
    broken->SetDurability(0.4f);
    EXPECT_FALSE(camp->CanAcceptItem(broken, kCampPartyStrip));
    camp->OnItemClicked(broken, kCampPartyStrip);
    EXPECT_EQ(hero->weapons.size(), carried);
    // Up to four weapons; each takes one of the stack.
    for (int i = 0; i < 6; ++i)
        camp->OnItemClicked(swords, kCampPartyStrip);
    EXPECT_EQ(hero->weapons.size(), 4u);
    EXPECT_EQ(swords->GetCount(), 6 - static_cast<int>(4 - carried));
    // Taking the current weapon off moves the current index back within the list.
    hero->weaponSlot = 3;
    CItem* last = hero->weapons.back().Get();
    camp->OnItemClicked(last, kCampEquipmentPanel);
    EXPECT_EQ(hero->weapons.size(), 3u);
    EXPECT_EQ(hero->weaponSlot, 2);
    // Armour of a slot replaces the one worn there.
    CItem* helmet = give("helmet.iron", 1);
    CItem* steelHelmet = give("helmet.steel", 1);
    const auto wornHelmets = [hero]() {
        int n = 0;
        for (const CInstanceRef<CItem>& armour : hero->armor)
            n += armour && armour->GetSlot() == 0 ? 1 : 0;
        return n;
    };
    camp->OnItemClicked(helmet, kCampPartyStrip);
    EXPECT_EQ(wornHelmets(), 1);
    camp->OnItemClicked(steelHelmet, kCampPartyStrip);
    EXPECT_EQ(wornHelmets(), 1);
    bool ironBack = false;
    for (const CInstanceRef<CItem>& item : party.inventory)
        ironBack = ironBack || (item && item->GetItemType() == ItemType::Armor &&
                                g_itemDatabase.materials.Get(item->GetMaterialIndex())->name == "iron");
    EXPECT_TRUE(ironBack);
    // The protection of the head follows the helmet worn.
    float head = 0.0f;
    for (const CArmourLayer& layer : hero->params.bodyParts[0].layers)
        head += layer.protection[0];
    EXPECT_GT(head, 0.0f);
}

} // namespace

namespace {

TEST_F(CampScreenTest, SkillsStopAtLevelOneHundredAndPointsStopAtSeventyFive)
{
    CCampScreen* camp = OpenCamp(1, 0, 0.0f);
    ASSERT_NE(camp, nullptr);
    ClickMode(1);
    CPartyHero& hero = Local().heroes.front();
    hero.params.experience = 1.0e9f;
    hero.params.skills[SKILL_MELEE] = 100;
    CSkillsPanel* skills = camp->GetSkillsPanel();
    skills->SelectPersonage(0);
    EXPECT_EQ(skills->SkillRows()[0].level, 100);
    Click(300, 142);
    EXPECT_EQ(hero.params.skills[SKILL_MELEE], 100);
    EXPECT_FALSE(skills->HasChanges());

    // The point distribution of a personage being made: 70 of 75 points spent.
    CUnitInfoPanel* panel = camp->GetUnitPanel();
    panel->SetMode(CUnitInfoPanel::kContentPoints);
    hero.params.strengthBase = hero.params.strength = 20;
    hero.params.dexterityBase = hero.params.dexterity = 25;
    hero.params.intelligenceBase = hero.params.intelligence = 25;
    EXPECT_EQ(panel->PointsLeft(), 5);
    for (int i = 0; i < 8; ++i)
        Click(170, 172); // "+" of Strength
    EXPECT_EQ(hero.params.strengthBase, 25.0f);
    EXPECT_EQ(panel->PointsLeft(), 0);
    Click(170, 187); // "+" of Dexterity: no points left
    EXPECT_EQ(hero.params.dexterityBase, 25.0f);
    for (int i = 0; i < 12; ++i)
        Click(150, 202); // "-" of Intelligence down to 15
    EXPECT_EQ(hero.params.intelligenceBase, 15.0f);
    const int tall = panel->GetTall();
    Click(170, 247); // "+" of the height
    EXPECT_EQ(panel->GetTall(), std::min(100, tall + 1));
    EXPECT_FLOAT_EQ(hero.morph[2], static_cast<float>(panel->GetTall()) * 0.01f);
}

} // namespace

namespace {

TEST_F(CampScreenTest, PanelsAnswerTheirPlacesAndTheSmithyHintFollowsTheRecipe)
{
    CCampScreen* camp = OpenCamp(1, 100000, 3.0f);
    ASSERT_NE(camp, nullptr);
    camp->FillTradersWithEverything();
    // The trade table: goods to buy above, goods to sell below, each list with its code.
    CItem* goods = FindType(camp->ItemStock(), ItemType::Weapon);
    camp->OnItemClicked(goods, kCampItemStock);
    int code = 0;
    EXPECT_EQ(camp->GetItemTradePanel()->ItemAtPoint(250, 150, code), camp->ItemBuyList()->inventory.front().Get());
    EXPECT_EQ(code, kSlotItemBuy);
    EXPECT_EQ(camp->GetItemTradePanel()->ItemAtPoint(250, 350, code), nullptr);
    EXPECT_EQ(code, kSlotItemSell);
    // The exchange table between players shows no prices and answers its own codes.
    CTradePanel exchange(&ui->root, camp, 4);
    exchange.Build(&camp->ItemBuyList()->inventory, &camp->ItemSellList()->inventory, false, true);
    EXPECT_TRUE(exchange.HasNoPrices());
    EXPECT_NE(exchange.ItemAtPoint(250, 150, code), nullptr);
    EXPECT_EQ(code, kSlotExchangeUpper);
    exchange.ItemAtPoint(550, 450, code);
    EXPECT_EQ(code, kSlotExchangeLower);

    // The spell table with a prototype and no runes names the prototype's own needs.
    ClickMode(3);
    CItem* prototype = FindType(camp->SpellStock(), ItemType::Loot, 3);
    ASSERT_NE(prototype, nullptr);
    const CSpellPrototype* record = g_spellDatabase.GetPrototype(dynamic_cast<CItemLoot*>(prototype)->targetIndex);
    MasterMagic(Local());
    camp->OnItemClicked(prototype, kCampSpellStock);
    std::string skillLine, manaLine;
    camp->GetSpellConstructionPanel()->GetRequirementLines(skillLine, manaLine);
    int best = 0, reserve = 0;
    camp->GetPartyBest(record->skillIndex, best, reserve);
    // The lines begin with the information panel's labels 35 and 36.
    std::string skillLabel, manaLabel;
    CAppAPI::GetTextManager()->GetText("infoitem_35", skillLabel);
    CAppAPI::GetTextManager()->GetText("infoitem_36", manaLabel);
    char expected[128];
    std::snprintf(expected, sizeof expected, "%s %d (%d)", skillLabel.c_str(), best, record->skillLevel);
    EXPECT_EQ(skillLine, expected);
    std::snprintf(expected, sizeof expected, "%s %d (%d)", manaLabel.c_str(), reserve, static_cast<int>(record->manaCost));
    EXPECT_EQ(manaLine, expected);
    Click(kCancelX, kCancelY);
    EXPECT_TRUE(camp->SpellConstructionContainer()->inventory.empty());

    // The smithy: the hint asks for the material cells still empty, then for the enchantment.
    ClickMode(5);
    CItem* instruction = FindDaggerInstruction(camp->ItemStock());
    CItem* iron = FindMaterial(camp->ItemStock(), "iron");
    ASSERT_NE(instruction, nullptr);
    ASSERT_NE(iron, nullptr);
    CItemConstructionPanel* smithy = camp->GetItemConstructionPanel();
    smithy->Draw3D(nullptr);
    EXPECT_EQ(smithy->HintPlaces(), (std::vector<std::pair<int, int>>{{250, 300}, {350, 250}}));
    camp->OnItemClicked(instruction, kCampItemStock);
    camp->OnItemClicked(iron, kCampItemStock);
    smithy->Draw3D(nullptr);
    EXPECT_EQ(smithy->HintPlaces(), (std::vector<std::pair<int, int>>{{450, 250}}));
    camp->OnItemClicked(iron, kCampItemStock);
    smithy->Draw3D(nullptr);
    EXPECT_EQ(smithy->HintPlaces(), (std::vector<std::pair<int, int>>{{350, 350}}));
}

TEST_F(CampScreenTest, TheProtectionPageShowsThePersonagesOwnWeaponValuesAndNamesEachRowOnHover)
{
    CCampScreen* camp = nullptr;
    CPartyHero* hero = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenEquipmentPage(camp, hero));
    CParty& party = Local();
    // A skilled swordsman with a short sword in hand: what he makes of it is not the sword's bare
    // rating.
    hero->params.skills[SKILL_MELEE] = 60;
    CInstanceRef<CItem> made(party.GetItemManager()->CreateItemByName(std::string("short sword.iron")));
    ASSERT_TRUE(made);
    CItem* sword = party.AddItem(made.Get(), true, true);
    camp->OnItemClicked(sword, kCampPartyStrip);
    ASSERT_FALSE(hero->weapons.empty());
    hero->weaponSlot = static_cast<int>(hero->weapons.size()) - 1;
    camp->RefreshPersonageFigure();
    CBattleInfo info;
    camp->GetPersonageUnit(0)->GetHalf()->GetBattleInfo(info);
    CItem* inHand = hero->weapons.back().Get();
    ASSERT_NE(info.attack, static_cast<int>(GetWeaponStatA(inHand->GetKindWord())));

    CUnitInfoPanel* panel = camp->GetUnitPanel();
    ASSERT_EQ(panel->GetContent(), CUnitInfoPanel::kContentProtection);
    panel->RebuildText();
    const std::vector<std::string>& texts = panel->GetDrawnTexts();
    auto after = [&](const std::string& label) {
        const auto at = std::find(texts.begin(), texts.end(), label);
        return at == texts.end() || at + 1 == texts.end() ? std::string("(no ") + label + ")" : *(at + 1);
    };
    EXPECT_EQ(after("     " + InfoText("infounit_3")), std::to_string(info.attack));
    EXPECT_EQ(after("     " + InfoText("infounit_4")), std::to_string(info.defence));
    const std::string damage =
        "     " + InfoText("infounit_9") + " " + InfoText("damage_" + std::to_string(std::clamp(info.damageKind, 0, 6)));
    EXPECT_EQ(after(damage), std::to_string(static_cast<int>(info.minDamage)) + "-" +
                                 std::to_string(static_cast<int>(info.maxDamage)));
    EXPECT_EQ(after("     " + InfoText("hl_skull")), "0.0") << "no armour on the head";

    // Each row under the pointer titles the right-hand information panel.
    struct SRow {
        int y;
        std::string title;
    };
    const SRow rows[] = {{187, InfoText("hl_skull")},
                         {202, InfoText("hl_arms")},
                         {217, InfoText("hl_torso")},
                         {232, InfoText("hl_legs")},
                         {277, InfoText("attack")},
                         {292, InfoText("defense")},
                         {307, InfoText("camp_damage")},
                         {337, TextEntryLine("perk Encumbrance", 0)},
                         {367, InfoText("magic_skills")}};
    const int oldX = g_mouseCursor.x, oldY = g_mouseCursor.y;
    for (const SRow& row : rows) {
        g_mouseCursor.x = 100, g_mouseCursor.y = row.y;
        ui->root.OnMouseMove(0, 100, row.y);
        ui->root.Update();
        ASSERT_TRUE(ui->visualizator.BeginScene());
        camp->Draw3D(&ui->visualizator);
        ui->visualizator.EndScene();
        const std::vector<std::string>& shown = camp->GetRightInfoPanel()->GetRows();
        EXPECT_FALSE(row.title.empty()) << row.y;
        EXPECT_EQ(shown.empty() ? std::string() : shown.front(), row.title) << row.y;
    }
    g_mouseCursor.x = oldX, g_mouseCursor.y = oldY;
}

// The skills page: each of the unit panel's value rows and each skill row, under the pointer, has
// the right-hand information panel explain it with its own values.
TEST_F(CampScreenTest, EachStatAndSkillUnderThePointerShowsItsOwnValueRows)
{
    CCampScreen* camp = OpenCamp(1, 0, 0.0f);
    ASSERT_NE(camp, nullptr);
    ClickMode(1);
    ASSERT_EQ(camp->GetUnitPanel()->GetContent(), 1);
    CPartyHero& hero = Local().heroes.front();
    hero.params.intelligenceBase = hero.params.intelligence = 30.0f;
    hero.params.skills[SKILL_MELEE] = 40;
    hero.params.strengthBase = hero.params.strength = 28.0f;
    hero.params.skills[SKILL_BACKSTAB] = 12;
    hero.params.perkLevels[PERK_BACKSTAB] = 2; // the backstab perk's second level: a bonus of 100
    auto S = [](int n) { return InfoText("infoskill_" + std::to_string(n)); };
    // The rows after the title and its empty row; the description follows an empty row.
    auto hover = [&](int x, int y) {
        const int oldX = g_mouseCursor.x, oldY = g_mouseCursor.y;
        g_mouseCursor.x = x, g_mouseCursor.y = y;
        ui->root.OnMouseMove(0, x, y);
        ui->root.Update();
        EXPECT_TRUE(ui->visualizator.BeginScene());
        camp->Draw3D(&ui->visualizator);
        ui->visualizator.EndScene();
        g_mouseCursor.x = oldX, g_mouseCursor.y = oldY;
        const std::vector<std::string>& rows = camp->GetRightInfoPanel()->GetRows();
        return rows.size() > 2 ? std::vector<std::string>(rows.begin() + 2, rows.end()) : std::vector<std::string>{};
    };
    auto description = [](const std::string& name) { return TextEntryLine("perk " + name, 1); };
    struct SCase {
        int y;
        std::vector<std::string> rows;
    };
    const SCase cases[] = {
        {202, {S(4) + " 121%", S(24) + " 83%", "", description("Intelligence")}}, // 1.04^5; 25 / 30
        {232, {"", description("Health")}},
        {247, {"", description("Mana")}},
        {262, {"", description("Actions")}},
        {277, {"", description("Experience")}},
        {292, {"", description("Encumbrance")}},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(hover(100, c.y), c.rows) << "unit panel row at " << c.y;
    // Melee: its level, and the level with its stat's share (strength: 40 + 28 - 25).
    EXPECT_EQ(hover(300, 142), (std::vector<std::string>{S(5) + " 40", S(6) + " 43", "", description("Melee")}));
    // The skills page draws no backstab row, so nothing under the pointer asks for it; the panel
    // still explains it on request: the rules' base bonus (3.0) and the perk's hundredths.
    EXPECT_TRUE(hover(300, 187).empty());
    SSkillInfo backstab;
    backstab.kind = SSkillInfo::kSkill;
    backstab.index = SKILL_BACKSTAB;
    backstab.name = "Backstab";
    backstab.params = &hero.params;
    camp->GetRightInfoPanel()->ShowSkillInfo(backstab);
    const std::vector<std::string>& rows = camp->GetRightInfoPanel()->GetRows();
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[2], S(5) + " 12");
    EXPECT_EQ(rows[3], S(7) + " 400%");
}

TEST_F(CampScreenTest, ThePersonagesRestInTheirIdleAnimationAndTheFigureLeavesTheUnitAsItWas)
{
    CCampScreen* camp = OpenCamp(2, 100, 0.0f);
    ASSERT_NE(camp, nullptr);
    for (int i = 0; i < 2; ++i) {
        CUnit* unit = camp->GetPersonageUnit(i);
        ASSERT_NE(unit, nullptr) << i;
        const uint8_t* idle = unit->FindAnimationEntry(33);
        ASSERT_NE(idle, nullptr) << "the sample human has an idle animation for the camp";
        EXPECT_EQ(unit->GetAnimationEntryAt(unit->nextAnimEntry), idle) << i;
        auto* half = dynamic_cast<CUnitClientSpecific*>(unit->GetHalf());
        ASSERT_NE(half, nullptr);
        EXPECT_EQ(half->GetCurrentEntry(), idle) << i;
    }
    // The current personage takes its weapon in hand; the others rest without one.
    EXPECT_EQ(camp->GetPersonageUnit(1)->currentWeapon, -1);

    // Drawn in the middle of the screen, then back where the world keeps it.
    CUnit* unit = camp->GetPersonageUnit(0);
    const CVector position = unit->m_LocalPosition;
    const CQuaternion orientation = unit->m_LocalOrientation;
    const uint32_t state = unit->GetState();
    const uint32_t ambient = ui->visualizator.GetAmbientColor();
    CLight* light = ui->visualizator.GetLight();
    ASSERT_TRUE(ui->visualizator.BeginScene());
    DrawPersonageFigure(&ui->visualizator, unit, 0.5f, 400.0f, true);
    ui->visualizator.EndScene();
    EXPECT_EQ(unit->m_LocalPosition.x, position.x);
    EXPECT_EQ(unit->m_LocalPosition.y, position.y);
    EXPECT_EQ(unit->m_LocalPosition.z, position.z);
    EXPECT_EQ(unit->m_LocalOrientation.w, orientation.w);
    EXPECT_EQ(unit->GetState() & 0x800u, state & 0x800u) << "the interface's drawing flag";
    EXPECT_EQ(ui->visualizator.GetAmbientColor(), ambient);
    EXPECT_EQ(ui->visualizator.GetLight(), light) << "the zone's sun again";
}

// The anti-aliasing state while a camp is open and after it closed, over the test display's device
// or one whose description says it smooths triangles' edges in any drawing order.
struct SAntiAliasing {
    bool opened = false;
    uint32_t open = 0, closed = 0;
};

class CampAntiAliasingTest : public CampScreenTest {
protected:
    SAntiAliasing InCamp(bool smoothingDevice)
    {
        SAntiAliasing seen;
        CDXDirect3DDevice* device = ui->visualizator.GetDevice();
        IDirect3DDevice7* real = device->m_Device;
        IDirect3DDevice7* smoothing = nullptr;
        if (smoothingDevice) {
            D3DDEVICEDESC7 description;
            EXPECT_EQ(real->GetCaps(&description), DD_OK);
            description.dpcTriCaps.dwRasterCaps |= D3DPRASTERCAPS_ANTIALIASSORTINDEPENDENT;
            IDirectDrawSurface7* target = nullptr;
            real->GetRenderTarget(&target);
            smoothing = new IDirect3DDevice7(MakeSoftwareDriverInfo(), description, target);
            if (target != nullptr)
                target->Release();
            device->m_Device = smoothing;
        }
        device->m_Device->SetRenderState(D3DRENDERSTATE_ANTIALIAS, 0);
        seen.opened = OpenCamp(1, 100, 0.0f) != nullptr;
        if (seen.opened) {
            device->m_Device->GetRenderState(D3DRENDERSTATE_ANTIALIAS, &seen.open);
            ui->root.CloseAllScreens();
            ui->root.FlushCloseAll();
        }
        device->m_Device->GetRenderState(D3DRENDERSTATE_ANTIALIAS, &seen.closed);
        device->m_Device = real;
        if (smoothing != nullptr)
            smoothing->Release();
        return seen;
    }
};

TEST_F(CampAntiAliasingTest, OurRasteriserDoesNotSmoothEdgesSoTheCampLeavesItOff)
{
    // The software rasteriser's triangles: depth-tested and fogged by their vertices, no more.
    D3DDEVICEDESC7 description;
    ASSERT_EQ(ui->visualizator.GetDevice()->m_Device->GetCaps(&description), DD_OK);
    EXPECT_EQ(description.dpcTriCaps.dwRasterCaps, D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX);
    const SAntiAliasing seen = InCamp(false);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.open, 0u);
    EXPECT_EQ(seen.closed, 0u);
}

TEST_F(CampAntiAliasingTest, ADeviceThatSmoothsEdgesInAnyOrderDoesSoWhileTheCampIsOpen)
{
    const SAntiAliasing seen = InCamp(true);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.open, 2u) << "the sort-independent mode";
    EXPECT_EQ(seen.closed, 0u);
}

} // namespace

namespace {

// A right press on a weapon of the equipment panel puts that weapon in the figure's hand: the
// parts of the one held before go, the new one's come.
TEST_F(CampScreenTest, ARightPressOnAWeaponPutsItInTheFiguresHand)
{
    CCampScreen* camp = nullptr;
    CPartyHero* hero = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenEquipmentPage(camp, hero));
    CParty& party = Local();
    ASSERT_EQ(hero->weapons.size(), 1u) << "the hero's own sword";
    CInstanceRef<CItem> made(party.GetItemManager()->CreateItemByName(std::string("bow.yew")));
    ASSERT_TRUE(made);
    camp->OnItemClicked(party.AddItem(made.Get(), true, true), kCampPartyStrip);
    ASSERT_EQ(hero->weapons.size(), 2u);
    ASSERT_EQ(hero->weaponSlot, 0);
    CUnit* unit = camp->GetPersonageUnit(0);
    ASSERT_NE(unit, nullptr);
    const auto parts = [unit]() { return FigurePartNames(*unit); };
    const std::set<std::string> withSword = parts();
    ASSERT_TRUE(withSword.count("rh3.sword01"));
    const std::set<std::string> bowParts{"lh3.bwpartb01", "bwparta01", "bwtetivaa01", "bwtetivab01", "rh3.arrow00"};

    // Weapon cells lie along the panel's top row, 100 wide each.
    const struct {
        int x;
        int slot;
    } presses[] = {{150, 1}, {50, 0}};
    for (const auto& press : presses) {
        SCOPED_TRACE(press.slot);
        ui->root.OnMouseMove(0, press.x, 50);
        ui->root.OnRButtonDown(2, press.x, 50);
        ui->root.Update();
        EXPECT_EQ(hero->weaponSlot, press.slot);
        EXPECT_EQ(unit->currentWeapon, press.slot);
        const std::set<std::string> names = parts();
        EXPECT_EQ(names.count("rh3.sword01"), press.slot == 0 ? 1u : 0u);
        for (const std::string& part : bowParts)
            EXPECT_EQ(names.count(part), press.slot == 1 ? 1u : 0u) << part;
    }
    EXPECT_EQ(parts(), withSword) << "the sword back in hand leaves the figure as it was";
}

} // namespace
