// Every item of the game (weapon, armour piece, quick-use item, quest item, loot, spell scroll) is
// an instance of one of the six classes over CItem, registered in the item manager of whoever holds
// it. An item keeps no pointer to its prototype: its kind word holds the prototype index (high 16
// bits) and the material id (low 16 bits), and the values computed from both when it was built are
// copied into it. The registration type number is the item type.
#pragma once
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "core/objects/InstanceRef.h"
#include "core/resources/TextManager.h"
#include "world/items/ItemDatabase.h"
#include "world/items/OwnerRef.h"
#include "world/units/UnitServices.h"

class CSpell;
class CSpellManager;

// The tag an item answers for the interface: (8, quest-item key, 0) for quest items, else zeros.
struct SItemTag {
    int32_t code = 0;
    int32_t value = 0;
    int32_t reserved = 0;
};

class CItem : public CUnitItem, public CTextItem {
public:
    static constexpr float kRechargeRate = 0.001f;
    static constexpr int32_t kNoPrototypeKind = INT_MAX;

    ~CItem() override;

    int Init() override;
    void Done() override;
    // One tick of recharging: 0 once the charge is full.
    int Segment() override;
    void Load(CDataStream& stream) override;
    void Save(CDataStream& stream) override;

    // Takes over the record the constructor computed from prototype and material.
    virtual void InitFromPrototype(const CItemPrototype& record);
    // Same item type, kind word, values and spell; recharge rate and count do not count.
    virtual bool IsSame(const CItem& other) const;
    // Copies this item into another of the same type (count 1, the spell cloned into the spell
    // manager); 0 and nothing changed for another type.
    virtual int CopyFrom(CItem& target, CSpellManager* spellManager) const;
    virtual float GetValue() const { return value; }
    // The figure worn or held by a unit.
    virtual std::string GetFigureName() const { return {}; }
    virtual std::string GetPictureName() const { return {}; }
    // The texture of its interface figure.
    virtual std::string GetTextureName() const { return {}; }
    // The figure shown in inventory panels.
    virtual std::string GetInterfaceFigureName() const { return {}; }
    virtual SItemTag GetItemTag() const { return {}; }

    ItemType GetItemType() const { return static_cast<ItemType>(GetType()); }
    // The prototype record from the item type and the high 16 bits of the kind word; null for a
    // spell item or an index past its table.
    const CItemPrototype* GetPrototype() const;
    int GetPrototypeIndex() const { return static_cast<int>(static_cast<uint32_t>(GetUserValue()) >> 16); }
    int GetMaterialIndex() const { return GetUserValue() & 0xFFFF; }
    // Exchanges the spell; the value loses the old spell's price and gains the new one's.
    void SetSpell(CSpell* spell);
    // The same exchange without touching the value (spells that come with the prototype).
    void AttachSpell(CSpell* spell);
    CSpell* GetSpell() const { return m_Spell.Get(); }
    // A copy registered in this item's manager under a new key, or null.
    CItem* Duplicate(CSpellManager* spellManager);
    void SetCount(int32_t n) { count = n; }

    // What units read.
    float GetDurability() const override { return durability; }
    void SetDurability(float d) override { durability = d; }
    float GetMaxDurability() const override { return maxDurability; }
    // Items have no hardness of their own: wear is never divided.
    int32_t GetHardness() const override { return 0; }
    int32_t GetCount() const override { return count; }
    float GetWeight() const override { return weight; }
    int32_t GetSlot() const override { return -1; }
    const float* GetProtection(int vector) const override;
    int32_t GetFlagWord(int) const override { return 0; }
    uint8_t GetMeleeBonus() const override { return 0; }
    uint8_t GetRangedBonus() const override { return 0; }
    uint8_t GetUseSkillBonus(int) const override { return 0; }
    int32_t GetKindWord() const override { return GetUserValue(); }
    float GetCharge() const override { return charge; }
    // The charge one use of a wand takes: the mana cost of its spell.
    float GetRequiredCharge() const override;
    int32_t GetPrototypeKind() const override;
    int32_t GetWeaponType() const override { return 0; }
    CUnitSpell* GetSpellRecord() const override;

    float durability = -1;
    float maxDurability = -1;
    float charge = -1;
    float chargeCapacity = -1;
    float rechargeRate = -1;
    float weight = -1;
    float value = -1;
    float extraValue = -1;
    int32_t spellSkillLimit = 0;
    int32_t count = 1;
    // Set on a world item that is a copy of a hero record's item; a new one lets go of the old.
    CSharedRef<COwnerRef> ownerRef;
    // What the inventory screens keep on an item (its figure's turn, a trader's mark); null until a
    // screen first shows the item. It stays with this item and is not copied into duplicates.
    CSharedRef<CCloneable> interfaceData;

protected:
    // The fields every item saves, read into a copy so that a short stream changes nothing.
    struct SState {
        int32_t kindWord = 0;
        float values[8] = {};
        int32_t spellKey = -1;
        int32_t count = 0;
        int32_t spellSkillLimit = 0;
    };
    void ReadState(CDataStream& stream, SState& state) const;
    void ApplyState(const SState& state);
    // The figure number of the item's own prototype, -1 without one.
    int32_t GetFigureNumber() const;

private:
    CInstanceRef<CSpell> m_Spell;
};

class CItemWeapon : public CItem {
public:
    void Load(CDataStream& stream) override;
    void Save(CDataStream& stream) override;
    const char* GetClassName() const override { return "CItemWeapon"; }
    ClassId GetClassId() const override { return ClassId::CItemWeapon; }
    void InitFromPrototype(const CItemPrototype& record) override;
    bool IsSame(const CItem& other) const override;
    int CopyFrom(CItem& target, CSpellManager* spellManager) const override;
    std::string GetFigureName() const override;
    std::string GetPictureName() const override;
    std::string GetTextureName() const override { return "unhuma" + GetFigureName(); }
    std::string GetInterfaceFigureName() const override;
    bool GetTextKeys(STextItemKeys& keys) const override;

    uint8_t GetMeleeBonus() const override;
    uint8_t GetRangedBonus() const override;
    int32_t GetWeaponType() const override { return GetPrototypeType(); }

    const CWeaponPrototype* GetWeaponPrototype() const { return g_itemDatabase.weapons.Get(GetPrototypeIndex()); }
    int32_t GetPrototypeType() const;
    // The prototype's damage by kind; zeros without a prototype.
    void GetPrototypeDamage(float out[kDamageKindCount]) const;
    // One damage roll in [minimum, minimum + range].
    float RollDamage() const;

    int32_t attackExtra = 0;
    float minDamage = -1;
    float damageRange = -1;
    float reach = -1;
};

class CItemArmor : public CItem {
public:
    void Load(CDataStream& stream) override;
    void Save(CDataStream& stream) override;
    const char* GetClassName() const override { return "CItemArmor"; }
    ClassId GetClassId() const override { return ClassId::CItemArmor; }
    void InitFromPrototype(const CItemPrototype& record) override;
    bool IsSame(const CItem& other) const override;
    int CopyFrom(CItem& target, CSpellManager* spellManager) const override;
    std::string GetFigureName() const override;
    std::string GetPictureName() const override;
    std::string GetTextureName() const override { return "unhuma" + GetFigureName(); }
    std::string GetInterfaceFigureName() const override;
    bool GetTextKeys(STextItemKeys& keys) const override;

    int32_t GetSlot() const override;
    const float* GetProtection(int vector) const override { return vector == 2 ? protection[1] : protection[0]; }
    int32_t GetFlagWord(int word) const override { return static_cast<int32_t>(word == 2 ? flags[1] : flags[0]); }
    // 2 for body slots 0 to 2, 1 for the others: the armour layer of the body parts it fills.
    int GetLayer() const;

    float protection[2][kDamageKindCount] = {};
    uint32_t flags[2] = {};
};

// Quick items; spell items and quest items keep the same one number after the common fields.
class CItemQuick : public CItem {
public:
    void Load(CDataStream& stream) override;
    void Save(CDataStream& stream) override;
    const char* GetClassName() const override { return "CItemQuick"; }
    ClassId GetClassId() const override { return ClassId::CItemQuick; }
    void InitFromPrototype(const CItemPrototype& record) override;
    bool IsSame(const CItem& other) const override;
    int CopyFrom(CItem& target, CSpellManager* spellManager) const override;
    std::string GetTextureName() const override;
    std::string GetInterfaceFigureName() const override;
    bool GetTextKeys(STextItemKeys& keys) const override;
    uint8_t GetUseSkillBonus(int n) const override;

    // The quick item's use value, or the quest item's key.
    int32_t useValue = 0;
};

class CItemQuest : public CItemQuick {
public:
    const char* GetClassName() const override { return "CItemQuest"; }
    ClassId GetClassId() const override { return ClassId::CItemQuest; }
    void InitFromPrototype(const CItemPrototype& record) override;
    std::string GetTextureName() const override;
    std::string GetInterfaceFigureName() const override;
    SItemTag GetItemTag() const override { return {8, useValue, 0}; }
    bool GetTextKeys(STextItemKeys& keys) const override;
    uint8_t GetUseSkillBonus(int) const override { return 0; }
};

class CItemSpell : public CItemQuick {
public:
    const char* GetClassName() const override { return "CItemSpell"; }
    ClassId GetClassId() const override { return ClassId::CItemSpell; }
    std::string GetTextureName() const override;
    std::string GetInterfaceFigureName() const override { return "initqi1item"; }
    bool GetTextKeys(STextItemKeys& keys) const override;
    uint8_t GetUseSkillBonus(int) const override { return 0; }
};

class CItemLoot : public CItem {
public:
    void Load(CDataStream& stream) override;
    void Save(CDataStream& stream) override;
    const char* GetClassName() const override { return "CItemLoot"; }
    ClassId GetClassId() const override { return ClassId::CItemLoot; }
    void InitFromPrototype(const CItemPrototype& record) override;
    bool IsSame(const CItem& other) const override;
    int CopyFrom(CItem& target, CSpellManager* spellManager) const override;
    float GetValue() const override;
    std::string GetTextureName() const override;
    std::string GetInterfaceFigureName() const override;
    bool GetTextKeys(STextItemKeys& keys) const override;

    int32_t lootKind = 0;
    int32_t instructionKind = 0;
    int32_t targetIndex = 0;
};

// Appends the item to the first list and, when it carries a spell, the spell to the second.
void AppendItemAndAttachment(std::vector<CItem*>& items, std::vector<CSpell*>& spells, CItem* item);

// The weapon rules by kind word (prototype in the high, material in the low 16 bits).
int32_t GetWeaponTypeByKind(int32_t kindWord);
float GetWeaponMinDamage(int32_t kindWord);
float GetWeaponMaxDamage(int32_t kindWord);
float GetWeaponWeight(int32_t kindWord);
// The first kind with damage; 6 when the prototype deals none.
int GetWeaponDamageKind(int32_t kindWord);
float GetWeaponStatA(int32_t kindWord);
float GetWeaponStatB(int32_t kindWord);
// The wielder's bonus for a weapon class: the melee byte for classes 0..4 and 8, the ranged byte
// for 5 and 6; 0 for other classes and a missing prototype.
float GetWeaponClassBonus(int32_t kindWord);

// Figure names of weapons and armour: "%s_%.2d.%s.%d"; empty when the prototype or material is missing.
std::string FormatWeaponFigureName(int prototypeIndex, int materialIndex);
std::string FormatArmorFigureName(int prototypeIndex, int materialIndex);
bool GetWeaponBaseFigureName(int prototypeIndex, std::string& out);
void ListWeaponFigureParts(int prototypeIndex, std::vector<std::string>& out);
int32_t GetArmorPaintOrder(int prototypeIndex);
// The two-letter codes of weapon types and armour slots ("sw", "hl"...).
const char* GetWeaponTypeCode(int32_t type);
const char* GetArmorSlotCode(int32_t slot);
