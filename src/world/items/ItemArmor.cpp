// Armour pieces: two protection blocks, one for the first body part their slot covers and one for
// the others, and the names of the figures and textures that show them.
#include <cstring>

#include "core/streams/DataStream.h"
#include "world/items/Item.h"
#include "world/items/ItemNames.h"

const char* GetArmorSlotCode(int32_t slot)
{
    static const char* const kCodes[] = {"hl", "pl", "lg", "sh", "pt", "bt", "gl"};
    // A slot without a code of its own is named as a helmet.
    return slot >= 0 && slot <= 6 ? kCodes[slot] : "hl";
}

namespace {

// The floats go out in damage-kind order with no count in front, so ReadBlock has to take exactly
// as many; changing kDamageKindCount changes the saved layout.
void WriteBlock(CDataStream& stream, const float* block)
{
    for (int k = 0; k < kDamageKindCount; ++k)
        stream.WriteFloat(block[k]);
}

void ReadBlock(CDataStream& stream, float* block)
{
    for (int k = 0; k < kDamageKindCount; ++k)
        block[k] = stream.ReadFloat();
}

// The -1 that GetSlot returns for an unknown prototype fails this test as well, so such a piece
// counts as lower.
bool IsUpperSlot(int32_t slot) { return slot >= 0 && slot <= 2; }

} // namespace

void CItemArmor::Save(CDataStream& stream)
{
    CItem::Save(stream);
    WriteBlock(stream, protection[0]);
    WriteBlock(stream, protection[1]);
}

void CItemArmor::Load(CDataStream& stream)
{
    // State and both blocks are read into locals in the order Save wrote them, and protection is
    // overwritten only if the stream is still good after the last float. A truncated save
    // therefore cannot leave half a block behind.
    SState state;
    ReadState(stream, state);
    float blocks[2][kDamageKindCount];
    ReadBlock(stream, blocks[0]);
    ReadBlock(stream, blocks[1]);
    if (!stream.IsOk())
        return;
    ApplyState(state);
    std::memcpy(protection, blocks, sizeof protection);
}

void CItemArmor::InitFromPrototype(const CItemPrototype& record)
{
    // The base part runs for any record, while protection changes only if the record is an armour
    // prototype.
    CItem::InitFromPrototype(record);
    // The computed flag words stay with the record: saves do not carry them, so an item that took
    // them over would differ from its own reloaded copy.
    if (const auto* armor = dynamic_cast<const CArmorPrototype*>(&record))
        for (int layer = 0; layer < 2; ++layer)
            std::memcpy(protection[layer], armor->layers[layer].protection, sizeof protection[layer]);
}

bool CItemArmor::IsSame(const CItem& other) const
{
    if (&other == this)
        return true;
    const auto* o = dynamic_cast<const CItemArmor*>(&other);
    if (o == nullptr || !CItem::IsSame(other) || flags[0] != o->flags[0] || flags[1] != o->flags[1])
        return false;
    // The floats are compared exactly, without tolerance, so two pieces whose protection differs
    // only by rounding are not the same.
    for (int layer = 0; layer < 2; ++layer)
        for (int k = 0; k < kDamageKindCount; ++k)
            if (protection[layer][k] != o->protection[layer][k])
                return false;
    return true;
}

int CItemArmor::CopyFrom(CItem& target, CSpellManager* spellManager) const
{
    auto* t = dynamic_cast<CItemArmor*>(&target);
    // The class test comes before the base copy, so a target of another class is refused before
    // anything is written to it.
    if (t == nullptr || !CItem::CopyFrom(target, spellManager))
        return 0;
    std::memcpy(t->protection, protection, sizeof protection);
    // IsSame compares the flag words, so a copy without them could differ from its source.
    t->flags[0] = flags[0];
    t->flags[1] = flags[1];
    return 1;
}

int32_t CItemArmor::GetSlot() const
{
    const CArmorPrototype* p = g_itemDatabase.armors.Get(GetPrototypeIndex());
    return p != nullptr ? p->shapeCode : -1;
}

// Slot 2 gives layer 2 and slot 3 gives layer 1, as does the -1 of a missing prototype.
int CItemArmor::GetLayer() const { return IsUpperSlot(GetSlot()) ? 2 : 1; }

std::string CItemArmor::GetFigureName() const { return FormatArmorFigureName(GetPrototypeIndex(), GetMaterialIndex()); }

std::string CItemArmor::GetPictureName() const
{
    const CArmorPrototype* p = g_itemDatabase.armors.Get(GetPrototypeIndex());
    return p != nullptr && !p->lists[0].empty() ? p->lists[0].front() : std::string();
}

std::string CItemArmor::GetInterfaceFigureName() const
{
    // Slot 1 with figure number 3 gives "initarpl3armor"; the number is not padded here, unlike in
    // FormatArmorFigureName.
    return FormatText("initar%s%darmor", GetArmorSlotCode(GetSlot()), GetFigureNumber());
}

bool CItemArmor::GetTextKeys(STextItemKeys& keys) const
{
    const CArmorPrototype* p = g_itemDatabase.armors.Get(GetPrototypeIndex());
    const CItemMaterial* m = g_itemDatabase.materials.Get(GetMaterialIndex());
    // A missing record leaves its part empty but keeps the separating space, so the key still has
    // its fixed shape.
    keys.entry = "armor " + (p != nullptr ? TextNamePart(p->name) : "") + " " + (m != nullptr ? TextNamePart(m->name) : "");
    keys.kindKey = IsUpperSlot(GetSlot()) ? "item_armor_upper" : "item_armor_lower";
    return true;
}

std::string FormatArmorFigureName(int prototypeIndex, int materialIndex)
{
    const CArmorPrototype* p = g_itemDatabase.armors.Get(prototypeIndex);
    const CItemMaterial* m = g_itemDatabase.materials.Get(materialIndex);
    if (p == nullptr || m == nullptr)
        return {};
    // The figure number is padded to two digits: slot 1, number 3, material code "ab" and variant
    // 2 give "pl_03.ab.2".
    return FormatText("%s_%.2d.%s.%d", GetArmorSlotCode(p->shapeCode), p->figureNumber, m->figureCode.c_str(),
                      p->figureVariant);
}

int32_t GetArmorPaintOrder(int prototypeIndex)
{
    const CArmorPrototype* p = g_itemDatabase.armors.Get(prototypeIndex);
    return p != nullptr ? p->paintOrder : 0;
}
