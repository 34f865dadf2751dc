// What the camp's trader asks and pays: the nine price actions with the trader's factors, and the
// party's best casting values that decide which spells and spell parts the camp lets it handle.
#pragma once
#include <cstdint>
#include <string>

class CItem;
class CParty;

// The price actions, in the order of the trader profile's factors; 9 shows no price.
enum CampPriceAction : int32_t {
    kPriceBuySpellPart = 0,
    kPriceSellSpellPart = 1,
    kPriceSpellConstruction = 2,
    kPriceSpellDeconstruction = 3,
    kPriceBuyItem = 4,
    kPriceSellItem = 5,
    kPriceItemConstruction = 6,
    kPriceItemDeconstruction = 7,
    kPriceRepair = 8,
    kPriceNone = 9,
};
constexpr int kCampPriceFactorCount = 9;

// The price of one unit of the item for the action. A worn weapon or armour is worth less by its
// repair price; a repair that is due costs at least 1. Actions outside 0..8 cost 0.
int GetCampItemCost(const CItem& item, int action, const float factors[kCampPriceFactorCount]);

// Over every hero of the party: the largest skill value of the casting skill (rounded) and the
// largest mana reserve (maximum mana over the mana cost factor, truncated). 0 and 0 for none.
void GetPartyBestOf(const CParty& party, int skillIndex, int& bestSkill, int& bestManaReserve);

// A float truncated towards zero into the 32-bit range (prices and sums never wrap).
int32_t TruncateCampValue(double value);
