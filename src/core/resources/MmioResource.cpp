/*
 * Serves one open entry at a time as a stream, from a loose file or from a range of the archive
 * file. OpenEntry picks the source and records it in m_Open, which Read and Seek then consult; a
 * loose file keeps its own position, while an archive entry is tracked by m_Start, m_Size and
 * m_Position. OpenArchive has to come first only for names that have no loose file.
 */
#include "core/resources/MmioResource.h"

#include <algorithm>

#include "platform/FileSystem.h"

CMmioResource::~CMmioResource()
{
    Close();
}

int CMmioResource::OpenArchive(const char* path)
{
    Close();
    m_Archive = platform::OpenFile(path, "rb");
    if (m_Archive == nullptr)
        return 0;
    if (LoadDirectory(m_Archive) != ELoad::Ok) {
        Close();
        return 0;
    }
    return 1;
}

void CMmioResource::CloseEntry()
{
    if (m_Loose != nullptr)
        fclose(m_Loose);
    m_Loose = nullptr;
    m_Open = EOpen::None;
    m_Start = m_Size = m_Position = 0;
}

int CMmioResource::OpenEntry(const char* name, uint32_t* size)
{
    CloseEntry();
    if (name == nullptr)
        return 0;
    FILE* loose = platform::FileExists(name) ? platform::OpenFile(name, "rb") : nullptr;
    if (loose != nullptr) {
        off_t length = -1;
        if (fseeko(loose, 0, SEEK_END) == 0)
            length = ftello(loose);
        // A loose file that opens but cannot be measured fails the call; the archive is not tried
        // in its place.
        if (length < 0 || length > off_t(UINT32_MAX) || fseeko(loose, 0, SEEK_SET) != 0) {
            fclose(loose);
            return 0;
        }
        m_Loose = loose;
        m_Open = EOpen::Loose;
        m_Size = static_cast<uint32_t>(length);
    } else {
        // With no archive loaded the index is empty and this gives -1.
        const int index = FindEntry(name);
        if (index < 0)
            return 0;
        const SEntry entry = GetEntry(static_cast<uint32_t>(index));
        if (fseeko(m_Archive, entry.Offset, SEEK_SET) != 0)
            return 0;
        m_Open = EOpen::Entry;
        m_Start = entry.Offset;
        m_Size = entry.Size;
    }
    if (size != nullptr)
        *size = m_Size;
    return 1;
}

int CMmioResource::Read(void* buffer, int count)
{
    if (m_Open == EOpen::None || count < 0)
        return -1;
    if (m_Open == EOpen::Loose)
        return static_cast<int>(fread(buffer, 1, static_cast<size_t>(count), m_Loose));
    // m_Position never passes m_Size, so the subtraction cannot wrap: at 90 of 100 a request for
    // 32 reads 10, and at 100 it reads 0.
    const uint32_t wanted = std::min(static_cast<uint32_t>(count), m_Size - m_Position);
    // Seeking before each read lets Seek change m_Position alone.
    if (fseeko(m_Archive, off_t(m_Start) + m_Position, SEEK_SET) != 0)
        return -1;
    const size_t got = fread(buffer, 1, wanted, m_Archive);
    m_Position += static_cast<uint32_t>(got);
    return static_cast<int>(got);
}

int CMmioResource::Seek(int offset, int origin)
{
    if (origin < 0 || origin > 2)
        return -1;
    if (m_Open == EOpen::Loose) {
        if (fseeko(m_Loose, offset, origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET) != 0)
            return -1;
        const off_t at = ftello(m_Loose);
        return at < 0 || at > INT32_MAX ? -1 : static_cast<int>(at);
    }
    if (m_Open != EOpen::Entry)
        return -1;
    // Summed in 64 bits so that no offset wraps: in a 100-byte entry, -10 from the end gives 90,
    // and 1 from the end is refused with the position unchanged.
    const int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(m_Position) : int64_t(m_Size);
    const int64_t target = base + offset;
    if (target < 0 || target > int64_t(m_Size) || target > INT32_MAX)
        return -1;
    m_Position = static_cast<uint32_t>(target);
    return static_cast<int>(target);
}

void CMmioResource::Close()
{
    CloseEntry();
    if (m_Archive != nullptr)
        fclose(m_Archive);
    m_Archive = nullptr;
    ClearDirectory();
}
