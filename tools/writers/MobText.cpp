/*
 * Converts mission objects between CMobFile and an editable text, in both directions. The Describe
 * functions list the keys of a section once and pass references to a CFieldVisitor; CSectionReader
 * fills those references from a parsed section, while CSectionPrinter writes them out as lines.
 * Reading goes section by section through ReadSection, and order matters there: routes attach to
 * the unit just before them and points to that unit's latest route. PrintMobText writes sections
 * in the order that ReadSection needs. A key added to a Describe function is therefore read and
 * printed alike.
 */
#include "writers/MobText.h"

#include <cmath>
#include <cstdio>
#include <set>

#include "world/objects/records/MobObjectRecords.h"
#include "world/objects/records/MobPointRecords.h"
#include "world/objects/records/MobUnitRecord.h"
#include "writers/RegCompiler.h"

namespace {

// Both directions walk the same description of each section: the reader takes the keys that the
// section holds, the printer writes every key.
class CFieldVisitor {
public:
    virtual ~CFieldVisitor() = default;
    // These take references because one call serves both directions. A reader replaces the value
    // when the section holds the key and leaves it alone otherwise, so what the caller put there
    // acts as the default.
    virtual void Int(const char* key, int32_t& value) = 0;
    virtual void Float(const char* key, float& value) = 0;
    virtual void Text(const char* key, std::string& value) = 0;
    virtual void Texts(const char* key, std::vector<std::string>& values) = 0;
    virtual void Ints(const char* key, std::vector<int32_t>& values) = 0;
    virtual void Floats(const char* key, std::vector<float>& values) = 0;
    // Reports a fault without stopping the walk. Callers carry on or return by themselves, and
    // must leave the record in a usable state.
    virtual void Fail(const std::string& fault) = 0;

    // Goes through Int, so the text holds 0 or 1. Any other number reads as true.
    void Flag(const char* key, bool& value)
    {
        int32_t v = value ? 1 : 0;
        Int(key, v);
        value = v != 0;
    }
    // Passes through an int so that a number outside the range can be noticed before it is cut to
    // 8 bits. For 300 the cast gives 44, but the reported fault makes the reading fail.
    void Byte(const char* key, uint8_t& value)
    {
        int32_t v = value;
        Int(key, v);
        if (v < 0 || v > 255)
            Fail(std::string(key) + " must lie in 0..255");
        value = static_cast<uint8_t>(v);
    }
    // A fixed number of floats.
    void FloatArray(const char* key, float* values, size_t count)
    {
        // The list starts with the present values, so a missing key leaves the right count and
        // changes nothing. A wrong count leaves the target untouched.
        std::vector<float> list(values, values + count);
        Floats(key, list);
        if (list.size() != count)
            Fail(std::string(key) + " needs " + std::to_string(count) + " values");
        else
            std::copy(list.begin(), list.end(), values);
    }
    void Vector(const char* key, CVector& v)
    {
        float values[3] = {v.x, v.y, v.z};
        FloatArray(key, values, 3);
        v = {values[0], values[1], values[2]};
    }
    // A list of groups of n floats.
    template <class T, size_t N>
    void Groups(const char* key, std::vector<T>& items, float T::*const (&members)[N])
    {
        // Flattens the items, visits the flat list and cuts it up again. With three members, six
        // floats make two items, seven are a fault, and an empty list clears the items.
        std::vector<float> flat;
        for (const T& item : items)
            for (auto member : members)
                flat.push_back(item.*member);
        Floats(key, flat);
        if (flat.size() % N != 0) {
            Fail(std::string(key) + " needs groups of " + std::to_string(N) + " values");
            return;
        }
        // Items are rebuilt from T(), so a member that is not in the members list would fall back
        // to its default here.
        items.assign(flat.size() / N, T());
        for (size_t i = 0; i < items.size(); ++i)
            for (size_t m = 0; m < N; ++m)
                items[i].*members[m] = flat[i * N + m];
    }
};

// The keys shared by the record types. They are visited first, and the order of the visits is the
// order of the printed lines.
void DescribeBase(CMobRecord& r, CFieldVisitor& v)
{
    v.Int("key", r.objectKey);
    v.Vector("position", r.position);
    v.Text("label1", r.firstLabel);
    v.Text("label2", r.secondLabel);
}

// Covers what plain objects and the types built on them have in common. Torches, traps, levers and
// units call this before adding their own keys.
void DescribeObject(CMobObjectRecord& r, CFieldVisitor& v)
{
    DescribeBase(r, v);
    // The text holds the quaternion with w first. The array and the initialiser below must keep
    // the same order, or rotations change on reading.
    float orientation[4] = {r.orientation.w, r.orientation.x, r.orientation.y, r.orientation.z};
    v.FloatArray("orientation", orientation, 4);
    r.orientation = {orientation[0], orientation[1], orientation[2], orientation[3]};
    v.Int("kind", r.objectKind);
    v.Text("model", r.modelName);
    v.Text("defence", r.defencePrototype);
    v.Int("number", r.displayNumber);
    v.FloatArray("morph", r.morph, 3);
    v.Flag("marked", r.marked);
    v.Flag("visible", r.visible);
    v.Byte("side", r.side);
    v.Text("quest", r.questName);
    v.Text("serverName1", r.firstServerName);
    v.Text("serverName2", r.secondServerName);
    v.Texts("serverNames", r.serverNames);
}

void DescribeTorch(CMobTorchRecord& r, CFieldVisitor& v)
{
    DescribeObject(r, v);
    v.Float("flameSize", r.flameSize);
    v.Vector("flameOffset", r.flameOffset);
    v.Text("sound", r.soundName);
}

// The order of these member pointers is the order of the numbers within a group: x, y, radius.
constexpr float CMagicTrapBlock::Circle::*const kCircleMembers[3] = {
    &CMagicTrapBlock::Circle::x, &CMagicTrapBlock::Circle::y, &CMagicTrapBlock::Circle::radius};
constexpr float CMagicTrapBlock::Target::*const kTargetMembers[2] = {&CMagicTrapBlock::Target::x,
                                                                      &CMagicTrapBlock::Target::y};

void DescribeMagicTrap(CMobMagicTrapRecord& r, CFieldVisitor& v)
{
    DescribeObject(r, v);
    v.Int("sideMask", r.trap.sideMask);
    v.Text("spell", r.trap.spellName);
    v.Groups("circles", r.trap.circles, kCircleMembers);
    v.Groups("targets", r.trap.targets, kTargetMembers);
    v.Int("period", r.trap.period);
    v.Flag("singleTarget", r.trap.singleTarget);
}

void DescribeLever(CMobLeverRecord& r, CFieldVisitor& v)
{
    DescribeObject(r, v);
    // Seeded with the present lock, so a section without the key passes the count check below. A
    // list of another length is a fault and leaves the lock as it was.
    std::vector<int32_t> lock = {r.lever.lock.kindMask, r.lever.lock.keyId, r.lever.lock.level};
    v.Ints("lock", lock);
    if (lock.size() != 3)
        v.Fail("lock needs 3 values: kind mask, key id, level");
    else
        r.lever.lock = {lock[0], lock[1], lock[2]};
    // One byte each in the file.
    uint8_t state = static_cast<uint8_t>(r.lever.state);
    uint8_t count = static_cast<uint8_t>(r.lever.count);
    v.Byte("state", state);
    v.Byte("count", count);
    r.lever.state = state;
    r.lever.count = count;
    v.Flag("cyclic", r.lever.cyclic);
    v.Flag("useFlag", r.lever.useFlag);
    v.Flag("blocking", r.lever.blockingFlag);
}

// Position i names setup.lists[i]. Reordering the words would send the items of existing texts to
// other lists.
const char* const kListKeys[kStoredItemListCount] = {"inventory", "quick", "spells", "weapons", "equipment"};

void DescribeUnit(CMobUnitRecord& r, CFieldVisitor& v)
{
    DescribeObject(r, v);
    v.Text("unitName", r.unitName);
    // The image bytes appear as one string of two hexadecimal digits each, so byte 10 is "0a". The
    // present bytes are printed first, which lets a section without the key read back its own
    // defaults.
    std::string image;
    for (uint8_t byte : r.setup.image) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        image += hex;
    }
    v.Text("image", image);
    // The length is checked before decoding, so that the offset 2 * i below stays inside the
    // string.
    if (image.size() != 2 * CStoredParameters::kImageSize) {
        v.Fail("image needs " + std::to_string(2 * CStoredParameters::kImageSize) + " hexadecimal digits");
    } else {
        for (int i = 0; i < CStoredParameters::kImageSize; ++i) {
            unsigned value = 0;
            if (std::sscanf(image.c_str() + 2 * i, "%2x", &value) != 1) {
                v.Fail("image holds a character that is not a hexadecimal digit");
                break;
            }
            r.setup.image[i] = static_cast<uint8_t>(value);
        }
    }
    for (int i = 0; i < kStoredItemListCount; ++i)
        v.Texts(kListKeys[i], r.setup.lists[i]);
    uint8_t full = static_cast<uint8_t>(r.setup.fullSetup);
    v.Byte("fullSetup", full);
    r.setup.fullSetup = full;
}

// Describes one route without its points, which have sections of their own.
void DescribeRoute(CUnitRoute& route, CFieldVisitor& v)
{
    v.Int("type", route.type);
    // These fields are ints in memory but go through Byte, so the text accepts 0 to 255 for each
    // of them.
    for (auto [key, word] : {std::pair<const char*, int32_t*>{"word4", &route.word4}, {"word8", &route.word8},
                             {"word9", &route.word9}, {"word11", &route.word11}, {"level", &route.level}}) {
        uint8_t byte = static_cast<uint8_t>(*word);
        v.Byte(key, byte);
        *word = byte;
    }
    // Bit 0x8 alone is shown as a key. The other bits stay as they are and do not appear in the
    // text: flags 0x9 with the key set to 0 becomes 0x1.
    bool flag = (route.flags & 0x8) != 0;
    v.Flag("flag", flag);
    route.flags = flag ? route.flags | 0x8 : route.flags & ~0x8;
    v.Float("range6", route.range6);
    v.Float("value7", route.value7);
    v.Float("range10", route.range10);
}

// Entries are written as one flat float list, six numbers per entry. A float holds every 16-bit
// whole number exactly, so number and code survive the trip.
void DescribePoint(CRoutePoint& point, CFieldVisitor& v)
{
    v.Vector("position", point.position);
    std::vector<float> flat;
    for (const CRoutePointEntry& e : point.entries)
        flat.insert(flat.end(), {e.position.x, e.position.y, e.position.z, e.value, static_cast<float>(e.number),
                                 static_cast<float>(e.code)});
    v.Floats("entries", flat);
    if (flat.size() % 6 != 0) {
        v.Fail("entries needs groups of 6 values: x, y, z, value, number, code");
        return;
    }
    // The number and the code are 16-bit fields of the file: whole numbers within their ranges.
    auto whole = [](float f, float low, float high) { return f >= low && f <= high && f == std::trunc(f); };
    // Checks the whole list before any entry is replaced. The casts below need this, since
    // converting a float outside the target's range is undefined; a NaN fails the comparisons too.
    for (size_t i = 0; i < flat.size(); i += 6)
        if (!whole(flat[i + 4], -32768.0f, 32767.0f) || !whole(flat[i + 5], 0.0f, 65535.0f)) {
            v.Fail("entries' number must be a whole number in -32768..32767 and code one in 0..65535");
            return;
        }
    point.entries.assign(flat.size() / 6, CRoutePointEntry());
    for (size_t i = 0; i < point.entries.size(); ++i) {
        const float* f = &flat[6 * i];
        point.entries[i] = {{f[0], f[1], f[2]}, f[3], static_cast<int16_t>(f[4]), static_cast<uint16_t>(f[5])};
    }
}

// Lights, sounds and particle sources start from DescribeBase, not DescribeObject, so keys such as
// "model" are unknown in their sections.
void DescribeLight(CMobLightRecord& r, CFieldVisitor& v)
{
    DescribeBase(r, v);
    v.Vector("colour", r.colour);
    v.Flag("flag", r.lightFlag);
    v.Float("radius", r.radius);
}

void DescribeSound(CMobSoundRecord& r, CFieldVisitor& v)
{
    DescribeBase(r, v);
    v.Texts("names", r.soundNames);
    v.Int("inner", r.innerRange);
    v.Int("outer", r.outerRange);
    v.Int("interval1", r.firstInterval);
    v.Int("interval2", r.secondInterval);
    v.Flag("ambient", r.ambient);
    v.Flag("flag2", r.secondSoundFlag);
}

void DescribeParticles(CMobParticleSourceRecord& r, CFieldVisitor& v)
{
    DescribeBase(r, v);
    v.Int("kind", r.particleKind);
    v.Float("scale", r.particleScale);
}

// Record sections by their first word.
struct CRecordKind {
    // The first word of the section heading, compared exactly.
    const char* word;
    // Passed to MakeMobRecord to create the record that the section fills.
    uint32_t chunkId;
};
// Used for reading. RecordWord gives the words for printing, and a new kind needs an entry in
// both, or printed text would not read back.
const CRecordKind kRecordKinds[] = {
    {"object", MobChunk::kObject}, {"torch", MobChunk::kTorch},     {"magictrap", MobChunk::kMagicTrap},
    {"lever", MobChunk::kLever},   {"unit", MobChunk::kUnit},       {"light", MobChunk::kLight},
    {"sound", MobChunk::kSound},   {"particles", MobChunk::kParticleSource},
};

// Picks the description by the record's dynamic type. The derived kinds must be tested before
// CMobObjectRecord: a torch is also an object, so an earlier object test would match it and its
// flame keys would be lost.
void DescribeRecord(CMobRecord& record, CFieldVisitor& v)
{
    if (auto* r = dynamic_cast<CMobUnitRecord*>(&record))
        DescribeUnit(*r, v);
    else if (auto* r = dynamic_cast<CMobTorchRecord*>(&record))
        DescribeTorch(*r, v);
    else if (auto* r = dynamic_cast<CMobMagicTrapRecord*>(&record))
        DescribeMagicTrap(*r, v);
    else if (auto* r = dynamic_cast<CMobLeverRecord*>(&record))
        DescribeLever(*r, v);
    else if (auto* r = dynamic_cast<CMobObjectRecord*>(&record))
        DescribeObject(*r, v);
    else if (auto* r = dynamic_cast<CMobLightRecord*>(&record))
        DescribeLight(*r, v);
    else if (auto* r = dynamic_cast<CMobSoundRecord*>(&record))
        DescribeSound(*r, v);
    else if (auto* r = dynamic_cast<CMobParticleSourceRecord*>(&record))
        DescribeParticles(*r, v);
}

// Must return words that kRecordKinds knows. Record types without a case of their own print as
// "object".
const char* RecordWord(const CMobRecord& record)
{
    switch (record.GetRecordType()) {
    case MobRecordType::Torch:
        return "torch";
    case MobRecordType::MagicTrap:
        return "magictrap";
    case MobRecordType::Lever:
        return "lever";
    case MobRecordType::Unit:
        return "unit";
    case MobRecordType::Light:
        return "light";
    case MobRecordType::Sound:
        return "sound";
    case MobRecordType::ParticleSource:
        return "particles";
    default:
        return "object";
    }
}

// Reading.

class CSectionReader : public CFieldVisitor {
public:
    // Keeps references to the section and the source name, so both must outlive the reader. The
    // line starts at the section heading for faults raised before a key is found.
    CSectionReader(const CRegSection& section, const std::string& sourceName)
        : m_Section(section), m_SourceName(sourceName), m_Line(section.line)
    {
    }

    void Int(const char* key, int32_t& value) override
    {
        // Take returns null for a missing key and for one of the wrong type, so in both cases the
        // value stays. The second case has already recorded a fault.
        if (const CRegValue* found = Take(key, ERegType::Int))
            value = found->ints[0];
    }
    void Float(const char* key, float& value) override
    {
        if (const CRegValue* found = Take(key, ERegType::Float))
            value = found->floats[0];
    }
    void Text(const char* key, std::string& value) override
    {
        if (const CRegValue* found = Take(key, ERegType::String))
            value = found->strings[0];
    }
    void Texts(const char* key, std::vector<std::string>& values) override
    {
        // The list in the text replaces the present one as a whole; nothing is merged.
        if (const CRegValue* found = Take(key, ERegType::StringArray))
            values = found->strings;
    }
    void Ints(const char* key, std::vector<int32_t>& values) override
    {
        if (const CRegValue* found = Take(key, ERegType::IntArray))
            values = found->ints;
    }
    void Floats(const char* key, std::vector<float>& values) override
    {
        if (const CRegValue* found = Take(key, ERegType::FloatArray))
            values = found->floats;
    }
    void Fail(const std::string& fault) override
    {
        // Keeps the first fault, since later ones may just follow from it. The line is that of the
        // key taken last.
        if (m_Error.empty())
            m_Error = m_SourceName + ":" + std::to_string(m_Line) + ": " + fault;
    }

    // False with the error when a key was wrong or left over.
    bool Finish(std::string& error)
    {
        // Call this after the section has been described: whatever key was not asked for by then
        // counts as unknown. This is how misspelt keys are found, without a separate list of valid
        // names.
        for (const CRegKey& key : m_Section.keys)
            if (m_Used.count(&key) == 0) {
                m_Line = key.line;
                Fail("[" + m_Section.name + "] has no key \"" + key.name + "\"");
            }
        error = m_Error;
        return m_Error.empty();
    }

private:
    // Looks a key up, marks it as used and moves the fault line to it. The mark comes before the
    // type check, so a key of the wrong type is not reported as unknown as well.
    const CRegValue* Take(const char* key, ERegType type)
    {
        const CRegKey* found = m_Section.Find(key);
        if (found == nullptr)
            return nullptr;
        m_Used.insert(found);
        m_Line = found->line;
        if (found->value.type != type) {
            Fail(std::string(key) + " has the wrong type");
            return nullptr;
        }
        return &found->value;
    }

    const CRegSection& m_Section;
    const std::string& m_SourceName;
    // Holds addresses of keys inside the section, which must not change while the reader lives.
    std::set<const CRegKey*> m_Used;
    std::string m_Error;
    int m_Line;
};

// "unit 3" gives "unit". Without a space, find returns npos and substr yields the whole name. The
// rest of the heading serves people and is not checked.
std::string FirstWord(const std::string& name)
{
    size_t space = name.find(' ');
    return name.substr(0, space);
}

// Reads one section into out and returns false with the first fault. What was stored before the
// fault remains in out, which is why ParseMobDocument passes a scratch file.
bool ReadSection(const CRegSection& section, const std::string& sourceName, CMobFile& out, std::string& error)
{
    CSectionReader reader(section, sourceName);
    std::string word = FirstWord(section.name);
    // Set when the very last record is a unit. Another record between a unit and its route
    // therefore breaks the link, and the route is refused.
    auto* lastUnit = out.records.empty() ? nullptr : dynamic_cast<CMobUnitRecord*>(out.records.back().get());
    if (word == "world") {
        CMobWorldSettings settings;
        reader.Vector("vector", settings.vector);
        reader.FloatArray("values", settings.values, 4);
        out.worldSettings = settings;
    } else if (word == "script") {
        std::string plain;
        std::string text;
        reader.Text("plain", plain);
        reader.Text("text", text);
        // Tests for the key and not for a non-empty text, so an empty script stays distinct from
        // no script.
        if (section.Find("plain") != nullptr)
            out.plainScript = plain;
        if (section.Find("text") != nullptr)
            out.scrambledScript = text;
        // The key written last names the chunk that the file holds last.
        const CRegKey* plainKey = section.Find("plain");
        const CRegKey* textKey = section.Find("text");
        // With both keys present the later one decides; "plain" alone gives true and "text" alone
        // gives false. PrintMobText orders the two keys by this flag.
        out.plainScriptLast = plainKey != nullptr && (textKey == nullptr || plainKey > textKey);
    } else if (word == "sides") {
        CMobSideSetup sides;
        for (int i = 0; i < CMobSideSetup::kSides; ++i) {
            std::string key = "relations " + std::to_string(i);
            // Starts from the default row, so rows left out of the text keep their defaults.
            // PrintMobText relies on this when it skips unchanged rows.
            std::vector<int32_t> row(std::begin(sides.relations[i]), std::end(sides.relations[i]));
            reader.Ints(key.c_str(), row);
            if (row.size() != CMobSideSetup::kSides)
                reader.Fail(key + " needs 32 values");
            else
                std::copy(row.begin(), row.end(), sides.relations[i]);
        }
        reader.Texts("players", sides.playerNames);
        // -1 stands for a missing key and leaves the switch unset. 0 selects kRelationsOff and a
        // positive number kRelationsOn.
        int32_t apply = -1;
        reader.Int("apply", apply);
        if (apply >= 0)
            out.relationsSwitch = apply != 0 ? MobChunk::kRelationsOn : MobChunk::kRelationsOff;
        out.sides = std::move(sides);
    } else if (word == "route" || word == "point") {
        // A point also needs a route before it, and the check on routeCount keeps the index
        // routeCount - 1 below from going under zero.
        if (lastUnit == nullptr || (word == "point" && lastUnit->routeCount == 0)) {
            reader.Fail("[" + section.name + "] must follow a unit" + (word == "point" ? " and a route" : ""));
        } else if (word == "route") {
            if (lastUnit->routeCount >= CMobUnitRecord::kRouteCount)
                reader.Fail("a unit has at most 5 routes");
            else
                DescribeRoute(lastUnit->routes[lastUnit->routeCount++], reader);
        } else {
            // The point joins the route added last, whatever numbers the headings carry.
            CUnitRoute& route = lastUnit->routes[lastUnit->routeCount - 1];
            route.points.emplace_back();
            DescribePoint(route.points.back(), reader);
        }
    } else {
        const CRecordKind* kind = nullptr;
        for (const CRecordKind& k : kRecordKinds)
            if (word == k.word)
                kind = &k;
        // Returns at once, because without a kind there is no description to say which keys are
        // valid.
        if (kind == nullptr) {
            error = sourceName + ":" + std::to_string(section.line) + ": unknown section [" + section.name + "]";
            return false;
        }
        std::unique_ptr<CMobRecord> record = MakeMobRecord(kind->chunkId);
        // The new record's own values serve as defaults for keys that the section leaves out.
        DescribeRecord(*record, reader);
        out.records.push_back(std::move(record));
    }
    return reader.Finish(error);
}

// Printing.

std::string Quote(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        // Quotes and backslashes get a backslash here and are then appended by the last branch.
        // Newlines and tabs turn into two-character escapes, which keeps the string on one line.
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out + "\"";
}

// Nine significant digits are enough to get the same float back. It shows on values such as 0.1,
// printed as 0.100000001.
std::string Number(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

// Appends one line per visited key to a string owned by the caller. The values come from an
// existing record, so keys are printed even when they hold defaults.
class CSectionPrinter : public CFieldVisitor {
public:
    explicit CSectionPrinter(std::string& out) : m_Out(out) {}

    void Int(const char* key, int32_t& value) override { Line("int", key, std::to_string(value)); }
    void Float(const char* key, float& value) override { Line("float", key, Number(value)); }
    void Text(const char* key, std::string& value) override
    {
        // Longer texts of several lines read best as a block.
        bool block = value.find('\n') != std::string::npos && value.find("\"\"\"") == std::string::npos &&
                     value.find('\r') == std::string::npos;
        // A text containing three quotes in a row would end a block early, so it goes through
        // Quote instead, as does one with carriage returns.
        Line("string", key, block ? "\"\"\"\n" + value + "\n\"\"\"" : Quote(value));
    }
    void Texts(const char* key, std::vector<std::string>& values) override
    {
        std::string list;
        // The separator depends on the list built so far. An empty string still adds two quote
        // marks, so it keeps its place and its comma.
        for (const std::string& value : values)
            list += (list.empty() ? "" : ", ") + Quote(value);
        Line("string[]", key, list);
    }
    void Ints(const char* key, std::vector<int32_t>& values) override
    {
        std::string list;
        for (int32_t value : values)
            list += (list.empty() ? "" : ", ") + std::to_string(value);
        Line("int[]", key, list);
    }
    void Floats(const char* key, std::vector<float>& values) override
    {
        std::string list;
        for (float value : values)
            list += (list.empty() ? "" : ", ") + Number(value);
        Line("float[]", key, list);
    }
    // The printer has no error to return, so faults raised during the walk are dropped.
    void Fail(const std::string&) override {}

private:
    void Line(const char* type, const char* key, const std::string& value)
    {
        // An empty list prints as the key and "=" with nothing after it.
        m_Out += std::string(type) + " " + key + " =" + (value.empty() ? "" : " " + value) + "\n";
    }

    std::string& m_Out;
};

} // namespace

// Parses the text into sections and leaves their meaning to ParseMobDocument, which callers with a
// ready document can use directly.
bool ParseMobText(const std::string& text, const std::string& sourceName, CMobFile& out, std::string& error)
{
    CRegDocument document;
    if (!ParseRegSource(text, sourceName, document, error))
        return false;
    return ParseMobDocument(document, sourceName, out, error);
}

bool ParseMobDocument(const CRegDocument& document, const std::string& sourceName, CMobFile& out, std::string& error)
{
    // Everything is read into a local file and moved out at the end, so a fault in any section
    // leaves the caller's out unchanged.
    CMobFile file;
    for (const CRegSection& section : document.sections)
        if (!ReadSection(section, sourceName, file, error))
            return false;
    out = std::move(file);
    return true;
}

// Takes the file without const because the shared Describe functions store visited values back
// into the record.
std::string PrintMobText(CMobFile& file)
{
    std::string out;
    CSectionPrinter printer(out);
    if (file.worldSettings) {
        out += "[world]\n";
        printer.Vector("vector", file.worldSettings->vector);
        printer.FloatArray("values", file.worldSettings->values, 4);
        out += "\n";
    }
    if (file.plainScript || file.scrambledScript) {
        out += "[script]\n";
        // The plain script goes before or after the other one according to plainScriptLast, as the
        // reader recovers that flag from the order of the keys.
        if (file.plainScript && !file.plainScriptLast)
            printer.Text("plain", *file.plainScript);
        if (file.scrambledScript)
            printer.Text("text", *file.scrambledScript);
        if (file.plainScript && file.plainScriptLast)
            printer.Text("plain", *file.plainScript);
        out += "\n";
    }
    if (file.sides || file.relationsSwitch) {
        out += "[sides]\n";
        CMobSideSetup defaults;
        // When the file has a switch but no sides, the defaults stand in so that the section can
        // still be printed.
        CMobSideSetup& sides = file.sides ? *file.sides : defaults;
        for (int i = 0; i < CMobSideSetup::kSides; ++i) {
            // Skips rows equal to the defaults, which the reader puts back by itself.
            if (std::equal(std::begin(sides.relations[i]), std::end(sides.relations[i]), defaults.relations[i]))
                continue;
            std::vector<int32_t> row(std::begin(sides.relations[i]), std::end(sides.relations[i]));
            printer.Ints(("relations " + std::to_string(i)).c_str(), row);
        }
        printer.Texts("players", sides.playerNames);
        if (file.relationsSwitch) {
            int32_t apply = *file.relationsSwitch == MobChunk::kRelationsOff ? 0 : 1;
            printer.Int("apply", apply);
        }
        out += "\n";
    }
    // Numbers count records from 1 across all kinds and help people find their way in the text;
    // the reader looks at the first word alone.
    int number = 0;
    for (auto& record : file.records) {
        out += std::string("[") + RecordWord(*record) + " " + std::to_string(++number) + "]\n";
        DescribeRecord(*record, printer);
        out += "\n";
        auto* unit = dynamic_cast<CMobUnitRecord*>(record.get());
        if (unit == nullptr)
            continue;
        // Routes follow their unit directly, as ReadSection demands. All slots are printed, in
        // order, so that slot r is filled again by the same route when the text is read.
        for (int r = 0; r < CMobUnitRecord::kRouteCount; ++r) {
            out += "[route " + std::to_string(number) + "." + std::to_string(r + 1) + "]\n";
            DescribeRoute(unit->routes[r], printer);
            out += "\n";
            int p = 0;
            for (CRoutePoint& point : unit->routes[r].points) {
                // "[point 3.2.1]" is the first point on the second route of record 3.
                out += "[point " + std::to_string(number) + "." + std::to_string(r + 1) + "." + std::to_string(++p) + "]\n";
                DescribePoint(point, printer);
                out += "\n";
            }
        }
    }
    return out;
}
