/*
 * Turns script text into lexemes in two passes over the whole text. Preprocess removes the #define
 * lines and expands their macros in each later line, leaving an empty line for each definition, so
 * the line numbers that Tokenize counts afterwards are still those of the source. Tokenize cuts
 * the text into runs, and ClassifyLexeme decides how much of a run is one lexeme; the remainder
 * goes back to be read as the next run. Errors go through ReportError with the line they were met
 * on.
 */
#include "script/ScriptLexer.h"

#include <charconv>
#include <cstring>

#include "platform/FileSystem.h"
#include "script/KeywordTable.h"
#include "script/Script.h"

namespace {

// A script file larger than this is refused as unreadable; script files are a few hundred kilobytes.
constexpr uint64_t kMaxScriptFileBytes = 64ull * 1024 * 1024;
// Only this many characters of a run are passed to ClassifyLexeme and can enter a lexeme's text.
constexpr size_t kMaxLexemeLength = 255;

// Unlike std::isspace this does not depend on the locale, and a char with a negative value is
// simply no space.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSeparator(char c) { return c == '(' || c == ')' || c == ',' || c == ':' || c == '='; }

} // namespace

bool ReadScriptFile(const std::string& path, std::string& text)
{
    // The file is appended to what text already holds; on failure text stays as it was.
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(path, bytes, kMaxScriptFileBytes))
        return false;
    text.reserve(text.size() + bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        // A carriage return without a line feed after it is kept: Tokenize then skips it as
        // whitespace but counts no line for it.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        text += static_cast<char>(bytes[i]);
    }
    return true;
}

void AddScriptMacro(std::vector<SScriptMacro>& macros, const std::string& name, const std::string& value)
{
    // A macro goes behind those of equal length: with names of 5, 3 and 2 characters, a new one of
    // 3 lands before the 2. A second definition of a name therefore stands behind the first, which
    // reaches the text earlier.
    auto at = macros.begin();
    while (at != macros.end() && at->name.size() >= name.size())
        ++at;
    macros.insert(at, SScriptMacro{name, value});
}

bool SubstituteScriptMacros(std::string& line, const std::vector<SScriptMacro>& macros, int64_t& work,
                            int64_t limit)
{
    // A value may hold the name of a macro further down the list, which is then expanded in its
    // turn; the name of a macro already passed stays as it is.
    for (const SScriptMacro& macro : macros) {
        // The text before a replaced occurrence held no occurrence, so searching again from the
        // start finds nothing that begins earlier than a name's length before the replacement.
        size_t from = 0;
        for (;;) {
            // The limit is needed although no value holds its own name, because values that name
            // other macros can multiply the line's length at each step. The 1 makes a search of an
            // empty line cost something too. On false the line is left partly replaced.
            work += static_cast<int64_t>(line.size()) + 1;
            if (work > limit)
                return false;
            size_t at = line.find(macro.name, from);
            if (at == std::string::npos)
                break;
            line.replace(at, macro.name.size(), macro.value);
            // With a name of 3 characters replaced at 10, the search resumes at 8: two kept
            // characters and the first of the value may together form the name again.
            from = at + 1 >= macro.name.size() ? at + 1 - macro.name.size() : 0;
        }
    }
    return true;
}

float ScriptNumberValue(const std::string& text)
{
    float value = 0.0f;
    // Reads a leading number independently of the locale. A value too large for a float also
    // reports an error and so gives 0.
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc())
        return 0.0f;
    return value;
}

int CScript::Preprocess(std::string& text)
{
    static constexpr char kDefine[] = "#define";
    constexpr size_t kDefineLength = sizeof kDefine - 1;
    std::vector<SScriptMacro> macros;
    std::string result;
    result.reserve(text.size() + 1);
    // One counter serves the whole text, so the limit holds for all lines together and not for
    // each line.
    int64_t work = 0;
    int lineNumber = 0;
    size_t start = 0;
    // The <= lets an empty text through once; it becomes a single line feed.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        bool last = end == std::string::npos;
        if (last)
            end = text.size();
        // A text that ends with a line feed has no further line to append.
        if (last && start == text.size() && !text.empty())
            break;
        ++lineNumber;
        std::string line = text.substr(start, end - start);
        // The word must stand at the very start of the line; with a space before it the line is
        // ordinary text.
        if (line.compare(0, kDefineLength, kDefine) == 0) {
            size_t i = kDefineLength;
            while (i < line.size() && IsSpace(line[i]))
                ++i;
            size_t nameStart = i;
            while (i < line.size() && !IsSpace(line[i]))
                ++i;
            std::string name = line.substr(nameStart, i - nameStart);
            if (i < line.size())
                ++i;
            while (i < line.size() && IsSpace(line[i]))
                ++i;
            // The value runs to the end of the line, trailing spaces and comments included. It may
            // be empty, and then the name is just deleted where it occurs.
            std::string value = line.substr(i);
            // Such a macro would be replaced for ever.
            if (name.empty())
                return ReportError(lineNumber, kScriptLimitError, "Macro without a name");
            if (value.find(name) != std::string::npos)
                return ReportError(lineNumber, kScriptLimitError, "Macro %s contains its own name", name.c_str());
            AddScriptMacro(macros, name, value);
            line.clear();
        } else if (!macros.empty() && !SubstituteScriptMacros(line, macros, work, ScriptLimits::kMacroWork)) {
            return ReportError(lineNumber, kScriptLimitError, "Macros expand beyond the size a script may have");
        }
        result += line;
        result += '\n';
        if (last)
            break;
        start = end + 1;
    }
    text = std::move(result);
    return 1;
}

int CScript::Tokenize(const std::string& text, std::vector<SScriptLexeme>& lexemes)
{
    lexemes.clear();
    int line = 1;
    size_t pos = 0;
    const size_t size = text.size();
    for (;;) {
        while (pos < size && IsSpace(text[pos])) {
            if (text[pos] == '\n')
                ++line;
            ++pos;
        }
        if (pos >= size)
            return 1;

        // The run: up to whitespace (a plain space inside quotes belongs to it), a line feed, or a
        // separator that is not its first character and not quoted.
        size_t runEnd = pos;
        // The quote state belongs to one run. A line feed or a tab ends the run even inside
        // quotes, so a string cannot go over several lines.
        bool quoted = false;
        while (runEnd < size) {
            char c = text[runEnd];
            if (c == '\n')
                break;
            if (IsSpace(c) && !(c == ' ' && quoted))
                break;
            // A separator that opens the run stays in it: "f(x)" is cut into "f", "(x" and ")",
            // and the classifier settles how much of "(x" is the first lexeme.
            if (IsSeparator(c) && runEnd != pos && !quoted)
                break;
            if (c == '"')
                quoted = !quoted;
            ++runEnd;
        }
        size_t length = std::min(runEnd - pos, kMaxLexemeLength);
        const char* run = text.data() + pos;

        if (length >= 2 && run[0] == '/' && run[1] == '*') {
            size_t i = runEnd;
            for (;;) {
                if (i + 1 >= size) {
                    // The loop stops one character before the end because it looks at pairs, so a
                    // line feed in the last place is counted here.
                    if (i < size && text[i] == '\n')
                        ++line;
                    return ReportError(line, 1, "End of file before '%s'", "*/");
                }
                char c = text[i];
                if (c == '\n')
                    ++line;
                else if (c == '"')
                    quoted = !quoted;
                else if (!quoted && c == '*' && text[i + 1] == '/')
                    break;
                ++i;
            }
            pos = i + 2;
            continue;
        }
        if (length >= 2 && run[0] == '/' && run[1] == '/') {
            // The line feed itself is left unread, so that the whitespace loop counts it.
            size_t lineFeed = text.find('\n', runEnd);
            pos = lineFeed == std::string::npos ? size : lineFeed;
            continue;
        }
        int rest = 0;
        int32_t id = ClassifyLexeme(run, length, rest);
        SScriptLexeme lexeme;
        lexeme.text.assign(run, length - static_cast<size_t>(rest));
        lexeme.line = line;
        lexeme.id = id;
        lexemes.push_back(std::move(lexeme));
        // Gives the unused tail back: "12abc" yields the number "12" with a rest of 3, and the
        // next round starts at "abc".
        pos = runEnd - static_cast<size_t>(rest);
    }
}

// Returns the id of the lexeme at the start of the text and sets rest to the number of characters
// behind it that do not belong to it.
int32_t CScript::ClassifyLexeme(const char* text, size_t length, int& rest)
{
    rest = 0;
    if (length == 0)
        return ScriptWord::Name;
    char first = text[0];
    if (IsDigit(first) || first == '.' || first == '-') {
        // A number takes one dot at most: "1.2.3" gives "1.2" and then ".3". A minus counts only
        // as the first character, so "5-3" gives "5" and "-3".
        bool dot = first == '.';
        size_t i = 1;
        while (i < length && (IsDigit(text[i]) || text[i] == '.')) {
            if (text[i] == '.') {
                if (dot)
                    break;
                dot = true;
            }
            ++i;
        }
        rest = static_cast<int>(length - i);
        return ScriptWord::Number;
    }
    if (first == '"') {
        // The lexeme ends with the closing quote. Without one, the opening quote is skipped for
        // the keyword match only; the lexeme's text still begins with it, as rest is counted from
        // the end.
        const void* close = std::memchr(text + 1, '"', length - 1);
        if (close != nullptr) {
            size_t end = static_cast<size_t>(static_cast<const char*>(close) - text) + 1;
            rest = static_cast<int>(length - end);
            return ScriptWord::String;
        }
        ++text;
        --length;
    }
    const SScriptKeyword* keyword = MatchScriptKeyword(std::string_view(text, length));
    if (keyword == nullptr)
        return ScriptWord::Name;
    rest = static_cast<int>(length - std::strlen(keyword->text));
    return keyword->id;
}
