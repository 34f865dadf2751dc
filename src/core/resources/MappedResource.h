// Reads one ".res" archive (see ResourceDirectory.h for the format).
//
// Use:
//   CMappedResource archive;
//   archive.OpenResource("res\\texts.res", false);       // a file that cannot be read is fatal
//   uint32_t size = 0;
//   if (uint8_t* data = archive.GetResource("string 12", &size)) {   // any letter case
//       ...                                                // size bytes at data
//       archive.CloseFile(data);                           // give every pointer back once
//   }
//
// An entry is loaded into a heap buffer on its first request and shared by later requests for the
// same spelling of its name; each request adds a reference, each CloseFile drops one, and the last
// one frees the buffer (writing it back in place first when the archive was opened writable).
// Attach reads an archive image that is already in memory instead; its entries are pointers into the
// image (read-only) and nothing is counted.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/resources/ResourceDirectory.h"

class CMappedResource : public CResourceDirectory {
public:
    CMappedResource() = default;
    ~CMappedResource() override;

    // 1 when open. A file that cannot be opened or read, or that is not an intact archive, is
    // reported through ReportError (which ends the process); the result is then 0.
    virtual int OpenResource(const char* path, bool writable);
    // Reads the archive image of imageSize bytes at image (header at its start); the image must
    // outlive the reader. A wrong or damaged image is reported like a file; the result is then 0.
    virtual int Attach(const uint8_t* image, size_t imageSize);
    virtual void Close();
    virtual void Flush() {}
    // The entry's bytes and, when size is given, their count; null when the entry is missing or
    // cannot be read.
    virtual uint8_t* GetResource(const char* name, uint32_t* size);
    // Gives back a pointer that GetResource returned; false when it is not (or no longer) held.
    virtual bool CloseFile(const void* buffer);
    // Frees every loaded entry at once, without writing anything back.
    virtual void ReleaseCache();

    bool IsOpen() const { return HasDirectory(); }

protected:
    // Reports a directory that could not be taken; who names the operation, what the file.
    void ReportLoadFailure(ELoad result, const char* who, const char* what);

    const uint8_t* m_Image = nullptr;
    size_t m_ImageSize = 0;

private:
    struct SCacheRecord {
        std::string Name;
        std::unique_ptr<uint8_t[]> Buffer;
        uint32_t Size = 0;
        int References = 0;
        uint32_t Offset = 0;
    };

    void CloseArchiveFile();

    FILE* m_File = nullptr;
    bool m_Writable = false;
    // Both views always hold the same records; the name view owns them.
    std::unordered_map<std::string, std::unique_ptr<SCacheRecord>> m_ByName;
    std::unordered_map<const void*, SCacheRecord*> m_ByBuffer;
};

// An entry of an archive that is given back when it goes out of scope.
class CMappedEntry {
public:
    CMappedEntry(CMappedResource& archive, const std::string& name) : m_Archive(archive)
    {
        m_Data = archive.GetResource(name.c_str(), &m_Size);
    }
    ~CMappedEntry()
    {
        if (m_Data != nullptr)
            m_Archive.CloseFile(m_Data);
    }
    CMappedEntry(const CMappedEntry&) = delete;
    CMappedEntry& operator=(const CMappedEntry&) = delete;
    const uint8_t* Data() const { return m_Data; }
    uint32_t Size() const { return m_Size; }

private:
    CMappedResource& m_Archive;
    uint8_t* m_Data = nullptr;
    uint32_t m_Size = 0;
};
