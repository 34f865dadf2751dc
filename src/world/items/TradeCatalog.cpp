/*
 * Keeps lists of pointers to database records, writes them to a save by name, key or code, and
 * turns them into item instances for a restock. A generation call takes records from a list and
 * either drives the owner's item constructor from begin to end or, for spell items, asks the item
 * manager directly. Spell composition reads two maps, templates by prototype and best runes by
 * letter, which PrepareTemplates must have rebuilt for the wanted template table beforehand.
 * Finished items draw down the current material counts, and RollMaterialCounts sets those counts
 * anew. Without an owner or the services a call needs, nothing is appended to the output list.
 */
#include "world/items/TradeCatalog.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "core/math/CrtRand.h"
#include "core/math/IsaacRandom.h"
#include "core/streams/DataStream.h"
#include "world/items/Item.h"
#include "world/items/ItemConstructor.h"
#include "world/items/ItemManager.h"
#include "world/items/ItemOwner.h"
#include "world/items/Spell.h"
#include "world/items/SpellManager.h"
#include "world/rules/RuleMath.h"

namespace {

// Names in a catalog's save are database names; longer ones are cut, as a damaged save may hold.
constexpr int kNameBuffer = 256;

// Accepting null lets callers pass the result of a failed database lookup straight on, as Load
// does. Records are compared by address, and the order of insertion is kept, which is also the
// order Save writes.
template <class T>
void AddOnce(std::vector<const T*>& list, const T* record)
{
    if (record != nullptr && std::find(list.begin(), list.end(), record) == list.end())
        list.push_back(record);
}

template <class T>
void Shuffle(std::vector<T>& list)
{
    // Each element from the second onwards swaps with a random place at or before its own, so one
    // rand draw is spent per element after the first. Lists of no or one element cost no draw.
    for (size_t i = 1; i < list.size(); ++i)
        std::swap(list[i], list[static_cast<size_t>(CrtRand()) % (i + 1)]);
}

// n entries of a shuffled copy when the list is longer, else the whole list in order.
template <class T>
std::vector<T> Pick(const std::vector<T>& list, int32_t n)
{
    std::vector<T> picked = list;
    // A negative n gives the whole list and 0 an empty one. When the list is no longer than n it
    // is not shuffled, so no rand draws are used.
    if (n >= 0 && static_cast<size_t>(n) < picked.size()) {
        Shuffle(picked);
        picked.resize(static_cast<size_t>(n));
    }
    return picked;
}

// The unsigned result keeps later remainders from going negative: % 101 gives 0 to 100.
uint32_t RandomWord() { return GetIsaacRandom().Next(); }

// Runes with these letters compete by strength in PrepareTemplates; the letters f and i are
// handled there under a two-character key instead.
bool IsRuneLetter(char c) { return c == 'a' || c == 'd' || c == 'e' || c == 'm' || c == 'r' || c == 't'; }

std::string ReadName(CDataStream& stream)
{
    char text[kNameBuffer];
    stream.ReadStringBuf(text, kNameBuffer);
    return text;
}

} // namespace

int32_t RandomCount(int32_t a, int32_t b)
{
    if (a >= b)
        return a;
    // Taken in 64 bits, because b - a can exceed the 32-bit range when the bounds have opposite
    // signs.
    const int64_t span = int64_t(b) - a + 1;
    // The draw is scaled to the span and added to a. For 2 to 5 the span is 4, so a draw at three
    // quarters of kCrtRandMax gives 2 + 3 = 5. A draw equal to kCrtRandMax would give 4, one past
    // the end, and the remainder folds it back to 0, hence 2.
    return static_cast<int32_t>(a + ((span * CrtRand()) / kCrtRandMax) % span);
}

void CTradeCatalog::AddArmor(const CArmorPrototype* prototype) { AddOnce(m_Armors, prototype); }
void CTradeCatalog::AddWeapon(const CWeaponPrototype* prototype) { AddOnce(m_Weapons, prototype); }
void CTradeCatalog::AddQuickItem(const CQuickItemPrototype* prototype) { AddOnce(m_QuickItems, prototype); }
void CTradeCatalog::AddSpellPrototype(const CSpellPrototype* prototype) { AddOnce(m_SpellPrototypes, prototype); }
void CTradeCatalog::AddRune(const CRuneRecord* rune) { AddOnce(m_Runes, rune); }

void CTradeCatalog::AddMaterial(const CItemMaterial* material, int32_t minimum, int32_t maximum)
{
    if (material == nullptr)
        return;
    for (SMaterialEntry& entry : m_Materials) {
        if (entry.material == material) {
            entry.minimum = minimum;
            entry.maximum = maximum;
            entry.current = maximum;
            return;
        }
    }
    // A new entry also starts with full stock: the last value is the current count.
    m_Materials.push_back({material, minimum, maximum, maximum});
}

// Array parameters are plain pointers here, so both callers' arrays must hold kSkillCount floats.
void CTradeCatalog::SetSkillLevels(const float lowest[kSkillCount], const float highest[kSkillCount])
{
    std::copy(lowest, lowest + kSkillCount, m_LowestSkills);
    std::copy(highest, highest + kSkillCount, m_HighestSkills);
}

// The lists are copied but the records stay shared. The template and best-rune maps are left as
// they were, so PrepareTemplates must run before spells are composed from the new lists.
void CTradeCatalog::CopySpellLists(const CTradeCatalog& other)
{
    m_SpellPrototypes = other.m_SpellPrototypes;
    m_Runes = other.m_Runes;
}

// The sections must keep the order Load reads them in: armour, weapons, quick items, materials,
// spell prototypes, runes, each led by its count.
void CTradeCatalog::Save(CDataStream& stream) const
{
    // A generic lambda serves the three lists, whose record types differ but all have a name.
    auto names = [&stream](const auto& list) {
        stream.WriteInt32(static_cast<int32_t>(list.size()));
        for (const auto* record : list)
            stream.WriteString(record->name.c_str());
    };
    names(m_Armors);
    names(m_Weapons);
    names(m_QuickItems);
    stream.WriteInt32(static_cast<int32_t>(m_Materials.size()));
    for (const SMaterialEntry& entry : m_Materials) {
        stream.WriteString(entry.material->name.c_str());
        stream.WriteInt32(entry.minimum);
        stream.WriteInt32(entry.maximum);
        stream.WriteInt32(entry.current);
    }
    stream.WriteInt32(static_cast<int32_t>(m_SpellPrototypes.size()));
    // Spell prototypes go by key and runes by code, since Load looks them up by these.
    for (const CSpellPrototype* p : m_SpellPrototypes)
        stream.WriteString(p->key.c_str());
    stream.WriteInt32(static_cast<int32_t>(m_Runes.size()));
    for (const CRuneRecord* r : m_Runes)
        stream.WriteString(r->Code().c_str());
}

bool CTradeCatalog::Load(CDataStream& stream)
{
    // Each entry takes at least one byte (its name's zero), so a count beyond the bytes left is
    // damage; everything is read before anything is added.
    auto readCount = [&stream](int bytesPerEntry) -> int32_t {
        const int32_t n = stream.ReadInt32();
        // The product is taken in 64 bits so that a huge count cannot wrap and pass. With 12 bytes
        // left, a count of 1 at 13 bytes per entry is refused.
        if (!stream.IsOk() || n < 0 || int64_t(n) * bytesPerEntry > stream.GetRemaining()) {
            stream.SetOk(false);
            return -1;
        }
        return n;
    };
    std::vector<std::string> lists[3];
    for (auto& list : lists) {
        const int32_t n = readCount(1);
        // A refused count is -1, so the loop does not run and the test after it ends the load.
        for (int32_t i = 0; i < n; ++i)
            list.push_back(ReadName(stream));
        if (n < 0)
            return false;
    }
    struct SRead {
        std::string name;
        int32_t values[3];
    };
    std::vector<SRead> materials;
    // The smallest material entry is 13 bytes: one for the name's zero and three 32-bit numbers.
    const int32_t materialCount = readCount(13);
    if (materialCount < 0)
        return false;
    for (int32_t i = 0; i < materialCount; ++i) {
        SRead entry{ReadName(stream), {}};
        for (int32_t& v : entry.values)
            v = stream.ReadInt32();
        materials.push_back(entry);
    }
    std::vector<std::string> keys[2];
    for (auto& list : keys) {
        const int32_t n = readCount(1);
        for (int32_t i = 0; i < n; ++i)
            list.push_back(ReadName(stream));
        if (n < 0)
            return false;
    }
    // The counts were checked against the smallest possible entries, so longer names can still run
    // past the end. This is the last test before the lists change.
    if (!stream.IsOk())
        return false;

    for (const std::string& name : lists[0])
        AddArmor(g_itemDatabase.FindArmorPrototype(name));
    for (const std::string& name : lists[1])
        AddWeapon(g_itemDatabase.FindWeaponPrototype(name));
    for (const std::string& name : lists[2])
        AddQuickItem(g_itemDatabase.FindQuickItemPrototype(name));
    // Entries are pushed directly to keep the saved current count; AddMaterial would set it to the
    // maximum.
    for (const SRead& entry : materials)
        if (const CItemMaterial* material = g_itemDatabase.FindMaterial(entry.name))
            m_Materials.push_back({material, entry.values[0], entry.values[1], entry.values[2]});
    for (const std::string& key : keys[0])
        AddSpellPrototype(g_spellDatabase.FindSpellPrototype(key));
    for (const std::string& code : keys[1])
        AddRune(g_spellDatabase.FindRuneRecord(code));
    return true;
}

// The rolled count is the stock that ChooseMaterial tests and reduces. An entry whose minimum is
// not below its maximum gets the minimum.
void CTradeCatalog::RollMaterialCounts()
{
    for (SMaterialEntry& entry : m_Materials)
        entry.current = RandomCount(entry.minimum, entry.maximum);
}

// Rebuilds both maps from scratch, so results of an earlier table do not mix in. The
// spell-prototype list, rune list and availability bit must be set before the call.
void CTradeCatalog::PrepareTemplates(CSpellDatabase::TemplateTable table)
{
    m_Templates.clear();
    m_BestRunes.clear();
    // The unsigned cast and the remainder keep the shift within 0 to 31 for any value; -1, for
    // example, selects bit 31.
    const uint32_t bit = 1u << (static_cast<uint32_t>(m_AvailabilityBit) % 32);
    // The map stores the addresses of these templates, so the database table must not change while
    // the map is in use.
    for (const CSpellTemplate& t : g_spellDatabase.templates[table]) {
        if ((t.availability & bit) == 0)
            continue;
        const CSpellPrototype* p = g_spellDatabase.FindSpellPrototype(t.prototypeKey);
        // Templates whose prototype the catalog does not list are left out, so composed spells
        // stay within the goods on offer.
        if (p != nullptr && std::find(m_SpellPrototypes.begin(), m_SpellPrototypes.end(), p) != m_SpellPrototypes.end())
            m_Templates[t.prototypeKey].push_back(&t);
    }
    for (const CRuneRecord* rune : m_Runes) {
        const char letter = rune->Letter();
        if (IsRuneLetter(letter)) {
            // This refers to the map's own slot, which starts as null on first use. The strict
            // comparison keeps the earlier rune when two are equally strong.
            const CRuneRecord*& best = m_BestRunes[std::string(1, letter)];
            if (best == nullptr || best->strength < rune->strength)
                best = rune;
        } else if (letter == 'f' || letter == 'i') {
            // Here strength plays no part: the last listed rune with the same first two characters
            // wins.
            m_BestRunes[rune->Code().substr(0, 2)] = rune;
        }
    }
}

// Null means that the catalog has no rune for the key. The key is a single letter, or two
// characters for runes starting with f or i, as PrepareTemplates stored them.
const CRuneRecord* CTradeCatalog::FindBestRune(const std::string& key) const
{
    auto it = m_BestRunes.find(key);
    return it != m_BestRunes.end() ? it->second : nullptr;
}

// Appends to the output without clearing it, so a caller that retries must clear it first. A
// template yields at most one spell.
void CTradeCatalog::ComposeSpells(const float levels[kSkillCount], int chance, SpellList& out)
{
    CSpellManager* spells = m_Owner != nullptr ? m_Owner->GetSpellManager() : nullptr;
    if (spells == nullptr)
        return;
    for (const auto& [key, templates] : m_Templates) {
        for (const CSpellTemplate* t : templates) {
            // The chance is that of skipping: 0 skips nothing, while 50 skips draws 0 to 49 out of
            // 0 to 100. The signed cast keeps a negative chance from turning into a large unsigned
            // number.
            if (static_cast<int64_t>(RandomWord() % 101) < chance)
                continue;
            const CSpellPrototype* p = g_spellDatabase.FindSpellPrototype(key);
            if (p == nullptr)
                continue;
            // A skill index outside the table counts as level 0, which leaves room only for spells
            // that need no skill.
            const float level = p->skillIndex >= 0 && p->skillIndex < kSkillCount ? levels[p->skillIndex] : 0.0f;
            const int64_t budget = RoundToInt(level);
            // The need starts with the prototype's own level and grows with each rune. With a
            // budget of 40, a prototype of 20 and runes of 10, two runes fit and the third, making
            // 50, does not.
            int64_t need = p->skillLevel;
            float mana = p->manaCost;
            std::vector<const CRuneRecord*> chosen;
            auto choose = [&](const CRuneRecord* r) {
                chosen.push_back(r);
                need += r->skillLevel;
            };
            for (const std::string& runeKey : t->requiredRunes) {
                // A required rune that the catalog lacks is passed over; it does not rule out the
                // spell.
                if (const CRuneRecord* r = FindBestRune(runeKey)) {
                    choose(r);
                    mana += r->manaCost;
                }
            }
            // The required runes are not trimmed to fit: if they exceed the budget or number more
            // than 8, the template gives no spell.
            if (budget < need || chosen.size() > 8)
                continue;
            for (const std::string& runeKey : t->optionalRunes) {
                if (chosen.size() >= 8)
                    break;
                // Draws 50 to 100 admit the rune. The draw comes before the lookup, so it is spent
                // even when the rune is missing.
                if (RandomWord() % 101 > 49) {
                    const CRuneRecord* r = FindBestRune(runeKey);
                    if (r != nullptr && budget >= need + r->skillLevel) {
                        choose(r);
                        mana += r->manaCost;
                    }
                }
            }
            if (const CRuneRecord* filler = FindBestRune(t->fillerRune)) {
                // The same rune is repeated until the budget or the 8 places run out. The place
                // limit also ends the loop for a filler that needs no skill.
                while (budget >= need + filler->skillLevel && chosen.size() < 8) {
                    choose(filler);
                    mana += filler->manaCost;
                    if (filler->Letter() == 'm') {
                        // With this letter the strength scales the prototype's mana cost, and
                        // filling stops once the running sum no longer exceeds that cost. For a
                        // cost of 20, a sum of 28, a rune cost of 1 and a strength of -0.25, the
                        // sum goes to 24, then 20, and the loop ends.
                        mana += filler->strength * p->manaCost;
                        if (!(mana > p->manaCost))
                            break;
                    }
                }
            }
            // The running mana sum only steers the filler loop and is not handed over.
            if (CSpell* spell = spells->CreateSpellFromRunes(p, chosen))
                out.emplace_back(spell);
        }
    }
}

// True with a null material means that none is needed; false means that no listed material of the
// class has enough stock.
bool CTradeCatalog::ChooseMaterial(const CItemPrototype& prototype, const CItemMaterial*& material)
{
    material = nullptr;
    if (strcasecmp(prototype.materialClass.c_str(), "none") == 0)
        return true;
    std::vector<SMaterialEntry*> candidates;
    // The class must match exactly here, unlike the "none" test, which ignores case. Pointers to
    // the entries are collected so that the stock itself can be reduced below.
    for (SMaterialEntry& entry : m_Materials)
        if (entry.material->materialClass == prototype.materialClass &&
            int64_t(entry.current) >= int64_t(prototype.materialAmount))
            candidates.push_back(&entry);
    if (candidates.empty())
        return false;
    // The favoured material price is a seventh of the item price, and the window reaches equally
    // far on both sides, up to a fifth. An item price of 70 gives a = 10, b = 14 and a window from
    // 6 to 14.
    const float v = prototype.price;
    const float a = v * 0.14285715f;
    const float b = v * 0.2f;
    SMaterialEntry* taken = nullptr;
    for (SMaterialEntry* entry : candidates) {
        const float w = entry->material->price;
        int64_t chance = 10;
        // Within the window the chance falls from 110 at the centre to 10 at the edges. For a = 10
        // and b = 14, a material price of 12 gives 110 - 50 = 60.
        if (2 * a - b <= w && w <= b)
            chance = TruncateToInt(110.0f - std::fabs((w - a) / (a - b) * 100.0f));
        // The draw runs from 1 to 100 and must be below the chance, so 110 passes every time and
        // 10 passes for 1 to 9. Candidates are tried in list order and the first to pass is taken.
        if ((int64_t(CrtRand()) * 100 / kCrtRandMax) % 100 + 1 < chance) {
            taken = entry;
            break;
        }
    }
    // When every candidate failed its draw, a random one is used, so lack of luck alone does not
    // lose the item.
    if (taken == nullptr) {
        Shuffle(candidates);
        taken = candidates.front();
    }
    // The candidate test ensured that the stock covers this amount. Later items in the same
    // restock see the reduced count.
    taken->current -= static_cast<int32_t>(prototype.materialAmount);
    material = taken->material;
    return true;
}

// Appends one item per picked record, except for wands, records without a material in stock and
// failed constructions. The result can thus be shorter than the number drawn.
template <class Record>
void CTradeCatalog::GenerateFinished(const std::vector<const Record*>& list, int32_t minimum, int32_t maximum,
                                     ItemList& out)
{
    CItemConstructor* constructor = m_Owner != nullptr ? m_Owner->GetItemConstructor() : nullptr;
    CItemManager* items = m_Owner != nullptr ? m_Owner->GetItemManager() : nullptr;
    if (constructor == nullptr || items == nullptr)
        return;
    const int32_t n = RandomCount(minimum, maximum);
    for (const Record* p : Pick(list, n)) {
        if (p->category == "wand")
            continue;
        // The manager is set before construction begins and cleared on both ways out of it, so the
        // shared constructor does not keep it between items.
        constructor->SetManager(items);
        constructor->BeginCreateItem(p->GetItemType(), -1);
        constructor->SetPrototype(p);
        const CItemMaterial* material = nullptr;
        // This also reduces the stock. On failure the open construction must be cancelled before
        // the next record begins one.
        if (!ChooseMaterial(*p, material)) {
            constructor->CancelCreate();
            constructor->SetManager(nullptr);
            continue;
        }
        constructor->SetMaterial(material);
        SpellList composed;
        const bool armed = p->GetItemType() == static_cast<int32_t>(ItemType::Weapon) ||
                           p->GetItemType() == static_cast<int32_t>(ItemType::Armor);
        float limit = 0, capacity = 0;
        // The order of the tests matters: the random draw is spent only on weapons and armour, and
        // draws 0 to 49 let a spell be tried.
        if (armed && RandomWord() % 101 < 50 && constructor->GetSpellLimits(limit, capacity)) {
            // All eight skills get the same limit, so the budget does not depend on which skill a
            // prototype uses.
            const float levels[kSkillCount] = {limit, limit, limit, limit, limit, limit, limit, limit};
            ComposeSpells(levels, 0, composed);
            if (!composed.empty()) {
                CSpell* spell = composed.size() == 1 ? composed[0].Get() : composed[RandomWord() % composed.size()].Get();
                // A spell costing more mana than the capacity is dropped without a second try, and
                // the item is finished without one.
                if (spell->manaCost <= capacity)
                    constructor->SetSpell(spell);
            }
        }
        const auto* quick = dynamic_cast<const CQuickItemPrototype*>(p);
        // These items come in counts of 20 to 49; the remainder folds a scaled draw of 30 back to
        // 0.
        if (quick != nullptr && quick->kind == CQuickItemPrototype::kSpellTextKind)
            constructor->SetCount(20 + static_cast<int32_t>((int64_t(CrtRand()) * 30 / kCrtRandMax) % 30));
        CItem* item = constructor->EndCreate();
        constructor->SetManager(nullptr);
        if (item != nullptr)
            out.emplace_back(item);
    }
}

void CTradeCatalog::GenerateWeapons(int32_t minimum, int32_t maximum, ItemList& out)
{
    // Must come first, since the generation below composes spells from the maps this fills.
    PrepareTemplates(CSpellDatabase::kWeaponTemplates);
    GenerateFinished(m_Weapons, minimum, maximum, out);
}

void CTradeCatalog::GenerateArmor(int32_t minimum, int32_t maximum, ItemList& out)
{
    PrepareTemplates(CSpellDatabase::kArmorTemplates);
    GenerateFinished(m_Armors, minimum, maximum, out);
}

// No template table is prepared, because spells are composed only for records of the weapon and
// armour types.
void CTradeCatalog::GenerateQuickItems(int32_t minimum, int32_t maximum, ItemList& out)
{
    GenerateFinished(m_QuickItems, minimum, maximum, out);
}

CItem* CTradeCatalog::MakeLoot(const char* prototypeName, const CItemMaterial* material, int32_t count)
{
    CItemConstructor* constructor = m_Owner != nullptr ? m_Owner->GetItemConstructor() : nullptr;
    CItemManager* items = m_Owner != nullptr ? m_Owner->GetItemManager() : nullptr;
    const CLootPrototype* prototype = g_itemDatabase.FindLootPrototype(prototypeName);
    // Everything is tested before the construction begins, so a null return here leaves none open.
    if (constructor == nullptr || items == nullptr || prototype == nullptr)
        return nullptr;
    constructor->SetManager(items);
    constructor->BeginCreateItem(static_cast<int32_t>(ItemType::Loot), -1);
    constructor->SetPrototype(prototype);
    constructor->SetMaterial(material);
    constructor->SetCount(count);
    CItem* item = constructor->EndCreate();
    constructor->SetManager(nullptr);
    return item;
}

// The bounds set the count within each item, not the number of items. Three targets with bounds 1
// and 2 give three items, each holding one or two.
void CTradeCatalog::GenerateInstructions(const char* lootName, const std::vector<int>& targets, int32_t minimum,
                                         int32_t maximum, ItemList& out)
{
    for (int target : targets) {
        // The cast also covers a null from MakeLoot, so both a failed construction and another
        // item class skip the target.
        auto* loot = dynamic_cast<CItemLoot*>(MakeLoot(lootName, nullptr, RandomCount(minimum, maximum)));
        if (loot == nullptr)
            continue;
        loot->targetIndex = target;
        out.emplace_back(loot);
    }
}

void CTradeCatalog::GenerateWeaponInstructions(int32_t minimum, int32_t maximum, ItemList& out)
{
    std::vector<int> targets;
    // Targets are positions in the database table, not in the catalog's own list.
    for (const CWeaponPrototype* p : m_Weapons)
        targets.push_back(g_itemDatabase.weapons.IndexOf(p));
    GenerateInstructions("instruction weapon", targets, minimum, maximum, out);
}

void CTradeCatalog::GenerateArmorInstructions(int32_t minimum, int32_t maximum, ItemList& out)
{
    std::vector<int> targets;
    for (const CArmorPrototype* p : m_Armors)
        targets.push_back(g_itemDatabase.armors.IndexOf(p));
    GenerateInstructions("instruction armor", targets, minimum, maximum, out);
}

void CTradeCatalog::GenerateQuickItemInstructions(int32_t minimum, int32_t maximum, ItemList& out)
{
    std::vector<int> targets;
    // Quick items of the scroll category get no instructions.
    for (const CQuickItemPrototype* p : m_QuickItems)
        if (p->category != "scroll")
            targets.push_back(g_itemDatabase.quickItems.IndexOf(p));
    GenerateInstructions("instruction quick item", targets, minimum, maximum, out);
}

void CTradeCatalog::GenerateMaterials(int32_t minimum, int32_t maximum, ItemList& out)
{
    // The arguments bound how many materials are offered, while each entry's own bounds set its
    // count. The current stock is neither read nor reduced here.
    for (const SMaterialEntry& entry : Pick(m_Materials, RandomCount(minimum, maximum)))
        if (CItem* item = MakeLoot("material", entry.material, RandomCount(entry.minimum, entry.maximum)))
            out.emplace_back(item);
}

void CTradeCatalog::GenerateSpellPrototypes(int32_t minimum, int32_t maximum, ItemList& out)
{
    std::vector<int> targets;
    // The key is turned into a database index, which the loot item keeps as its target.
    for (const CSpellPrototype* p : m_SpellPrototypes)
        targets.push_back(g_spellDatabase.FindPrototypeIndex(p->key));
    GenerateInstructions("prototype", targets, minimum, maximum, out);
}

void CTradeCatalog::GenerateRunes(int32_t minimum, int32_t maximum, ItemList& out)
{
    std::vector<int> targets;
    for (const CRuneRecord* r : m_Runes)
        targets.push_back(g_spellDatabase.FindRuneIndex(r->Code()));
    GenerateInstructions("rune", targets, minimum, maximum, out);
}

void CTradeCatalog::GenerateSpellItems(ItemList& out)
{
    CItemManager* items = m_Owner != nullptr ? m_Owner->GetItemManager() : nullptr;
    CSpellManager* spells = m_Owner != nullptr ? m_Owner->GetSpellManager() : nullptr;
    if (items == nullptr || spells == nullptr)
        return;
    PrepareTemplates(CSpellDatabase::kSpellItemTemplates);
    SpellList composed;
    // Each attempt starts from an empty list, and the loop ends early once there are at least as
    // many spells as listed prototypes. Otherwise the tenth result is used, even if an earlier one
    // was larger.
    for (int attempt = 0; attempt < 10; ++attempt) {
        composed.clear();
        ComposeSpells(m_HighestSkills, 50, composed);
        if (composed.size() >= m_SpellPrototypes.size())
            break;
    }
    const int container = g_itemDatabase.quickItems.IndexOf(g_itemDatabase.FindQuickItemPrototype("spell container"));
    for (const CInstanceRef<CSpell>& spell : composed) {
        // The item is made by the manager directly, with the container's table index, and the
        // spell is attached afterwards.
        CItem* item = items->CreateItem(static_cast<int32_t>(ItemType::Spell), container, 0, -1);
        if (item == nullptr)
            continue;
        item->SetSpell(spell.Get());
        out.emplace_back(item);
    }
}
