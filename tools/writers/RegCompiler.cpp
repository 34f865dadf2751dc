#include "writers/RegCompiler.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const char kTextBlockMark[] = "\"\"\"";

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

struct CTypeWord {
    const char* word;
    ERegType type;
};
const CTypeWord kTypeWords[] = {
    {"int", ERegType::Int},           {"float", ERegType::Float},           {"string", ERegType::String},
    {"int[]", ERegType::IntArray},    {"float[]", ERegType::FloatArray},    {"string[]", ERegType::StringArray},
};

bool IsArray(ERegType type) { return (static_cast<uint8_t>(type) & kRegistryArrayBit) != 0; }
uint8_t ElementType(ERegType type) { return static_cast<uint8_t>(type) & ~kRegistryArrayBit; }

// Reads the source line by line and keeps the position for error texts.
class CSourceParser {
public:
    CSourceParser(const std::string& text, const std::string& sourceName, CRegDocument& out)
        : m_sourceName(sourceName), m_out(out)
    {
        // Lines are kept as they stand (text blocks keep their indentation); only CRs go.
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            m_lines.push_back(text.substr(start, end - start));
            RemoveCR(m_lines.back());
            start = end + 1;
        }
    }

    bool Run(std::string& error)
    {
        m_out.sections.clear();
        for (m_index = 0; m_index < m_lines.size(); ++m_index) {
            std::string line = TrimWhiteSpace(m_lines[m_index]);
            if (line.empty() || line[0] == '#')
                continue;
            bool ok = line[0] == '[' ? ParseSection(line) : ParseKey(line);
            if (!ok) {
                error = m_sourceName + ":" + std::to_string(m_errorLine) + ": " + m_error;
                return false;
            }
        }
        return true;
    }

private:
    int LineNumber() const { return static_cast<int>(m_index) + 1; }

    bool Fail(const std::string& what)
    {
        m_error = what;
        m_errorLine = LineNumber();
        return false;
    }

    bool ParseSection(const std::string& line)
    {
        size_t close = line.find(']');
        if (close == std::string::npos || close + 1 != line.size())
            return Fail("a section line is \"[name]\"");
        std::string name = TrimWhiteSpace(line.substr(1, close - 1));
        if (name.empty())
            return Fail("empty section name");
        if (m_out.Find(name))
            return Fail("section \"" + name + "\" appears twice");
        m_out.sections.push_back({name, {}, LineNumber()});
        return true;
    }

    bool ParseKey(const std::string& line)
    {
        if (m_out.sections.empty())
            return Fail("a key before the first section");
        size_t blank = line.find_first_of(" \t");
        size_t equals = line.find('=');
        if (blank == std::string::npos || equals == std::string::npos || equals < blank)
            return Fail("a key line is \"type name = value\"");
        CRegKey key;
        key.line = LineNumber();
        if (!ParseType(line.substr(0, blank), key.value.type))
            return Fail("unknown type \"" + line.substr(0, blank) + "\" (int, float, string, int[], float[], string[])");
        key.name = TrimWhiteSpace(line.substr(blank, equals - blank));
        if (key.name.empty())
            return Fail("empty key name");
        CRegSection& section = m_out.sections.back();
        if (section.Find(key.name))
            return Fail("key \"" + key.name + "\" appears twice in section \"" + section.name + "\"");
        if (!ParseValue(TrimWhiteSpace(line.substr(equals + 1)), key.value))
            return false;
        section.keys.push_back(std::move(key));
        return true;
    }

    static bool ParseType(const std::string& word, ERegType& type)
    {
        for (const CTypeWord& t : kTypeWords)
            if (word == t.word) {
                type = t.type;
                return true;
            }
        return false;
    }

    bool ParseValue(const std::string& text, CRegValue& value)
    {
        if (value.type == ERegType::String && text == kTextBlockMark)
            return ReadTextBlock(value);
        bool strings = ElementType(value.type) == static_cast<uint8_t>(ERegType::String);
        size_t position = 0;
        size_t count = 0;
        while (position < text.size()) {
            if (count > 0) {
                if (text[position] != ',')
                    return Fail("values are separated by commas");
                position = SkipBlanks(text, position + 1);
            }
            bool ok = strings ? ParseQuoted(text, position, value) : ParseNumber(text, position, value);
            if (!ok)
                return false;
            position = SkipBlanks(text, position);
            ++count;
        }
        if (!IsArray(value.type) && count != 1)
            return Fail("a single value is expected");
        if (count > kRegMaxCount)
            return Fail("more than 65535 values");
        return true;
    }

    static size_t SkipBlanks(const std::string& text, size_t position)
    {
        while (position < text.size() && (text[position] == ' ' || text[position] == '\t'))
            ++position;
        return position;
    }

    bool ParseNumber(const std::string& text, size_t& position, CRegValue& value)
    {
        size_t end = text.find(',', position);
        std::string word = TrimWhiteSpace(text.substr(position, end == std::string::npos ? end : end - position));
        position = end == std::string::npos ? text.size() : end;
        if (word.empty())
            return Fail("missing value");
        char* stop = nullptr;
        errno = 0;
        if (ElementType(value.type) == static_cast<uint8_t>(ERegType::Int)) {
            long long number = std::strtoll(word.c_str(), &stop, 10);
            if (*stop != '\0' || errno != 0 || number < INT32_MIN || number > INT32_MAX)
                return Fail("\"" + word + "\" is not a 32-bit integer");
            value.ints.push_back(static_cast<int32_t>(number));
        } else {
            float number = std::strtof(word.c_str(), &stop);
            if (*stop != '\0' || errno != 0 || !std::isfinite(number))
                return Fail("\"" + word + "\" is not a float");
            value.floats.push_back(number);
        }
        return true;
    }

    // A text in double quotes; \" \\ \n \t stand for a quote, a backslash, a line end and a tab.
    bool ParseQuoted(const std::string& text, size_t& position, CRegValue& value)
    {
        if (position >= text.size() || text[position] != '"')
            return Fail("a text is written in double quotes");
        std::string out;
        for (size_t i = position + 1; i < text.size(); ++i) {
            char c = text[i];
            if (c == '"') {
                position = i + 1;
                value.strings.push_back(std::move(out));
                return CheckLength(value.strings.back());
            }
            if (c == '\\') {
                if (++i == text.size())
                    break;
                switch (text[i]) {
                case 'n': c = '\n'; break;
                case 't': c = '\t'; break;
                case '"': c = '"'; break;
                case '\\': c = '\\'; break;
                default: return Fail(std::string("unknown escape \\") + text[i]);
                }
            }
            out += c;
        }
        return Fail("a text is not closed by a double quote");
    }

    // The lines after the opening mark, as they stand, joined by line feeds, up to a line holding
    // only the closing mark.
    bool ReadTextBlock(CRegValue& value)
    {
        size_t open = m_index;
        std::string out;
        for (++m_index; m_index < m_lines.size(); ++m_index) {
            if (TrimWhiteSpace(m_lines[m_index]) == kTextBlockMark) {
                value.strings.push_back(std::move(out));
                return CheckLength(value.strings.back());
            }
            if (m_index > open + 1)
                out += '\n';
            out += m_lines[m_index];
        }
        m_index = open;
        return Fail("the text block is not closed by a line of \"\"\"");
    }

    bool CheckLength(const std::string& text)
    {
        return text.size() <= kRegMaxCount || Fail("a text longer than 65535 bytes");
    }

    const std::string& m_sourceName;
    CRegDocument& m_out;
    CStringArray m_lines;
    size_t m_index = 0;
    std::string m_error;
    int m_errorLine = 0;
};

// Places names in a table of their count: each at its hash index when free, the rest in the free
// slots, linked onto the chain that starts at their hash index. slot[i] is the name placed at i.
struct CHashTable {
    std::vector<size_t> slot;
    std::vector<uint16_t> next;
};

CHashTable PlaceNames(const std::vector<std::string_view>& names)
{
    constexpr size_t kFree = SIZE_MAX;
    size_t count = names.size();
    CHashTable table{std::vector<size_t>(count, kFree), std::vector<uint16_t>(count, kRegistryChainEnd)};
    std::vector<size_t> waiting;
    for (size_t i = 0; i < count; ++i) {
        size_t home = RegistryNameHash(names[i]) % count;
        if (table.slot[home] == kFree)
            table.slot[home] = i;
        else
            waiting.push_back(i);
    }
    size_t freeSlot = 0;
    for (size_t i : waiting) {
        while (table.slot[freeSlot] != kFree)
            ++freeSlot;
        table.slot[freeSlot] = i;
        size_t tail = RegistryNameHash(names[i]) % count;
        while (table.next[tail] != kRegistryChainEnd)
            tail = table.next[tail];
        table.next[tail] = static_cast<uint16_t>(freeSlot);
    }
    return table;
}

void PutU16(std::vector<uint8_t>& out, size_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutU32At(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutText(std::vector<uint8_t>& out, const std::string& text)
{
    PutU16(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
}

void PutValue(std::vector<uint8_t>& out, const CRegValue& value)
{
    bool array = IsArray(value.type);
    switch (static_cast<ERegType>(ElementType(value.type))) {
    case ERegType::Int:
        if (array)
            PutU16(out, value.ints.size());
        for (int32_t v : value.ints)
            PutU32(out, static_cast<uint32_t>(v));
        break;
    case ERegType::Float:
        if (array)
            PutU16(out, value.floats.size());
        for (float v : value.floats) {
            uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            PutU32(out, bits);
        }
        break;
    default:
        if (array)
            PutU16(out, value.strings.size());
        for (const std::string& v : value.strings)
            PutText(out, v);
        break;
    }
}

bool CheckLimits(const CRegDocument& document, std::string& error)
{
    if (document.sections.size() > kRegMaxCount) {
        error = "more than 65535 sections";
        return false;
    }
    for (const CRegSection& section : document.sections) {
        if (section.name.size() > kRegMaxCount || section.keys.size() > kRegMaxCount) {
            error = "section \"" + section.name.substr(0, 64) + "\" has too long a name or too many keys";
            return false;
        }
        for (const CRegKey& key : section.keys) {
            size_t longest = 0;
            for (const std::string& s : key.value.strings)
                longest = std::max(longest, s.size());
            size_t count = std::max({key.value.ints.size(), key.value.floats.size(), key.value.strings.size()});
            if (key.name.size() > kRegMaxCount || count > kRegMaxCount || longest > kRegMaxCount) {
                error = "key \"" + key.name.substr(0, 64) + "\" exceeds the format's 16-bit limits";
                return false;
            }
        }
    }
    return true;
}

void PutSection(std::vector<uint8_t>& out, const CRegSection& section)
{
    size_t start = out.size();
    std::vector<std::string_view> names;
    for (const CRegKey& key : section.keys)
        names.push_back(key.name);
    CHashTable table = PlaceNames(names);
    PutU16(out, section.keys.size());
    PutText(out, section.name); // the name length field doubles as the name's prefix
    size_t tableAt = out.size();
    out.resize(out.size() + 6 * names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        const CRegKey& key = section.keys[table.slot[i]];
        size_t entry = tableAt + 6 * i;
        out[entry] = static_cast<uint8_t>(table.next[i]);
        out[entry + 1] = static_cast<uint8_t>(table.next[i] >> 8);
        PutU32At(out, entry + 2, static_cast<uint32_t>(out.size() - start));
        out.push_back(static_cast<uint8_t>(key.value.type));
        PutText(out, key.name);
        PutValue(out, key.value);
    }
}

} // namespace

const CRegKey* CRegSection::Find(std::string_view key) const
{
    for (const CRegKey& k : keys)
        if (SameName(k.name, key))
            return &k;
    return nullptr;
}

const CRegSection* CRegDocument::Find(std::string_view section) const
{
    for (const CRegSection& s : sections)
        if (SameName(s.name, section))
            return &s;
    return nullptr;
}

bool ParseRegSource(const std::string& text, const std::string& sourceName, CRegDocument& out, std::string& error)
{
    return CSourceParser(text, sourceName, out).Run(error);
}

bool CompileReg(const CRegDocument& document, std::vector<uint8_t>& out, std::string& error)
{
    if (!CheckLimits(document, error))
        return false;
    std::vector<std::string_view> names;
    for (const CRegSection& section : document.sections)
        names.push_back(section.name);
    CHashTable table = PlaceNames(names);
    out.clear();
    PutU32(out, kRegistryMagic);
    PutU16(out, names.size());
    size_t tableAt = out.size();
    out.resize(out.size() + 6 * names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        if (out.size() > UINT32_MAX) {
            error = "the file would be larger than 4 GB";
            return false;
        }
        size_t entry = tableAt + 6 * i;
        out[entry] = static_cast<uint8_t>(table.next[i]);
        out[entry + 1] = static_cast<uint8_t>(table.next[i] >> 8);
        PutU32At(out, entry + 2, static_cast<uint32_t>(out.size()));
        PutSection(out, document.sections[table.slot[i]]);
    }
    if (out.size() > UINT32_MAX) {
        error = "the file would be larger than 4 GB";
        return false;
    }
    return true;
}

bool CompileRegSource(const std::string& text, const std::string& sourceName, std::vector<uint8_t>& out,
                      std::string& error)
{
    CRegDocument document;
    return ParseRegSource(text, sourceName, document, error) && CompileReg(document, out, error);
}
