/*
 * Looks texts up by key in a list of archives and reads structured entries through one shared
 * cursor. OpenEntry points m_Entry at the bytes held by the first archive that has the name; the
 * reading methods then scan from m_Cursor, stepping by CharLength so that a trail byte is not
 * taken for a delimiter. Only one entry is current at a time, so GetText, DescribeItem and
 * FormatItemLine drop whatever entry the caller had open. Init has to run before double-byte texts
 * are read, because lead bytes are judged by the code page it sets.
 */
#include "core/resources/TextManager.h"

#include <algorithm>
#include <cctype>

#include "core/base/CodePage.h"

namespace {

bool IsLineEnd(uint8_t c)
{
    return c == '\n' || c == '\r';
}

} // namespace

CTextManager::CTextManager(std::string fontCharSet) : m_FontCharSet(std::move(fontCharSet)) {}

CTextManager::~CTextManager()
{
    CloseArchives();
}

// The game's texts and its other string helpers read lead bytes through the process-wide code
// page that this sets (on Linux in place of the C runtime's character-type locale, which would
// change far more than the lead bytes).
int CTextManager::Init()
{
    SetTextCodePage(CodePageOfCharSet(m_FontCharSet));
    return 1;
}

void CTextManager::Done()
{
    CloseArchives();
}

void CTextManager::CloseArchives()
{
    // m_Entry points into a reader's buffer, so it is dropped before the readers close.
    CloseEntry();
    for (SArchive& archive : m_Archives)
        archive.Reader->Close();
    m_Archives.clear();
}

bool CTextManager::IsLeadByte(uint8_t byte) const
{
    // The leading :: picks the global function; without it the method would call itself.
    return ::IsLeadByte(byte);
}

int CTextManager::AddArchive(const std::string& path)
{
    for (const SArchive& archive : m_Archives) {
        if (archive.Path == path)
            return 1;
    }
    m_Archives.push_back({path, std::make_unique<CMappedResource>()});
    return m_Archives.back().Reader->OpenResource(path.c_str(), false);
}

void CTextManager::RemoveArchive(const std::string& path)
{
    auto it = std::find_if(m_Archives.begin(), m_Archives.end(), [&path](const SArchive& a) { return a.Path == path; });
    if (it == m_Archives.end())
        return;
    // The current entry may lie in this archive's buffers.
    CloseEntry();
    it->Reader->Close();
    m_Archives.erase(it);
}

void CTextManager::ListResources(CStringArray& out, const char* pattern) const
{
    out.clear();
    CStringArray names;
    for (const SArchive& archive : m_Archives) {
        archive.Reader->ListResources(names, pattern);
        // Names are appended without a check for duplicates, so a name held by two archives is
        // listed twice.
        out.insert(out.end(), names.begin(), names.end());
    }
}

int CTextManager::OpenEntry(const std::string& name)
{
    CloseEntry();
    for (SArchive& archive : m_Archives) {
        uint32_t size = 0;
        // The buffer stays cached by its archive until the archive closes.
        if (const uint8_t* data = archive.Reader->GetResource(name.c_str(), &size)) {
            m_Entry = data;
            m_EntrySize = size;
            m_Cursor = 0;
            // An empty entry still becomes current and ends the search: the answer is 0, but later
            // archives are not asked.
            return size != 0 ? 1 : 0;
        }
    }
    return 0;
}

int CTextManager::CloseEntry()
{
    m_Entry = nullptr;
    m_Cursor = 0;
    m_EntrySize = 0;
    return 1;
}

int CTextManager::GetText(const std::string& key, std::string& out)
{
    CloseEntry();
    // For the key "stone" this opens "string stone". An empty entry counts as missing, so the
    // caller gets the key back for it too.
    if (OpenEntry("string " + key) != 0) {
        ReadText(out, false);
        // The text before a '#' on its own line still carries that line's end: "Stone\r\n#" is
        // read as "Stone\r\n" and becomes "Stone".
        while (!out.empty() && IsLineEnd(uint8_t(out.back())))
            out.pop_back();
        CloseEntry();
        return 1;
    }
    out = key;
    CloseEntry();
    return 0;
}

size_t CTextManager::CharLength(size_t pos) const
{
    // Needs pos < m_EntrySize. A lead byte in the entry's last position counts as one byte, so a
    // cut-off character cannot carry a scan past the end.
    return IsLeadByte(m_Entry[pos]) && pos + 1 < m_EntrySize ? 2 : 1;
}

size_t CTextManager::SkipPastLineFeed(size_t pos) const
{
    while (pos < m_EntrySize) {
        if (m_Entry[pos] == '\n')
            return pos + 1;
        pos += CharLength(pos);
    }
    return m_EntrySize;
}

int CTextManager::ReadWord(std::string& out)
{
    out.clear();
    if (m_Entry == nullptr)
        return 0;
    size_t pos = m_Cursor;
    // Only blanks and line feeds are skipped. At a tab or CR the loop below stops at once, so the
    // word is empty although the answer is 1; a line holding just CR LF is therefore no comment
    // line.
    while (pos < m_EntrySize && (m_Entry[pos] == ' ' || m_Entry[pos] == '\n'))
        ++pos;
    if (pos >= m_EntrySize)
        return 0;
    while (pos < m_EntrySize) {
        uint8_t c = m_Entry[pos];
        if (c == '\t' || c == '\r' || c == ' ' || c == '\n')
            break;
        size_t length = CharLength(pos);
        out.append(reinterpret_cast<const char*>(m_Entry + pos), length);
        pos += length;
    }
    return 1;
}

bool CTextManager::IsCommentLine()
{
    std::string word;
    return ReadWord(word) != 0 && word.rfind("##", 0) == 0;
}

int CTextManager::NextLine()
{
    if (m_Entry == nullptr)
        return 0;
    m_Cursor = SkipPastLineFeed(m_Cursor);
    // ReadWord looks beyond bare line feeds, so an empty line right before a "##" line counts as a
    // comment as well; each pass skips one line, and the "##" line goes in the next.
    while (!AtEnd() && IsCommentLine())
        m_Cursor = SkipPastLineFeed(m_Cursor);
    return AtEnd() ? 0 : 1;
}

int CTextManager::ReadLine(std::string& out, bool advance)
{
    out.clear();
    if (m_Entry == nullptr || AtEnd())
        return 0;
    size_t pos = m_Cursor;
    while (pos < m_EntrySize && !IsLineEnd(m_Entry[pos])) {
        size_t length = CharLength(pos);
        out.append(reinterpret_cast<const char*>(m_Entry + pos), length);
        pos += length;
    }
    // NextLine's answer is dropped on purpose of the result: this line was read, even when none
    // follows it.
    if (advance)
        NextLine();
    return 1;
}

int CTextManager::ReadText(std::string& out, bool advance)
{
    out.clear();
    if (m_Entry == nullptr || AtEnd())
        return 0;
    size_t pos = m_Cursor;
    // A '#' ends the text anywhere in a line, not just at its start.
    while (pos < m_EntrySize && m_Entry[pos] != '#') {
        size_t length = CharLength(pos);
        out.append(reinterpret_cast<const char*>(m_Entry + pos), length);
        pos += length;
    }
    // The cursor stays on the '#', so another ReadText from there gives an empty text and 1.
    // NextLine gets past the mark.
    if (advance)
        m_Cursor = pos;
    return 1;
}

int CTextManager::ReadWords(CStringArray& out, bool advance)
{
    out.clear();
    if (m_Entry == nullptr || AtEnd())
        return 0;
    std::string word;
    size_t pos = m_Cursor;
    while (pos < m_EntrySize && !IsLineEnd(m_Entry[pos])) {
        uint8_t c = m_Entry[pos];
        if (c == ' ' || c == '\t') {
            // Runs of blanks and tabs give no empty words: "a  b" followed by a tab and "c" yields
            // three.
            if (!word.empty())
                out.push_back(word);
            word.clear();
            ++pos;
            continue;
        }
        size_t length = CharLength(pos);
        word.append(reinterpret_cast<const char*>(m_Entry + pos), length);
        pos += length;
    }
    // The last word has no separator after it, so the loop has not stored it yet.
    if (!word.empty())
        out.push_back(word);
    if (advance)
        NextLine();
    return 1;
}

std::string CTextManager::LowerCase(const std::string& text) const
{
    std::string lower;
    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t c = uint8_t(text[i]);
        // A double-byte character is copied whole: its trail byte may fall in the range A-Z, and
        // shifting it would make a different character.
        if (IsLeadByte(c) && i + 1 < text.size()) {
            lower.append(text, i, 2);
            ++i;
        } else {
            lower += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c);
        }
    }
    return lower;
}

bool CTextManager::LineMatches(const CStringArray& words)
{
    // A line without any word has nothing to match (its "first word" would be the next line's).
    size_t pos = m_Cursor;
    while (pos < m_EntrySize && (m_Entry[pos] == ' ' || m_Entry[pos] == '\r'))
        ++pos;
    if (pos >= m_EntrySize || m_Entry[pos] == '\n')
        return false;
    std::string first;
    ReadWord(first);
    // FindLine has already ruled out "##" lines, so a leading '#' here is a section mark.
    if (words.empty())
        return first.size() >= 1 && first[0] == '#';
    // A single word is compared with its letter case.
    if (words.size() == 1)
        return first == words[0];
    CStringArray lineWords;
    ReadWords(lineWords, false);
    if (lineWords.size() < words.size())
        return false;
    // Only the line's words are lower-cased, so the wanted words must come in lower case: "item
    // stone" matches the line "Item Stone 5", while "Item stone" does not. Further words on the
    // line are ignored.
    for (size_t i = 0; i < words.size(); ++i) {
        if (LowerCase(lineWords[i]) != words[i])
            return false;
    }
    return true;
}

int CTextManager::FindLine(const char* words)
{
    if (m_Entry == nullptr)
        return 0;
    CStringArray wanted;
    if (words != nullptr)
        SplitString(words, wanted, ' ');
    while (!AtEnd()) {
        // The cursor's own line is tested first and a hit leaves the cursor on it, so a caller
        // looking for the next match must call NextLine before asking again.
        if (!IsCommentLine() && LineMatches(wanted))
            return 1;
        // A failed search leaves the cursor at the entry's end; searching from the top again needs
        // a new OpenEntry.
        if (NextLine() == 0)
            return 0;
    }
    return 0;
}

int CTextManager::DescribeItem(const CTextItem& item, std::string& name, std::string& description, std::string& kindText)
{
    name.clear();
    description.clear();
    kindText.clear();
    STextItemKeys keys;
    if (!item.GetTextKeys(keys))
        return 1;
    if (OpenEntry(keys.entry)) {
        // Advancing also skips comment lines between name and description. "Sword\r\nSharp.\r\n#"
        // gives the name "Sword" and the description "Sharp.\r\n", whose line end is kept.
        ReadLine(name, true);
        ReadText(description, false);
    }
    CloseEntry();
    if (keys.withTitle) {
        // Stays when the title entry is missing or empty; otherwise ReadLine replaces it.
        std::string title = "Unknown";
        if (OpenEntry(keys.titleEntry))
            ReadLine(title, false);
        CloseEntry();
        name += ": " + title;
    }
    if (!keys.kindKey.empty())
        GetText(keys.kindKey, kindText);
    return 1;
}

namespace {

// Fills a format text from the text archives with its arguments in order. The text is data, so it
// never goes to printf: %s and %d (or %i) take the next argument, %% is a percent sign, and any
// other or surplus conversion gives nothing.
std::string FillFormat(const std::string& format, const std::vector<std::string>& args)
{
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        // A '%' that ends the format is copied as it is. Conversions are one character long, so
        // "%5d" loses its "%5" and leaves a plain "d".
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        const char conversion = format[++i];
        if (conversion == '%')
            out += '%';
        else if ((conversion == 's' || conversion == 'd' || conversion == 'i') && next < args.size())
            out += args[next++];
    }
    return out;
}

// Where the format's second argument conversion begins; npos when it has fewer than two.
size_t SecondConversion(const std::string& format)
{
    int seen = 0;
    for (size_t i = 0; i + 1 < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        const char conversion = format[i + 1];
        if ((conversion == 's' || conversion == 'd' || conversion == 'i') && ++seen == 2)
            return i;
        // Steps over the conversion character, as FillFormat does, so the second '%' of "%%s" does
        // not start a conversion. For "%s: %s" the result is 4.
        ++i;
    }
    return std::string::npos;
}

} // namespace

int CTextManager::FormatItemLine(const CTextItem& item, std::string& out)
{
    std::string name, description, kindText, format;
    DescribeItem(item, name, description, kindText);
    const int32_t count = item.GetCount();
    std::vector<std::string> args{kindText, name};
    // When the format has no text, GetText returns its key, which has no conversions, and the line
    // is then just that key.
    GetText(count < 2 ? "format_item1" : "format_item2", format);
    if (count >= 2)
        args.push_back(std::to_string(count));
    // An item without a kind text (a quick item that casts its spell) is shown by its name: the
    // line starts at the format's second conversion, so no empty kind and separator lead it.
    if (kindText.empty()) {
        const size_t second = SecondConversion(format);
        if (second != std::string::npos) {
            // Format and arguments must lose their first part together, or the name would land in
            // the wrong place. With "%s: %s (%d)", no kind, the name "Sword" and a count of 3, the
            // format becomes "%s (%d)" and the line "Sword (3)".
            format.erase(0, second);
            args.erase(args.begin());
        }
    }
    out = FillFormat(format, args);
    return 1;
}
