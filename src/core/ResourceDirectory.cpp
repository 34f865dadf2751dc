/*
 * Loads the entry table and the names of a resource file, from a FILE or from an image in memory,
 * and finds entries by name. Both loaders read the header, test that the table fits, point
 * m_Directory at the entries and m_Names at the names behind them, and end in CheckDirectory; a
 * failure on the way clears everything through Fail. The lookups test no offsets themselves and
 * rely on that check. The table is its own hash table: the hash of a name modulo m_Count gives the
 * first slot, and Next links lead on from there.
 */
#include "core/ResourceDirectory.h"

#include <cctype>

namespace {

// Built byte by byte, low byte first, so neither the host's byte order nor alignment matters; an
// entry's name offset sits at byte 18, which is not a multiple of four. The bytes 01 02 00 00 give
// 513.
uint32_t Read32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t Read16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

char Lower(char c)
{
    // Without the cast, a byte above 0x7F could reach tolower as a negative number, for which its
    // result is undefined.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

char Upper(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Reads name.size() bytes of stored, which carries no terminator, so the caller must have compared
// the lengths first.
bool EqualNoCase(const uint8_t* stored, std::string_view name)
{
    for (size_t i = 0; i < name.size(); ++i) {
        if (Lower(static_cast<char>(stored[i])) != Lower(name[i]))
            return false;
    }
    return true;
}

// Drive ("C:"), folder (up to the last separator, kept), file name and extension (with its '.').
struct SPathParts {
    std::string_view Drive, Folder, Name, Extension;
};

// "C:\data\a.b.txt" splits into "C:", "\data\", "a.b" and ".txt". The parts are views into the
// caller's path and live no longer than it does.
SPathParts SplitPath(std::string_view path)
{
    SPathParts parts;
    if (path.size() >= 2 && path[1] == ':') {
        parts.Drive = path.substr(0, 2);
        path.remove_prefix(2);
    }
    const size_t slash = path.find_last_of("\\/");
    if (slash != std::string_view::npos) {
        parts.Folder = path.substr(0, slash + 1);
        path.remove_prefix(slash + 1);
    }
    // Searched only after the folder is cut off, so a dot in a folder name cannot start an
    // extension. Without a dot the name is all that remains.
    const size_t dot = path.rfind('.');
    parts.Name = path.substr(0, dot);
    if (dot != std::string_view::npos)
        parts.Extension = path.substr(dot);
    return parts;
}

} // namespace

// The sum of the lower-cased bytes, so neither case nor the order of letters changes it: "ab" and
// "BA" both give 97 + 98 = 195. With 10 entries both would start at slot 5. Names that collide are
// told apart by FindEntry's comparison.
uint32_t CResourceDirectory::HashName(std::string_view name)
{
    uint32_t sum = 0;
    for (char c : name)
        sum += static_cast<unsigned char>(Lower(c));
    return sum;
}

// The index is not checked here and must be below m_Count. Bytes 12 to 15 of an entry are skipped.
CResourceDirectory::SEntry CResourceDirectory::GetEntry(uint32_t index) const
{
    const uint8_t* p = m_Directory + size_t(index) * kEntrySize;
    SEntry entry;
    entry.Next = Read32(p);
    entry.Size = Read32(p + 4);
    entry.Offset = Read32(p + 8);
    entry.NameLength = Read16(p + 16);
    entry.NameOffset = Read32(p + 18);
    return entry;
}

// The view is not zero-terminated. It points into the loaded table, so it ends with the next load
// or clear, or with the attached image.
std::string_view CResourceDirectory::GetEntryName(uint32_t index) const
{
    const SEntry entry = GetEntry(index);
    return std::string_view(reinterpret_cast<const char*>(m_Names) + entry.NameOffset, entry.NameLength);
}

int CResourceDirectory::FindEntry(std::string_view name) const
{
    if (m_Count == 0 || m_Directory == nullptr)
        return -1;
    uint32_t index = HashName(name) % m_Count;
    // The directory was checked for loops when it was loaded; the step limit only keeps that true.
    for (uint32_t steps = 0; index != kEndOfChain && steps < m_Count; ++steps) {
        const uint8_t* p = m_Directory + size_t(index) * kEntrySize;
        // The length goes first: it is the cheaper test, and EqualNoCase relies on it to stay
        // inside the stored name.
        if (Read16(p + 16) == name.size() && EqualNoCase(m_Names + Read32(p + 18), name))
            return static_cast<int>(index);
        index = Read32(p);
    }
    return -1;
}

// Keeps the order of the table, not that of the hash chains. A null pattern lists every entry.
void CResourceDirectory::ListResources(CStringArray& out, const char* pattern) const
{
    out.clear();
    if (m_Directory == nullptr)
        return;
    for (uint32_t i = 0; i < m_Count; ++i) {
        const std::string_view name = GetEntryName(i);
        if (pattern == nullptr || MatchResourceName(name, pattern))
            out.emplace_back(name);
    }
}

// Drive, folder and extension count only where the pattern names them: "*.wav" accepts
// "snd\a.wav", while "snd\*" accepts that file whatever its extension.
bool CResourceDirectory::MatchResourceName(std::string_view name, std::string_view pattern)
{
    const SPathParts text = SplitPath(name);
    const SPathParts wanted = SplitPath(pattern);
    if (!wanted.Drive.empty() && !MatchWildcard(text.Drive, wanted.Drive))
        return false;
    if (!wanted.Folder.empty() && !MatchWildcard(text.Folder, wanted.Folder))
        return false;
    // Needed because '*' also matches nothing: without this test "*.wav" would accept a bare
    // ".wav".
    if (wanted.Name.empty() != text.Name.empty())
        return false;
    if (!MatchWildcard(text.Name, wanted.Name))
        return false;
    return wanted.Extension.empty() || MatchWildcard(text.Extension, wanted.Extension);
}

// "a*c" against "abcc": the '*' first takes nothing, then 'b'. The 'c' matches, but text is left
// over, so the '*' takes "bc" and the last 'c' fits.
bool CResourceDirectory::MatchWildcard(std::string_view text, std::string_view pattern)
{
    // Greedy matching that remembers the last '*' to fall back to: linear in practice and never
    // exponential, whatever the pattern.
    size_t p = 0, t = 0;
    size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || Upper(pattern[p]) == Upper(text[t]))) {
            ++p;
            ++t;
        } else if (starP != std::string_view::npos) {
            // The last '*' takes one more character, and the pattern behind it starts afresh.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Once the text is used up, trailing '?' and '*' match nothing.
    for (; p < pattern.size(); ++p) {
        if (pattern[p] != '?' && pattern[p] != '*')
            return false;
    }
    return true;
}

void CResourceDirectory::ReadHeader(const uint8_t* header)
{
    m_Magic = Read32(header);
    m_Count = Read32(header + 4);
    m_DirectoryOffset = Read32(header + 8);
    m_NamesSize = Read32(header + 12);
}

// The file stays open and belongs to the caller. The old directory is dropped first, so a failed
// load leaves none rather than the previous one.
CResourceDirectory::ELoad CResourceDirectory::LoadDirectory(FILE* file)
{
    ClearDirectory();
    if (fseeko(file, 0, SEEK_END) != 0)
        return Fail(ELoad::ReadFailed, "cannot seek");
    const off_t fileSize = ftello(file);
    uint8_t header[kHeaderSize];
    if (fileSize < 0 || fseeko(file, 0, SEEK_SET) != 0 || fread(header, 1, kHeaderSize, file) != kHeaderSize)
        return Fail(ELoad::ReadFailed, "the header cannot be read");
    ReadHeader(header);
    if (m_Magic != kMagic)
        return Fail(ELoad::WrongFormat, "wrong magic");

    // Sized by the file, not by the counts: a directory that does not fit is refused before any
    // allocation.
    const uint64_t tableSize = uint64_t(m_Count) * kEntrySize + m_NamesSize;
    // Added up in 64 bits, since a 32-bit sum could wrap round to a small number and pass.
    if (uint64_t(m_DirectoryOffset) + tableSize > uint64_t(fileSize))
        return Fail(ELoad::ReadFailed, "the directory lies beyond the end of the file");
    m_Owned.resize(tableSize);
    if (fseeko(file, m_DirectoryOffset, SEEK_SET) != 0 || fread(m_Owned.data(), 1, tableSize, file) != tableSize)
        return Fail(ELoad::ReadFailed, "the directory cannot be read");
    // Both pointers lead into m_Owned, which must not be resized while they are in use.
    m_Directory = m_Owned.data();
    m_Names = m_Directory + size_t(m_Count) * kEntrySize;
    return CheckDirectory(uint64_t(fileSize));
}

// Copies nothing: the entries and names are read in place, so the image must outlive its use here.
CResourceDirectory::ELoad CResourceDirectory::AttachDirectory(const uint8_t* image, size_t imageSize)
{
    ClearDirectory();
    if (image == nullptr || imageSize < kHeaderSize)
        return Fail(ELoad::WrongFormat, "shorter than a header");
    ReadHeader(image);
    if (m_Magic != kMagic)
        return Fail(ELoad::WrongFormat, "wrong magic");
    const uint64_t tableSize = uint64_t(m_Count) * kEntrySize + m_NamesSize;
    if (uint64_t(m_DirectoryOffset) + tableSize > imageSize)
        return Fail(ELoad::ReadFailed, "the directory lies beyond the end of the image");
    m_Directory = image + m_DirectoryOffset;
    m_Names = m_Directory + size_t(m_Count) * kEntrySize;
    return CheckDirectory(imageSize);
}

CResourceDirectory::ELoad CResourceDirectory::CheckDirectory(uint64_t fileSize)
{
    // These tests come before the walks below, which use Next as an index into the table and into
    // state.
    for (uint32_t i = 0; i < m_Count; ++i) {
        const SEntry entry = GetEntry(i);
        if (uint64_t(entry.NameOffset) + entry.NameLength > m_NamesSize)
            return Fail(ELoad::Damaged, "entry " + std::to_string(i) + " has its name outside the names area");
        if (uint64_t(entry.Offset) + entry.Size > fileSize)
            return Fail(ELoad::Damaged, "entry " + std::to_string(i) + " has its data beyond the end of the file");
        if (entry.Next != kEndOfChain && entry.Next >= m_Count)
            return Fail(ELoad::Damaged, "entry " + std::to_string(i) + " chains to a missing entry");
    }
    // Every entry has at most one successor, so a chain loops exactly when a walk meets an entry
    // of its own walk again. 1: on the current walk, 2: known to reach the end.
    std::vector<uint8_t> state(m_Count, 0);
    // With 0 -> 1 -> 0 the first walk marks both entries 1 and comes back to 0, which is a loop.
    // With 0 -> 1 -> end both become 2, and the walk from 1 stops at once. No entry is marked more
    // than twice, so the time grows with the count alone.
    for (uint32_t i = 0; i < m_Count; ++i) {
        uint32_t j = i;
        while (j != kEndOfChain && state[j] == 0) {
            state[j] = 1;
            j = GetEntry(j).Next;
        }
        if (j != kEndOfChain && state[j] == 1)
            return Fail(ELoad::Damaged, "the chain through entry " + std::to_string(j) + " loops");
        // Without this second pass, a later walk that joins this finished chain would be taken for
        // a loop.
        for (j = i; j != kEndOfChain && state[j] == 1; j = GetEntry(j).Next)
            state[j] = 2;
    }
    m_LoadError.clear();
    return ELoad::Ok;
}

CResourceDirectory::ELoad CResourceDirectory::Fail(ELoad result, std::string reason)
{
    // Leaves m_LoadError alone, so the reason can be set after it.
    ClearDirectory();
    m_LoadError = std::move(reason);
    return result;
}

void CResourceDirectory::ClearDirectory()
{
    m_Magic = m_Count = m_DirectoryOffset = m_NamesSize = 0;
    // With a null directory and a zero count, FindEntry answers -1 and ListResources an empty
    // list.
    m_Directory = nullptr;
    m_Names = nullptr;
    m_Owned.clear();
    m_Owned.shrink_to_fit();
}
