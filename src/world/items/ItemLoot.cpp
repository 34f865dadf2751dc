// Loot: plain loot, materials and building instructions (a weapon, armour or quick-item shape, a
// spell prototype or a rune). Instructions and materials name their target by an index into the
// table their kinds select.
#include "core/streams/DataStream.h"
#include "world/items/Item.h"
#include "world/items/ItemNames.h"
#include "world/items/SpellDatabase.h"

namespace {

// The numbers are stored in instructionKind and written to streams as they are, and
// InstructionTarget in the item manager switches on the same values as plain literals. A changed
// or reordered value would make saved instructions point into another table.
enum Instruction { kWeaponShape = 0, kArmorShape = 1, kQuickShape = 2, kSpellPrototype = 3, kRune = 4 };

} // namespace

// The three loot numbers follow the common item fields in exactly the order in which Load reads
// them back, so both methods must change together.
void CItemLoot::Save(CDataStream& stream)
{
    CItem::Save(stream);
    stream.WriteInt32(lootKind);
    stream.WriteInt32(instructionKind);
    stream.WriteInt32(targetIndex);
}

// Everything is read into locals first and stored only once the stream still reports success.
// After a failed read the loot fields therefore keep their earlier values instead of a mix of old
// and new ones.
void CItemLoot::Load(CDataStream& stream)
{
    SState state;
    ReadState(stream, state);
    const int32_t kind = stream.ReadInt32();
    const int32_t instruction = stream.ReadInt32();
    const int32_t target = stream.ReadInt32();
    if (!stream.IsOk())
        return;
    ApplyState(state);
    lootKind = kind;
    instructionKind = instruction;
    targetIndex = target;
}

// A record of another prototype class sets up only the common part and leaves the three loot
// numbers untouched.
void CItemLoot::InitFromPrototype(const CItemPrototype& record)
{
    CItem::InitFromPrototype(record);
    if (const auto* loot = dynamic_cast<const CLootPrototype*>(&record)) {
        lootKind = loot->lootKind;
        instructionKind = loot->instructionKind;
        targetIndex = loot->targetIndex;
    }
}

// Equality needs the same class, equal common fields and the same target, so two instructions for
// different weapons differ even when everything else matches.
bool CItemLoot::IsSame(const CItem& other) const
{
    if (&other == this)
        return true;
    const auto* o = dynamic_cast<const CItemLoot*>(&other);
    return o != nullptr && CItem::IsSame(other) && lootKind == o->lootKind && instructionKind == o->instructionKind &&
           targetIndex == o->targetIndex;
}

// Returns 1 on success and 0 on failure. The class of the target is checked before the common copy
// runs, so a target of another class is not touched, and the loot numbers are written only after
// the common copy has succeeded.
int CItemLoot::CopyFrom(CItem& target, CSpellManager* spellManager) const
{
    auto* t = dynamic_cast<CItemLoot*>(&target);
    if (t == nullptr || !CItem::CopyFrom(target, spellManager))
        return 0;
    t->lootKind = lootKind;
    t->instructionKind = instructionKind;
    t->targetIndex = targetIndex;
    return 1;
}

// The price comes from a different place for each kind: plain loot has its own value, a material
// uses its material record, and an instruction uses the record it teaches. A kind outside the
// known ones gives -1, which callers can tell from the 0 of a missing target.
float CItemLoot::GetValue() const
{
    const int i = targetIndex;
    if (lootKind == CLootPrototype::kPlainLoot)
        return value;
    // Targets that are missing are worth nothing.
    if (lootKind == CLootPrototype::kMaterialLoot) {
        const CItemMaterial* m = g_itemDatabase.materials.Get(i);
        return m != nullptr ? m->price : 0.0f;
    }
    if (lootKind != CLootPrototype::kInstructionLoot)
        return -1.0f;
    const CItemPrototype* p = nullptr;
    // The same index means a different record in each table: with targetIndex 3, kind 1 prices the
    // armour at position 3 and kind 4 the rune at position 3. The three shapes share the final
    // return through p, while spells and runes return from their own records.
    switch (instructionKind) {
    case kWeaponShape: p = g_itemDatabase.weapons.Get(i); break;
    case kArmorShape: p = g_itemDatabase.armors.Get(i); break;
    case kQuickShape: p = g_itemDatabase.quickItems.Get(i); break;
    case kSpellPrototype: {
        const CSpellPrototype* s = g_spellDatabase.GetPrototype(i);
        return s != nullptr ? s->price : 0.0f;
    }
    case kRune: {
        const CRuneRecord* r = g_spellDatabase.GetRune(i);
        return r != nullptr ? r->price : 0.0f;
    }
    default:
        return -1.0f;
    }
    return p != nullptr ? p->price : 0.0f;
}

// Materials and runes put the target index itself into the name without a lookup, so index 7 gives
// "material0007" or "modifier0007" even if no such record exists. The shapes and spell prototypes
// need their record and give an empty string without it.
std::string CItemLoot::GetTextureName() const
{
    const int i = targetIndex;
    if (lootKind == CLootPrototype::kMaterialLoot)
        return FormatText("material%04d", i);
    if (lootKind != CLootPrototype::kInstructionLoot)
        return FormatText("litem%04d", GetFigureNumber());
    switch (instructionKind) {
    case kWeaponShape:
        // A weapon with shapeCode 1, figureNumber 3 and figureVariant 2 gives "ax_03.2". No
        // material code appears, since an instruction stands for the shape alone.
        if (const CWeaponPrototype* w = g_itemDatabase.weapons.Get(i))
            return FormatText("%s_%.2d.%d", GetWeaponTypeCode(w->shapeCode), w->figureNumber, w->figureVariant);
        return {};
    case kArmorShape:
        if (const CArmorPrototype* a = g_itemDatabase.armors.Get(i))
            return FormatText("%s_%.2d.%d", GetArmorSlotCode(a->shapeCode), a->figureNumber, a->figureVariant);
        return {};
    case kQuickShape:
        if (const CQuickItemPrototype* q = g_itemDatabase.quickItems.Get(i))
            return FormatText("qitem%04d", q->figureNumber);
        return {};
    case kSpellPrototype:
        if (const CSpellPrototype* s = g_spellDatabase.GetPrototype(i))
            return FormatText("prototype%04d", s->pictureNumber);
        return {};
    case kRune:
        return FormatText("modifier%04d", i);
    default:
        return {};
    }
}

// Unlike the texture names, the numbers here are not padded and the figure variant is left out:
// shapeCode 0 with figureNumber 3 gives "initwesw3weapon".
std::string CItemLoot::GetInterfaceFigureName() const
{
    const int i = targetIndex;
    if (lootKind == CLootPrototype::kMaterialLoot)
        return FormatText("initlimt%ditem", i);
    if (lootKind != CLootPrototype::kInstructionLoot)
        return FormatText("initlitr%ditem", GetFigureNumber());
    switch (instructionKind) {
    case kWeaponShape:
        if (const CWeaponPrototype* w = g_itemDatabase.weapons.Get(i))
            return FormatText("initwe%s%dweapon", GetWeaponTypeCode(w->shapeCode), w->figureNumber);
        return {};
    case kArmorShape:
        if (const CArmorPrototype* a = g_itemDatabase.armors.Get(i))
            return FormatText("initar%s%darmor", GetArmorSlotCode(a->shapeCode), a->figureNumber);
        return {};
    case kQuickShape:
        if (const CQuickItemPrototype* q = g_itemDatabase.quickItems.Get(i))
            return FormatText("initqi%ditem", q->figureNumber);
        return {};
    case kSpellPrototype:
    case kRune:
        // Both kinds share one fixed figure and skip the lookup, so even a missing target has a
        // name here.
        return "initqi1item";
    default:
        return {};
    }
}

// Returns false, with the keys untouched, only when the loot kind or instruction kind is unknown.
// A missing target still returns true, and its entry is then just the prefix, such as "instr ".
bool CItemLoot::GetTextKeys(STextItemKeys& keys) const
{
    const int i = targetIndex;
    auto part = [](const CItemPrototype* p) { return p != nullptr ? TextNamePart(p->name) : std::string(); };
    if (lootKind == CLootPrototype::kPlainLoot) {
        keys.entry = "litem " + part(GetPrototype());
        keys.kindKey = "item_loot";
    } else if (lootKind == CLootPrototype::kMaterialLoot) {
        const CItemMaterial* m = g_itemDatabase.materials.Get(i);
        keys.entry = "material " + (m != nullptr ? TextNamePart(m->name) : "");
        keys.kindKey = "item_material";
    } else if (lootKind == CLootPrototype::kInstructionLoot && instructionKind == kWeaponShape) {
        keys.entry = "instr " + part(g_itemDatabase.weapons.Get(i));
        keys.kindKey = "item_weapon_shape";
    } else if (lootKind == CLootPrototype::kInstructionLoot && instructionKind == kArmorShape) {
        const CArmorPrototype* a = g_itemDatabase.armors.Get(i);
        keys.entry = "instr " + part(a);
        // Shape codes 0 to 2 count as upper armour. Every other code, and a missing record, falls
        // to the lower key.
        keys.kindKey = a != nullptr && a->shapeCode >= 0 && a->shapeCode <= 2 ? "item_armor_shape_upper"
                                                                              : "item_armor_shape_lower";
    } else if (lootKind == CLootPrototype::kInstructionLoot && instructionKind == kQuickShape) {
        keys.entry = "instr " + part(g_itemDatabase.quickItems.Get(i));
        keys.kindKey = "item_wand_shape";
    } else if (lootKind == CLootPrototype::kInstructionLoot && instructionKind == kSpellPrototype) {
        const CSpellPrototype* s = g_spellDatabase.GetPrototype(i);
        // Spell and rune names are appended as stored, without TextNamePart, so their capitals and
        // blanks stay in the entry.
        keys.entry = "spell " + (s != nullptr ? s->name : "");
        keys.kindKey = "item_prototype";
    } else if (lootKind == CLootPrototype::kInstructionLoot && instructionKind == kRune) {
        const CRuneRecord* r = g_spellDatabase.GetRune(i);
        keys.entry = "modifier " + (r != nullptr ? r->name : "");
        keys.kindKey = "item_modifier";
    } else {
        return false;
    }
    return true;
}
