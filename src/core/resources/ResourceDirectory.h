// The directory of a ".res" archive, shared by the archive readers.
//
// Layout (little-endian, packed): a 16-byte header (magic 0x019CE23C, entry count N, directory
// offset, names size), N directory entries of 22 bytes at the directory offset, the names area
// right after them, and the entries' data anywhere else at absolute offsets. Entry i is found by a
// coalesced chain table: the search for a name starts at index Hash(name) mod N and follows the
// entries' next fields until 0xFFFFFFFF. Names are compared without regard to letter case.
//
// Every directory is checked when it is loaded, before anything trusts it: the directory and names
// must lie inside the file, every name inside the names area, every entry's data inside the file,
// every next field must name an entry or end the chain, and no chain may loop. A lookup therefore
// never leaves the directory and always ends.
//
// The byte sum is a weak hash: names of one shape crowd into a few chains. So that a lookup costs
// no more than a hash map's, loading also builds an index that answers, for every name, the entry
// that its chain walk would reach first (see BuildIndex); letter case is folded with the mapping in
// effect when the directory was loaded.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/StringHelpers.h"

class CResourceDirectory {
public:
    static constexpr uint32_t kMagic = 0x019CE23C;
    static constexpr uint32_t kHeaderSize = 16;
    static constexpr uint32_t kEntrySize = 22;
    static constexpr uint32_t kEndOfChain = 0xFFFFFFFF;

    struct SEntry {
        uint32_t Next = kEndOfChain;
        uint32_t Size = 0;
        uint32_t Offset = 0;
        uint16_t NameLength = 0;
        uint32_t NameOffset = 0;
    };

    // Why a directory could not be taken.
    enum class ELoad { Ok, ReadFailed, WrongFormat, Damaged };

    CResourceDirectory() = default;
    virtual ~CResourceDirectory() = default;
    CResourceDirectory(const CResourceDirectory&) = delete;
    CResourceDirectory& operator=(const CResourceDirectory&) = delete;

    // Sum of the lower-cased bytes (taken as unsigned); the chain of a name starts at this mod N.
    static uint32_t HashName(std::string_view name);
    // Index of the entry that holds the name (any letter case), or -1.
    int FindEntry(std::string_view name) const;
    // The same answer by the format's own search: from the name's hash along the chain.
    int WalkChain(std::string_view name) const;
    // The names of all entries in directory order, or of those that match the pattern (see
    // MatchResourceName).
    void ListResources(CStringArray& out, const char* pattern) const;

    bool HasDirectory() const { return m_Directory != nullptr; }
    uint32_t GetEntryCount() const { return m_Count; }
    SEntry GetEntry(uint32_t index) const;
    std::string_view GetEntryName(uint32_t index) const;
    // What was wrong with the last directory that could not be loaded.
    const std::string& GetLoadError() const { return m_LoadError; }

    // Splits a name and a pattern into drive, folder, file name and extension: drive and folder must
    // match when the pattern has them; file names must both be empty or match; an empty pattern
    // extension matches every extension. '*' matches any run of characters, '?' one character (or
    // nothing at the end), letters in any case.
    static bool MatchResourceName(std::string_view name, std::string_view pattern);
    static bool MatchWildcard(std::string_view text, std::string_view pattern);

protected:
    // Reads the header at the file's start and the directory with its names into memory.
    ELoad LoadDirectory(FILE* file);
    // Takes the directory of an archive image in memory; nothing is copied.
    ELoad AttachDirectory(const uint8_t* image, size_t imageSize);
    // Forgets the directory and zeroes the header words.
    void ClearDirectory();

    uint32_t m_Magic = 0;
    uint32_t m_Count = 0;
    uint32_t m_DirectoryOffset = 0;
    uint32_t m_NamesSize = 0;
    const uint8_t* m_Directory = nullptr;
    const uint8_t* m_Names = nullptr;

private:
    void ReadHeader(const uint8_t* header);
    ELoad CheckDirectory(uint64_t fileSize);
    ELoad Fail(ELoad result, std::string reason);
    // -1, or an entry of a chain that loops (nothing is indexed then).
    int BuildIndex();
    uint32_t FoldedHash(const char* name, size_t length) const;
    bool EqualFolded(uint32_t index, const char* name, size_t length) const;

    std::vector<uint8_t> m_Owned; // directory and names, when read from a file
    // Open addressing; a slot keeps where its entry's name lies, so that a hit reads the index and
    // the name only.
    struct SSlot {
        uint32_t Hash = 0;
        uint32_t Entry = kEndOfChain; // kEndOfChain: empty
        uint32_t NameOffset = 0;
        uint32_t NameLength = 0;
    };
    bool EqualFolded(const SSlot& slot, const char* name, size_t length) const;
    std::vector<SSlot> m_Index;
    size_t m_IndexMask = 0;
    uint8_t m_Lower[256] = {};
    bool m_AsciiFold = true; // the mapping folds A-Z only, so eight bytes can be folded at once
    std::string m_LoadError;
};
