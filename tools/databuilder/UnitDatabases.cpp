// The data builder's step for the character databases: "perks.pdb" from data/units/perks.txt and
// "units.udb" from data/units/units.txt, both tagged-field archives, added to the database archive.
//
// Every section is one record; its name is the record kind and the record's name ("perk Swordsman 1",
// "prototype Human Hero"). Records of a kind keep the order of their sections. Each key of a section
// becomes the field the kind's table below names; a key that is not in the table is an error.
#include <cstdint>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "core/streams/MemoryStream.h"
#include "core/streams/TagArchive.h"
#include "databuilder/RecordDatabase.h"
#include "platform/FileSystem.h"
#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"

namespace {

// Tag 1 is left out because BuildDatabase writes the record's name there for skills and perks.
const SFieldLayout kSkillFields[] = {
    {"text", 0, EShape::Text, 1}, {"value", 2, EShape::Int, 1}, {"stats", 10, EShape::TextList, 1},
};

// Tags 1 and 12 have no key here: BuildDatabase writes the name and the skill index itself. A new
// key must not take either tag.
const SFieldLayout kPerkFields[] = {
    {"text", 0, EShape::Text, 1},
    {"value", 2, EShape::Int, 1},
    {"requiredPerk", 10, EShape::Text, 1},
    {"requiredSkill", 11, EShape::Text, 1}, // its index (tag 12) is found among the skills
    {"value13", 13, EShape::Int, 1},
    {"requiredSkillLevel", 14, EShape::Int, 1},
    {"requiredStrength", 15, EShape::Float, 1},
    {"requiredDexterity", 16, EShape::Float, 1},
    {"requiredIntelligence", 17, EShape::Float, 1},
    {"costLevel", 18, EShape::Int, 1},
    {"bonus", 19, EShape::Int, 1},
    {"value20", 20, EShape::Int, 1},
    {"value21", 21, EShape::Int, 1},
    {"enabled", 22, EShape::Byte, 1},
    {"exclusiveClass", 23, EShape::Int, 1},
};

// The order of the rows doesn't matter to the output, as fields are written in the order of the
// section's keys. Tag 0 is kept for the record's name, as in the other tables whose kind is
// neither skill nor perk.
const SFieldLayout kBodyPartFields[] = {
    {"kind", 4, EShape::Int, 1},
    {"instantMask", 3, EShape::Int, 1},
    {"values1", 1, EShape::Floats, 7},
    {"values2", 2, EShape::Floats, 7},
};

// "parts", "partSizes" and "partShares" (six each, Head .. RLeg) become the chunks 12..17.
const SFieldLayout kBaseFields[] = {
    {"kind", 1, EShape::Int, 1},
    {"hitPointRegeneration", 2, EShape::Float, 1},
    {"manaRegeneration", 3, EShape::Float, 1},
    {"value4", 4, EShape::Int, 1},
    {"movementType", 5, EShape::Int, 1},
    {"sightAngle", 6, EShape::Float, 1},
    {"modeFactors", 7, EShape::Floats, 4},
    {"serverBlock", 36, EShape::IntBlock, 6},
    {"reachFactor", 8, EShape::Float, 1},
    {"speedClass1", 9, EShape::Int, 1},
    {"speedClass2", 10, EShape::Int, 1},
    {"damageShares", 11, EShape::Floats, 7},
    {"protection", 39, EShape::Floats, 7},
    {"modelFolder", 30, EShape::Text, 1},
    {"list31", 31, EShape::TextList, 1},
    {"list32", 32, EShape::TextList, 1},
    {"heightOffset", 33, EShape::Float, 1},
    {"bloodType", 40, EShape::Int, 1},
    {"castingEffects", 41, EShape::Int, 1},
    {"footprint", 42, EShape::Int, 1},
    {"footSize", 43, EShape::Int, 1},
    {"material", 44, EShape::Text, 1},
    {"swapFeet", 45, EShape::Byte, 1},
    {"value46", 46, EShape::Int, 1},
    {"soundFolder", 34, EShape::Text, 1},
    {"stepSounds", 35, EShape::TextList, 1},
    {"idleSoundChance", 37, EShape::Int, 1},
    {"attackSoundChance", 38, EShape::Int, 1},
    {"mouth", 47, EShape::IntTags, 4},
};

// A row can take more than one tag: "morph" has three values from tag 5 on, so it fills 5, 6 and
// 7, and the next row starts at 8. "talkRadius" and "eyeHeight" reuse tags 37 and 38, so a section
// gives either these or "value37" and "value38"; the key's name decides whether the word is stored
// as a float or an integer.
const SFieldLayout kPrototypeFields[] = {
    {"base", 1, EShape::Text, 1},
    {"face", 3, EShape::Int, 1},
    {"hair", 4, EShape::Int, 1},
    {"morph", 5, EShape::FloatTags, 3},
    {"soundFolder", 8, EShape::Text, 1},
    {"hitPoints", 9, EShape::Float, 1},
    {"mana", 10, EShape::Float, 1},
    {"protectionMultiplier", 11, EShape::Float, 1},
    {"attackPeriod", 12, EShape::Float, 1},
    {"moveSpeed", 13, EShape::Float, 1},
    {"reach", 14, EShape::Float, 1},
    {"attack", 15, EShape::Float, 1},
    {"defence", 16, EShape::Float, 1},
    {"speed", 17, EShape::Float, 1},
    {"weaponType", 18, EShape::Int, 1},
    {"minDamage", 19, EShape::Float, 1},
    {"damageRange", 20, EShape::Float, 1},
    {"skillLevel", 21, EShape::Float, 1},
    {"useSkillLevel", 22, EShape::Float, 1},
    {"tamingLevel", 23, EShape::Float, 1},
    {"sightExtra", 24, EShape::Float, 1},
    {"senses", 25, EShape::Floats, 6},
    {"presence", 26, EShape::Floats, 6},
    {"values27", 27, EShape::IntChunk, 4},
    {"values28", 28, EShape::IntChunk, 4},
    {"list29", 29, EShape::TextList, 1},
    {"magicSkills", 30, EShape::Floats, 3},
    {"spells", 31, EShape::TextList, 1},
    {"armour", 32, EShape::TextList, 1},
    {"weapon1", 33, EShape::Text, 1},
    {"value34", 34, EShape::Int, 1},
    {"size", 35, EShape::Float, 1},
    {"spread", 36, EShape::Float, 1},
    {"value37", 37, EShape::Int, 1},
    {"value38", 38, EShape::Int, 1},
    // The same two words as floats: how far in front of a character a talk partner stands and where
    // its eyes are (a conversation's stand points and camera shots).
    {"talkRadius", 37, EShape::Float, 1},
    {"eyeHeight", 38, EShape::Float, 1},
    {"weaponClass", 39, EShape::Int, 1},
    {"shake", 40, EShape::Float, 1},
    {"value41", 41, EShape::Int, 1},
    {"weapon2", 42, EShape::Text, 1},
    {"killExperience", 43, EShape::Float, 1},
};

// "useSkills" and "skills" store one byte for each value, so they become fields of three and eight
// bytes, and their values have to lie in 0 to 255 to be kept whole.
const SFieldLayout kHeroFields[] = {
    {"value1", 1, EShape::Int, 1},
    {"startExperience", 2, EShape::Float, 1},
    {"strength", 3, EShape::Float, 1},
    {"dexterity", 4, EShape::Float, 1},
    {"intelligence", 5, EShape::Float, 1},
    {"useSkills", 6, EShape::Bytes, 3},
    {"skills", 7, EShape::Bytes, 8},
    {"perks", 8, EShape::TextList, 1},
    {"items9", 9, EShape::TextList, 1},
    {"items10", 10, EShape::TextList, 1},
    {"spells", 11, EShape::TextList, 1},
    {"freeExperience", 12, EShape::Float, 1},
    {"money", 13, EShape::Int, 1},
    {"selectable", 14, EShape::Byte, 1},
};

// The levers database: one record per lever model, named by the model.
const SFieldLayout kLeverFields[] = {
    {"points", 1, EShape::Floats, 4},      {"pointCount", 2, EShape::Int, 1}, {"travelFactor", 3, EShape::Float, 1},
    {"defaultDuration", 4, EShape::Int, 1}, {"textA", 5, EShape::Text, 1},     {"moveSound", 6, EShape::Text, 1},
    {"textB", 7, EShape::Text, 1},
};

// Shifting puts the lowest byte first whatever the byte order of the machine that builds:
// 0x01020304 becomes 04 03 02 01.
void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The cast to unsigned keeps the bits of a negative number, so -1 is written as four FF bytes.
void WriteInt(CTagArchive& a, uint8_t tag, int32_t v)
{
    uint8_t b[4];
    PutU32(b, static_cast<uint32_t>(v));
    a.Field(tag, b, 4);
}

void WriteFloat(CTagArchive& a, uint8_t tag, float v)
{
    // The float's bits are copied, not its value converted: 1.0f is 0x3F800000 and is written as
    // 00 00 80 3F. Passing them through WriteInt keeps the byte order the same for both types.
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    WriteInt(a, tag, static_cast<int32_t>(bits));
}

void WriteText(CTagArchive& a, uint8_t tag, std::string text) { a.FieldString(tag, text); }

// Turns one key of a source section into a field of the archive, with the shape its table row asks
// for. It writes into whichever chunk is open, so the caller opens the record's chunk first and
// closes it afterwards. The archive is held by reference and must outlive the writer; the file
// name serves only the error messages.
class CRecordWriter {
public:
    CRecordWriter(CTagArchive& archive, const std::string& file) : m_archive(archive), m_file(file) {}

    // Key names match without regard to case, and the first matching row wins. A name that isn't
    // in the table stops the build, so a misspelt key can't be dropped silently.
    bool WriteKey(const SKind& kind, const CRegKey& key, std::string& error)
    {
        for (size_t i = 0; i < kind.fieldCount; ++i) {
            const SFieldLayout& field = kind.fields[i];
            if (strcasecmp(key.name.c_str(), field.key) == 0)
                return WriteField(field, key, error);
        }
        return Fail(key, "\"" + key.name + "\" is not a field of a " + kind.word, error);
    }

private:
    // Returns false in every case, so that a caller can set the message and leave in one
    // statement.
    bool Fail(const CRegKey& key, const std::string& what, std::string& error)
    {
        error = m_file + ":" + std::to_string(key.line) + ": " + what;
        return false;
    }

    bool Expect(const CRegKey& key, ERegType type, size_t count, std::string& error)
    {
        if (key.value.type != type)
            return Fail(key, "\"" + key.name + "\" has the wrong type", error);
        // Only float and integer arrays have their length compared. For the other types `have` is
        // set to `count`, so the type check alone decides. A lever's "points" with three floats
        // gives 3 against 4 and is refused.
        const size_t have = type == ERegType::FloatArray ? key.value.floats.size()
                          : type == ERegType::IntArray   ? key.value.ints.size()
                                                         : count;
        if (have != count)
            return Fail(key, "\"" + key.name + "\" needs " + std::to_string(count) + " values", error);
        return true;
    }

    // Each case checks the value before it writes, so a refused key adds nothing of its own.
    // Fields written earlier stay in the stream, which is why the caller has to give up the whole
    // database on false.
    bool WriteField(const SFieldLayout& field, const CRegKey& key, std::string& error)
    {
        CTagArchive& a = m_archive;
        const CRegValue& v = key.value;
        switch (field.shape) {
        case EShape::Int:
            if (!Expect(key, ERegType::Int, 1, error))
                return false;
            WriteInt(a, field.tag, v.ints[0]);
            return true;
        case EShape::Float:
            if (!Expect(key, ERegType::Float, 1, error))
                return false;
            WriteFloat(a, field.tag, v.floats[0]);
            return true;
        case EShape::Byte: {
            if (!Expect(key, ERegType::Int, 1, error))
                return false;
            // Only the low eight bits are kept, so 256 would be stored as 0.
            uint8_t b = static_cast<uint8_t>(v.ints[0]);
            a.Field(field.tag, &b, 1);
            return true;
        }
        case EShape::Text:
            if (!Expect(key, ERegType::String, 1, error))
                return false;
            WriteText(a, field.tag, v.strings[0]);
            return true;
        case EShape::TextList:
            if (key.value.type != ERegType::StringArray)
                return Fail(key, "\"" + key.name + "\" is a string[]", error);
            // A list may have any length, and an empty one still writes its chunk. The texts
            // inside all carry tag 1, so only their order tells them apart.
            a.BeginChunk(field.tag);
            for (const std::string& text : v.strings)
                WriteText(a, 1, text);
            a.EndChunk();
            return true;
        case EShape::Floats: {
            if (!Expect(key, ERegType::FloatArray, static_cast<size_t>(field.count), error))
                return false;
            // All the values go into one field without tags of their own: seven floats make 28
            // bytes. The fixed count matters because the field holds nothing but the values.
            std::vector<uint8_t> bytes(4 * v.floats.size());
            for (size_t i = 0; i < v.floats.size(); ++i) {
                uint32_t bits;
                std::memcpy(&bits, &v.floats[i], 4);
                PutU32(bytes.data() + 4 * i, bits);
            }
            a.Field(field.tag, bytes.data(), static_cast<int>(bytes.size()));
            return true;
        }
        case EShape::Bytes: {
            if (!Expect(key, ERegType::IntArray, static_cast<size_t>(field.count), error))
                return false;
            std::vector<uint8_t> bytes;
            for (int32_t value : v.ints)
                bytes.push_back(static_cast<uint8_t>(value));
            a.Field(field.tag, bytes.data(), static_cast<int>(bytes.size()));
            return true;
        }
        case EShape::IntBlock: {
            if (!Expect(key, ERegType::IntArray, static_cast<size_t>(field.count), error))
                return false;
            // Packed like the floats above, but with integers: the six values of "serverBlock"
            // make a single field of 24 bytes under tag 36.
            std::vector<uint8_t> bytes(4 * v.ints.size());
            for (size_t i = 0; i < v.ints.size(); ++i)
                PutU32(bytes.data() + 4 * i, static_cast<uint32_t>(v.ints[i]));
            a.Field(field.tag, bytes.data(), static_cast<int>(bytes.size()));
            return true;
        }
        case EShape::FloatTags:
            if (!Expect(key, ERegType::FloatArray, static_cast<size_t>(field.count), error))
                return false;
            // Each value becomes a field of its own under the next tag, so the row claims
            // field.count tags in succession and no other row should start inside that range.
            for (int i = 0; i < field.count; ++i)
                WriteFloat(a, static_cast<uint8_t>(field.tag + i), v.floats[static_cast<size_t>(i)]);
            return true;
        case EShape::IntTags:
            if (!Expect(key, ERegType::IntArray, static_cast<size_t>(field.count), error))
                return false;
            // The same spreading for integers: the four values of "mouth" take the tags 47, 48, 49
            // and 50.
            for (int i = 0; i < field.count; ++i)
                WriteInt(a, static_cast<uint8_t>(field.tag + i), v.ints[static_cast<size_t>(i)]);
            return true;
        case EShape::IntChunk:
            if (!Expect(key, ERegType::IntArray, static_cast<size_t>(field.count), error))
                return false;
            // Inside the chunk the tag is the value's position, so "values27" becomes chunk 27
            // with the tags 0 to 3. The list shapes use tag 1 for every value instead.
            a.BeginChunk(field.tag);
            for (int i = 0; i < field.count; ++i)
                WriteInt(a, static_cast<uint8_t>(i), v.ints[static_cast<size_t>(i)]);
            a.EndChunk();
            return true;
        case EShape::IntList:
            if (key.value.type != ERegType::IntArray)
                return Fail(key, "\"" + key.name + "\" is an int[]", error);
            // Only the type is checked, since a list has no fixed length; field.count plays no
            // part here.
            a.BeginChunk(field.tag);
            for (int32_t value : v.ints)
                WriteInt(a, 1, value);
            a.EndChunk();
            return true;
        case EShape::FloatList:
            if (key.value.type != ERegType::FloatArray)
                return Fail(key, "\"" + key.name + "\" is a float[]", error);
            a.BeginChunk(field.tag);
            for (float value : v.floats)
                WriteFloat(a, 1, value);
            a.EndChunk();
            return true;
        case EShape::Code: {
            if (!Expect(key, ERegType::String, 1, error))
                return false;
            // At most three characters leave at least one zero byte at the end of the four: "ab"
            // is stored as 'a', 'b', 0, 0.
            if (v.strings[0].empty() || v.strings[0].size() > 3)
                return Fail(key, "\"" + key.name + "\" is a code of one to three characters", error);
            uint8_t code[4] = {};
            std::memcpy(code, v.strings[0].data(), v.strings[0].size());
            a.Field(field.tag, code, 4);
            return true;
        }
        case EShape::Layer: {
            // Nine floats come in and 36 bytes go out: the first eight keep their float bits, and
            // the ninth is turned into an unsigned integer for the last four bytes.
            if (!Expect(key, ERegType::FloatArray, 9, error))
                return false;
            const float flags = v.floats[8];
            // The range is tested before the cast, because converting a negative or too large
            // float to an unsigned integer is undefined; writing it as a negation also refuses
            // NaN. The limit is 2^24, up to which a float holds every whole number exactly. A
            // value of 5.5 passes the range, casts to 5 and is refused as unequal.
            if (!(flags >= 0.0f && flags <= 16777216.0f) || flags != static_cast<float>(static_cast<uint32_t>(flags)))
                return Fail(key, "the last value of \"" + key.name + "\" is a flag word (a whole number)", error);
            uint8_t bytes[36];
            for (int i = 0; i < 8; ++i) {
                uint32_t bits;
                std::memcpy(&bits, &v.floats[static_cast<size_t>(i)], 4);
                PutU32(bytes + 4 * i, bits);
            }
            PutU32(bytes + 32, static_cast<uint32_t>(flags));
            a.Field(field.tag, bytes, 36);
            return true;
        }
        }
        // Every case above returns, so a new shape needs a case of its own rather than reaching
        // this line.
        return false;
    }

    CTagArchive& m_archive;
    std::string m_file;
};

// The record's name: the section name after its first word.
bool SplitSectionName(const std::string& section, std::string& word, std::string& name)
{
    // Only the first blank splits, so a name may contain blanks itself: "prototype Human Hero"
    // gives "prototype" and "Human Hero". A section without a blank, or with nothing after it, is
    // not a record.
    const size_t blank = section.find(' ');
    if (blank == std::string::npos)
        return false;
    word = section.substr(0, blank);
    name = section.substr(blank + 1);
    return !name.empty();
}

// Kind words must match exactly, case included, unlike the key names. The pointer returned points
// into `kinds` and is valid only as long as that vector is unchanged.
const SKind* FindKind(const std::vector<SKind>& kinds, const std::string& word)
{
    for (const SKind& kind : kinds)
        if (word == kind.word)
            return &kind;
    return nullptr;
}

// The body-part entries of a base record: chunks 12..17 with the part name, index -1, size and share.
bool WriteBaseParts(CTagArchive& a, const CRegSection& section, const std::string& file, std::string& error)
{
    const CRegKey* names = section.Find("parts");
    const CRegKey* sizes = section.Find("partSizes");
    const CRegKey* shares = section.Find("partShares");
    // A base record may leave the parts out altogether and then gets none of these chunks. Giving
    // only one or two of the three keys is an error.
    if (names == nullptr && sizes == nullptr && shares == nullptr)
        return true;
    if (names == nullptr || sizes == nullptr || shares == nullptr || names->value.strings.size() != 6 ||
        sizes->value.floats.size() != 6 || shares->value.floats.size() != 6) {
        error = file + ":" + std::to_string(section.line) +
                ": a base record gives six \"parts\", \"partSizes\" and \"partShares\" together";
        return false;
    }
    // The position in the source picks the chunk, so the order of the names matters: the third
    // part goes into chunk 14 with the third size and the third share.
    for (int k = 0; k < 6; ++k) {
        a.BeginChunk(static_cast<uint8_t>(12 + k));
        WriteText(a, 0, names->value.strings[static_cast<size_t>(k)]);
        WriteInt(a, 1, -1);
        WriteFloat(a, 2, sizes->value.floats[static_cast<size_t>(k)]);
        WriteFloat(a, 3, shares->value.floats[static_cast<size_t>(k)]);
        a.EndChunk();
    }
    return true;
}

// These keys are not in kBaseFields, so WriteKey would refuse them; BuildDatabase asks here first
// and leaves them to WriteBaseParts. A further key read there has to be added here too.
bool IsBasePartKey(const std::string& name)
{
    return strcasecmp(name.c_str(), "parts") == 0 || strcasecmp(name.c_str(), "partSizes") == 0 ||
           strcasecmp(name.c_str(), "partShares") == 0;
}

} // namespace

// Sets its own message only when reading fails; for a parse error the message is left to
// ParseRegSource, which gets the file name for it.
bool ReadRecordSource(const std::string& file, CRegDocument& document, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(file, bytes, 16u << 20)) {
        error = file + ": cannot be read";
        return false;
    }
    return ParseRegSource(std::string(bytes.begin(), bytes.end()), file, document, error);
}

// Each kind becomes a chunk under its table tag, with one inner chunk for each of its sections.
// The finished bytes are added to `out` only at the very end, so a failure on the way adds no
// entry.
bool BuildDatabase(const std::string& dataFolder, const std::string& source, const std::vector<SKind>& kinds,
                   const std::string& entry, CResWriter& out, std::string& error)
{
    const std::string file = dataFolder + "/" + source;
    CRegDocument document;
    if (!ReadRecordSource(file, document, error))
        return false;

    // The skill names, for the skill index of perks.
    std::vector<std::string> skillNames;
    // Gathered before any record is written, so a perk may name a skill whose section comes later
    // in the source. The positions equal those of the skill records in their table, as both follow
    // the order of the sections.
    for (const CRegSection& section : document.sections) {
        std::string word, name;
        if (SplitSectionName(section.name, word, name) && word == "skill")
            skillNames.push_back(name);
    }

    CMemoryStream stream;
    CTagArchive archive;
    archive.Open(stream, false, 1);
    CRecordWriter writer(archive, file);
    // Going through the whole document once for each kind lets the source mix its kinds freely
    // while the output stays grouped. A kind without sections still gets an empty table chunk.
    for (const SKind& kind : kinds) {
        archive.BeginChunk(kind.tableTag);
        for (const CRegSection& section : document.sections) {
            std::string word, name;
            // Without this check a section of an unknown kind would fit no pass and vanish from
            // the output unnoticed.
            if (!SplitSectionName(section.name, word, name) || FindKind(kinds, word) == nullptr) {
                error = file + ":" + std::to_string(section.line) + ": [" + section.name +
                        "] is not a record (its name starts with the kind of record)";
                return false;
            }
            if (word != kind.word)
                continue;
            archive.BeginChunk(1);
            // Skills and perks keep their name in field 1; their field 0 is the "text" key.
            if (word == "skill" || word == "perk")
                WriteText(archive, 1, name);
            else
                WriteText(archive, 0, name);
            if (word == "perk") {
                const CRegKey* skill = section.Find("requiredSkill");
                // This value stays when the key is absent, empty or "none". It also stays for a
                // key of the wrong type, which WriteKey refuses further down.
                int32_t index = 2147483647; // none
                if (skill != nullptr && skill->value.type == ERegType::String && !skill->value.strings[0].empty() &&
                    skill->value.strings[0] != "none") {
                    // From here -1 means "not found yet". The search runs to the end, so of two
                    // skills with the same name the later one counts. With the skills "A" and "B"
                    // in that order, "B" gives index 1.
                    index = -1;
                    for (size_t i = 0; i < skillNames.size(); ++i)
                        if (skillNames[i] == skill->value.strings[0])
                            index = static_cast<int32_t>(i);
                    if (index < 0) {
                        error = file + ":" + std::to_string(skill->line) + ": no skill \"" + skill->value.strings[0] + "\"";
                        return false;
                    }
                }
                // Every perk gets this field, even one that requires no skill. The skill's name is
                // written as well, under tag 11, when its key comes up in the loop below.
                WriteInt(archive, 12, index);
            }
            // Fields follow the order of the keys in the source. A key the section leaves out
            // writes nothing, as no default is filled in here.
            for (const CRegKey& key : section.keys) {
                if (word == "base" && IsBasePartKey(key.name))
                    continue;
                if (!writer.WriteKey(kind, key, error))
                    return false;
            }
            // Has to run before the record's chunk is closed, since the part chunks belong inside
            // it; they follow the record's other fields.
            if (word == "base" && !WriteBaseParts(archive, section, file, error))
                return false;
            archive.EndChunk();
        }
        archive.EndChunk();
    }
    // The archive is closed before the buffer and its size are taken, so that the entry holds the
    // completed archive.
    archive.Close(stream);
    out.Add(entry, stream.GetBuffer(), static_cast<size_t>(stream.GetSize()));
    return true;
}

// The perks come first, and a failure there skips the units. If only the units fail, "perks.pdb"
// has already been added, so the caller must not use the archive after false.
bool AddUnitDatabases(const std::string& dataFolder, CResWriter& archive, std::string& error)
{
    const std::vector<SKind> perkKinds = {Kind("skill", 1, kSkillFields), Kind("perk", 2, kPerkFields)};
    const std::vector<SKind> unitKinds = {Kind("bodypart", 1, kBodyPartFields), Kind("base", 2, kBaseFields),
                                          Kind("prototype", 3, kPrototypeFields), Kind("hero", 4, kHeroFields)};
    return BuildDatabase(dataFolder, "units/perks.txt", perkKinds, "perks.pdb", archive, error) &&
           BuildDatabase(dataFolder, "units/units.txt", unitKinds, "units.udb", archive, error);
}

// Levers take the same path with a single kind. The special handling of skills, perks and bases
// doesn't apply to them, so their name goes under tag 0 and their table starts at tag 1.
bool AddLeversDatabase(const std::string& dataFolder, CResWriter& archive, std::string& error)
{
    return BuildDatabase(dataFolder, "objects/levers.txt", {Kind("lever", 1, kLeverFields)}, "Levers.ldb", archive,
                         error);
}
