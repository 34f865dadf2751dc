/*
 * Answers queries on an INI text file by reading it again for each one, so a changed file shows at
 * the next call. ReadLines splits the text, SectionLines picks the lines of the wanted section,
 * and the getters look for '=' in those. GetIntList rests on GetList, which rests on GetString and
 * so shares its trimming, quote removal and length limit. A file that cannot be read acts like an
 * empty one.
 */
#include "core/resources/IniFile.h"

#include <cctype>
#include <climits>
#include <cstdint>

#include "platform/FileSystem.h"
#include "platform/NoCase.h"

namespace {

constexpr size_t kSectionBuffer = 20480;
constexpr size_t kValueLength = 1022;
// An INI file is small; anything beyond this is not read.
constexpr uint64_t kMaxIniBytes = 16u << 20;

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::vector<uint8_t> bytes;
    if (path.empty() || !platform::ReadWholeFile(path, bytes, kMaxIniBytes))
        return lines;
    std::string text(bytes.begin(), bytes.end());
    size_t start = 0;
    // With <=, a text ending in a newline yields one last empty line: "a\n" gives "a" and "".
    // SectionLines drops such blanks.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        RemoveCR(line);
        lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// The name of a section header line, or false when the line is not one.
bool SectionName(const std::string& line, std::string& name)
{
    std::string t = TrimWhiteSpace(line);
    if (t.size() < 2 || t.front() != '[')
        return false;
    size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    // Text behind the bracket is ignored, so "[ Video ] x" gives "Video".
    name = TrimWhiteSpace(t.substr(1, close - 1));
    return true;
}

// The lines of one section, without comments and blank lines.
std::vector<std::string> SectionLines(const std::vector<std::string>& lines, const std::string& section, bool* found = nullptr)
{
    std::vector<std::string> result;
    bool inside = false;
    if (found)
        *found = false;
    for (const std::string& line : lines) {
        std::string name;
        if (SectionName(line, name)) {
            // Evaluated at each header, so a section that appears twice contributes the lines of
            // both parts.
            inside = platform::EqualNoCase(name, section);
            if (inside && found)
                *found = true;
            continue;
        }
        if (!inside)
            continue;
        std::string t = TrimWhiteSpace(line);
        if (t.empty() || t[0] == ';')
            continue;
        // The line goes in untrimmed; the trimmed copy serves the test alone, and callers trim the
        // parts they use.
        result.push_back(line);
    }
    return result;
}

std::string StripQuotes(const std::string& value)
{
    // Removes one matching pair. The size test keeps a lone quote from counting as both ends.
    if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') || (value.front() == '\'' && value.back() == '\'')))
        return value.substr(1, value.size() - 2);
    return value;
}

} // namespace

// Takes leading blanks, one sign and then digits up to the first other character: "12abc" gives
// 12, and text without digits gives 0.
int AtoI(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Stopping at INT_MAX + 1 keeps long input from overflowing, yet leaves room for
        // "-2147483648" to come out exactly; without a minus it becomes INT_MAX below.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

int CIniFile::SetFileName(const std::string& path)
{
    m_path = path;
    return 1;
}

int CIniFile::ReadSectionKeys(const std::string& section, CStringArray& out)
{
    out.clear();
    std::vector<std::string> lines = SectionLines(ReadLines(m_path), section);
    if (lines.empty())
        return 0;
    size_t used = 0;
    for (const std::string& line : lines) {
        // Each line takes its length and a terminator; the list ends with one more.
        used += line.size() + 1;
        // A single line of 20478 characters just fits, with its own terminator and the final one.
        if (used + 1 > kSectionBuffer)
            return 0;
        size_t eq = line.find('=');
        out.push_back(eq == std::string::npos ? line : TrimWhiteSpace(line.substr(0, eq)));
    }
    return 1;
}

std::string CIniFile::GetString(const std::string& section, const std::string& key, const std::string& def)
{
    std::string value = def;
    for (const std::string& line : SectionLines(ReadLines(m_path), section)) {
        size_t eq = line.find('=');
        if (eq == std::string::npos || !platform::EqualNoCase(TrimWhiteSpace(line.substr(0, eq)), key))
            continue;
        // The first matching key wins, even with an empty value, which then replaces the default.
        // Only the first '=' divides: "a=b=c" gives "b=c" for "a".
        value = StripQuotes(TrimWhiteSpace(line.substr(eq + 1)));
        break;
    }
    // Applies to the default as well, and after the quotes are gone.
    if (value.size() > kValueLength)
        value.resize(kValueLength);
    return value;
}

int CIniFile::GetList(const std::string& section, const std::string& key, char separator, CStringArray& out)
{
    std::string value = GetString(section, key, "");
    // A missing key and an empty value look the same here, and both leave out untouched.
    if (value.empty())
        return 0;
    CStringArray pieces;
    SplitString(value, pieces, separator);
    // Appends to what out already holds, unlike GetIntList, which replaces it.
    out.insert(out.end(), pieces.begin(), pieces.end());
    return 1;
}

int CIniFile::GetIntList(const std::string& section, const std::string& key, std::vector<int>& out)
{
    CStringArray pieces;
    if (!GetList(section, key, ',', pieces))
        return 0;
    // Cleared only after the list was found, so a failed call keeps the caller's earlier numbers.
    out.clear();
    for (const std::string& piece : pieces)
        out.push_back(AtoI(piece));
    return 1;
}
