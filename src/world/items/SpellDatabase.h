// The read-only data from which every spell is composed: the entry "spells.sdb" of the game's
// database archive. A prototype's position in its table is significant: it is the prototype index
// in the high 16 bits of every spell's kind word and the effect type that selects the visuals of a
// cast spell. A rune's position plus one is the byte that stands for it in a spell's rune string.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

struct CSpellPrototype {
    // Delivery kinds (field 11).
    static constexpr int32_t kMissile = 116;
    static constexpr int32_t kNoArea = 117;
    // The rune letters whose allowance field 20 holds, in its order.
    static constexpr char kAllowanceLetters[5] = {'r', 't', 'a', 'e', 'd'};

    std::string name;             // 0
    std::string key;              // 1
    std::string text2;            // 2
    float price = 0;              // 3
    int32_t school = 0;           // 4
    float manaCost = 0;           // 5
    int32_t runeTally = 0;        // 6
    float speed = 0;              // 7
    float range = 0;              // 8
    float area = 0;               // 9
    float amount = 0;             // 10
    int32_t delivery = 0;         // 11
    uint32_t targetCount = 0;     // 12
    uint32_t duration = 0;        // 13
    uint32_t castingTime = 0;     // 14
    int32_t needsSight = 0;       // 15
    std::vector<int32_t> list16;  // 16
    std::vector<int32_t> list17;  // 17
    int32_t pictureNumber = 0;    // 18
    int32_t skillIndex = 0;       // 19
    uint8_t allowance[5] = {};    // 20
    int32_t skillLevel = 0;       // 21
    uint32_t traderMask = 0;      // 22
    float lightColour[3] = {};    // 23-25
    float lightStrength = 0;      // 26
    float lightRiseDivisor = 0;   // 27
};

struct CRuneRecord {
    std::string name;        // 0
    // Up to three characters: the letter of the parameter it changes, then the variant for the
    // letters "f" and "i"; always zero-terminated within its four bytes.
    char code[4] = {};       // 1
    float price = 0;         // 2
    int32_t value3 = 0;      // 3
    float manaCost = 0;      // 4
    float strength = 0;      // 5
    int32_t skillLevel = 0;  // 6
    std::string text7;       // 7
    uint32_t traderMask = 0; // 8

    std::string Code() const { return std::string(code, strnlen(code, sizeof code)); }
    char Letter() const { return code[0]; }
};

struct CSpellTemplate {
    std::string prototypeKey;               // 1
    std::vector<std::string> requiredRunes; // 2
    std::vector<std::string> optionalRunes; // 3
    std::string fillerRune;                 // 4
    uint32_t availability = 0;              // 5
};

class CSpellDatabase {
public:
    // Template tables: spell items of the spell trader, spells in armour, spells in weapons.
    enum TemplateTable { kSpellItemTemplates = 0, kArmorTemplates = 1, kWeaponTemplates = 2 };

    void Clear();

    const CSpellPrototype* FindSpellPrototype(const std::string& key) const;
    const CRuneRecord* FindRuneRecord(const std::string& code) const;
    const CSpellPrototype* GetPrototype(int index) const;
    const CRuneRecord* GetRune(int index) const;
    // The position of the record the index finds under the key (code), or -1.
    int FindPrototypeIndex(const std::string& key) const;
    int FindRuneIndex(const std::string& code) const;

    void SetPrototypes(std::vector<CSpellPrototype> prototypes);
    void SetRunes(std::vector<CRuneRecord> runes);

    std::vector<CSpellPrototype> prototypes;
    std::vector<CRuneRecord> runes;
    std::vector<CSpellTemplate> templates[3];

private:
    std::unordered_map<std::string, size_t> m_PrototypeIndex;
    std::unordered_map<std::string, size_t> m_RuneIndex;
};

extern CSpellDatabase g_spellDatabase;

// Fills the tables from "spells.sdb" in the archive at folder + file name; returns 1. A missing
// archive or entry, or a damaged entry, is fatal.
int LoadSpellDatabase(const std::string& folder, const std::string& fileName);
bool ReadSpellDatabase(CSpellDatabase& database, const uint8_t* data, size_t size, std::string& error);
