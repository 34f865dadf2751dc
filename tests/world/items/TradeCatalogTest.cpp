// Trader goods: the catalog's lists and saved form, and the goods each restock step generates.
#include "ItemFixtures.h"

#include <set>

#include "core/math/CrtRand.h"
#include "core/streams/MemoryStream.h"
#include "world/items/TradeCatalog.h"

namespace {

const CItemMaterial* Material(const char* name) { return g_itemDatabase.FindMaterial(name); }

} // namespace

// Each case starts with an empty catalog that generates through the fixture's workshop, and with a
// fixed random seed. The items made go into goods, which TearDown empties.
class TradeCatalogTest : public ItemTest {
protected:
    void SetUp() override
    {
        ItemTest::SetUp();
        // A fixed seed makes the draws from this generator the same on every run, so a failing
        // case can be repeated.
        CrtSrand(7);
        // The base SetUp has to run first, because workshop is read here.
        catalog.SetOwner(workshop.get());
    }
    void TearDown() override
    {
        // The goods go back before their manager does.
        goods.clear();
        ItemTest::TearDown();
    }

    // Every prototype, material, spell prototype and rune of the sample.
    void FillAll()
    {
        for (const auto& p : g_itemDatabase.weapons.Records())
            catalog.AddWeapon(&p);
        for (const auto& p : g_itemDatabase.armors.Records())
            catalog.AddArmor(&p);
        for (const auto& p : g_itemDatabase.quickItems.Records())
            catalog.AddQuickItem(&p);
        // With the range 20 to 50, later cases can expect stacks of material of at least 20.
        for (const auto& m : g_itemDatabase.materials.Records())
            catalog.AddMaterial(&m, 20, 50);
        // The loop variable has to be a reference: the catalog is handed its address, and a copy
        // would be gone after each pass.
        for (const auto& p : g_spellDatabase.prototypes)
            catalog.AddSpellPrototype(&p);
        for (const auto& r : g_spellDatabase.runes)
            catalog.AddRune(&r);
    }

    CTradeCatalog catalog;
    CTradeCatalog::ItemList goods;
};

// The same pointer given twice stays one entry, and null is ignored.
TEST_F(TradeCatalogTest, ListsKeepEachRecordOnce)
{
    const CArmorPrototype* helmet = g_itemDatabase.FindArmorPrototype("helmet");
    catalog.AddArmor(helmet);
    catalog.AddArmor(helmet);
    catalog.AddArmor(nullptr);
    EXPECT_EQ(catalog.Armors().size(), 1u);
    catalog.AddMaterial(Material("iron"), 20, 50);
    catalog.RollMaterialCounts();
    // Adding a known material again replaces its range in place. The current count becomes the new
    // maximum 9, whatever was rolled from 20 to 50 just before.
    catalog.AddMaterial(Material("iron"), 5, 9);
    ASSERT_EQ(catalog.Materials().size(), 1u);
    EXPECT_EQ(catalog.Materials()[0].minimum, 5);
    EXPECT_EQ(catalog.Materials()[0].current, 9);
}

TEST_F(TradeCatalogTest, SavedFormAndReload)
{
    catalog.AddArmor(g_itemDatabase.FindArmorPrototype("boots"));
    catalog.AddMaterial(Material("oak"), 1, 2);
    catalog.AddSpellPrototype(g_spellDatabase.FindSpellPrototype("heal"));
    catalog.AddRune(g_spellDatabase.FindRuneRecord("fe"));
    CMemoryStream stream;
    catalog.Save(stream);
    const std::vector<uint8_t> bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
    // Each list is an int32 count followed by zero-terminated names. After boots come two empty
    // lists, hence eight zero bytes behind the terminator. The oak carries three more numbers, 1,
    // 2 and 2: its minimum, its maximum and a current count that stands at the maximum because
    // nothing was rolled.
    const std::vector<uint8_t> expected = {1, 0, 0, 0, 'b', 'o', 'o', 't', 's', 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           1, 0, 0, 0, 'o', 'a', 'k', 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,
                                           1, 0, 0, 0, 'h', 'e', 'a', 'l', 0, 1, 0, 0, 0, 'f', 'e', 0};
    EXPECT_EQ(bytes, expected);

    CTradeCatalog loaded;
    // The boots are in the catalog before the load, so the size of 1 below shows that loading does
    // not double a record.
    loaded.AddArmor(g_itemDatabase.FindArmorPrototype("boots"));
    stream.Seek(0);
    ASSERT_TRUE(loaded.Load(stream));
    EXPECT_EQ(loaded.Armors().size(), 1u);
    EXPECT_EQ(loaded.Materials().size(), 1u);
    EXPECT_EQ(loaded.SpellPrototypes().size(), 1u);
    EXPECT_EQ(loaded.Runes().size(), 1u);

    // Unknown names are skipped; a count beyond the bytes left, or a cut stream, adds nothing.
    CMemoryStream unknown;
    for (int32_t n : {1}) unknown.WriteInt32(n);
    unknown.WriteString("no such armour");
    // These are the zero counts of the five lists that follow the armours.
    for (int i = 0; i < 5; ++i)
        unknown.WriteInt32(0);
    unknown.Seek(0);
    CTradeCatalog other;
    EXPECT_TRUE(other.Load(unknown));
    EXPECT_TRUE(other.Armors().empty());
    // The whole form has 54 bytes. A cut at 3 falls inside the first count, one at 20 inside the
    // count of materials, and one at 53 takes the last terminator. At 20 the boots could already
    // be read in full, yet the catalog stays empty: nothing is added until all lists have been
    // read.
    for (size_t cut : {size_t(3), size_t(20), bytes.size() - 1}) {
        CMemoryStream partial;
        partial.Write(bytes.data(), static_cast<int>(cut));
        partial.Seek(0);
        CTradeCatalog refused;
        EXPECT_FALSE(refused.Load(partial)) << cut;
        EXPECT_TRUE(refused.Armors().empty()) << cut;
    }
    CMemoryStream hostile;
    hostile.WriteInt32(2000000000);
    hostile.Seek(0);
    EXPECT_FALSE(CTradeCatalog().Load(hostile));
}

TEST_F(TradeCatalogTest, RandomCountsAndFinishedGoods)
{
    // An equal or reversed range leaves nothing to draw, and the first number comes back. In a
    // proper range both ends are allowed.
    EXPECT_EQ(RandomCount(5, 5), 5);
    EXPECT_EQ(RandomCount(9, 2), 9);
    for (int i = 0; i < 200; ++i) {
        const int32_t n = RandomCount(40, 50);
        EXPECT_GE(n, 40);
        EXPECT_LE(n, 50);
    }
    FillAll();
    catalog.RollMaterialCounts();
    // Fewer prototypes than the count: all of them, wands excepted, each with a material of its class.
    catalog.GenerateWeapons(40, 50, goods);
    // The one prototype missing from the total is the sample's single wand.
    EXPECT_EQ(goods.size(), g_itemDatabase.weapons.Records().size() - 1);
    for (const auto& item : goods) {
        const CItemMaterial* m = g_itemDatabase.materials.Get(item->GetMaterialIndex());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->materialClass, item->GetPrototype()->materialClass);
        EXPECT_NE(item->GetPrototype()->category, "wand");
        // The goods list holds the only reference, so clearing it gives the item up.
        EXPECT_EQ(item->GetRefCount(), 1);
        // A spell is optional, but one that is present must not cost more mana than the item can
        // hold.
        if (item->GetSpell() != nullptr) {
            EXPECT_LE(item->GetSpell()->manaCost, item->chargeCapacity);
        }
    }
    goods.clear();
    catalog.GenerateArmor(1, 2, goods);
    EXPECT_GE(goods.size(), 1u);
    EXPECT_LE(goods.size(), 2u);
    goods.clear();
    // A scroll of kind 8 comes as a stack of 20 to 49.
    catalog.GenerateQuickItems(40, 50, goods);
    // Without this flag the loop would also pass if no scroll had been generated at all.
    bool sawScroll = false;
    for (const auto& item : goods) {
        if (item->GetPrototypeKind() == CQuickItemPrototype::kSpellTextKind) {
            sawScroll = true;
            EXPECT_GE(item->count, 20);
            EXPECT_LT(item->count, 50);
        }
    }
    EXPECT_TRUE(sawScroll);
}

TEST_F(TradeCatalogTest, WithoutMaterialOfItsClassAnItemIsLeftOut)
{
    catalog.AddWeapon(g_itemDatabase.FindWeaponPrototype("bow"));
    catalog.AddWeapon(g_itemDatabase.FindWeaponPrototype("dagger"));
    // The range 1 to 1 makes the roll certain. Iron is not of the bow's class, so the bow finds no
    // material, while the dagger finds one but too little of it.
    catalog.AddMaterial(Material("iron"), 1, 1);
    catalog.RollMaterialCounts();
    catalog.GenerateWeapons(5, 5, goods);
    // The dagger needs 2 iron and only 1 is left: nothing at all.
    EXPECT_TRUE(goods.empty());
    // Adding the iron again sets its current count to 2 without another roll.
    catalog.AddMaterial(Material("iron"), 2, 2);
    catalog.GenerateWeapons(5, 5, goods);
    ASSERT_EQ(goods.size(), 1u);
    // The dagger used up what it needs: 2 - 2 = 0.
    EXPECT_EQ(catalog.Materials()[0].current, 0);
    // The attempts that failed left no item behind in the manager; the dagger is the only
    // instance.
    EXPECT_EQ(workshop->GetItemManager()->GetInstanceCount(), 1);
}

TEST_F(TradeCatalogTest, InstructionsMaterialsPrototypesAndRunes)
{
    FillAll();
    // Here 1 and 3 bound the count inside each stack, not the number of goods: there is one stack
    // for each prototype that qualifies.
    catalog.GenerateQuickItemInstructions(1, 3, goods);
    // Every quick-item prototype but the two scrolls.
    ASSERT_EQ(goods.size(), g_itemDatabase.quickItems.Records().size() - 2);
    for (const auto& item : goods) {
        auto* loot = dynamic_cast<CItemLoot*>(item.Get());
        ASSERT_NE(loot, nullptr);
        EXPECT_EQ(loot->instructionKind, 2);
        EXPECT_NE(g_itemDatabase.quickItems.Get(loot->targetIndex)->category, "scroll");
        EXPECT_GE(loot->count, 1);
        EXPECT_LE(loot->count, 3);
    }
    goods.clear();
    // Here the two numbers do bound the number of goods, while the size of each stack follows the
    // material's own range from FillAll.
    catalog.GenerateMaterials(2, 2, goods);
    ASSERT_EQ(goods.size(), 2u);
    for (const auto& item : goods) {
        EXPECT_EQ(dynamic_cast<CItemLoot*>(item.Get())->lootKind, CLootPrototype::kMaterialLoot);
        EXPECT_GE(item->count, 20);
    }
    goods.clear();
    catalog.GenerateRunes(20, 50, goods);
    ASSERT_EQ(goods.size(), g_spellDatabase.runes.size());
    // Runes keep the order of their list, so the fourth good names the rune at position 3.
    EXPECT_EQ(dynamic_cast<CItemLoot*>(goods[3].Get())->targetIndex, 3);
    goods.clear();
    catalog.GenerateSpellPrototypes(1, 3, goods);
    EXPECT_EQ(goods.size(), 42u);
}

TEST_F(TradeCatalogTest, TemplatesAndComposedSpells)
{
    FillAll();
    catalog.PrepareTemplates(CSpellDatabase::kSpellItemTemplates);
    EXPECT_EQ(catalog.Templates().size(), 5u);
    // The letters name a family, and its strongest rune in the catalog is chosen. A code without a
    // digit is found as it stands, but "f" must not match "fe" merely because it begins the same
    // way.
    EXPECT_EQ(catalog.FindBestRune("a")->Code(), "a2");
    EXPECT_EQ(catalog.FindBestRune("fe")->Code(), "fe");
    EXPECT_EQ(catalog.FindBestRune("f"), nullptr);

    // A budget below every prototype's skill level composes nothing.
    const float none[8] = {};
    CTradeCatalog::SpellList spells;
    catalog.ComposeSpells(none, 0, spells);
    EXPECT_TRUE(spells.empty());
    // A large budget composes one spell per template, filled up to 8 runes where a filler exists.
    const float rich[8] = {100, 100, 100, 100, 100, 100, 100, 100};
    catalog.ComposeSpells(rich, 0, spells);
    ASSERT_EQ(spells.size(), 5u);
    for (const auto& spell : spells)
        EXPECT_LE(spell->GetRuneCount(), 8);
    // The second template has a filler rune and is filled to the limit; the others are only
    // required not to exceed it.
    EXPECT_EQ(spells[1]->GetRuneCount(), 8);

    // A template whose prototype the trader does not sell is not used.
    CTradeCatalog narrow(workshop.get());
    narrow.AddSpellPrototype(g_spellDatabase.FindSpellPrototype("heal"));
    // Of the five templates just one is built on heal.
    narrow.PrepareTemplates(CSpellDatabase::kSpellItemTemplates);
    EXPECT_EQ(narrow.Templates().size(), 1u);
    // Fewer composed spells than prototypes: ten attempts, the last one's spells kept.
    const float highest[8] = {100, 100, 100, 100, 100, 100, 100, 100};
    // Lower bounds of 0 and upper bounds of 100 leave the number of composed spells open, so only
    // the limit of one per template, five in all, is checked.
    catalog.SetSkillLevels(none, highest);
    catalog.GenerateSpellItems(goods);
    EXPECT_LE(goods.size(), 5u);
    for (const auto& item : goods) {
        EXPECT_EQ(item->GetItemType(), ItemType::Spell);
        EXPECT_NE(item->GetSpell(), nullptr);
    }
}

TEST_F(TradeCatalogTest, LongListsOfferACountOfThemShuffled)
{
    std::vector<CWeaponPrototype> weapons(60);
    for (size_t i = 0; i < weapons.size(); ++i) {
        weapons[i].name = "blade" + std::to_string(i);
        // The class has to be that of the iron added below, or no blade would find a material and
        // the goods would stay empty.
        weapons[i].materialClass = "metal";
        weapons[i].price = 10;
    }
    // The table is replaced before the catalog is filled, so that the catalog receives addresses
    // of the database's records and not of this local vector.
    g_itemDatabase.weapons.Assign(weapons);
    for (const auto& p : g_itemDatabase.weapons.Records())
        catalog.AddWeapon(&p);
    catalog.AddMaterial(Material("iron"), 1, 1);
    catalog.GenerateWeapons(40, 50, goods);
    EXPECT_GE(goods.size(), 40u);
    EXPECT_LE(goods.size(), 50u);
    std::vector<int> order;
    for (const auto& item : goods)
        order.push_back(item->GetPrototypeIndex());
    // The blades were added in rising order, so an unsorted result shows the shuffle. The set
    // below shows that no prototype was picked twice.
    EXPECT_FALSE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), order.size());
}
