/*
 * Stores each registry key as one text file in the user's configuration folder. Open derives the
 * file name from the key path, creates the folder and parses the file into a map from subkey to a
 * list of named values. Queries and changes then work on that map alone, and Close writes the
 * whole file back if something changed. Subkey and value names compare without regard to letter
 * case, both while reading and in lookups. The escape and format helpers come in pairs, so that
 * what Write produces Read can parse.
 */
#include "platform/Registry.h"
#include "platform/NoCase.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/WinDefs.h"

namespace platform {

namespace {

// The settings are a few kilobytes; a file beyond this is not ours, and only its start is read.
constexpr size_t kMaxFileBytes = 1u << 20;

// Gives -1 for a character that is no hexadecimal digit. Both cases are read, though only lower
// case is written.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

const char kHex[] = "0123456789abcdef";

void AppendHexByte(std::string& out, uint8_t byte)
{
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

// Bytes of a name or text: '\\' and '"' escaped, control bytes as \xHH, all else as it is.
std::string Escape(const std::string& bytes)
{
    std::string out;
    for (char c : bytes) {
        const uint8_t byte = static_cast<uint8_t>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            // A line feed becomes \x0a, which keeps every name and value on one line for the
            // line-based reader.
            out += "\\x";
            AppendHexByte(out, byte);
        } else {
            out += c;
        }
    }
    return out;
}

// Undoes Escape over text[begin, end); false on a broken escape.
bool Unescape(const std::string& text, size_t begin, size_t end, std::string& out)
{
    out.clear();
    for (size_t i = begin; i < end; ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 1 >= end)
            return false;
        const char kind = text[++i];
        if (kind == '\\' || kind == '"') {
            out += kind;
        } else if (kind == 'x' && i + 2 < end && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

// Reads a quoted string starting at text[pos] == '"'; pos is left behind the closing quote.
bool ReadQuoted(const std::string& text, size_t& pos, std::string& out)
{
    if (pos >= text.size() || text[pos] != '"')
        return false;
    size_t end = pos + 1;
    // A backslash and the character behind it are skipped together, so an escaped quote does not
    // end the string. A backslash at the very end carries end past the text, which the next test
    // catches.
    while (end < text.size() && text[end] != '"')
        end += (text[end] == '\\') ? 2 : 1;
    if (end >= text.size())
        return false;
    if (!Unescape(text, pos + 1, end, out))
        return false;
    pos = end + 1;
    return true;
}

bool OnlyBlanksFrom(const std::string& text, size_t pos)
{
    for (; pos < text.size(); ++pos) {
        if (text[pos] != ' ' && text[pos] != '\t')
            return false;
    }
    return true;
}

// "hh,hh,..." (possibly nothing) into bytes.
bool ParseHexList(const std::string& text, size_t pos, std::vector<uint8_t>& out)
{
    out.clear();
    // Nothing behind "hex:" is an empty value and no error.
    if (OnlyBlanksFrom(text, pos))
        return true;
    for (;;) {
        if (pos + 2 > text.size() || HexDigit(text[pos]) < 0 || HexDigit(text[pos + 1]) < 0)
            return false;
        out.push_back(static_cast<uint8_t>(HexDigit(text[pos]) * 16 + HexDigit(text[pos + 1])));
        pos += 2;
        if (OnlyBlanksFrom(text, pos))
            return true;
        // Something other than blanks remains here, so pos is still inside the text. After the
        // comma another byte must follow: "01,ff" gives two bytes, "01," is refused.
        if (text[pos] != ',')
            return false;
        ++pos;
    }
}

bool ParseDword(const std::string& text, size_t pos, std::vector<uint8_t>& out)
{
    uint32_t value = 0;
    // Exactly eight digits are taken, so the value cannot overflow 32 bits.
    for (int i = 0; i < 8; ++i, ++pos) {
        if (pos >= text.size() || HexDigit(text[pos]) < 0)
            return false;
        value = value * 16 + static_cast<uint32_t>(HexDigit(text[pos]));
    }
    if (!OnlyBlanksFrom(text, pos))
        return false;
    // Stored low byte first: "0000012c" becomes 2C 01 00 00. FormatValue walks the bytes from last
    // to first to get the same digits back.
    out = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
        static_cast<uint8_t>(value >> 24)};
    return true;
}

// The value part of a line, behind the '='.
bool ParseValue(const std::string& line, size_t pos, RegistryValue& out)
{
    if (pos < line.size() && line[pos] == '"') {
        std::string text;
        if (!ReadQuoted(line, pos, text) || !OnlyBlanksFrom(line, pos))
            return false;
        out.type = REG_SZ;
        out.data.assign(text.begin(), text.end());
        return true;
    }
    if (line.compare(pos, 6, "dword:") == 0) {
        out.type = REG_DWORD;
        return ParseDword(line, pos + 6, out.data);
    }
    if (line.compare(pos, 4, "hex:") == 0) {
        out.type = REG_BINARY;
        return ParseHexList(line, pos + 4, out.data);
    }
    return false;
}

std::string FormatValue(const RegistryValue& value)
{
    std::string out;
    if (value.type == REG_SZ) {
        out = '"';
        out += Escape(std::string(value.data.begin(), value.data.end()));
        out += '"';
    } else if (value.type == REG_DWORD) {
        out = "dword:";
        for (int i = 3; i >= 0; --i)
            AppendHexByte(out, value.data[static_cast<size_t>(i)]);
    } else {
        out = "hex:";
        for (size_t i = 0; i < value.data.size(); ++i) {
            if (i > 0)
                out += ',';
            AppendHexByte(out, value.data[i]);
        }
    }
    return out;
}

// A REG_DWORD must hold exactly four bytes because FormatValue reads bytes 3 to 0 without looking
// at the size.
bool ValueIsStorable(const RegistryValue& value)
{
    return value.type == REG_SZ || value.type == REG_BINARY || (value.type == REG_DWORD && value.data.size() == 4);
}

std::string ConfigFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') // relative values are to be ignored
        return std::string(config) + "/brantovelle";
    // Without a usable configuration variable the home folder counts, from HOME or else from the
    // password database. If neither gives an absolute path the result is empty, and Open fails.
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : nullptr;
    }
    if (!home || home[0] != '/')
        return {};
    return std::string(home) + "/.config/brantovelle";
}

// mkdir -p with the private mode that settings folders get.
bool MakeFolders(const std::string& folder)
{
    // The search starts at 1 to step over the leading slash, whose prefix would be an empty name
    // that mkdir refuses. Each turn creates one more level; the last, with no slash left, creates
    // the whole path.
    for (size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat info;
    // EEXIST is also the answer for a plain file of that name, so the result is checked to be a
    // folder.
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool RegistryKey::NoCaseLess::operator()(const std::string& a, const std::string& b) const
{
    // Folds letter case just as EqualNoCase does, so subkeys that differ only in case share one
    // map entry.
    return CompareNoCase(a, b) < 0;
}

RegistryKey::~RegistryKey()
{
    Close();
}

std::string RegistryKey::FilePathFor(const std::string& keyPath)
{
    const std::string folder = ConfigFolder();
    if (folder.empty())
        return {};
    // One file name from the whole key path: components joined with '.', and every byte that
    // could make a path of it (separators, control bytes) replaced.
    std::string name;
    std::string component;
    auto flush = [&] {
        // Empty components are dropped, so leading, trailing or doubled separators change nothing:
        // "A\\B" and "\A\B\" both give "A.B.txt". A path of separators alone gives no name and so
        // no file.
        if (component.empty())
            return;
        if (!name.empty())
            name += '.';
        name += component;
        component.clear();
    };
    for (char c : keyPath) {
        const uint8_t byte = static_cast<uint8_t>(c);
        if (c == '\\' || c == '/')
            flush();
        else if (byte < 0x20 || byte == 0x7F)
            component += '_';
        else
            component += c;
    }
    flush();
    if (name.empty())
        return {};
    return folder + "/" + name + ".txt";
}

bool RegistryKey::Open(const std::string& keyPath)
{
    // A key still open is closed first, which writes its changes to its own file before file_ is
    // replaced.
    Close();
    const std::string file = FilePathFor(keyPath);
    if (file.empty() || !MakeFolders(file.substr(0, file.rfind('/'))))
        return false;
    file_ = file;
    subkeys_.clear();
    dirty_ = false;
    open_ = true;
    // A file that is absent or cannot be read leaves the key open and empty, which is the normal
    // start of a new key.
    Read();
    return true;
}

bool RegistryKey::Close()
{
    if (!open_)
        return true;
    bool ok = true;
    if (dirty_) {
        const std::string text = Write();
        // The key counts as closed even when the write fails; the return value is the only sign of
        // it. The destructor drops that value, so a caller who needs to know must call Close
        // itself.
        ok = WriteFileAtomic(file_, text.data(), text.size());
    }
    open_ = false;
    dirty_ = false;
    subkeys_.clear();
    return ok;
}

void RegistryKey::Read()
{
    FILE* file = std::fopen(file_.c_str(), "rb");
    if (!file)
        return;
    // Grows with the file, up to the cap: a key of a few lines takes a few bytes.
    std::string text;
    char chunk[4096];
    while (text.size() < kMaxFileBytes) {
        const size_t got = std::fread(chunk, 1, std::min(sizeof(chunk), kMaxFileBytes - text.size()), file);
        text.append(chunk, got);
        if (got == 0)
            break;
    }
    // Reaching the cap means the last line may be incomplete, so it is used only if its line feed
    // was read.
    const bool cut = text.size() == kMaxFileBytes;
    std::fclose(file);

    Values* current = nullptr; // values before any subkey, or under a broken one, are skipped
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            if (cut)
                break; // the last line was cut off by the cap
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;

        if (line[0] == '[') {
            // The last bracket closes the name, because Escape leaves brackets as they are:
            // "[a]b]" is the subkey "a]b".
            const size_t close = line.rfind(']');
            std::string subkey;
            current = nullptr;
            if (close != std::string::npos && close > 0 && OnlyBlanksFrom(line, close + 1) &&
                Unescape(line, 1, close, subkey))
                current = &subkeys_[subkey];
            continue;
        }
        std::string name;
        size_t pos = 0;
        RegistryValue value;
        if (!current || !ReadQuoted(line, pos, name) || pos >= line.size() || line[pos] != '=' ||
            !ParseValue(line, pos + 1, value))
            continue;
        bool replaced = false;
        // Of lines with the same name the last one wins, but the first one's spelling and place
        // are kept.
        for (auto& [existing, stored] : *current) {
            if (EqualNoCase(existing, name)) {
                stored = std::move(value);
                replaced = true;
                break;
            }
        }
        if (!replaced)
            current->emplace_back(std::move(name), std::move(value));
    }
}

std::string RegistryKey::Write() const
{
    std::string text = "# Brantovelle settings. Values: \"text\", dword:hex number, hex:bytes.\n";
    for (const auto& [subkey, values] : subkeys_) {
        text += "\n[";
        text += Escape(subkey);
        text += "]\n";
        for (const auto& [name, value] : values) {
            text += '"';
            text += Escape(name);
            text += "\"=";
            text += FormatValue(value);
            text += '\n';
        }
    }
    return text;
}

const RegistryValue* RegistryKey::Find(const std::string& subkey, const std::string& name) const
{
    const auto found = subkeys_.find(subkey);
    if (found == subkeys_.end())
        return nullptr;
    // Values are a list in file order, so a lookup walks it; the pointer returned holds only until
    // the list or the map changes.
    for (const auto& [existing, value] : found->second) {
        if (EqualNoCase(existing, name))
            return &value;
    }
    return nullptr;
}

bool RegistryKey::SetValue(const std::string& subkey, const std::string& name, const RegistryValue& value)
{
    if (!open_ || !ValueIsStorable(value))
        return false;
    Values& values = subkeys_[subkey];
    for (auto& [existing, stored] : values) {
        if (EqualNoCase(existing, name)) {
            // Storing an equal value does not mark the key as changed, so Close then has nothing
            // to write.
            if (stored.type != value.type || stored.data != value.data) {
                stored = value;
                dirty_ = true;
            }
            return true;
        }
    }
    values.emplace_back(name, value);
    dirty_ = true;
    return true;
}

bool RegistryKey::QueryValue(const std::string& subkey, const std::string& name, RegistryValue& out) const
{
    // A closed key answers as if the value did not exist, and out stays untouched.
    const RegistryValue* value = open_ ? Find(subkey, name) : nullptr;
    if (!value)
        return false;
    out = *value;
    return true;
}

bool RegistryKey::HasSubkey(const std::string& subkey) const
{
    return open_ && subkeys_.count(subkey) != 0;
}

} // namespace platform
