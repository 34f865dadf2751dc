// Makes a personage file ("mp\NN.mp") with one hero made from a unit prototype, or prints what a
// party file holds.
//
//   partyfile make --res build/dev/game/res mp/01.mp "Human Hero" Aldo [--kit]
//   partyfile dump --res build/dev/game/res mp/01.mp
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/math/IsaacRandom.h"
#include "game/players/Party.h"
#include "world/items/Item.h"
#include "world/items/ItemDatabase.h"
#include "world/items/Spell.h"
#include "world/items/SpellDatabase.h"
#include "world/rules/PerksDatabase.h"
#include "world/rules/UnitsDatabase.h"

namespace {

void Usage(FILE* out)
{
    std::fprintf(out,
                 "usage: partyfile make --res <res folder> <folder/NN.mp> <unit prototype> [hero name] [--kit]\n"
                 "       partyfile dump --res <res folder> <folder/NN.mp>\n"
                 "make: a party of one hero made and equipped from the prototype (--kit: with its starting\n"
                 "      kit), written as a personage file; the file name must be a number and \".mp\".\n"
                 "dump: prints the party a personage file holds.\n"
                 "The databases are read from database.res in the res folder.\n");
}

// Fills the process-wide databases, and has to run before a party is made or loaded. The folder
// and file name are joined as they stand for the first two loads, so res must end in a slash,
// which main sees to.
void LoadDatabases(const std::string& res)
{
    LoadPerksDatabase(g_perksDatabase, res + "database.res");
    LoadUnitsDatabase(g_unitsDatabase, res + "database.res");
    LoadItemDatabase(res, "database.res");
    LoadSpellDatabase(res, "database.res");
}

// Splits at the last slash of either kind and leaves the slash on the folder, so that folder +
// name gives the path again: "mp/01.mp" becomes "mp/" and "01.mp". A bare "01.mp" gets an empty
// folder.
void SplitPath(const std::string& path, std::string& folder, std::string& name)
{
    const size_t slash = path.find_last_of("/\\");
    folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

void PrintItems(const char* title, const CPartyHero::ItemList& items)
{
    std::printf("    %s:", title);
    for (const auto& item : items) {
        // An empty slot is printed rather than skipped, so that an item's place in the line still
        // shows which slot it is in.
        if (!item) {
            std::printf(" (empty)");
            continue;
        }
        // The casts match the %X conversions, which expect an unsigned int.
        std::printf(" [type 0x%X kind 0x%08X count %d%s]", static_cast<unsigned>(item->GetType()),
                    static_cast<unsigned>(item->GetKindWord()), item->GetCount(), item->GetSpell() ? " spell" : "");
    }
    std::printf("\n");
}

void Dump(const CParty& party)
{
    std::printf("zone \"%s\" entrance %d money %d\n", party.zone.c_str(), party.entrance, party.money);
    std::printf("inventory: %zu items\n", party.inventory.size());
    // Null entries are skipped here, yet they are part of the size printed above, so the list can
    // be shorter than the count.
    for (const auto& item : party.inventory)
        if (item)
            std::printf("  [type 0x%X kind 0x%08X count %d]\n", static_cast<unsigned>(item->GetType()),
                        static_cast<unsigned>(item->GetKindWord()), item->GetCount());
    std::printf("heroes: %zu\n", party.heroes.size());
    for (const CPartyHero& hero : party.heroes) {
        std::printf("  \"%s\" object \"%s\" key %d prototype \"%s\" equipment \"%s\" base \"%s\"\n", hero.name.c_str(),
                    hero.objectName.c_str(), hero.unitKey, hero.prototype.c_str(), hero.equipmentPrototype.c_str(),
                    hero.baseName.c_str());
        // The values are cast to double because %g takes one.
        std::printf("    experience %g strength %g dexterity %g intelligence %g morph %g %g %g\n",
                    static_cast<double>(hero.params.experience), static_cast<double>(hero.params.strength),
                    static_cast<double>(hero.params.dexterity), static_cast<double>(hero.params.intelligence),
                    static_cast<double>(hero.morph[0]), static_cast<double>(hero.morph[1]),
                    static_cast<double>(hero.morph[2]));
        PrintItems("weapons", hero.weapons);
        PrintItems("quick items", hero.quickItems);
        PrintItems("armour", hero.armor);
        PrintItems("spell items", hero.spellItems);
    }
    std::printf("named values: %d\n", party.values.GetCount());
    for (const auto& [name, value] : party.values.GetValues())
        std::printf("  %s = %g\n", name.c_str(), static_cast<double>(value));
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // Having no arguments counts as a mistake and gives status 1, while asking for help gives 0.
    // The empty test must come first, since args[0] is read right after it.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        Usage(stdout);
        return args.empty() ? 1 : 0;
    }
    std::string res;
    bool kit = false;
    std::vector<std::string> rest;
    // Starts at 1 because args[0] is the command. The switches may stand anywhere after it, and
    // the remaining words keep their order in rest. A --res with nothing behind it also lands in
    // rest; if no other --res was given, the empty-folder check below then shows the usage text.
    // When --res is repeated, the last one counts.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--res" && i + 1 < args.size())
            res = args[++i];
        else if (args[i] == "--kit")
            kit = true;
        else
            rest.push_back(args[i]);
    }
    if (res.empty()) {
        Usage(stderr);
        return 1;
    }
    // back() is valid here because an empty res has already returned. Either kind of slash is
    // accepted as the ending.
    if (res.back() != '/' && res.back() != '\\')
        res += '/';
    // Loaded for both commands and before the word count is checked, so even a call that ends in
    // the usage text needs a res folder to read from.
    LoadDatabases(res);
    // Two words are the file and the prototype; a third is the hero's name.
    if (args[0] == "make" && (rest.size() == 2 || rest.size() == 3)) {
        std::string folder, name;
        SplitPath(rest[0], folder, name);
        GetIsaacRandom().Init(); // the pad that masks the money
        CParty party;
        CPartyHero* hero = party.AddHero("Hero", rest[1], rest.size() == 3 ? rest[2] : "");
        if (hero == nullptr)
            return 1;
        // A prototype without a starting kit earns just a warning. The hero is still saved and the
        // exit status can still be 0.
        if (kit && !party.ApplyStartingKit(*hero))
            std::fprintf(stderr, "partyfile: \"%s\" has no starting kit\n", rest[1].c_str());
        // SaveFile takes the folder and the bare file name separately, which is why the path was
        // split. On failure the message shows the path as the user typed it.
        if (!party.SaveFile(folder, name)) {
            std::fprintf(stderr, "partyfile: %s cannot be written (the name must be a number and \".mp\")\n",
                         rest[0].c_str());
            return 1;
        }
        return 0;
    }
    if (args[0] == "dump" && rest.size() == 1) {
        std::string folder, name;
        SplitPath(rest[0], folder, name);
        CParty party;
        // Dump runs only after a complete load, so a file that is refused prints nothing to
        // stdout.
        if (!party.LoadFile(folder, name)) {
            std::fprintf(stderr, "partyfile: %s is not a readable personage file\n", rest[0].c_str());
            return 1;
        }
        Dump(party);
        return 0;
    }
    // An unknown command or a wrong number of words ends here, with status 1 as for the other
    // failures of this tool.
    Usage(stderr);
    return 1;
}
