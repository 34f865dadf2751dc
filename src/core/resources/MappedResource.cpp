/*
 * Loads the directory of an archive from a file or a memory image and hands out its entries by
 * name. A file's entries are read into counted buffers held in two maps: one by name, to share a
 * buffer between requests, and one by address, to find the record when CloseFile gets the pointer
 * back. With an image, a non-null m_Image makes GetResource answer with addresses inside it, and
 * CloseFile and ReleaseCache do nothing. Both ways of opening call Close first, which drops the
 * earlier archive's buffers without writing them.
 */
#include "core/resources/MappedResource.h"

#include "core/base/ReportError.h"
#include "platform/FileSystem.h"

CMappedResource::~CMappedResource()
{
    CMappedResource::Close();
}

int CMappedResource::OpenResource(const char* path, bool writable)
{
    Close();
    m_Writable = writable;
    m_File = platform::OpenFile(path, writable ? "r+b" : "rb");
    if (m_File == nullptr) {
        ReportError("CMappedResource::OpenResource()\nUnable to open file \"%s\"", path);
        return 0;
    }
    const ELoad result = LoadDirectory(m_File);
    if (result != ELoad::Ok) {
        // Close leaves the load error in place, so ReportLoadFailure can still quote the reason
        // after it.
        Close();
        ReportLoadFailure(result, "CMappedResource::OpenResource()\n", path);
        return 0;
    }
    return 1;
}

int CMappedResource::Attach(const uint8_t* image, size_t imageSize)
{
    Close();
    const ELoad result = AttachDirectory(image, imageSize);
    if (result != ELoad::Ok) {
        Close();
        ReportLoadFailure(result, "", nullptr);
        return 0;
    }
    m_Image = image;
    m_ImageSize = imageSize;
    return 1;
}

void CMappedResource::ReportLoadFailure(ELoad result, const char* who, const char* path)
{
    const std::string& why = GetLoadError();
    if (path == nullptr) {
        if (result == ELoad::WrongFormat)
            ReportError("Wrong format resource\n");
        else
            ReportError("Damaged resource: %s\n", why.c_str());
    } else if (result == ELoad::WrongFormat) {
        ReportError("Wrong format resource file \"%s\"", path);
    } else if (result == ELoad::ReadFailed) {
        ReportError("%sUnable to read file \"%s\"", who, path);
    } else {
        ReportError("%sDamaged resource file \"%s\": %s", who, path, why.c_str());
    }
}

void CMappedResource::Close()
{
    // The qualified call runs this class's version even when a derived class overrides
    // ReleaseCache.
    CMappedResource::ReleaseCache();
    CloseArchiveFile();
    ClearDirectory();
    m_Image = nullptr;
    m_ImageSize = 0;
}

void CMappedResource::CloseArchiveFile()
{
    if (m_File != nullptr)
        fclose(m_File);
    m_File = nullptr;
}

uint8_t* CMappedResource::GetResource(const char* name, uint32_t* size)
{
    if (!HasDirectory() || name == nullptr)
        return nullptr;
    // Matched by exact spelling, while FindEntry ignores letter case: "A.txt" and "a.txt" get a
    // buffer and a count each.
    const auto cached = m_ByName.find(name);
    if (cached != m_ByName.end()) {
        SCacheRecord& record = *cached->second;
        ++record.References;
        if (size != nullptr)
            *size = record.Size;
        return record.Buffer.get();
    }
    const int index = FindEntry(name);
    if (index < 0)
        return nullptr;
    const SEntry entry = GetEntry(static_cast<uint32_t>(index));
    if (m_Image != nullptr) {
        if (size != nullptr)
            *size = entry.Size;
        // Entries of an image are used in place and must not be written to.
        return const_cast<uint8_t*>(m_Image) + entry.Offset;
    }

    // The entry's size was checked against the file when the directory was loaded.
    auto record = std::make_unique<SCacheRecord>();
    record->Name = name;
    record->Buffer = std::make_unique<uint8_t[]>(entry.Size);
    record->Size = entry.Size;
    record->References = 1;
    record->Offset = entry.Offset;
    // A short read drops the record here, before either map knows it, so a later request tries
    // again.
    if (fseeko(m_File, entry.Offset, SEEK_SET) != 0 || fread(record->Buffer.get(), 1, entry.Size, m_File) != entry.Size)
        return nullptr;
    uint8_t* buffer = record->Buffer.get();
    m_ByBuffer[buffer] = record.get();
    // The key is copied before the assignment takes the record, and the record itself does not
    // move, so the pointer in m_ByBuffer stays good.
    m_ByName[record->Name] = std::move(record);
    if (size != nullptr)
        *size = entry.Size;
    return buffer;
}

bool CMappedResource::CloseFile(const void* buffer)
{
    if (m_Image != nullptr)
        return true;
    if (buffer == nullptr)
        return false;
    const auto found = m_ByBuffer.find(buffer);
    if (found == m_ByBuffer.end())
        return false;
    SCacheRecord* record = found->second;
    if (--record->References > 0)
        return true;
    // Out of both views first, so that a failed write leaves nothing half given back.
    const auto named = m_ByName.find(record->Name);
    // owned keeps the record alive past both erasures for the write below and frees the buffer on
    // return.
    std::unique_ptr<SCacheRecord> owned = std::move(named->second);
    m_ByName.erase(named);
    m_ByBuffer.erase(found);
    if (m_Writable) {
        // The same number of bytes goes back to the same offset, so the directory needs no update.
        if (fseeko(m_File, owned->Offset, SEEK_SET) != 0
            || fwrite(owned->Buffer.get(), 1, owned->Size, m_File) != owned->Size || fflush(m_File) != 0) {
            ReportError("CMappedResource::CloseFile()\nUnable to write file \"%s\"", owned->Name.c_str());
        }
    }
    return true;
}

void CMappedResource::ReleaseCache()
{
    if (m_Image != nullptr)
        return;
    m_ByBuffer.clear();
    m_ByName.clear();
}
