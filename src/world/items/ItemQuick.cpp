// Quick-use items, quest items and spell items: the common fields and one number after them.
#include <strings.h>

#include "core/streams/DataStream.h"
#include "world/items/Item.h"
#include "world/items/ItemNames.h"
#include "world/items/Spell.h"
#include "world/items/SpellDatabase.h"

// The use value follows the common fields, where Load expects it.
void CItemQuick::Save(CDataStream& stream)
{
    CItem::Save(stream);
    stream.WriteInt32(useValue);
}

// Reads to the end before storing anything, so a stream that fails midway leaves useValue as it
// was.
void CItemQuick::Load(CDataStream& stream)
{
    SState state;
    ReadState(stream, state);
    const int32_t v = stream.ReadInt32();
    if (!stream.IsOk())
        return;
    ApplyState(state);
    useValue = v;
}

void CItemQuick::InitFromPrototype(const CItemPrototype& record)
{
    CItem::InitFromPrototype(record);
    if (const auto* quick = dynamic_cast<const CQuickItemPrototype*>(&record))
        useValue = quick->useValue;
}

bool CItemQuick::IsSame(const CItem& other) const
{
    if (&other == this)
        return true;
    const auto* o = dynamic_cast<const CItemQuick*>(&other);
    return o != nullptr && CItem::IsSame(other) && useValue == o->useValue;
}

// A target of another class is refused before any copying. The use value is written only after the
// common copy succeeds.
int CItemQuick::CopyFrom(CItem& target, CSpellManager* spellManager) const
{
    auto* t = dynamic_cast<CItemQuick*>(&target);
    if (t == nullptr || !CItem::CopyFrom(target, spellManager))
        return 0;
    t->useValue = useValue;
    return 1;
}

// An item whose material class is "none", in any letter case, or which has no prototype gets the
// bare name. Otherwise the material's code is appended: figureNumber 12 with code "ir" gives
// "qitem0012.ir", and a missing material gives "qitem0012.uq".
std::string CItemQuick::GetTextureName() const
{
    const CItemPrototype* p = GetPrototype();
    if (p != nullptr && strcasecmp(p->materialClass.c_str(), "none") != 0) {
        const CItemMaterial* m = g_itemDatabase.materials.Get(GetMaterialIndex());
        return FormatText("qitem%04d.%s", p->figureNumber, m != nullptr ? m->figureCode.c_str() : "uq");
    }
    return FormatText("qitem%04d", GetFigureNumber());
}

std::string CItemQuick::GetInterfaceFigureName() const { return FormatText("initqi%ditem", GetFigureNumber()); }

// Only n from 0 to 2 selects a bonus. Any other n, or a missing prototype, gives 0 instead of
// reading past the array.
uint8_t CItemQuick::GetUseSkillBonus(int n) const
{
    const CQuickItemPrototype* p = g_itemDatabase.quickItems.Get(GetPrototypeIndex());
    return p != nullptr && n >= 0 && n < 3 ? p->useSkillBonus[n] : 0;
}

// A prototype whose spell text is "none" is named as a potion, without a material. All others get
// both names in the entry, and only wands among them set a kind key and a title.
bool CItemQuick::GetTextKeys(STextItemKeys& keys) const
{
    const CQuickItemPrototype* p = g_itemDatabase.quickItems.Get(GetPrototypeIndex());
    if (p != nullptr && strcasecmp(p->spellText.c_str(), "none") == 0) {
        keys.entry = "qitem " + TextNamePart(p->name);
        keys.kindKey = "item_potion";
        return true;
    }
    const CItemMaterial* m = g_itemDatabase.materials.Get(GetMaterialIndex());
    keys.entry = "qitem " + (p != nullptr ? TextNamePart(p->name) : "") + " " + (m != nullptr ? TextNamePart(m->name) : "");
    if (p != nullptr && p->kind == CQuickItemPrototype::kWandKind) {
        keys.kindKey = "item_wand";
        keys.withTitle = true;
        const CSpellPrototype* spell = GetSpell() != nullptr ? GetSpellPrototype(*GetSpell()) : nullptr;
        // A wand without a known spell still sets withTitle, but titleEntry is then not written.
        if (spell != nullptr)
            keys.titleEntry = "spell " + spell->name;
    }
    return true;
}

// For quest items useValue holds the quest item key of the prototype, not an amount.
void CItemQuest::InitFromPrototype(const CItemPrototype& record)
{
    CItem::InitFromPrototype(record);
    if (const auto* quest = dynamic_cast<const CQuestItemPrototype*>(&record))
        useValue = quest->questItemKey;
}

std::string CItemQuest::GetTextureName() const { return FormatText("quitem%04d", GetFigureNumber()); }

std::string CItemQuest::GetInterfaceFigureName() const { return FormatText("initqu%ditem", GetFigureNumber()); }

bool CItemQuest::GetTextKeys(STextItemKeys& keys) const
{
    const CItemPrototype* p = GetPrototype();
    keys.entry = "questitem " + (p != nullptr ? TextNamePart(p->name) : "");
    keys.kindKey = "item_quest";
    return true;
}

namespace {

// Null covers two cases, an item with no spell and a spell without a prototype, so a caller that
// must tell them apart checks GetSpell itself.
const CSpellPrototype* CarriedPrototype(const CItem& item)
{
    return item.GetSpell() != nullptr ? GetSpellPrototype(*item.GetSpell()) : nullptr;
}

} // namespace

// Without a prototype the number is -1, which the padding turns into "spell-001", so the result is
// never empty.
std::string CItemSpell::GetTextureName() const
{
    const CSpellPrototype* p = CarriedPrototype(*this);
    return FormatText("spell%04d", p != nullptr ? p->pictureNumber : -1);
}

// Fails only when no spell is carried, leaving the keys untouched. A spell without a prototype
// still succeeds, with the bare prefix "spell " as its entry.
bool CItemSpell::GetTextKeys(STextItemKeys& keys) const
{
    if (GetSpell() == nullptr)
        return false;
    const CSpellPrototype* p = CarriedPrototype(*this);
    keys.entry = "spell " + (p != nullptr ? p->name : "");
    keys.kindKey = "item_spell";
    return true;
}
