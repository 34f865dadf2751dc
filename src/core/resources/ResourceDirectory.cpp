/*
 * Reads an archive's header, entry table and names area, checks them and finds entries by name in
 * any letter case. LoadDirectory copies the table from a file and AttachDirectory points into an
 * image; both end in CheckDirectory, which tests the ranges of the entries and has BuildIndex
 * reject looping chains and fill a hash table. The stored chains define which entry a name finds,
 * and FindEntry gives the same answer from the table without walking them. GetEntry and
 * GetEntryName do no checks of their own and rely on that pass. A failed load leaves no directory,
 * only the reason.
 */
#include "core/resources/ResourceDirectory.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Assembled byte by byte, so the value is little-endian on any machine and p needs no alignment;
// GetEntry reads a name offset at byte 18.
uint32_t Read32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Lower-cases the letters A-Z of eight bytes at once; other bytes stay as they are.
uint64_t FoldAscii(uint64_t word)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    // Without the high bits no addition carries into the next byte: the largest sum is 0x7F + 0x3F
    // = 0xBE.
    const uint64_t low = word & (0x7F * kOnes);
    const uint64_t fromA = low + (0x80 - 'A') * kOnes; // high bit set where the byte is >= 'A'
    const uint64_t pastZ = low + (0x80 - 'Z' - 1) * kOnes; // high bit set where the byte is > 'Z'
    // For 'G' (0x47) the sums are 0x86 and 0x6C, which differ in the high bit; that bit shifted
    // right by two is 0x20, giving 0x67, 'g'. Bytes from 0x80 up are masked out by ~word.
    const uint64_t upper = (fromA ^ pastZ) & ~word & (0x80 * kOnes);
    return word | upper >> 2;
}

uint16_t Read16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

char Lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

char Upper(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Drive ("C:"), folder (up to the last separator, kept), file name and extension (with its '.').
struct SPathParts {
    std::string_view Drive, Folder, Name, Extension;
};

// The views point into the caller's text. The folder is cut off before the dot is sought, so
// "a.b\c" has no extension, while "x.y.txt" gives "x.y" and ".txt".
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
    const size_t dot = path.rfind('.');
    parts.Name = path.substr(0, dot);
    if (dot != std::string_view::npos)
        parts.Extension = path.substr(dot);
    return parts;
}

} // namespace

// Adds the lower-cased bytes, so "AB" gives 97 + 98 = 195; the remainder by the entry count is
// where a chain walk starts, here entry 5 in a directory of 10.
uint32_t CResourceDirectory::HashName(std::string_view name)
{
    uint32_t sum = 0;
    for (char c : name)
        sum += static_cast<unsigned char>(Lower(c));
    return sum;
}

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

std::string_view CResourceDirectory::GetEntryName(uint32_t index) const
{
    const SEntry entry = GetEntry(index);
    return std::string_view(reinterpret_cast<const char*>(m_Names) + entry.NameOffset, entry.NameLength);
}

int CResourceDirectory::FindEntry(std::string_view name) const
{
    if (m_Index.empty())
        return -1;
    const uint32_t hash = FoldedHash(name.data(), name.size());
    // Linear probing ends because BuildIndex keeps at least half the slots empty; an empty slot
    // means the name is absent.
    for (size_t at = hash & m_IndexMask;; at = (at + 1) & m_IndexMask) {
        const SSlot& slot = m_Index[at];
        if (slot.Entry == kEndOfChain)
            return -1;
        if (slot.Hash == hash && EqualFolded(slot, name.data(), name.size()))
            return static_cast<int>(slot.Entry);
    }
}

// Follows the stored chain from the name's start entry and takes the first match; BuildIndex
// arranges the table to give the same result.
int CResourceDirectory::WalkChain(std::string_view name) const
{
    if (m_Count == 0 || m_Directory == nullptr)
        return -1;
    uint32_t sum = 0;
    for (char c : name)
        sum += m_Lower[static_cast<uint8_t>(c)];
    uint32_t index = sum % m_Count;
    // The directory was checked for loops when it was loaded; the step limit only keeps that true.
    for (uint32_t steps = 0; index != kEndOfChain && steps < m_Count; ++steps) {
        if (EqualFolded(index, name.data(), name.size()))
            return static_cast<int>(index);
        index = Read32(m_Directory + size_t(index) * kEntrySize);
    }
    return -1;
}

uint32_t CResourceDirectory::FoldedHash(const char* name, size_t length) const
{
    // Eight folded bytes per multiply: quick for the short names of archives.
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    uint64_t hash = length * kMultiplier;
    auto mix = [&hash](uint64_t word) {
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    };
    size_t i = 0;
    // The word-wise fold is used only when it agrees with m_Lower; otherwise names that
    // EqualFolded calls equal could hash differently.
    if (m_AsciiFold) {
        for (; i + 8 <= length; i += 8) {
            uint64_t word;
            std::memcpy(&word, name + i, 8); // little-endian: byte k lands in bits 8k
            mix(FoldAscii(word));
        }
    }
    for (; i < length; i += 8) {
        uint64_t word = 0;
        const size_t n = std::min<size_t>(8, length - i);
        for (size_t k = 0; k < n; ++k)
            word |= uint64_t(m_Lower[static_cast<uint8_t>(name[i + k])]) << (8 * k);
        mix(word);
    }
    hash *= 0xBF58476D1CE4E5B9ull;
    return static_cast<uint32_t>(hash >> 32);
}

bool CResourceDirectory::EqualFolded(uint32_t index, const char* name, size_t length) const
{
    const SEntry entry = GetEntry(index);
    return EqualFolded(SSlot{0, index, entry.NameOffset, entry.NameLength}, name, length);
}

bool CResourceDirectory::EqualFolded(const SSlot& slot, const char* name, size_t length) const
{
    if (slot.NameLength != length)
        return false;
    const uint8_t* stored = m_Names + slot.NameOffset;
    if (std::memcmp(stored, name, length) == 0)
        return true; // the usual case: the name as it was stored
    for (size_t i = 0; i < length; ++i) {
        if (m_Lower[stored[i]] != m_Lower[static_cast<uint8_t>(name[i])])
            return false;
    }
    return true;
}

// Returns -1 on success, also for an empty directory, or the number of an entry whose chain loops.
// Needs m_Lower filled and the Next and name range of every entry checked beforehand, since it
// indexes with them directly.
int CResourceDirectory::BuildIndex()
{
    const uint32_t count = m_Count;
    m_Index.clear();
    if (count == 0)
        return -1;

    // The chains read backwards form a forest whose roots are the chains' last entries; a walk
    // from h passes entry x exactly when h lies in x's subtree, and it meets the entries of its
    // path deepest first. Every entry has at most one successor, so the entries that no root
    // reaches are exactly those of chains that loop.
    std::vector<uint32_t> first(size_t(count) + 1, 0), children(count);
    // Counts predecessors one place ahead, so that the running sums make children[first[x]] up to
    // children[first[x + 1] - 1] the entries whose Next is x. With 0 and 1 both leading to 2,
    // first becomes 0, 0, 0, 2 and children 0, 1.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t next = GetEntry(i).Next;
        if (next != kEndOfChain)
            ++first[next + 1];
    }
    for (uint32_t i = 0; i < count; ++i)
        first[i + 1] += first[i];
    std::vector<uint32_t> cursor(first.begin(), first.end() - 1);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t next = GetEntry(i).Next;
        if (next != kEndOfChain)
            children[cursor[next]++] = i;
    }
    std::vector<uint32_t> enter(count), leave(count), depth(count), stack;
    // cursor now marks each entry's next unvisited child. The walk keeps its own stack, so a long
    // chain cannot exhaust the call stack.
    cursor.assign(first.begin(), first.end() - 1);
    uint32_t clock = 0;
    // A subtree gets the numbers from enter up to, not including, leave. In the example entry 2
    // has 0 to 3, entry 0 has 1 to 2 and entry 1 has 2 to 3.
    for (uint32_t root = 0; root < count; ++root) {
        if (GetEntry(root).Next != kEndOfChain)
            continue;
        depth[root] = 0;
        enter[root] = clock++;
        stack.push_back(root);
        while (!stack.empty()) {
            const uint32_t x = stack.back();
            if (cursor[x] < first[x + 1]) {
                const uint32_t child = children[cursor[x]++];
                depth[child] = depth[x] + 1;
                enter[child] = clock++;
                stack.push_back(child);
            } else {
                leave[x] = clock;
                stack.pop_back();
            }
        }
    }

    if (clock != count) {
        for (uint32_t i = 0; i < count; ++i) {
            // Such an entry has predecessors but an untouched cursor. One that points to itself,
            // for instance, is its own child and no root leads to it.
            if (cursor[i] == first[i] && first[i + 1] != first[i])
                return static_cast<int>(i); // children never visited: not reached from a root
        }
        return 0;
    }

    // At least twice the count and a power of two, so a mask can replace the remainder: 5 entries
    // get 16 slots and mask 15.
    size_t slots = 8;
    while (slots < size_t(count) * 2)
        slots *= 2;
    m_Index.assign(slots, SSlot());
    m_IndexMask = slots - 1;
    for (uint32_t i = 0; i < count; ++i) {
        const SEntry entry = GetEntry(i);
        const char* name = reinterpret_cast<const char*>(m_Names) + entry.NameOffset;
        uint32_t sum = 0;
        for (uint32_t k = 0; k < entry.NameLength; ++k)
            sum += m_Lower[static_cast<uint8_t>(name[k])];
        const uint32_t start = sum % count;
        // In the example a name starting at 0 (enter 1) reaches 2, whose range is 0 to 3, but not
        // 1, whose range starts at 2.
        if (enter[start] < enter[i] || enter[start] >= leave[i])
            continue; // no walk for this name reaches it
        const SSlot mine{FoldedHash(name, entry.NameLength), i, entry.NameOffset, entry.NameLength};
        for (size_t at = mine.Hash & m_IndexMask;; at = (at + 1) & m_IndexMask) {
            SSlot& slot = m_Index[at];
            if (slot.Entry == kEndOfChain) {
                slot = mine;
                break;
            }
            if (slot.Hash == mine.Hash && EqualFolded(slot, name, entry.NameLength)) {
                // Of two spellings of one name on the same walk, the walk meets the deeper first.
                if (depth[i] > depth[slot.Entry])
                    slot = mine;
                break;
            }
        }
    }
    return -1;
}

// Goes through the table itself, not the chains, so entries that no lookup reaches are listed too.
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

// An empty drive, folder or extension in the pattern accepts anything: "*.txt" also takes
// "maps\a.txt". The name part has no such rule.
bool CResourceDirectory::MatchResourceName(std::string_view name, std::string_view pattern)
{
    const SPathParts text = SplitPath(name);
    const SPathParts wanted = SplitPath(pattern);
    if (!wanted.Drive.empty() && !MatchWildcard(text.Drive, wanted.Drive))
        return false;
    if (!wanted.Folder.empty() && !MatchWildcard(text.Folder, wanted.Folder))
        return false;
    // Without this test "*.txt" would also take ".txt", since '*' matches empty text.
    if (wanted.Name.empty() != text.Name.empty())
        return false;
    if (!MatchWildcard(text.Name, wanted.Name))
        return false;
    return wanted.Extension.empty() || MatchWildcard(text.Extension, wanted.Extension);
}

bool CResourceDirectory::MatchWildcard(std::string_view text, std::string_view pattern)
{
    // A '*' matches any run of characters and what follows it in the pattern must still match (a
    // star that ended the comparison at once would let "a*c" list "ab"). Greedy matching that
    // remembers the last '*' to fall back to: linear in practice and never exponential.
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
            // The last star takes one more character and matching resumes behind it: for "a*c" and
            // "acbc" the first 'c' is tried, then given up for the last.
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

// Leaves the file open on success and on failure; closing it is up to the caller.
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
    // The 64-bit terms keep a huge count or offset from wrapping round to a sum that seems to fit.
    if (uint64_t(m_DirectoryOffset) + tableSize > uint64_t(fileSize))
        return Fail(ELoad::ReadFailed, "the directory lies beyond the end of the file");
    m_Owned.resize(tableSize);
    if (fseeko(file, m_DirectoryOffset, SEEK_SET) != 0 || fread(m_Owned.data(), 1, tableSize, file) != tableSize)
        return Fail(ELoad::ReadFailed, "the directory cannot be read");
    m_Directory = m_Owned.data();
    m_Names = m_Directory + size_t(m_Count) * kEntrySize;
    return CheckDirectory(uint64_t(fileSize));
}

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
    // The folding table is taken once per load, so the index and later lookups fold alike even if
    // the C locale changes in between.
    m_AsciiFold = true;
    for (int c = 0; c < 256; ++c) {
        m_Lower[c] = static_cast<uint8_t>(std::tolower(c));
        m_AsciiFold = m_AsciiFold && m_Lower[c] == (c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    // Later reads use NameOffset, Offset and Next without further tests. The sums are 64-bit:
    // offset 100 with size 50 fails in a 140-byte file, and 0xFFFFFFFF + 1 does not become 0.
    for (uint32_t i = 0; i < m_Count; ++i) {
        const SEntry entry = GetEntry(i);
        if (uint64_t(entry.NameOffset) + entry.NameLength > m_NamesSize)
            return Fail(ELoad::Damaged, "entry " + std::to_string(i) + " has its name outside the names area");
        if (uint64_t(entry.Offset) + entry.Size > fileSize)
            return Fail(ELoad::Damaged, "entry " + std::to_string(i) + " has its data beyond the end of the file");
        if (entry.Next != kEndOfChain && entry.Next >= m_Count)
            return Fail(ELoad::Damaged, "entry " + std::to_string(i) + " chains to a missing entry");
    }
    const int looping = BuildIndex();
    if (looping >= 0)
        return Fail(ELoad::Damaged, "the chain through entry " + std::to_string(looping) + " loops");
    m_LoadError.clear();
    return ELoad::Ok;
}

CResourceDirectory::ELoad CResourceDirectory::Fail(ELoad result, std::string reason)
{
    ClearDirectory();
    m_LoadError = std::move(reason);
    return result;
}

// m_LoadError is left alone, so a caller may close first and read the reason afterwards. With the
// index empty, FindEntry answers -1 for any name.
void CResourceDirectory::ClearDirectory()
{
    m_Index.clear();
    m_Index.shrink_to_fit();
    m_IndexMask = 0;
    m_Magic = m_Count = m_DirectoryOffset = m_NamesSize = 0;
    m_Directory = nullptr;
    m_Names = nullptr;
    m_Owned.clear();
    m_Owned.shrink_to_fit();
}
