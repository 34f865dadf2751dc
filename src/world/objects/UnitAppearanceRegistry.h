// The distinct looks of a zone's units, collected by the server world and sent with the zone's
// start data, so that the client can compose every skin texture and morphed figure before the first
// frame. A look is a prototype with its equipment and weapons; looks are kept twice: once per morph
// value (with the morph parameters and, for objects that are not units, their part names) and once
// regardless of morph. A look met by more than one object loses its object key (-1).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CDataStream;

// One look: the prototype and what the object wears.
struct CUnitLook {
    uint16_t prototype = 0;
    std::vector<int32_t> equipment; // 7 item type words for units of kind 50, else empty
    std::vector<int32_t> weapons;   // 4 for units of kind 50, else empty
    uint8_t currentWeapon = 255;
    int32_t objectKey = -1;

    bool SameItems(const CUnitLook& other) const
    {
        return equipment == other.equipment && weapons == other.weapons;
    }
};

struct CMorphedUnitLook {
    CUnitLook look;
    float morph[3] = {};
    std::vector<std::string> names;
};

// What the registry reads of an object.
class CLookSource {
public:
    virtual ~CLookSource() = default;
    virtual int32_t GetKey() const = 0;
    // The object's user value, which holds its prototype index.
    virtual int32_t GetUserValue() const = 0;
    virtual int32_t GetObjectKind() const = 0;
    virtual bool IsUnit() const = 0;
    virtual float GetMorphParameter(int index) const = 0;
    // Units of kind 50: the item type word at an equipment position (0..6) or weapon slot (0..3),
    // -1 when empty; and the current weapon slot (-1 none).
    virtual int32_t GetEquippedItemWord(int position) const = 0;
    virtual int32_t GetWeaponWord(int slot) const = 0;
    virtual int32_t GetCurrentWeapon() const = 0;
    // Objects that are not units: the name list of their server half.
    virtual std::vector<std::string> GetNameList() const = 0;
};

// The sizes of the tables that item type words index.
struct CItemTableSizes {
    int itemTypes = 0;
    int weaponTypes = 0;
    int materials = 0;
};

class CUnitAppearanceRegistry {
public:
    static constexpr int32_t kEquippedKind = 50;
    static constexpr int kEquipmentPositions = 7;
    static constexpr int kWeaponSlots = 4;

    explicit CUnitAppearanceRegistry(const CItemTableSizes& tables) : m_Tables(tables) {}

    void Add(const CLookSource& object);
    void Write(CDataStream& stream) const;
    // False on a block that is cut short or announces more than it holds; the lists are then left
    // as they were.
    static bool Read(CDataStream& stream, std::vector<CMorphedUnitLook>& withMorph,
                     std::vector<CUnitLook>& withoutMorph);

    // The three morph parameters in 30 bits: each x 127, truncated and kept to 10 bits, the first
    // highest.
    static uint32_t PackMorph(const float morph[3]);
    // The type word as it is entered: -1 when empty or when an index lies outside its table.
    static int32_t CheckedItemWord(int32_t word, int typeCount, int materialCount);

private:
    CItemTableSizes m_Tables;
    std::map<uint16_t, std::map<uint32_t, std::vector<CMorphedUnitLook>>> m_WithMorph;
    std::map<uint16_t, std::vector<CUnitLook>> m_WithoutMorph;
};
