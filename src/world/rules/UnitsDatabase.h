// Every kind of unit the game can create: unit prototypes, hero templates, the base records of unit
// kinds and the body-part definitions, loaded from the entry "units.udb" of the database archive,
// each table with a name index.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/StringHelpers.h"
#include "world/rules/BodyPart.h"
#include "world/rules/DamageKind.h"

struct CUnitPrototype {
    std::string name;
    std::string baseName;
    int32_t baseIndex = -1; // of the base record named baseName, -1 when there is none
    int32_t face = 0;
    int32_t hair = 0; // -1 for none
    float morph[3] = {};
    uint32_t kept34 = 0;
    float size = 0;
    uint32_t kept37 = 0;
    uint32_t kept38 = 0;
    float shakeStrength = 0;
    std::string soundFolder; // replaces the base record's when not empty
    float hitPoints = 0;
    float mana = 0;
    uint32_t kept41 = 0;
    float killExperience = 0;
    float protectionMultiplier = 0;
    float naturalAttackPeriod = 0;
    float moveSpeed = 0;
    float naturalReach = 0;
    float naturalAttack = 0;
    float naturalSpread = 0;
    float naturalDefence = 0;
    float naturalSpeed = 0;
    int32_t naturalWeaponType = 0;
    uint8_t naturalWeaponClass[4] = {}; // the first byte picks the hit sounds
    float naturalMinDamage = 0;
    float naturalDamageRange = 0;
    float skillLevel = 0;     // all skills of a unit without a hero template
    float useSkillLevel = 0;  // its use skills 0 and 1
    float tamingLevel = 0;    // its use skill 2
    float sightExtra = 0;
    float senses[6] = {};
    float presence[6] = {};
    int32_t kept27[4] = {};
    int32_t kept28[4] = {};
    CStringArray kept29;
    float magicSkills[3] = {}; // elemental, sense, astral of a unit without a hero template
    CStringArray spells;
    CStringArray armour;
    std::string weapon1; // "none" for none
    std::string weapon2;
};

struct CHeroTemplate {
    std::string name; // the prototype it completes
    uint32_t kept1 = 0;
    float startExperience = 0;
    float strength = 0;
    float dexterity = 0;
    float intelligence = 0;
    uint8_t useSkills[3] = {};
    uint8_t skills[8] = {};
    CStringArray perks;
    CStringArray items9;
    CStringArray items10;
    CStringArray spells;
    float freeExperience = 0; // also the experience the death penalty spares
    int32_t money = 0;
    uint8_t selectable = 0; // its voice is offered to new personages
};

struct CBaseBodyPart {
    std::string name;      // of a CBodyPartRecord
    int32_t index = -1;    // of that record, -1 when there is none
    float baseMax = 0;     // 0: the part is absent
    float share = 0;
};

struct CUnitBaseRecord {
    std::string name;
    int32_t objectKind = 0; // 50, 51 or 52
    float hitPointRegeneration = 0;
    float manaRegeneration = 0;
    int32_t kept4 = 0;
    int32_t movementType = 0;
    float sightAngle = 0; // degrees
    float modeFactors[4] = {}; // modes 3, 2, 1, 0
    uint8_t serverBlock[24] = {};
    float reachFactor = 0;
    int32_t speedClass1 = 0;
    int32_t speedClass2 = 0;
    float naturalDamageShares[kDamageKindCount] = {};
    float protection[kDamageKindCount] = {};
    CBaseBodyPart bodyParts[kBodyPartCount];
    std::string modelFolder;
    CStringArray kept31;
    CStringArray kept32;
    float heightOffset = 0;
    int32_t bloodType = 0;
    int32_t footprint = 0;
    int32_t footSize = 0;
    int32_t castingEffects = 0;
    std::string material;
    uint8_t swapFeet = 0;
    int32_t kept46 = 0;
    std::string soundFolder;
    CStringArray stepSounds;     // name prefixes per tile type
    std::vector<int32_t> stepSoundCounts; // computed: files starting with each prefix
    int32_t idleSoundChance = 0;
    int32_t attackSoundChance = 0;
    int32_t mouth[4] = {};
};

struct CBodyPartRecord {
    std::string name;
    int32_t kind = 0;
    float kept1[kDamageKindCount] = {};
    float kept2[kDamageKindCount] = {};
    int32_t instantMask = 0;
};

// Object kind answered for a prototype that is not known.
constexpr int32_t kUnknownUnitKind = 51;

class CUnitsDatabase {
public:
    void Clear();

    const CUnitPrototype* GetPrototype(int index) const;
    const CUnitBaseRecord* GetBaseRecord(int index) const;
    const CUnitPrototype* FindPrototype(const std::string& name) const;
    const CHeroTemplate* FindHeroTemplate(const std::string& name) const;
    const CUnitBaseRecord* FindBaseRecord(const std::string& name) const;
    const CBodyPartRecord* FindBodyPart(const std::string& name) const;
    int FindPrototypeIndex(const std::string& name) const;
    int FindBaseRecordIndex(const std::string& name) const;
    int FindBodyPartIndex(const std::string& name) const;
    int32_t GetUnitKind(const std::string& prototypeName) const;
    // Counts, for every base record, the sound files whose names begin with each step-sound prefix;
    // soundNames are the "*.wav" entries of the open sound archives.
    void CountSounds(const CStringArray& soundNames);

    const std::vector<CUnitPrototype>& Prototypes() const { return m_prototypes; }
    const std::vector<CHeroTemplate>& HeroTemplates() const { return m_heroes; }
    const std::vector<CUnitBaseRecord>& BaseRecords() const { return m_baseRecords; }
    const std::vector<CBodyPartRecord>& BodyParts() const { return m_bodyParts; }

    // False with a reason when the bytes are not a units database; the tables then stay as they were.
    bool Read(const uint8_t* data, size_t size, std::string& error);

private:
    using NameIndex = std::unordered_map<std::string, int>;
    static int Find(const NameIndex& index, const std::string& name);
    template <class Record>
    static void BuildIndex(const std::vector<Record>& table, NameIndex& index);
    void ResolveIndices();

    std::vector<CUnitPrototype> m_prototypes;
    std::vector<CHeroTemplate> m_heroes;
    std::vector<CUnitBaseRecord> m_baseRecords;
    std::vector<CBodyPartRecord> m_bodyParts;
    NameIndex m_prototypeIndex;
    NameIndex m_heroIndex;
    NameIndex m_baseIndex;
    NameIndex m_bodyPartIndex;
};

extern CUnitsDatabase g_unitsDatabase;

// Fills the tables from "units.udb" in the archive; a missing archive or entry is fatal.
void LoadUnitsDatabase(CUnitsDatabase& database, const std::string& archivePath);
