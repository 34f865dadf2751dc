/*
 * Answers the questions the personage screen asks about a personage without touching the
 * interface: which faces and voices the unit tables offer, how a stored two-part name is taken
 * apart and rebuilt, which file number comes next, and whether points and spells meet their
 * limits. The functions keep no state between calls; besides their arguments they read the folder
 * listing and the spell prototype of an item. RenamePersonage builds on SplitPersonageName, so
 * both agree on what the creation name is.
 */
#include "ui/camp/PersonageRules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/players/PartyHero.h"
#include "platform/FileSystem.h"
#include "world/items/Item.h"
#include "world/items/ItemDatabase.h"
#include "world/items/Spell.h"
#include "world/items/SpellDatabase.h"
#include "world/rules/UnitsDatabase.h"
#include "ui/camp/inventory/InventoryTexts.h"

SPersonageFaces BuildPersonageFaces(const CUnitsDatabase& units, const std::string& maleLabel,
                                    const std::string& femaleLabel)
{
    SPersonageFaces faces;
    for (const CHeroTemplate& hero : units.HeroTemplates()) {
        const CUnitPrototype* prototype = units.FindPrototype(hero.name);
        if (prototype == nullptr)
            continue;
        const CUnitBaseRecord* base = units.FindBaseRecord(prototype->baseName);
        if (base == nullptr)
            continue;
        const bool male = base->modelFolder == kMaleBodyClass;
        if (!male && base->modelFolder != kFemaleBodyClass)
            continue;
        std::vector<std::string>& list = male ? faces.maleFaces : faces.femaleFaces;
        std::vector<SPersonageVoice>& voices = male ? faces.maleVoices : faces.femaleVoices;
        // The face is listed whatever the selectable mark says, so a face can exist without a
        // voice. The voice number is that body's list size before the push plus one, so men and
        // women are counted apart.
        list.push_back(hero.name);
        if (hero.selectable != 0)
            voices.push_back({hero.name, (male ? maleLabel : femaleLabel) + " " + std::to_string(voices.size() + 1)});
    }
    std::sort(faces.maleFaces.begin(), faces.maleFaces.end());
    std::sort(faces.femaleFaces.begin(), faces.femaleFaces.end());
    std::reverse(faces.femaleFaces.begin(), faces.femaleFaces.end());
    return faces;
}

void SplitPersonageName(const std::string& stored, std::string& prefix, std::string& suffix)
{
    const size_t bar = stored.find('|');
    if (bar == std::string::npos) {
        prefix = TrimBlanks(stored);
        suffix.clear();
        return;
    }
    prefix = TrimBlanks(stored.substr(0, bar));
    suffix = TrimBlanks(stored.substr(bar + 1));
}

std::string RenamePersonage(const std::string& stored, const std::string& typed)
{
    std::string prefix, suffix;
    SplitPersonageName(stored, prefix, suffix);
    const std::string text = TrimBlanks(typed);
    // Renaming "Wolf | Raven" to "Fox" gives "Wolf | Fox"; blank text gives plain "Wolf".
    return text.empty() ? prefix : prefix + " | " + text;
}

std::string NextPersonageFileName(const std::string& folder)
{
    long largest = 0;
    for (const std::string& name : platform::FindFiles(folder + "*.mp")) {
        if (platform::DirectoryExists(folder + name))
            continue;
        // A name without leading digits counts as 0; a number too long for a file name of ours is
        // not taken either.
        size_t digits = 0;
        // Stopping at nine digits keeps the value at 999999999 or less, so it and the number after
        // it fit a 32-bit long. "12abc.mp" counts as 12.
        while (digits < name.size() && digits < 9 && name[digits] >= '0' && name[digits] <= '9')
            ++digits;
        const long number = digits == 0 ? 0 : std::strtol(name.substr(0, digits).c_str(), nullptr, 10);
        largest = std::max(largest, number);
    }
    return std::to_string(largest + 1) + ".mp";
}

bool ArePersonagePointsSpent(float strength, float dexterity, float intelligence)
{
    // The truncated sum rules out fractions that happen to add up: 25.5, 24.5 and 25 make 75 but
    // truncate to 74, so they are refused.
    return static_cast<int>(strength) + static_cast<int>(dexterity) + static_cast<int>(intelligence) == kPersonagePoints &&
           strength + dexterity + intelligence == static_cast<float>(kPersonagePoints);
}

bool CanHeroUseItem(const CPartyHero& hero, const CItem* item)
{
    if (item == nullptr || item->GetItemType() != ItemType::Spell)
        return true;
    const CSpell* spell = item->GetSpell();
    if (spell == nullptr)
        return true;
    const CSpellPrototype* prototype = GetSpellPrototype(*spell);
    if (prototype == nullptr)
        return true;
    const long skill = std::lround(hero.params.GetSkillValue(prototype->skillIndex));
    if (skill < spell->requiredSkill)
        return false;
    const float factor = hero.params.GetManaCostFactor();
    // A factor of zero or less cannot be divided by, so the reserve becomes 0. A maximum of 50
    // with a factor of 0.8 gives 62.
    const int reserve = factor > 0.0f ? static_cast<int>(hero.params.GetMaxMana() / factor) : 0;
    return reserve >= static_cast<int>(spell->manaCost);
}
