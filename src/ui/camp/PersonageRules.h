// The rules of the personage screen that stand apart from its pictures: the faces and voices a new
// personage can take, the names shown and given on renaming, the number of a new personage's file,
// the points of a new personage and whether a personage can use the spell of a spell item.
#pragma once
#include <string>
#include <vector>

class CItem;
class CPartyHero;
class CUnitsDatabase;

// A voice to choose: the unit whose acknowledgements speak, and the label of its row.
struct SPersonageVoice {
    std::string unitName;
    std::string label;
};

struct SPersonageFaces {
    std::vector<std::string> maleFaces;
    std::vector<std::string> femaleFaces;
    std::vector<SPersonageVoice> maleVoices;
    std::vector<SPersonageVoice> femaleVoices;
};

// The model names of the two human bodies a personage can have.
inline constexpr const char* kMaleBodyClass = "unhuma";
inline constexpr const char* kFemaleBodyClass = "unhufe";

// From the hero templates, in table order: the faces of each body and the voices of the templates
// marked selectable, labelled "<label> <n>". The faces come sorted by name (byte order), the
// women's in reverse.
SPersonageFaces BuildPersonageFaces(const CUnitsDatabase& units, const std::string& maleLabel,
                                    const std::string& femaleLabel);

// A stored name "Wolf | Raven": the part before the bar (the name given at creation) and the part
// after it (the name given since), blanks trimmed; a name without a bar is all prefix.
void SplitPersonageName(const std::string& stored, std::string& prefix, std::string& suffix);
// The name stored after renaming: the creation name, then " | " and the typed text unless it is
// blank.
std::string RenamePersonage(const std::string& stored, const std::string& typed);

// The file of a new personage in the folder (ending with a separator): one above the largest
// leading number of the "*.mp" files there (directories do not count), "1.mp" when there is none.
std::string NextPersonageFileName(const std::string& folder);

// A new personage has 75 points among its three stats, to be spent exactly.
constexpr int kPersonagePoints = 75;
bool ArePersonagePointsSpent(float strength, float dexterity, float intelligence);

// A spell item whose spell the hero can cast: the hero's skill that the spell's prototype names (its
// skill index), rounded, at
// least the spell's level, and its mana reserve (maximum over cost factor, truncated) at least the
// spell's cost (truncated). Every other item passes.
bool CanHeroUseItem(const CPartyHero& hero, const CItem* item);
