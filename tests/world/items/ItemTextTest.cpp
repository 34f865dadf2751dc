// The names, descriptions and kind texts of items from the sample text archive.
#include "ItemFixtures.h"

// Looks up the texts shown for an item. The fixture adds a text manager, filled from texts.res, to
// the databases and services of ItemTest. Tests build items from name text, then ask either for
// the separate name, description and kind or for the one line that joins them.
class ItemTextTest : public ItemTest {
protected:
    void SetUp() override
    {
        // The base goes first: it loads the databases that items are built from and makes fatal
        // reports throw.
        ItemTest::SetUp();
        ASSERT_EQ(texts.AddArchive(kGameRes + "texts.res"), 1);
    }
    void TearDown() override
    {
        // Taken down in reverse order, while the databases are still loaded.
        texts.Done();
        ItemTest::TearDown();
    }

    struct SDescription {
        std::string name, description, kind;
    };
    SDescription Describe(CItem* item)
    {
        SDescription d;
        // The result is 1 even when an item has no texts at all; the strings are then empty.
        EXPECT_EQ(texts.DescribeItem(*item, d.name, d.description, d.kind), 1);
        return d;
    }

    CTextManager texts;
};

TEST_F(ItemTextTest, EntriesByItemKind)
{
    struct Case {
        const char* item;
        const char* name;
        const char* kind;
    };
    // A wand's name joins its material and its spell, with "Unknown" when it has none. Material,
    // rune and prototype loot take the name of their target. Leather boots have no name text, yet
    // still get the kind of their armour.
    for (const Case& c : {Case{"short sword.iron", "Iron Short Sword", "Weapon"},
                          Case{"leather jacket.leather", "Leather Jacket", "Upper armour"},
                          Case{"healing potion", "Healing Potion", ""},
                          Case{"scroll of fire", "Scroll of Fire", ""},
                          Case{"lockpicks", "Lockpicks", "Potion"},
                          Case{"wand.oak [heal]", "Oak Wand: Heal", "Wand"},
                          Case{"wand.oak", "Oak Wand: Unknown", "Wand"},
                          Case{"material.iron [3]", "Iron", "Material"},
                          Case{"instruction weapon.short sword", "Short Sword Pattern", "Weapon shape"},
                          Case{"rune.fe", "Foes Only", "Spell modifier"},
                          Case{"prototype.heal", "Heal", "Spell prototype"},
                          Case{"spell container [firearrow]", "Fire Arrow", "Spell"},
                          Case{"old_key", "Old Key", "Quest item"},
                          Case{"gold ring", "Gold Ring", "Loot"},
                          Case{"boots.leather", "", "Lower armour"}}) {
        CItem* item = Make(c.item);
        ASSERT_NE(item, nullptr) << c.item;
        const SDescription d = Describe(item);
        EXPECT_EQ(d.name, c.name) << c.item;
        EXPECT_EQ(d.kind, c.kind) << c.item;
    }
    EXPECT_EQ(Describe(Make("short sword.iron")).description, "A plain blade of iron.");
    // A loot item of an instruction kind without texts gets none.
    auto* odd = dynamic_cast<CItemLoot*>(Make("rune.fe"));
    odd->instructionKind = 9;
    const SDescription none = Describe(odd);
    // The joined string is empty only if all three parts are.
    EXPECT_EQ(none.name + none.description + none.kind, "");
}

TEST_F(ItemTextTest, ItemLines)
{
    std::string line;
    CItem* sword = Make("short sword.steel");
    texts.FormatItemLine(*sword, line);
    EXPECT_EQ(line, "Weapon: Steel Short Sword");
    CItem* iron = Make("material.iron [12]");
    texts.FormatItemLine(*iron, line);
    // A count above 1 follows in brackets; the single sword above shows none.
    EXPECT_EQ(line, "Material: Iron (12)");
    // A quick item that casts its spell has no kind text: its name leads the line.
    CItem* potion = Make("healing potion");
    texts.FormatItemLine(*potion, line);
    // Without a kind text the colon goes too, so the line does not begin with ": ".
    EXPECT_EQ(line, "Healing Potion");
    potion->SetCount(3);
    texts.FormatItemLine(*potion, line);
    // The same string is passed each time and holds only the new line, so FormatItemLine replaces
    // its content.
    EXPECT_EQ(line, "Healing Potion (3)");
}
