// Every text the player sees is looked up by key in text archives: ".res" archives whose entries are
// small text files. The text of a key is the entry "string " + key, up to its first '#'; structured
// entries (lists, descriptions) are read line by line through a cursor, where a line whose first
// word begins with "##" is a comment and one whose first word begins with a single '#' marks a
// section. Archives are searched in the order they were added.
//
// Texts are in the game's code page, which may have double-byte characters: a lead byte and its
// trail byte form one character, so a trail byte that looks like '#', a line end, a tab or a blank
// ends nothing.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/objects/BaseObject.h"
#include "core/resources/MappedResource.h"
#include "core/base/StringHelpers.h"

// What the text manager needs of an item to describe it; the item classes answer it.
struct STextItemKeys {
    // The entry whose first line is the item's name and whose text after it its description.
    std::string entry;
    // The key of the kind text; empty for none.
    std::string kindKey;
    // Wands: the name gets ": " and the first line of this entry ("Unknown" without it).
    bool withTitle = false;
    std::string titleEntry;
};

class CTextItem {
public:
    virtual ~CTextItem() = default;
    // False for an item that has no texts (its three texts stay empty).
    virtual bool GetTextKeys(STextItemKeys& keys) const = 0;
    virtual int32_t GetCount() const = 0;
};

class CTextManager : public CBaseObject {
public:
    // fontCharSet: the "Font CharSet" setting; it tells the code page of the texts.
    explicit CTextManager(std::string fontCharSet = "english");
    ~CTextManager() override;

    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CTextManager"; }
    ClassId GetClassId() const override { return ClassId::CTextManager; }

    // 1 when the archive is open (or already in the list under this exact path). A file that
    // cannot be read as an archive is fatal.
    int AddArchive(const std::string& path);
    void RemoveArchive(const std::string& path);
    // The names of all archives' entries that match the pattern, archive after archive.
    void ListResources(CStringArray& out, const char* pattern) const;

    // Makes the first archive's entry of that name current, cursor at its start; 1 when one was
    // found and it is not empty.
    int OpenEntry(const std::string& name);
    int CloseEntry();

    // The text of the key without trailing line ends: 1 when found; otherwise the key itself and 0.
    int GetText(const std::string& key, std::string& out);

    // Cursor operations on the current entry; each answers 0 at the end of the entry.
    // The first word of the line at the cursor (blanks and line feeds before it are skipped); the
    // cursor stays.
    int ReadWord(std::string& out);
    // Past the next line feed, then past any "##" comment lines.
    int NextLine();
    // Up to the next CR or LF; with advance the cursor goes on as NextLine does.
    int ReadLine(std::string& out, bool advance);
    // Up to the next '#' or the end; with advance the cursor stops at that '#'.
    int ReadText(std::string& out, bool advance);
    // The line's words split at blanks and tabs; with advance as ReadLine.
    int ReadWords(CStringArray& out, bool advance);
    // From the cursor's line on, skipping comment lines: with one word, the line whose first word is
    // exactly it; with several, the line whose first words lower-cased are the given words; with
    // null, the next section mark. 1 with the cursor at the start of the line found.
    int FindLine(const char* words);

    // The item's name, description and kind text; always 1.
    int DescribeItem(const CTextItem& item, std::string& name, std::string& description, std::string& kindText);
    // "format_item1" with (kind text, name), or "format_item2" with (kind text, name, count) for a
    // stack of two or more; always 1.
    int FormatItemLine(const CTextItem& item, std::string& out);

    bool IsLeadByte(uint8_t byte) const;
    bool HasEntry() const { return m_Entry != nullptr; }

private:
    struct SArchive {
        std::string Path;
        std::unique_ptr<CMappedResource> Reader;
    };

    void CloseArchives();
    // Bytes of the character at pos (2 for a lead byte with its trail byte).
    size_t CharLength(size_t pos) const;
    bool AtEnd() const { return m_Cursor >= m_EntrySize; }
    // Position right after the next line feed from pos, or the end.
    size_t SkipPastLineFeed(size_t pos) const;
    bool IsCommentLine();
    bool LineMatches(const CStringArray& words);
    std::string LowerCase(const std::string& text) const;

    std::string m_FontCharSet;
    std::vector<SArchive> m_Archives;
    const uint8_t* m_Entry = nullptr;
    size_t m_Cursor = 0;
    size_t m_EntrySize = 0;
};
