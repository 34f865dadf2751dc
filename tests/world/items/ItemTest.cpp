// Items: made by name text and by indexes, their computed values, names of figures and textures,
// the same-item test, copies, recharging and the saved form.
#include "ItemFixtures.h"

#include "core/streams/MemoryStream.h"
#include "world/items/ItemConstructor.h"

namespace {

// Builds items by every route and checks what comes out: from name text, from type and table
// positions, and step by step through the constructor. The text and position routes go through the
// item manager, which returns null for what it cannot build, while spells come from the spell
// manager of the same workshop. Expected numbers follow from the sample databases that the fixture
// loads into the globals before each test. The rules tests then change public fields of finished
// items by hand and check comparison, copying, recharging, prices and the saved bytes.
std::vector<uint8_t> Saved(CItem& item)
{
    // The saved bytes serve as a snapshot: two equal results mean that no saved field has changed.
    // A spell appears in them only as its key.
    CMemoryStream stream;
    item.Save(stream);
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

// The creation calls take a plain integer, which also lets the tests pass a value such as 0x3000
// that is no item type.
int32_t Type(ItemType type) { return static_cast<int32_t>(type); }

} // namespace

class ItemNameTest : public ItemTest {};

TEST_F(ItemNameTest, WeaponFromItsNameTakesPrototypeAndMaterialValues)
{
    // Case and the spaces around each part do not matter in item text, unlike in the database's
    // own name lookup, which is exact.
    CItem* item = Make("  Short Sword . STEEL ");
    ASSERT_NE(item, nullptr);
    auto* sword = dynamic_cast<CItemWeapon*>(item);
    ASSERT_NE(sword, nullptr);
    EXPECT_EQ(item->GetItemType(), ItemType::Weapon);
    // The prototype's position is in the upper 16 bits and the material's in the lower: sword 0
    // and steel 1 give 1.
    EXPECT_EQ(item->GetKindWord(), 0 << 16 | 1);
    EXPECT_EQ(item->GetRefCount(), 0);
    EXPECT_EQ(item->count, 1);
    // 40 + 5 * 5 = 65. A steel material item in BracketTexts has the same price of 5.
    EXPECT_FLOAT_EQ(item->value, 40.0f + 5 * 5.0f);
    EXPECT_FLOAT_EQ(item->weight, 2.0f * 0.9f);
    EXPECT_FLOAT_EQ(item->maxDurability, 150.0f);
    EXPECT_FLOAT_EQ(item->durability, 150.0f);
    EXPECT_FLOAT_EQ(item->chargeCapacity, 20.0f);
    EXPECT_EQ(item->spellSkillLimit, 12);
    EXPECT_FLOAT_EQ(sword->minDamage, 5.0f);
    // The range is the width above the minimum, not the maximum: 5 + 5 gives the 10 that
    // GetWeaponMaxDamage returns below.
    EXPECT_FLOAT_EQ(sword->damageRange, 5.0f);
    EXPECT_FLOAT_EQ(sword->reach, 1.5f);
    EXPECT_EQ(sword->GetMeleeBonus(), 5);
    EXPECT_EQ(item->GetFigureName(), "sw_01.st.0");
    // The texture name is the figure name with "unhum" in front, so a change to the figure name
    // shows up here too.
    EXPECT_EQ(item->GetTextureName(), "unhumasw_01.st.0");
    EXPECT_EQ(item->GetInterfaceFigureName(), "initwesw1weapon");
    // These functions need only the kind word, so a weapon's numbers can be had from the tables
    // without the item.
    EXPECT_EQ(GetWeaponMaxDamage(item->GetKindWord()), 10.0f);
    EXPECT_EQ(GetWeaponDamageKind(item->GetKindWord()), kDamageImpaling);
    EXPECT_EQ(GetWeaponClassBonus(item->GetKindWord()), 5.0f);
    EXPECT_EQ(GetWeaponClassBonus(Make("bow.oak")->GetKindWord()), 6.0f);
    std::vector<std::string> parts;
    ListWeaponFigureParts(item->GetPrototypeIndex(), parts);
    EXPECT_EQ(parts, std::vector<std::string>{"rh3.sword01"});
}

TEST_F(ItemNameTest, NamesThatCannotBeBuiltGiveNothingAndAMessage)
{
    // A weapon needs a material; an unknown prototype or material is no item either.
    EXPECT_EQ(Make("short sword"), nullptr);
    EXPECT_NE(ConsoleLines().find("Can't create item \"short sword\"."), std::string::npos);
    EXPECT_EQ(Make("short sword.cheese"), nullptr);
    EXPECT_EQ(Make("no such thing.iron"), nullptr);
    EXPECT_NE(ConsoleLines().find("Can't find prototype for item \"no such thing\"."), std::string::npos);
    // Empty text, a spell without an item, and a spell container whose spell is unknown or left
    // out all fail. The container differs from a wand, which is still built when its spell fails.
    EXPECT_EQ(Make(""), nullptr);
    EXPECT_EQ(Make("[heal]"), nullptr);
    EXPECT_EQ(Make("spell container [nothing]"), nullptr);
    EXPECT_EQ(Make("spell container"), nullptr);
    // Nothing half-built stays registered.
    EXPECT_EQ(Items().GetInstanceCount(), 0);
    EXPECT_EQ(Spells().GetInstanceCount(), 0);
    // A quick item is built without a material.
    CItem* potion = Make("healing potion");
    ASSERT_NE(potion, nullptr);
    // Prototype 1 in the upper half; the missing material leaves the lower half 0, the same as for
    // material 0.
    EXPECT_EQ(potion->GetKindWord(), 1 << 16);
    EXPECT_EQ(potion->GetTextureName(), "qitem0002");
}

TEST_F(ItemNameTest, BracketTexts)
{
    // For a material the bracket holds a count; for a wand or a spell container it holds spell
    // text.
    CItem* iron = Make("material.steel [25]");
    ASSERT_NE(iron, nullptr);
    auto* loot = dynamic_cast<CItemLoot*>(iron);
    ASSERT_NE(loot, nullptr);
    EXPECT_EQ(iron->count, 25);
    EXPECT_EQ(loot->targetIndex, 1);
    // The value is for a single piece: 5, not 25 * 5 = 125.
    EXPECT_FLOAT_EQ(iron->GetValue(), 5.0f);
    EXPECT_EQ(iron->GetTextureName(), "material0001");

    auto* rune = dynamic_cast<CItemLoot*>(Make("rune.a2"));
    ASSERT_NE(rune, nullptr);
    EXPECT_EQ(rune->targetIndex, 1);
    EXPECT_FLOAT_EQ(rune->GetValue(), 50.0f);
    // An unknown target does not stop the item from being built; it only leaves the target at -1,
    // so code that uses targetIndex must allow for that.
    EXPECT_EQ(dynamic_cast<CItemLoot*>(Make("rune.zz"))->targetIndex, -1);
    EXPECT_EQ(dynamic_cast<CItemLoot*>(Make("prototype.heal"))->targetIndex, 24);
    EXPECT_EQ(dynamic_cast<CItemLoot*>(Make("instruction armor.boots"))->GetInterfaceFigureName(), "initarbt1armor");

    // A scroll of kind 8 carries the spell of its text; its value stays the computed price.
    CItem* scroll = Make("scroll of fire");
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(scroll->GetSpell(), nullptr);
    // The spell text of this prototype is "firearrow{e1}": prototype 0 with one rune from the
    // braces.
    EXPECT_EQ(scroll->GetSpell()->GetPrototypeIndex(), 0);
    EXPECT_EQ(scroll->GetSpell()->GetRuneCount(), 1);
    EXPECT_FLOAT_EQ(scroll->value, 30.0f);

    // A wand built with a spell carries it, and its value rises by the spell's price.
    CItem* wand = Make("wand.oak [heal{e1}]");
    ASSERT_NE(wand, nullptr);
    ASSERT_NE(wand->GetSpell(), nullptr);
    // The wand itself is 70 + 2 * 1 = 72. The spell adds 50 for heal, the same as in the spell
    // container below, and 30 for its rune, which makes 152.
    EXPECT_FLOAT_EQ(wand->value, 70.0f + 2 * 1.0f + 50.0f + 30.0f);
    EXPECT_FLOAT_EQ(wand->GetRequiredCharge(), wand->GetSpell()->manaCost);
    EXPECT_EQ(wand->GetTextureName(), "qitem0003.oa");
    // A spell that cannot be built leaves the item without one.
    CItem* bare = Make("wand.oak [nothing]");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetSpell(), nullptr);

    CItem* spellItem = Make("spell container [heal]");
    ASSERT_NE(spellItem, nullptr);
    EXPECT_EQ(spellItem->GetItemType(), ItemType::Spell);
    EXPECT_FLOAT_EQ(spellItem->value, 10.0f + 50.0f);
    EXPECT_EQ(spellItem->GetTextureName(), "spell0024");
    EXPECT_EQ(spellItem->GetPrototype(), nullptr);
    // A spell item has no record in the item tables, so callers must expect a null prototype and
    // this value in place of a kind.
    EXPECT_EQ(spellItem->GetPrototypeKind(), INT_MAX);
    CItem* other = Items().CreateSpellItem("spark", &Spells());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetSpell()->GetPrototypeIndex(), 1);
    // Here the text is the spell alone, without a container name, and a spell that cannot be built
    // gives no item.
    EXPECT_EQ(Items().CreateSpellItem("nothing", &Spells()), nullptr);
}

TEST_F(ItemNameTest, ByTypeAndIndexes)
{
    // The arguments are type, prototype, material and key. Prototype -1 gives the first prototype,
    // and key -1 lets the manager choose a key.
    CItem* first = Items().CreateItem(Type(ItemType::Weapon), -1, 2, -1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetKindWord(), 0 << 16 | 2);
    // Positions past the end of the material or prototype table and an unknown type give null, not
    // a fatal report.
    EXPECT_EQ(Items().CreateItem(Type(ItemType::Weapon), 0, 99, -1), nullptr);
    EXPECT_EQ(Items().CreateItem(Type(ItemType::Armor), 99, 0, -1), nullptr);
    EXPECT_EQ(Items().CreateItem(0x3000, 0, 0, -1), nullptr);
    // A key that an item already holds is refused, so keys stay unique. A free key such as 777
    // below is used as given.
    EXPECT_EQ(Items().CreateItem(Type(ItemType::Quest), 0, 0, first->GetKey()), nullptr);
    CItem* armor = Items().CreateItem(Type(ItemType::Armor), 1, 5, 777);
    ASSERT_NE(armor, nullptr);
    EXPECT_EQ(armor->GetKey(), 777);
    auto* jacket = dynamic_cast<CItemArmor*>(armor);
    EXPECT_EQ(jacket->GetSlot(), 1);
    EXPECT_EQ(jacket->GetLayer(), 2);
    EXPECT_FLOAT_EQ(jacket->protection[0][0], 3.0f);
    EXPECT_EQ(armor->GetFigureName(), "pl_01.le.0");
    CItem* quest = Items().CreateItem(Type(ItemType::Quest), 0, 3, -1);
    ASSERT_NE(quest, nullptr);
    // Material 3 was asked for, but a quest item takes none: the lower half of its kind word stays
    // 0.
    EXPECT_EQ(quest->GetKindWord(), 0);
    EXPECT_EQ(quest->GetItemTag().code, 8);
    EXPECT_EQ(quest->GetItemTag().value, 17);
    EXPECT_EQ(quest->GetTextureName(), "quitem0001");

    CStringArray names;
    CItemManager::ListMaterialNames(names);
    EXPECT_EQ(names.front(), "iron");
    EXPECT_EQ(names.size(), 6u);
    g_itemDatabase.Clear();
    // The array still holds six material names. An empty result shows that listing replaces the
    // array's content and does not append to it.
    CItemManager::ListWeaponNames(names);
    EXPECT_TRUE(names.empty());
}

class ItemRulesTest : public ItemTest {};

TEST_F(ItemRulesTest, SameItems)
{
    CItem* a = Make("short sword.iron");
    CItem* b = Make("short sword.iron");
    EXPECT_TRUE(a->IsSame(*b));
    // The count and the recharge rate are not compared, so stacks of different size can still be
    // the same item.
    b->count = 7;
    b->rechargeRate = 0.5f;
    EXPECT_TRUE(a->IsSame(*b));
    b->durability -= 1;
    EXPECT_FALSE(a->IsSame(*b));
    // NaN is not equal to itself under ==, so comparing the floats that way alone would make an
    // item differ from itself.
    a->durability = std::nanf("");
    EXPECT_TRUE(a->IsSame(*a));
    EXPECT_FALSE(Make("wand.oak [heal]")->IsSame(*Make("wand.oak")));
    EXPECT_FALSE(Make("wand.oak [heal{e1}]")->IsSame(*Make("wand.oak [heal{r1}]")));
    // Each call makes its own spell, so spells are compared by prototype and runes and not by
    // pointer.
    EXPECT_TRUE(Make("wand.oak [heal{e1}]")->IsSame(*Make("wand.oak [heal{e1}]")));
    auto* h1 = dynamic_cast<CItemArmor*>(Make("helmet.iron"));
    auto* h2 = dynamic_cast<CItemArmor*>(Make("helmet.iron"));
    EXPECT_TRUE(h1->IsSame(*h2));
    h2->flags[1] = 4;
    EXPECT_FALSE(h1->IsSame(*h2));
    // Items of different type are not the same, whatever their common fields hold.
    EXPECT_FALSE(h1->IsSame(*a));
}

TEST_F(ItemRulesTest, CopiesAndDuplicates)
{
    CItem* wand = Make("wand.yew [spark]");
    wand->count = 5;
    CItem* copy = wand->Duplicate(&Spells());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->GetKey(), wand->GetKey());
    // A duplicate is one piece with its own key, even when taken from a stack of five; the count
    // does not disturb IsSame.
    EXPECT_EQ(copy->count, 1);
    EXPECT_TRUE(copy->IsSame(*wand));
    // The duplicate gets a spell of its own, made through the spell manager passed in, so the two
    // items do not share one.
    EXPECT_NE(copy->GetSpell(), wand->GetSpell());
    CItem* sword = Make("short sword.iron");
    const std::vector<uint8_t> before = Saved(*sword);
    // A quick item cannot take over a weapon: CopyFrom returns 0, and the source saves the same
    // bytes as before.
    EXPECT_EQ(wand->CopyFrom(*sword, &Spells()), 0);
    EXPECT_EQ(Saved(*sword), before);
}

TEST_F(ItemRulesTest, Recharge)
{
    CItem* wand = Make("wand.oak");
    // A full item has nothing to recharge, and Segment reports that with 0. This is also what ends
    // the loop below.
    EXPECT_EQ(wand->Segment(), 0);
    wand->charge = 0;
    int ticks = 0;
    while (wand->Segment() != 0)
        ++ticks;
    // Filling from empty takes about 1000 calls. Adding small float steps can round either way, so
    // one call more or less is allowed.
    EXPECT_GE(ticks, 999);
    EXPECT_LE(ticks, 1001);
    // Exact equality holds only if the last step is held at the capacity and does not stop just
    // beside it.
    EXPECT_EQ(wand->charge, wand->chargeCapacity);
    wand->charge = 1;
    // With a rate of 0 the charge jumps to full in one call, so a loop that waits for 0 still
    // ends.
    wand->rechargeRate = 0;
    EXPECT_EQ(wand->Segment(), 1);
    EXPECT_EQ(wand->charge, wand->chargeCapacity);
}

TEST_F(ItemRulesTest, DamageRoll)
{
    auto* sword = dynamic_cast<CItemWeapon*>(Make("short sword.iron"));
    // The rolls are random, so only the bounds can be checked: 4 to 8 for iron, where steel has 5
    // to 10.
    for (int i = 0; i < 50; ++i) {
        const float roll = sword->RollDamage();
        EXPECT_GE(roll, 4.0f);
        EXPECT_LE(roll, 8.0f);
    }
    // Without a range the roll has a single possible result, the minimum.
    sword->damageRange = 0;
    EXPECT_EQ(sword->RollDamage(), 4.0f);
}

TEST_F(ItemRulesTest, LootValues)
{
    auto* loot = dynamic_cast<CItemLoot*>(Make("material.mithril [2]"));
    // The stored value is ignored for a material: the price comes from the target's record, 20 for
    // mithril, and the count of 2 does not double it.
    loot->value = 1234;
    EXPECT_FLOAT_EQ(loot->GetValue(), 20.0f);
    loot->lootKind = 2;
    // No table belongs to this kind, so there is no record to ask: the price is -1 and both names
    // are empty.
    loot->instructionKind = 7;
    EXPECT_EQ(loot->GetValue(), -1.0f);
    EXPECT_EQ(loot->GetTextureName(), "");
    EXPECT_EQ(loot->GetInterfaceFigureName(), "");
    EXPECT_FLOAT_EQ(Make("gold ring")->GetValue(), 50.0f);
}

TEST_F(ItemRulesTest, SavedFormAndReload)
{
    auto* sword = dynamic_cast<CItemWeapon*>(Make("short sword.iron"));
    sword->attackExtra = 3;
    sword->count = 2;
    const std::vector<uint8_t> bytes = Saved(*sword);
    // kind word, eight floats, spell key, count, limit, then the weapon's four fields.
    ASSERT_EQ(bytes.size(), 4u * (1 + 8 + 3 + 4));
    const std::vector<uint8_t> head = {0, 0, 0, 0, 0, 0, 0xC8, 0x42}; // kind 0, durability 100
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    // Spell key -1, count 2, limit 10, then the 3 set in attackExtra, each with its low byte
    // first.
    const std::vector<uint8_t> tail = {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 10, 0, 0, 0, 3, 0, 0, 0};
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.begin() + 36));

    CItem* wand = Make("wand.oak [heal]");
    CMemoryStream stream;
    wand->Save(stream);
    // The item starts from prototype 0 and material 0. Load replaces the kind word too, so only
    // the item type has to fit.
    CItem* loaded = Items().CreateItem(Type(ItemType::Quick), 0, 0, -1);
    // Saving leaves the position at the end of the data; without going back there would be nothing
    // to read.
    stream.Seek(0);
    loaded->Load(stream);
    EXPECT_TRUE(stream.IsOk());
    // The saved key is looked up among the living spells, so the loaded item shares the wand's
    // spell, unlike a duplicate.
    EXPECT_EQ(loaded->GetSpell(), wand->GetSpell());
    EXPECT_TRUE(loaded->IsSame(*wand));

    // Spell key -1, or one nobody holds, gives no spell; a cut stream changes nothing.
    std::vector<uint8_t> noSpell = Saved(*wand);
    // Bytes 36 to 39 are the spell key; all bits set read as -1.
    for (int i = 36; i < 40; ++i)
        noSpell[static_cast<size_t>(i)] = 0xFF;
    CMemoryStream s2;
    s2.Write(noSpell.data(), static_cast<int>(noSpell.size()));
    s2.Seek(0);
    loaded->Load(s2);
    EXPECT_EQ(loaded->GetSpell(), nullptr);
    const std::vector<uint8_t> before = Saved(*loaded);
    CMemoryStream cut;
    // 20 of 64 bytes end after the kind word and four floats. Load must therefore read everything
    // before it changes any field of the item.
    cut.Write(bytes.data(), 20);
    cut.Seek(0);
    loaded->Load(cut);
    EXPECT_FALSE(cut.IsOk());
    EXPECT_EQ(Saved(*loaded), before);
}

TEST_F(ItemRulesTest, ConstructorDrivenByHand)
{
    CItemConstructor& constructor = *workshop->GetItemConstructor();
    const CWeaponPrototype* dagger = g_itemDatabase.FindWeaponPrototype("dagger");
    // The order matters: the manager first, then the type, the prototype and the material, and
    // EndCreate last.
    constructor.SetManager(&Items());
    constructor.BeginCreateItem(Type(ItemType::Weapon), -1);
    EXPECT_NE(constructor.GetState() & CItemConstructor::kBuilding, 0u);
    constructor.SetPrototype(dagger);
    float limit = 0, capacity = 0;
    // The limits depend on prototype and material together, so they cannot be had until both are
    // set.
    EXPECT_FALSE(constructor.GetSpellLimits(limit, capacity));
    constructor.SetMaterial(g_itemDatabase.FindMaterial("mithril"));
    ASSERT_TRUE(constructor.GetSpellLimits(limit, capacity));
    EXPECT_EQ(limit, 16.0f);
    EXPECT_EQ(capacity, 25.0f);
    constructor.SetCount(3);
    CItem* item = constructor.EndCreate();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->count, 3);
    EXPECT_EQ(constructor.GetState() & CItemConstructor::kBuilding, 0u);
    // A material loot built without a material keeps the prototype's target.
    constructor.BeginCreateItem(Type(ItemType::Loot), -1);
    constructor.SetPrototype(g_itemDatabase.FindLootPrototype("material"));
    auto* loot = dynamic_cast<CItemLoot*>(constructor.EndCreate());
    ASSERT_NE(loot, nullptr);
    // Target 0 comes from the loot prototype. The 1 in the kind word is that prototype's own
    // position in the loot table.
    EXPECT_EQ(loot->targetIndex, 0);
    EXPECT_EQ(loot->GetKindWord(), 1 << 16);
    // A cancelled item goes back to the manager.
    constructor.BeginCreateItem(Type(ItemType::Armor), -1);
    // The dagger, the loot and the armour still being built: an item is registered when it is
    // begun, not when it is finished, so it must be ended or cancelled.
    EXPECT_EQ(Items().GetInstanceCount(), 3);
    constructor.CancelCreate();
    EXPECT_EQ(Items().GetInstanceCount(), 2);
    constructor.SetManager(nullptr);
    // The constructor counts as a user of the manager until it is given another one or null.
    EXPECT_EQ(Items().GetRefCount(), 0);
    // A type that is no item type is the game's own mistake.
    constructor.SetManager(&Items());
    // Items().CreateItem returns null for the same type; at this lower level it is fatal.
    EXPECT_THROW(constructor.BeginCreateItem(0x3000, -1), CFatalReport);
    constructor.SetManager(nullptr);
}

// An armour's protection is its prototype's value times the material's factor, and that product
// times the layer's factor: the order shows in the last bit of a float.
TEST_F(ItemRulesTest, ArmourProtectionMultipliesPrototypeByMaterialThenByLayerFactor)
{
    // A copy, so that the odd factors set below do not reach the shared database record.
    CArmorPrototype piece = *g_itemDatabase.FindArmorPrototype("leather jacket");
    const CItemMaterial* steel = g_itemDatabase.FindMaterial("steel");
    ASSERT_NE(steel, nullptr);
    // Neither 0.7 nor 0.3 is exact in binary, so a different order of multiplying can round to a
    // different float.
    piece.layers[0].factor = 0.7f;
    piece.layers[0].protection[kDamageImpaling] = 3.0f;
    piece.layers[1].factor = 0.3f;
    piece.layers[1].protection[kDamageImpaling] = 6.0f;

    CItemConstructor& constructor = *workshop->GetItemConstructor();
    constructor.SetManager(&Items());
    constructor.BeginCreateItem(Type(ItemType::Armor), -1);
    // The constructor is given a record that is not in the database table, so piece has to live
    // until EndCreate.
    constructor.SetPrototype(&piece);
    constructor.SetMaterial(steel);
    auto* armour = dynamic_cast<CItemArmor*>(constructor.EndCreate());
    constructor.SetManager(nullptr);
    ASSERT_NE(armour, nullptr);
    for (int layer = 0; layer < 2; ++layer) {
        const float byMaterial = piece.layers[layer].protection[kDamageImpaling] * steel->protectionFactors[kDamageImpaling];
        // EXPECT_EQ is needed here: EXPECT_FLOAT_EQ accepts a difference of a few last bits, which
        // is just what this test must catch.
        EXPECT_EQ(armour->protection[layer][kDamageImpaling], byMaterial * piece.layers[layer].factor) << layer;
    }
}
