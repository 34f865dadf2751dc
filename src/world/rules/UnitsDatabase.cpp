/*
 * Loads the four unit tables from a tagged archive, links them by name and answers lookups by name
 * or position. Read fills a copy of the database in the order body parts, base records,
 * prototypes, hero templates, builds a name index after each table, resolves the links between
 * tables and then replaces the live object in one step. Lookups go from a name through an index to
 * a position in a vector, with -1 or null for a miss. CountSounds is a separate pass that has to
 * follow a load, since loading leaves the step-sound counts empty.
 */
#include "world/rules/UnitsDatabase.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "core/base/StringHelpers.h"
#include "core/streams/MemoryStream.h"
#include "world/rules/RuleMath.h"
#include "world/rules/TagFields.h"
#include "platform/NoCase.h"

CUnitsDatabase g_unitsDatabase;

namespace {

// Lists and tables that are too long mark the file as damaged.
struct CListReader {
    // One reader serves all the tables of a load, so a failure in one record's list is still known
    // when Read checks ok at the end.
    CTagArchive& archive;
    bool ok = true;
    // The list is read before ok is tested. With the operands swapped, one failed list would stop
    // the later ones from being read at all.
    void operator()(uint8_t tag, CStringArray& out) { ok = ReadTagTextList(archive, tag, out) && ok; }
};

// The four values sit in a chunk of their own under tags 0 to 3. These tags do not clash with the
// record's, because they are read between BeginChunk and EndChunk.
void ReadInts4(CTagArchive& archive, uint8_t chunk, int32_t out[4])
{
    archive.BeginChunk(chunk);
    for (int i = 0; i < 4; ++i)
        out[i] = ReadTagInt(archive, static_cast<uint8_t>(i));
    archive.EndChunk();
}

// Fields are asked for by tag, not by position, which is why tag 4 can come before tag 1. The tag
// numbers are the file format and must not be renumbered.
void ReadBodyPart(CTagArchive& a, CBodyPartRecord& r)
{
    r.name = ReadTagText(a, 0);
    r.kind = ReadTagInt(a, 4);
    ReadTagFloats(a, 1, r.kept1, kDamageKindCount);
    ReadTagFloats(a, 2, r.kept2, kDamageKindCount);
    r.instantMask = ReadTagInt(a, 3);
}

void ReadBaseRecord(CTagArchive& a, CUnitBaseRecord& r, CListReader& lists)
{
    r.name = ReadTagText(a, 0);
    r.objectKind = ReadTagInt(a, 1);
    r.hitPointRegeneration = ReadTagFloat(a, 2);
    r.manaRegeneration = ReadTagFloat(a, 3);
    r.kept4 = ReadTagInt(a, 4);
    r.movementType = ReadTagInt(a, 5);
    r.sightAngle = ReadTagFloat(a, 6);
    ReadTagFloats(a, 7, r.modeFactors, 4);
    ReadTagBytes(a, 36, r.serverBlock, sizeof r.serverBlock);
    r.reachFactor = ReadTagFloat(a, 8);
    r.speedClass1 = ReadTagInt(a, 9);
    r.speedClass2 = ReadTagInt(a, 10);
    ReadTagFloats(a, 11, r.naturalDamageShares, kDamageKindCount);
    ReadTagFloats(a, 39, r.protection, kDamageKindCount);
    for (int k = 0; k < kBodyPartCount; ++k) {
        CBaseBodyPart& part = r.bodyParts[k];
        // Each body part has its own chunk, tagged 12 plus its position: part 2 is chunk 14. Tags
        // 0, 2 and 3 inside it are separate from the record's own.
        a.BeginChunk(static_cast<uint8_t>(12 + k));
        part.name = ReadTagText(a, 0);
        part.index = -1; // resolved after loading
        part.baseMax = ReadTagFloat(a, 2);
        part.share = ReadTagFloat(a, 3);
        a.EndChunk();
    }
    r.modelFolder = ReadTagText(a, 30);
    lists(31, r.kept31);
    lists(32, r.kept32);
    r.heightOffset = ReadTagFloat(a, 33);
    r.bloodType = ReadTagInt(a, 40);
    r.footprint = ReadTagInt(a, 42);
    r.footSize = ReadTagInt(a, 43);
    r.castingEffects = ReadTagInt(a, 41);
    r.material = ReadTagText(a, 44);
    r.swapFeet = ReadTagByte(a, 45);
    r.kept46 = ReadTagInt(a, 46);
    r.soundFolder = ReadTagText(a, 34);
    lists(35, r.stepSounds);
    // The counts depend on the sound archives, not on this file, so they stay empty until
    // CountSounds runs.
    r.stepSoundCounts.clear();
    r.idleSoundChance = ReadTagInt(a, 37);
    r.attackSoundChance = ReadTagInt(a, 38);
    for (int i = 0; i < 4; ++i)
        r.mouth[i] = ReadTagInt(a, static_cast<uint8_t>(47 + i));
}

// Links to its base record by name alone here; ResolveIndices turns baseName into a position once
// all tables are in.
void ReadPrototype(CTagArchive& a, CUnitPrototype& r, CListReader& lists)
{
    r.name = ReadTagText(a, 0);
    r.baseName = ReadTagText(a, 1);
    r.baseIndex = -1; // the file's value is replaced after loading
    r.face = ReadTagInt(a, 3);
    r.hair = ReadTagInt(a, 4);
    for (int i = 0; i < 3; ++i)
        r.morph[i] = ReadTagFloat(a, static_cast<uint8_t>(5 + i));
    // The cast keeps the bit pattern, so a negative number in the file becomes a large unsigned
    // one.
    r.kept34 = static_cast<uint32_t>(ReadTagInt(a, 34));
    r.size = ReadTagFloat(a, 35);
    r.kept37 = static_cast<uint32_t>(ReadTagInt(a, 37));
    r.kept38 = static_cast<uint32_t>(ReadTagInt(a, 38));
    r.shakeStrength = ReadTagFloat(a, 40);
    r.soundFolder = ReadTagText(a, 8);
    r.hitPoints = ReadTagFloat(a, 9);
    r.mana = ReadTagFloat(a, 10);
    r.kept41 = static_cast<uint32_t>(ReadTagInt(a, 41));
    r.killExperience = ReadTagFloat(a, 43);
    r.protectionMultiplier = ReadTagFloat(a, 11);
    r.naturalAttackPeriod = ReadTagFloat(a, 12);
    r.moveSpeed = ReadTagFloat(a, 13);
    r.naturalReach = ReadTagFloat(a, 14);
    r.naturalAttack = ReadTagFloat(a, 15);
    r.naturalSpread = ReadTagFloat(a, 36);
    r.naturalDefence = ReadTagFloat(a, 16);
    r.naturalSpeed = ReadTagFloat(a, 17);
    r.naturalWeaponType = ReadTagInt(a, 18);
    ReadTagBytes(a, 39, r.naturalWeaponClass, 4);
    r.naturalMinDamage = ReadTagFloat(a, 19);
    r.naturalDamageRange = ReadTagFloat(a, 20);
    r.skillLevel = ReadTagFloat(a, 21);
    r.useSkillLevel = ReadTagFloat(a, 22);
    r.tamingLevel = ReadTagFloat(a, 23);
    r.sightExtra = ReadTagFloat(a, 24);
    ReadTagFloats(a, 25, r.senses, 6);
    ReadTagFloats(a, 26, r.presence, 6);
    ReadInts4(a, 27, r.kept27);
    ReadInts4(a, 28, r.kept28);
    lists(29, r.kept29);
    ReadTagFloats(a, 30, r.magicSkills, 3);
    lists(31, r.spells);
    lists(32, r.armour);
    r.weapon1 = ReadTagText(a, 33);
    r.weapon2 = ReadTagText(a, 42);
}

// The skill bytes are read as raw blocks, 3 and 8 long, matching the arrays in CHeroTemplate.
// Perks, items and spells stay as names and are not checked against other tables here.
void ReadHeroTemplate(CTagArchive& a, CHeroTemplate& r, CListReader& lists)
{
    r.name = ReadTagText(a, 0);
    r.kept1 = static_cast<uint32_t>(ReadTagInt(a, 1));
    r.startExperience = ReadTagFloat(a, 2);
    r.strength = ReadTagFloat(a, 3);
    r.dexterity = ReadTagFloat(a, 4);
    r.intelligence = ReadTagFloat(a, 5);
    ReadTagBytes(a, 6, r.useSkills, 3);
    ReadTagBytes(a, 7, r.skills, 8);
    lists(8, r.perks);
    lists(9, r.items9);
    lists(10, r.items10);
    lists(11, r.spells);
    r.freeExperience = ReadTagFloat(a, 12);
    r.money = ReadTagInt(a, 13);
    r.selectable = ReadTagByte(a, 14);
}

} // namespace

// Tables and indexes must be emptied together, or a name would still lead to a position that no
// longer exists.
void CUnitsDatabase::Clear()
{
    m_prototypes.clear();
    m_heroes.clear();
    m_baseRecords.clear();
    m_bodyParts.clear();
    m_prototypeIndex.clear();
    m_heroIndex.clear();
    m_baseIndex.clear();
    m_bodyPartIndex.clear();
}

// Stores positions rather than pointers, so an index stays valid when the whole database is copied
// or moved, as Read does. Records named A, B, A give A = 2 and B = 1; the first A can then be
// reached by position but not by name.
template <class Record>
void CUnitsDatabase::BuildIndex(const std::vector<Record>& table, NameIndex& index)
{
    index.clear();
    // A later record of the same name replaces the earlier one.
    for (size_t i = 0; i < table.size(); ++i)
        index[table[i].name] = static_cast<int>(i);
}

// Names must match exactly, including case.
int CUnitsDatabase::Find(const NameIndex& index, const std::string& name)
{
    auto it = index.find(name);
    return it == index.end() ? -1 : it->second;
}

// Needs the base record and body part indexes to be built already. A name without a match leaves
// -1 and does not fail the load.
void CUnitsDatabase::ResolveIndices()
{
    for (CUnitPrototype& prototype : m_prototypes)
        prototype.baseIndex = Find(m_baseIndex, prototype.baseName);
    for (CUnitBaseRecord& base : m_baseRecords)
        for (CBaseBodyPart& part : base.bodyParts)
            part.index = Find(m_bodyPartIndex, part.name);
}

// Each table is read only while error is still empty, so the first failure is the one reported.
// Pointers obtained from the lookups before a successful call must not be used after it, because
// the old records are replaced.
bool CUnitsDatabase::Read(const uint8_t* data, size_t size, std::string& error)
{
    CMemoryStream stream;
    CTagArchive archive;
    if (!OpenDatabaseArchive(data, size, stream, archive, error))
        return false;
    // Read into a copy, so that a damaged file leaves the tables as they were.
    CUnitsDatabase loaded = *this;
    CListReader lists{archive};
    error.clear();
    if (ReadTagTable(archive, 1, loaded.m_bodyParts, "body part", error,
                     [&](CBodyPartRecord& r) { ReadBodyPart(archive, r); }))
        BuildIndex(loaded.m_bodyParts, loaded.m_bodyPartIndex);
    if (error.empty() && ReadTagTable(archive, 2, loaded.m_baseRecords, "base record", error,
                                      [&](CUnitBaseRecord& r) { ReadBaseRecord(archive, r, lists); }))
        BuildIndex(loaded.m_baseRecords, loaded.m_baseIndex);
    if (error.empty() && ReadTagTable(archive, 3, loaded.m_prototypes, "prototype", error,
                                      [&](CUnitPrototype& r) { ReadPrototype(archive, r, lists); }))
        BuildIndex(loaded.m_prototypes, loaded.m_prototypeIndex);
    if (error.empty() && ReadTagTable(archive, 4, loaded.m_heroes, "hero template", error,
                                      [&](CHeroTemplate& r) { ReadHeroTemplate(archive, r, lists); }))
        BuildIndex(loaded.m_heroes, loaded.m_heroIndex);
    // Closed before the result is examined, so failed and successful loads both pass through here.
    archive.Close(stream);
    // An overlong list is reported only if nothing else went wrong, so it does not hide an earlier
    // reason.
    if (error.empty() && !lists.ok)
        error = "a name list holds more than " + std::to_string(kMaxDatabaseRecords) + " names";
    if (!error.empty())
        return false;
    // Done on the copy, so the live tables are not seen with unresolved links.
    loaded.ResolveIndices();
    *this = std::move(loaded);
    return true;
}

const CUnitPrototype* CUnitsDatabase::GetPrototype(int index) const
{
    // The cast turns a negative index into a huge one, so a single comparison rejects both ends.
    // That lets the -1 of a failed name search be passed straight in and come out as null.
    return static_cast<size_t>(static_cast<unsigned>(index)) < m_prototypes.size() ? &m_prototypes[index] : nullptr;
}

const CUnitBaseRecord* CUnitsDatabase::GetBaseRecord(int index) const
{
    return static_cast<size_t>(static_cast<unsigned>(index)) < m_baseRecords.size() ? &m_baseRecords[index] : nullptr;
}

int CUnitsDatabase::FindPrototypeIndex(const std::string& name) const { return Find(m_prototypeIndex, name); }
int CUnitsDatabase::FindBaseRecordIndex(const std::string& name) const { return Find(m_baseIndex, name); }
int CUnitsDatabase::FindBodyPartIndex(const std::string& name) const { return Find(m_bodyPartIndex, name); }

const CUnitPrototype* CUnitsDatabase::FindPrototype(const std::string& name) const
{
    return GetPrototype(FindPrototypeIndex(name));
}

const CHeroTemplate* CUnitsDatabase::FindHeroTemplate(const std::string& name) const
{
    const int index = Find(m_heroIndex, name);
    // The index comes from this database's own hero index, so testing for -1 is enough.
    return index >= 0 ? &m_heroes[static_cast<size_t>(index)] : nullptr;
}

const CUnitBaseRecord* CUnitsDatabase::FindBaseRecord(const std::string& name) const
{
    return GetBaseRecord(FindBaseRecordIndex(name));
}

const CBodyPartRecord* CUnitsDatabase::FindBodyPart(const std::string& name) const
{
    const int index = FindBodyPartIndex(name);
    return index >= 0 ? &m_bodyParts[static_cast<size_t>(index)] : nullptr;
}

// Follows prototype to base record to kind. A missing prototype and a prototype without a base
// record both give kUnknownUnitKind, which is 51; a base record may hold that value too, so the
// answer does not prove the name unknown.
int32_t CUnitsDatabase::GetUnitKind(const std::string& prototypeName) const
{
    const CUnitPrototype* prototype = FindPrototype(prototypeName);
    const CUnitBaseRecord* base = prototype != nullptr ? GetBaseRecord(prototype->baseIndex) : nullptr;
    return base != nullptr ? base->objectKind : kUnknownUnitKind;
}

void CUnitsDatabase::CountSounds(const CStringArray& soundNames)
{
    // Lower-cased once up front, as the list is scanned again for each prefix of each base record.
    CStringArray names;
    names.reserve(soundNames.size());
    for (const std::string& name : soundNames)
        names.push_back(platform::LowerCase(name));
    for (CUnitBaseRecord& base : m_baseRecords) {
        // Starts from zero on each call, so a repeated call recounts instead of adding up. It also
        // keeps the counts parallel to stepSounds.
        base.stepSoundCounts.assign(base.stepSounds.size(), 0);
        for (size_t i = 0; i < base.stepSounds.size(); ++i) {
            // Case is ignored: prefix "Step" with "step1.wav", "STEP2.wav" and "stone.wav" counts
            // 2. An empty prefix counts all names.
            const std::string prefix = platform::LowerCase(base.stepSounds[i]);
            // A name shorter than the prefix compares on its own length.
            for (const std::string& name : names) {
                const size_t length = std::min(prefix.size(), name.size());
                if (name.compare(0, length, prefix, 0, length) == 0)
                    ++base.stepSoundCounts[i];
            }
        }
    }
}

// Hands Read's result and its error text back to LoadDatabaseEntry through the lambda; nothing is
// reported from here.
void LoadUnitsDatabase(CUnitsDatabase& database, const std::string& archivePath)
{
    LoadDatabaseEntry(archivePath, "units.udb", "units", [&database](const uint8_t* data, size_t size, std::string& error) {
        return database.Read(data, size, error);
    });
}
