// itemmaker: makes an item or a spell from its text, as scripts, saves and unit prototypes name
// them, and prints its fields, for people who build content.
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/ConsoleStream.h"
#include "core/streams/MemoryStream.h"
#include "world/items/Item.h"
#include "world/items/ItemDatabase.h"
#include "world/items/ItemWorkshop.h"
#include "world/items/Spell.h"
#include "world/items/SpellDatabase.h"

namespace {

void Usage(FILE* out)
{
    std::fprintf(out,
                 "usage: itemmaker [--res FOLDER] [--lmp] [--spell] TEXT\n"
                 "Makes an item (or with --spell a spell) from its text and prints its fields.\n"
                 "  TEXT      an item name text, e.g. \"short sword.steel\", \"wand.oak [heal{e1}]\",\n"
                 "            \"material.iron [25]\"; with --spell a spell text, e.g. \"fireball{a1;e1}\"\n"
                 "  --res     the folder of the database archives (default: res/)\n"
                 "  --lmp     read databaseLMP.res, the network game's databases\n"
                 "  --spell   the text is a spell text\n");
}

// The indent goes before every line, so the same code prints a spell on its own (empty indent) and
// one nested under an item (two spaces).
void PrintSpell(CSpell& spell, const char* indent)
{
    // The prototype can be null, in which case its name and key are printed as "?" and the
    // remaining fields still follow from the spell itself.
    const CSpellPrototype* p = GetSpellPrototype(spell);
    std::printf("%sprototype   %d (%s, key \"%s\")\n", indent, spell.GetPrototypeIndex(), p != nullptr ? p->name.c_str() : "?",
                p != nullptr ? p->key.c_str() : "?");
    std::printf("%smana cost   %g\n%sprice       %g\n%srange       %g\n%sradius      %g\n", indent, spell.manaCost, indent,
                spell.price, indent, spell.range, indent, spell.effect.radius);
    std::printf("%samount      %g\n%sduration    %u\n%stargets     %d\n%sflags       0x%08X\n", indent,
                spell.effect.amount, indent, spell.effect.duration, indent, spell.targetCount, indent, spell.flags);
    std::printf("%sskill       %d\n%srunes       %d\n", indent, spell.requiredSkill, indent, spell.GetRuneCount());
    // The last line shows the spell as Save writes it: the bytes go to a memory stream and come
    // out as two-digit hex with spaces between them, so bytes 1, 10 and 255 print as "01 0A FF"
    // and the last one ends the line.
    CMemoryStream stream;
    spell.Save(stream);
    std::printf("%sstream      ", indent);
    for (int i = 0; i < stream.GetSize(); ++i)
        std::printf("%02X%s", stream.GetBuffer()[i], i + 1 < stream.GetSize() ? " " : "\n");
}

// Prints the fields shared by all items first, then a block for each derived class the object
// turns out to have, then the names, and last the spell if the item carries one.
void PrintItem(CItem& item)
{
    std::printf("class       %s\n", item.GetClassName());
    std::printf("type        0x%04X\n", static_cast<unsigned>(item.GetType()));
    std::printf("kind word   0x%08X (prototype %d, material %d)\n", static_cast<unsigned>(item.GetKindWord()),
                item.GetPrototypeIndex(), item.GetMaterialIndex());
    std::printf("count       %d\n", item.count);
    std::printf("price       %g\n", item.GetValue());
    std::printf("weight      %g\n", item.weight);
    std::printf("durability  %g / %g\n", item.durability, item.maxDurability);
    std::printf("charge      %g / %g\n", item.charge, item.chargeCapacity);
    std::printf("skill limit %d\n", item.spellSkillLimit);
    // The weapon keeps its lowest damage and the width of the range, not the highest damage, so
    // the upper figure is a sum: a minimum of 3 with a range of 2 prints "3 to 5".
    if (auto* weapon = dynamic_cast<CItemWeapon*>(&item))
        std::printf("damage      %g to %g, reach %g\n", weapon->minDamage, weapon->minDamage + weapon->damageRange,
                    weapon->reach);
    if (auto* armor = dynamic_cast<CItemArmor*>(&item)) {
        // The two layers are indexed 0 and 1 but printed as protection1 and protection2, each with
        // all its values on one line.
        for (int layer = 0; layer < 2; ++layer) {
            std::printf("protection%d", layer + 1);
            for (float v : armor->protection[layer])
                std::printf(" %g", v);
            std::printf("\n");
        }
    }
    if (auto* loot = dynamic_cast<CItemLoot*>(&item))
        std::printf("loot        kind %d, instruction %d, target %d\n", loot->lootKind, loot->instructionKind,
                    loot->targetIndex);
    std::printf("figure      %s\n", item.GetFigureName().c_str());
    std::printf("picture     %s\n", item.GetPictureName().c_str());
    std::printf("texture     %s\n", item.GetTextureName().c_str());
    std::printf("interface   %s\n", item.GetInterfaceFigureName().c_str());
    // GetSpell gives null for an item without a spell, and then the whole section is left out.
    if (CSpell* spell = item.GetSpell()) {
        std::printf("spell\n");
        PrintSpell(*spell, "  ");
    }
}

} // namespace

// Ends with 0 when the fields or the help were printed, 1 when nothing could be made from the
// text, and 2 when the command line is wrong.
int main(int argc, char** argv)
{
    std::string folder = "res/";
    std::string archive = "database.res";
    bool spell = false;
    std::string text;
    // A flag of its own is needed because an empty argument is accepted as the text, so an empty
    // string cannot stand for "not given yet".
    bool haveText = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        }
        // When --res is the last word it has no value, so this test fails. The word then falls
        // through to the last branch, since it starts with '-', and the usage is printed.
        if (arg == "--res" && i + 1 < argc) {
            folder = argv[++i];
            // Makes "res" into "res/" because the folder and archive names are handed over
            // separately. An empty folder stays empty, as adding a slash would turn it into the
            // root.
            if (!folder.empty() && folder.back() != '/')
                folder += '/';
        } else if (arg == "--lmp") {
            archive = "databaseLMP.res";
        } else if (arg == "--spell") {
            spell = true;
        } else if (!haveText && (arg.empty() || arg[0] != '-')) {
            text = arg;
            haveText = true;
        } else {
            Usage(stderr);
            return 2;
        }
    }
    if (!haveText) {
        Usage(stderr);
        return 2;
    }
    // The game's own messages (a name that names no prototype...) go to the error output.
    SetConsoleTextSink([](const std::string& line) { std::fputs(line.c_str(), stderr); });
    // Both databases come from the same archive and are loaded before anything is made from the
    // text. The message sink is already set at this point, so console lines from the loading stay
    // out of the printed fields as well.
    LoadSpellDatabase(folder, archive);
    LoadItemDatabase(folder, archive);
    CItemWorkshop workshop;
    if (spell) {
        // With --spell the text goes to the spell manager and the run ends inside this block;
        // otherwise the item manager below gets it. Both signal a text they cannot use with null.
        CSpell* made = workshop.GetSpellManager()->CreateSpell(text);
        if (made == nullptr) {
            std::fprintf(stderr, "itemmaker: no spell can be made from \"%s\"\n", text.c_str());
            return 1;
        }
        PrintSpell(*made, "");
        return 0;
    }
    CItem* item = workshop.GetItemManager()->CreateItemByName(text);
    if (item == nullptr) {
        std::fprintf(stderr, "itemmaker: no item can be made from \"%s\"\n", text.c_str());
        return 1;
    }
    PrintItem(*item);
    return 0;
}
