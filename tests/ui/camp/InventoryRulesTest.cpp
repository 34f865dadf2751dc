// The inventory's rules without pictures: the item tests, moving items between containers, the
// strips' category tabs, the strips' scrolling and the least-recently-used trimming of the caches.
#include "InventoryFixture.h"

#include "platform/Time.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"
#include "ui/camp/inventory/InventoryStrip.h"

namespace {

// An inventory screen with no behaviour of its own: the base hooks only.
class CPlainInventoryScreen : public CInventoryScreen {
public:
    using CInventoryScreen::CInventoryScreen;
    // Nothing is built here: SStripBench adds its own strip to the screen, so the tests need no
    // pictures.
    void Create() override {}
    void Destroy() override {}
    // Keeps the clicked item and the panel id in order of arrival, so a test can check both which
    // item was hit and how many clicks came through.
    void OnItemClicked(CItem* item, int panelId) override { clicks.push_back({item, panelId}); }
    std::vector<std::pair<CItem*, int>> clicks;
};

} // namespace

TEST_F(InventoryTest, ItemTestsTellTheKindsApart)
{
    auto party = Container();
    const struct {
        const char* name;
        // The expected answers, one for each item test. At most one is true in a row, and loot,
        // quest items and the potion answer false to all six.
        bool prototype, rune, spell, instruction, material, constructed;
    } cases[] = {
        {"short sword.iron", false, false, false, false, false, true},
        {"helmet.iron", false, false, false, false, false, true},
        {"healing potion", false, false, false, false, false, false}, // material class "none"
        {"gold ring", false, false, false, false, false, false},
        {"material.steel", false, false, false, false, true, false},
        {"instruction weapon.bow", false, false, false, true, false, false},
        {"instruction armor.boots", false, false, false, true, false, false},
        {"old_key", false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        CItem* item = Put(*party, c.name);
        // Put records a failed creation but still returns null, so the case has to stop here.
        // IsConstructedItem, for one, answers false for null and would hide the failure in the
        // rows that expect false.
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(IsSpellPrototypeItem(item), c.prototype) << c.name;
        EXPECT_EQ(IsRuneItem(item), c.rune) << c.name;
        EXPECT_EQ(IsSpellItem(item), c.spell) << c.name;
        EXPECT_EQ(IsInstructionItem(item), c.instruction) << c.name;
        EXPECT_EQ(IsMaterialItem(item), c.material) << c.name;
        EXPECT_EQ(IsConstructedItem(item), c.constructed) << c.name;
    }
    // Spell items are made from a spell name and the container's spell manager, not by
    // CreateItemByName, so this case stands outside the table.
    CItem* spell = party->GetItemManager()->CreateSpellItem(std::string("spark"), party->GetSpellManager());
    ASSERT_NE(spell, nullptr);
    EXPECT_TRUE(IsSpellItem(spell));
    EXPECT_FALSE(IsConstructedItem(spell));
    EXPECT_FALSE(IsConstructedItem(nullptr));
}

TEST_F(InventoryTest, FullDestinationTakesOnlyItemsThatMerge)
{
    // The table is filled to the limit of 8 that the transfers below pass. None of its entries
    // equals the potion and exactly one equals the sword, which separates a refusal from a merge.
    auto stock = Container();
    auto table = Container();
    const char* names[] = {"short sword.iron", "axe.iron", "dagger.iron", "spear.iron",
                           "hammer.iron", "bow.oak", "helmet.iron", "boots.leather"};
    for (const char* name : names)
        Put(*table, name);
    ASSERT_EQ(table->inventory.size(), 8u);
    CItem* potion = Put(*stock, "healing potion", 3);
    CItem* sword = Put(*stock, "short sword.iron");

    // With 8 of 8 entries taken and no equal entry to join, the transfer answers null and must
    // leave both sides as they were, the stack of 3 included.
    EXPECT_EQ(TransferItem(potion, table.get(), stock.get(), 8, true, false), nullptr);
    EXPECT_EQ(table->inventory.size(), 8u);
    EXPECT_EQ(potion->GetCount(), 3);

    // The same sword merges into the stack of the first cell, and the source lets go of it.
    CItem* merged = TransferItem(sword, table.get(), stock.get(), 8, true, true);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged, table->inventory[0].Get());
    // One sword in the table and one from the stock make a stack of 2, so the entry count stays at
    // 8 and only the potion is left in the stock.
    EXPECT_EQ(merged->GetCount(), 2);
    EXPECT_EQ(table->inventory.size(), 8u);
    EXPECT_EQ(stock->inventory.size(), 1u);
    // A merge into a full container marks nothing.
    EXPECT_EQ(GetItemInterfaceData(*merged), nullptr);
}

TEST_F(InventoryTest, ShiftMovesTheWholeStackOnlyWhereStackingIsAllowed)
{
    // Each case starts from a stack of 5 potions and an empty destination. Shift with stacking
    // allowed moves 5 and leaves 0; without either of them a single potion moves and 4 stay.
    const struct {
        bool shift, stackAllowed;
        int moved, left;
    } cases[] = {
        {true, true, 5, 0},
        {false, true, 1, 4},
        {true, false, 1, 4},
    };
    for (const auto& c : cases) {
        auto from = Container();
        auto to = Container();
        CItem* potions = Put(*from, "healing potion", 5);
        // TransferItem takes no argument for Shift: the key state lives in the global interface,
        // so it must be down during the call. It is let go before the first ASSERT, which could
        // otherwise leave the test with the key still held.
        HoldShift(c.shift);
        // The limit of 0 does not refuse the move here, although the destination is empty and
        // gains an entry.
        CItem* moved = TransferItem(potions, to.get(), from.get(), 0, c.stackAllowed, true);
        HoldShift(false);
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(moved->GetCount(), c.moved);
        // A stack that moved whole also leaves the source list, so entry 0 may be read only after
        // the empty check.
        EXPECT_EQ(from->inventory.empty() ? 0 : from->inventory[0]->GetCount(), c.left);
        // The trader's mark goes on the moved item's record.
        ASSERT_NE(GetItemInterfaceData(*moved), nullptr);
        EXPECT_EQ(GetItemInterfaceData(*moved)->mark, 1);
        EXPECT_EQ(GetItemInterfaceData(*moved)->spinSpeed, 0.0f);
    }
}

TEST_F(InventoryTest, TransferAllMergesEveryStack)
{
    auto from = Container();
    auto to = Container();
    // With nothing to move there is no last item, and the answer is null.
    EXPECT_EQ(TransferAllItems(to.get(), from.get()), nullptr);
    Put(*to, "healing potion", 2);
    Put(*from, "healing potion", 3);
    Put(*from, "gold ring", 1);
    // The 3 potions join the 2 already there, giving 5 in entry 0. The ring has no equal, so it
    // becomes entry 1, and as the last item moved it is the one returned.
    CItem* last = TransferAllItems(to.get(), from.get());
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(from->inventory.empty());
    ASSERT_EQ(to->inventory.size(), 2u);
    EXPECT_EQ(to->inventory[0]->GetCount(), 5);
    EXPECT_EQ(last, to->inventory[1].Get());
}

TEST_F(InventoryTest, CategoryTablesOfTheThreeGrids)
{
    auto party = Container();
    CItem* spell = party->GetItemManager()->CreateSpellItem(std::string("spark"), party->GetSpellManager());
    // The expected tab of each item in grid kinds 0, 1 and 2. Tab 5 takes what no other tab
    // claims: the second grid has no tab of its own for any item listed here, while the third
    // sorts instructions by what they make, so the helmet goes to 2, the boots to 1 and the wand
    // to 3.
    const struct {
        CItem* item;
        int general, spellParts, itemParts;
    } cases[] = {
        {Put(*party, "short sword.iron"), 2, 5, 5},
        {Put(*party, "healing potion"), 2, 5, 3},
        {spell, 2, 5, 5},
        {Put(*party, "gold ring"), 3, 5, 5},
        {Put(*party, "old_key"), 4, 5, 5},
        {Put(*party, "material.steel"), 0, 5, 4},
        {Put(*party, "instruction weapon.bow"), 0, 5, 0},
        {Put(*party, "instruction armor.helmet"), 0, 5, 2}, // body slot 0
        {Put(*party, "instruction armor.boots"), 0, 5, 1},  // body slot 5
        {Put(*party, "instruction quick item.wand"), 0, 5, 3},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.item, nullptr);
        EXPECT_EQ(GetItemCategory(c.item, 0), c.general) << c.item->GetClassName();
        EXPECT_EQ(GetItemCategory(c.item, 1), c.spellParts) << c.item->GetClassName();
        EXPECT_EQ(GetItemCategory(c.item, 2), c.itemParts) << c.item->GetClassName();
    }
}

namespace {

// A strip over a list of n swords, without pictures; frames step by the visualizator's frame time.
struct SStripBench {
    explicit SStripBench(int n, int gridKind = 0)
    {
        // Repeats the steps of InventoryTest::Container, which is protected there and out of reach
        // for this struct.
        party = std::make_unique<CParty>();
        party->Init();
        for (int i = 0; i < n; ++i) {
            CItem* item = party->GetItemManager()->CreateItemByName(std::string(i % 2 ? "short sword.iron" : "dagger.iron"));
            // Swords and daggers alternate, so without this entries 1 and 3 would be equal swords.
            // Differing durability lets RefreshAndShow, which looks for an equal entry, find
            // exactly the one meant.
            item->durability = static_cast<float>(i); // every entry its own
            party->inventory.emplace_back(item);
        }
        screen = std::make_unique<CPlainInventoryScreen>(&g_interface);
        // The strip is built over the address of the party's list, not over a list of its own. A
        // test that adds items afterwards calls Recount before it relies on the count.
        strip = new CInventoryStrip(&g_interface, screen.get(), 1);
        screen->AddChild(strip);
        strip->Build(&party->inventory, false);
        strip->SetGridKind(gridKind);
    }
    void Frame(uint32_t ms)
    {
        // The frame time is set before the tick, and the strip is ticked directly. Movement
        // therefore depends only on the milliseconds given here, not on the real clock.
        GetVisualizator()->frameTime = ms;
        strip->Tick();
    }
    void Frames(int count, uint32_t ms)
    {
        for (int i = 0; i < count; ++i)
            Frame(ms);
    }
    // Members are destroyed in reverse order, so the screen goes before the party whose list its
    // strip was built over. Keep party declared first.
    std::unique_ptr<CParty> party;
    std::unique_ptr<CPlainInventoryScreen> screen;
    CInventoryStrip* strip = nullptr;
};

// Layout points are screen points at the root's 800 x 600.
constexpr int kBottom = 500;

} // namespace

TEST_F(InventoryTest, StripWithSevenEntriesCannotScroll)
{
    g_interface.SetScreenSize(800, 600);
    SStripBench bench(7);
    EXPECT_EQ(bench.strip->GetCount(), 7);
    // The point lies on the right arrow. Seven cells are in view, so the furthest position is the
    // count less 7, here 0, and the arrow has nowhere to go.
    bench.strip->OnLButtonDown(1, 760, kBottom + 50);
    // These 20 frames make 0.32 s, longer than the 16 frames in which a strip of 20 entries takes
    // three steps.
    bench.Frames(20, 16);
    EXPECT_EQ(bench.strip->GetPosition(), 0.0f);
    EXPECT_FALSE(bench.strip->IsLeftEndShifted());
    EXPECT_FALSE(bench.strip->IsRightEndShifted());
    // Ends the press, so the shared interface does not keep this strip as its capture handler
    // after the bench is gone.
    bench.strip->OnLButtonUp(0, 760, kBottom + 50);
}

TEST_F(InventoryTest, HeldArrowStepsThenReleaseEndsOnACellBoundary)
{
    g_interface.SetScreenSize(800, 600);
    SStripBench bench(20);
    bench.strip->OnLButtonDown(1, 760, kBottom + 50);
    // State 2 is the right arrow held down, and 0 is no arrow.
    EXPECT_EQ(bench.strip->GetArrowState(), 2);
    EXPECT_EQ(g_interface.GetCaptureHandler(), bench.strip);
    bench.Frame(16);
    // The first tick takes one cell; the strip starts moving towards it.
    EXPECT_GT(bench.strip->GetPosition() + bench.strip->GetPendingDistance(), 0.99f);
    EXPECT_LT(bench.strip->GetPosition() + bench.strip->GetPendingDistance(), 1.01f);
    bench.Frames(15, 16); // 0.24 s more: two further steps
    // Position plus pending distance is the target of the movement. The sum is checked because the
    // steps taken fix it, whereas its split between the two parts depends on how far the strip has
    // glided so far.
    EXPECT_NEAR(bench.strip->GetPosition() + bench.strip->GetPendingDistance(), 3.0f, 1e-4f);
    EXPECT_GT(bench.strip->GetVelocity(), 0.0f);
    EXPECT_LE(bench.strip->GetVelocity(), 7.0f);
    // Read before the button goes up, because the stopping cell is worked out from this place. Let
    // go at 1.3, the strip would stop at 2; let go at 1.6, at 3, since 2 is less than half a cell
    // away.
    const float released = bench.strip->GetPosition();
    bench.strip->OnLButtonUp(0, 760, kBottom + 50);
    EXPECT_EQ(bench.strip->GetArrowState(), 0);
    EXPECT_EQ(g_interface.GetCaptureHandler(), nullptr);
    bench.Frames(200, 16);
    // The cells still pending are dropped: the strip stops at the first boundary at least half a
    // cell beyond where it was let go.
    const float end = bench.strip->GetPosition();
    // The comparison is exact, so the strip must land on the whole number itself and not merely
    // come close to it.
    EXPECT_EQ(end, std::trunc(end));
    EXPECT_GE(end, released + 0.5f);
    EXPECT_LT(end, released + 1.5f);
    EXPECT_EQ(bench.strip->GetPendingDistance(), 0.0f);
    EXPECT_EQ(bench.strip->GetVelocity(), 0.0f);
}

TEST_F(InventoryTest, ShiftArrowJumpsToTheEndsAndTheWheelStepsOneCell)
{
    g_interface.SetScreenSize(800, 600);
    SStripBench bench(20);
    HoldShift(true);
    bench.strip->OnLButtonDown(1, 760, kBottom + 50);
    // Shift counts at the moment of the press, so it can be let go before the frame runs.
    HoldShift(false);
    bench.Frame(16);
    // 20 entries less the 7 in view give 13, reached within one frame where a glide would need
    // many.
    EXPECT_EQ(bench.strip->GetPosition(), 13.0f); // the last 7 entries
    EXPECT_TRUE(bench.strip->IsLeftEndShifted());
    EXPECT_FALSE(bench.strip->IsRightEndShifted());
    EXPECT_EQ(bench.strip->OnMouseWheel(0, -120, 400, kBottom + 50), 1);
    // The wheel only adds to the pending distance; the frames that follow carry the strip from 13
    // to 12.
    EXPECT_EQ(bench.strip->GetPendingDistance(), -1.0f);
    bench.Frames(100, 16);
    EXPECT_EQ(bench.strip->GetPosition(), 12.0f);
    // Away from the cells the wheel does nothing.
    EXPECT_EQ(bench.strip->OnMouseWheel(0, -120, 10, kBottom + 50), 0);
    HoldShift(true);
    bench.strip->OnLButtonDown(1, 40, kBottom + 50);
    HoldShift(false);
    // No frame has run since the press, so the jump sets the position at once.
    EXPECT_EQ(bench.strip->GetPosition(), 0.0f);
}

TEST_F(InventoryTest, ModesKeepTheirPositionsAndTheLastModeListsEverything)
{
    g_interface.SetScreenSize(800, 600);
    SStripBench bench(10);
    auto& party = *bench.party;
    Put(party, "material.steel");
    Put(party, "gold ring");
    // The two items were added after the strip was built, so the count of 10 has to be brought up
    // to 12.
    bench.strip->Recount();
    EXPECT_EQ(bench.strip->GetMode(), 5);
    EXPECT_EQ(bench.strip->GetCount(), 12);
    bench.strip->SetPosition(4.0f);
    bench.strip->SetMode(0);
    // Tab 0 of the general grid takes materials, and the steel is the only one.
    EXPECT_EQ(bench.strip->GetCount(), 1);
    EXPECT_EQ(bench.strip->GetPosition(), 0.0f);
    bench.strip->SetMode(5);
    EXPECT_EQ(bench.strip->GetPosition(), 4.0f);
    // In the item-parts grid the last tab holds only what no other tab takes.
    bench.strip->SetGridKind(2);
    bench.strip->SetMode(5);
    // The steel has a tab of its own in this grid, number 4. The 10 weapons and the ring remain,
    // and the position of 4 from the general grid's tab 5 does not carry over.
    EXPECT_EQ(bench.strip->GetCount(), 11);
    EXPECT_EQ(bench.strip->GetPosition(), 0.0f);
}

TEST_F(InventoryTest, RefreshAndShowBringsTheEqualEntryIntoView)
{
    g_interface.SetScreenSize(800, 600);
    const int oldSwitch = g_settings.switchFilters;
    // With this setting on, RefreshAndShow may change the tab to the item's own; with it off, the
    // strip stays in its tab and scrolls. The setting is global, so the old value is put back at
    // the end.
    g_settings.switchFilters = 1;
    SStripBench bench(20);
    auto& party = *bench.party;
    CItem* ring = Put(party, "gold ring"); // entry 20
    bench.strip->Recount();
    bench.strip->RefreshAndShow(ring);
    // The general grid's rings are under tab 3, where the ring is the only entry.
    EXPECT_EQ(bench.strip->GetMode(), 3);
    bench.strip->SetMode(5);
    // A merged stack shows at the place of its equal entry: the seventh cell.
    g_settings.switchFilters = 0;
    // The copy is never put in the list, so it can only be found by equality with the ring, not by
    // its address.
    CItem* copy = party.GetItemManager()->CreateItemByName(std::string("gold ring"));
    bench.strip->RefreshAndShow(copy);
    // The ring is entry 20, to the right of the view. The strip moves just far enough to show it
    // in the last of the seven cells: 20 - 6 = 14.
    EXPECT_EQ(bench.strip->GetPosition(), 14.0f);
    bench.strip->SetPosition(17.0f);
    bench.strip->RefreshAndShow(party.inventory[3].Get());
    // Entry 3 lies to the left of the view, so it comes in at the first cell and the position
    // equals its index.
    EXPECT_EQ(bench.strip->GetPosition(), 3.0f);
    // The checks above are EXPECTs, which carry on after a failure, so this line is still reached
    // when one of them fails.
    g_settings.switchFilters = oldSwitch;
}

TEST_F(InventoryTest, ItemAtPointAnswersTheCellUnderThePointAndItsSlotCode)
{
    g_interface.SetScreenSize(800, 600);
    SStripBench bench(20);
    bench.strip->SetPosition(2.0f);
    int code = 0;
    // At position 2 the first cell shows entry 2 and the seventh, under x = 745, shows entry 8.
    EXPECT_EQ(bench.strip->ItemAtPoint(60, kBottom + 50, code), bench.party->inventory[2].Get());
    EXPECT_EQ(code, 22);
    EXPECT_EQ(bench.strip->ItemAtPoint(745, kBottom + 50, code), bench.party->inventory[8].Get());
    // Cleared because the calls above left a cell's code in it. A point beside the cells gives no
    // item, and the code reads 0.
    code = 0;
    EXPECT_EQ(bench.strip->ItemAtPoint(20, kBottom + 50, code), nullptr);
    EXPECT_EQ(code, 0);
    bench.strip->OnLButtonDown(1, 160, kBottom + 50);
    // The click reaches the screen on the press, with no release needed. The second cell at
    // position 2 holds entry 3, and the id 1 matches the one the bench gave the strip.
    ASSERT_EQ(bench.screen->clicks.size(), 1u);
    EXPECT_EQ(bench.screen->clicks[0].first, bench.party->inventory[3].Get());
    EXPECT_EQ(bench.screen->clicks[0].second, 1);
}

TEST_F(InventoryTest, CachesDropTheLeastRecentlyUsedEntries)
{
    uint32_t now = 1000;
    // The lambda refers to the local now, so the time source has to be reset before this test
    // returns.
    platform::SetTimeSource([&now] { return now; });
    CInventoryScreen::SCache<CTexture> cache;
    cache.limit = 30;
    // Makes 31 entries, item100 to item130, last used at 1000 to 1030. The pictures can be null
    // because only names and times are checked.
    for (int i = 0; i < 31; ++i)
        cache.entries["item" + std::to_string(100 + i)] = {nullptr, now++};
    cache.entries["item100"].lastUse = now++; // drawn again: now the newest
    TrimCache(cache);
    // One entry over the limit means one removal. With item100 renewed to 1031, the oldest is
    // item101 at 1001.
    EXPECT_EQ(cache.entries.size(), 30u);
    EXPECT_EQ(cache.entries.count("item101"), 0u);
    EXPECT_EQ(cache.entries.count("item100"), 1u);
    // Entries used in this very millisecond stay until the clock moves on.
    cache.limit = 0;
    for (auto& [name, entry] : cache.entries)
        entry.lastUse = now;
    TrimCache(cache);
    EXPECT_EQ(cache.entries.size(), 30u);
    ++now;
    TrimCache(cache);
    // A single call removes all 30 entries once they are a millisecond old; trimming is not
    // limited to one entry per call.
    EXPECT_TRUE(cache.entries.empty());
    platform::SetTimeSource(nullptr);
}
