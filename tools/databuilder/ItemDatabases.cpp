// The data builder's step for the item and spell databases: "items.idb" from data/items/items.txt
// and "spells.sdb" from data/items/spells.txt, both tagged-field archives. Each file says how its
// sections become records.
#include <string>
#include <vector>

#include "databuilder/RecordDatabase.h"

namespace {

// The fields every item prototype shares (tags 0 to 15; the name is field 0).
#define PROTOTYPE_FIELDS                                                                                              \
    {"category", 1, EShape::Text, 1}, {"shape", 2, EShape::Int, 1}, {"materialClass", 3, EShape::Text, 1},           \
        {"carried4", 4, EShape::Int, 1}, {"figure", 5, EShape::Int, 1}, {"variant", 6, EShape::Int, 1},             \
        {"price", 7, EShape::Float, 1}, {"weight", 8, EShape::Float, 1}, {"extraValue", 9, EShape::Float, 1},       \
        {"chargeCapacity", 10, EShape::Float, 1}, {"spellSkillLimit", 11, EShape::Int, 1},                         \
        {"durability", 12, EShape::Float, 1}, {"materialAmount", 13, EShape::Int, 1},                               \
        {"traderMask", 14, EShape::Int, 1}, {"constructible", 15, EShape::Byte, 1}

// Each row gives a field's name, its tag, its shape and a count. Materials don't take the shared
// prototype fields, so their tags follow a numbering of their own: price is tag 4 here but tag 7
// in an item prototype, and traderMask is 13 here but 14 there. A tag therefore means something
// only together with the kind of its record.
const SFieldLayout kMaterialFields[] = {
    {"class", 1, EShape::Text, 1},
    {"figure", 2, EShape::Text, 1},
    {"id", 3, EShape::Int, 1},
    {"price", 4, EShape::Float, 1},
    {"weightFactor", 5, EShape::Float, 1},
    {"chargeBonus", 6, EShape::Float, 1},
    {"spellSkillBonus", 7, EShape::Int, 1},
    {"durabilityFactor", 8, EShape::Float, 1},
    {"carried9", 9, EShape::Bytes, 4},
    {"damageFactor", 10, EShape::Float, 1},
    {"protection", 11, EShape::Floats, 7},
    {"armorFlags", 12, EShape::Int, 1},
    {"traderMask", 13, EShape::Int, 1},
};

// The shared fields end at tag 15 and the weapon's own begin at 21, as they do for the other item
// kinds, so 16 to 20 stay unused. A count above 1 in a Floats or Bytes row puts several values
// under one tag: damage holds seven floats at tag 26, and bonus follows directly at 27.
const SFieldLayout kWeaponFields[] = {
    PROTOTYPE_FIELDS,
    {"kind", 21, EShape::Int, 1},
    // The speed value and four bytes that no rule reads, written as two floats.
    {"speed", 22, EShape::Floats, 2},
    {"reach", 23, EShape::Float, 1},
    {"minDamage", 24, EShape::Float, 1},
    {"damageRange", 25, EShape::Float, 1},
    {"damage", 26, EShape::Floats, 7},
    {"bonus", 27, EShape::Bytes, 3},
    {"carried28", 28, EShape::Bytes, 8},
    {"firstRating", 29, EShape::Float, 1},
    {"secondRating", 30, EShape::Float, 1},
};

// Both layers have the same shape and count, so they differ only by tag, 21 or 22.
const SFieldLayout kArmorFields[] = {
    PROTOTYPE_FIELDS,
    {"layer1", 21, EShape::Layer, 9},
    {"layer2", 22, EShape::Layer, 9},
    {"bodyShown", 23, EShape::Byte, 1},
    {"paintOrder", 24, EShape::Int, 1},
    {"carried25", 25, EShape::Bytes, 3},
    {"carried26", 26, EShape::Bytes, 8},
};

// Tag 21 is an Int named kind here as in the weapon table, but the two belong to different record
// kinds, and a change to one table leaves the other as it is.
const SFieldLayout kQuickFields[] = {
    PROTOTYPE_FIELDS,
    {"kind", 21, EShape::Int, 1},
    {"useValue", 22, EShape::Int, 1},
    {"carried23", 23, EShape::Int, 1},
    {"carried24", 24, EShape::Int, 1},
    {"spell", 25, EShape::Text, 1},
    {"useSkillBonus", 26, EShape::Bytes, 3},
    {"carried27", 27, EShape::Bytes, 8},
};

// The zones field is a TextList, so one tag carries a list of texts; its count of 1 does not limit
// the list to one entry.
const SFieldLayout kQuestFields[] = {
    PROTOTYPE_FIELDS,
    {"questKey", 21, EShape::Int, 1},
    {"zones", 22, EShape::TextList, 1},
};

const SFieldLayout kLootFields[] = {
    PROTOTYPE_FIELDS,
    {"lootKind", 21, EShape::Int, 1},
    {"instructionKind", 22, EShape::Int, 1},
    {"target", 23, EShape::Int, 1},
};

#undef PROTOTYPE_FIELDS

// The light row is the exception to one tag per row: FloatTags with a count of 3 spreads its
// values over tags 23, 24 and 25, which is why lightStrength comes next at 26. A new field must
// not take 24 or 25, though they look free.
const SFieldLayout kSpellPrototypeFields[] = {
    {"key", 1, EShape::Text, 1},
    {"text2", 2, EShape::Text, 1},
    {"price", 3, EShape::Float, 1},
    {"school", 4, EShape::Int, 1},
    {"manaCost", 5, EShape::Float, 1},
    {"runeTally", 6, EShape::Int, 1},
    {"speed", 7, EShape::Float, 1},
    {"range", 8, EShape::Float, 1},
    {"area", 9, EShape::Float, 1},
    {"amount", 10, EShape::Float, 1},
    {"delivery", 11, EShape::Int, 1},
    {"targets", 12, EShape::Int, 1},
    {"duration", 13, EShape::Int, 1},
    {"castingTime", 14, EShape::Int, 1},
    {"needsSight", 15, EShape::Int, 1},
    {"list16", 16, EShape::IntList, 1},
    {"list17", 17, EShape::IntList, 1},
    {"picture", 18, EShape::Int, 1},
    {"skillIndex", 19, EShape::Int, 1},
    {"allowance", 20, EShape::Bytes, 5},
    {"skillLevel", 21, EShape::Int, 1},
    {"traderMask", 22, EShape::Int, 1},
    {"light", 23, EShape::FloatTags, 3},
    {"lightStrength", 26, EShape::Float, 1},
    {"lightRise", 27, EShape::Float, 1},
};

// The code field is the one row in these tables with the Code shape; the other rune fields are
// plain numbers and a text.
const SFieldLayout kRuneFields[] = {
    {"code", 1, EShape::Code, 1},
    {"price", 2, EShape::Float, 1},
    {"value3", 3, EShape::Int, 1},
    {"manaCost", 4, EShape::Float, 1},
    {"strength", 5, EShape::Float, 1},
    {"skillLevel", 6, EShape::Int, 1},
    {"text7", 7, EShape::Text, 1},
    {"traderMask", 8, EShape::Int, 1},
};

// Three spell kinds share this layout, so a change here alters itemspell, armorspell and
// weaponspell records alike.
const SFieldLayout kTemplateFields[] = {
    {"prototype", 1, EShape::Text, 1},
    {"required", 2, EShape::TextList, 1},
    {"optional", 3, EShape::TextList, 1},
    {"filler", 4, EShape::Text, 1},
    {"availability", 5, EShape::Int, 1},
};

} // namespace

// Returns true only when both databases were built. The caller's error string is handed to each
// build in turn.
bool AddItemDatabases(const std::string& dataFolder, CResWriter& archive, std::string& error)
{
    // Each entry ties a section word to a record number and a field table. The numbers are
    // distinct within one database but start again at 1 in the other, so 2 is a weapon here and a
    // rune among the spells.
    const std::vector<SKind> itemKinds = {Kind("material", 1, kMaterialFields), Kind("weapon", 2, kWeaponFields),
                                          Kind("armor", 3, kArmorFields),       Kind("quick", 4, kQuickFields),
                                          Kind("quest", 5, kQuestFields),       Kind("loot", 6, kLootFields)};
    // The last three kinds have identical fields, so only the section word and the numbers 3, 4
    // and 5 tell their records apart.
    const std::vector<SKind> spellKinds = {Kind("prototype", 1, kSpellPrototypeFields), Kind("rune", 2, kRuneFields),
                                           Kind("itemspell", 3, kTemplateFields), Kind("armorspell", 4, kTemplateFields),
                                           Kind("weaponspell", 5, kTemplateFields)};
    // The items go first, and && skips the spells when they fail, so error still holds the message
    // of the first failure. If the spells fail instead, nothing here takes back what the first
    // call did to the archive.
    return BuildDatabase(dataFolder, "items/items.txt", itemKinds, "items.idb", archive, error) &&
           BuildDatabase(dataFolder, "items/spells.txt", spellKinds, "spells.sdb", archive, error);
}
