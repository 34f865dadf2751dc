/*
 * Holds the prototype, rune and template tables in memory and fills them from the bytes of the
 * spell database entry. LoadSpellDatabase has the entry read by ReadSpellDatabase, which parses
 * the tables into local vectors and hands them to the database only when all went well. The two
 * setters store a table and rebuild its key index together, and the lookups go from key to
 * position to record. The record pointers they return lead into those vectors, so replacing or
 * clearing a table makes them invalid.
 */
#include "world/items/SpellDatabase.h"

#include <cstring>

#include "core/streams/MemoryStream.h"
#include "world/rules/RuleMath.h"
#include "world/rules/TagFields.h"

CSpellDatabase g_spellDatabase;

// Goes through the setters so that the key indexes are emptied along with the tables.
void CSpellDatabase::Clear()
{
    SetPrototypes({});
    SetRunes({});
    for (auto& table : templates)
        table.clear();
}

// The index stores positions in the vector, so changing the public vector directly would leave it
// stale. With a repeated key the last record wins: the same key at 0 and 4 finds 4, while record 0
// can still be reached by position.
void CSpellDatabase::SetPrototypes(std::vector<CSpellPrototype> records)
{
    prototypes = std::move(records);
    m_PrototypeIndex.clear();
    for (size_t i = 0; i < prototypes.size(); ++i)
        m_PrototypeIndex[prototypes[i].key] = i;
}

// Repeated codes behave like repeated prototype keys: the later rune is the one found.
void CSpellDatabase::SetRunes(std::vector<CRuneRecord> records)
{
    runes = std::move(records);
    m_RuneIndex.clear();
    for (size_t i = 0; i < runes.size(); ++i)
        m_RuneIndex[runes[i].Code()] = i;
}

int CSpellDatabase::FindPrototypeIndex(const std::string& key) const
{
    auto it = m_PrototypeIndex.find(key);
    return it != m_PrototypeIndex.end() ? static_cast<int>(it->second) : -1;
}

int CSpellDatabase::FindRuneIndex(const std::string& code) const
{
    auto it = m_RuneIndex.find(code);
    return it != m_RuneIndex.end() ? static_cast<int>(it->second) : -1;
}

// Accepts the -1 of a failed search and returns null for it, which lets FindSpellPrototype chain
// the two calls without a check of its own.
const CSpellPrototype* CSpellDatabase::GetPrototype(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < prototypes.size() ? &prototypes[static_cast<size_t>(index)] : nullptr;
}

const CRuneRecord* CSpellDatabase::GetRune(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < runes.size() ? &runes[static_cast<size_t>(index)] : nullptr;
}

const CSpellPrototype* CSpellDatabase::FindSpellPrototype(const std::string& key) const
{
    return GetPrototype(FindPrototypeIndex(key));
}

const CRuneRecord* CSpellDatabase::FindRuneRecord(const std::string& code) const
{
    return GetRune(FindRuneIndex(code));
}

namespace {

void ReadPrototype(CTagArchive& a, CSpellPrototype& p, bool& ok)
{
    p.name = ReadTagText(a, 0);
    p.key = ReadTagText(a, 1);
    p.text2 = ReadTagText(a, 2);
    p.price = ReadTagFloat(a, 3);
    p.school = ReadTagInt(a, 4);
    p.manaCost = ReadTagFloat(a, 5);
    p.runeTally = ReadTagInt(a, 6);
    p.speed = ReadTagFloat(a, 7);
    p.range = ReadTagFloat(a, 8);
    p.area = ReadTagFloat(a, 9);
    p.amount = ReadTagFloat(a, 10);
    p.delivery = ReadTagInt(a, 11);
    p.targetCount = static_cast<uint32_t>(ReadTagInt(a, 12));
    p.duration = static_cast<uint32_t>(ReadTagInt(a, 13));
    p.castingTime = static_cast<uint32_t>(ReadTagInt(a, 14));
    p.needsSight = ReadTagInt(a, 15);
    // The read stands before ok so that && never skips it, and an earlier failure stays recorded.
    ok = ReadTagIntList(a, 16, p.list16) && ok;
    ok = ReadTagIntList(a, 17, p.list17) && ok;
    p.pictureNumber = ReadTagInt(a, 18);
    p.skillIndex = ReadTagInt(a, 19);
    // The five bytes follow the letter order of kAllowanceLetters;
    // CSpellContainer::GetRuneAllowance pairs them by index.
    ReadTagBytes(a, 20, p.allowance, 5);
    p.skillLevel = ReadTagInt(a, 21);
    p.traderMask = static_cast<uint32_t>(ReadTagInt(a, 22));
    p.lightColour[0] = ReadTagFloat(a, 23);
    p.lightColour[1] = ReadTagFloat(a, 24);
    p.lightColour[2] = ReadTagFloat(a, 25);
    p.lightStrength = ReadTagFloat(a, 26);
    p.lightRiseDivisor = ReadTagFloat(a, 27);
}

void ReadRune(CTagArchive& a, CRuneRecord& r)
{
    ReadTagBytes(a, 1, reinterpret_cast<uint8_t*>(r.code), 4);
    // The code is a text of at most three characters; a fourth byte that is not zero ends nowhere.
    r.code[3] = '\0';
    r.name = ReadTagText(a, 0);
    r.price = ReadTagFloat(a, 2);
    r.value3 = ReadTagInt(a, 3);
    r.manaCost = ReadTagFloat(a, 4);
    r.strength = ReadTagFloat(a, 5);
    r.skillLevel = ReadTagInt(a, 6);
    r.text7 = ReadTagText(a, 7);
    r.traderMask = static_cast<uint32_t>(ReadTagInt(a, 8));
}

void ReadTemplate(CTagArchive& a, CSpellTemplate& t, bool& ok)
{
    // Fields are taken from 1 on; field 0 is not read.
    t.prototypeKey = ReadTagText(a, 1);
    ok = ReadTagTextList(a, 2, t.requiredRunes) && ok;
    ok = ReadTagTextList(a, 3, t.optionalRunes) && ok;
    t.fillerRune = ReadTagText(a, 4);
    t.availability = static_cast<uint32_t>(ReadTagInt(a, 5));
}

} // namespace

bool ReadSpellDatabase(CSpellDatabase& database, const uint8_t* data, size_t size, std::string& error)
{
    CMemoryStream stream;
    CTagArchive archive;
    if (!OpenDatabaseArchive(data, size, stream, archive, error))
        return false;
    // A missing table chunk leaves that table empty; everything is read before anything is taken.
    std::vector<CSpellPrototype> prototypes;
    std::vector<CRuneRecord> runes;
    std::vector<CSpellTemplate> templates[3];
    bool listsOk = true;
    ReadTagTable(archive, 1, prototypes, "spell prototype", error,
                 [&](CSpellPrototype& p) { ReadPrototype(archive, p, listsOk); });
    // The error text doubles as the failure flag: once a table sets it, the tables after it are
    // not read.
    if (error.empty())
        ReadTagTable(archive, 2, runes, "rune", error, [&](CRuneRecord& r) { ReadRune(archive, r); });
    // Chunks 3, 4 and 5 fill the tables in the order of TemplateTable, so chunk 5 becomes
    // kWeaponTemplates.
    for (int t = 0; t < 3 && error.empty(); ++t)
        ReadTagTable(archive, static_cast<uint8_t>(3 + t), templates[t], "spell template", error,
                     [&](CSpellTemplate& r) { ReadTemplate(archive, r, listsOk); });
    // Closing comes before the results are judged, so it happens on the failure path below as
    // well.
    archive.Close(stream);
    if (error.empty() && !listsOk)
        error = "a list holds more than 65535 entries";
    if (!error.empty())
        return false;
    database.SetPrototypes(std::move(prototypes));
    database.SetRunes(std::move(runes));
    for (int t = 0; t < 3; ++t)
        database.templates[t] = std::move(templates[t]);
    return true;
}

// Folder and file name are joined as they stand, so the folder must bring its own trailing
// separator.
int LoadSpellDatabase(const std::string& folder, const std::string& fileName)
{
    LoadDatabaseEntry(folder + fileName, "spells.sdb", "spells", [](const uint8_t* data, size_t size, std::string& error) {
        return ReadSpellDatabase(g_spellDatabase, data, size, error);
    });
    return 1;
}
