/*
 * Moves a memory window along an open file so that small reads and writes can be served from the
 * buffer. m_current, m_end and m_dataEnd count from the window start, so the file position is
 * m_basePosition + m_current, and m_dataEnd may exceed m_end. The slow paths, MakeRoom and Sync go
 * through MoveWindow, which writes changed bytes back before it loads others; code that replaces
 * the buffer or the base has to keep that order.
 */
#include "core/streams/FileBufferStream.h"

#include "platform/FileSystem.h"

CFileBufferStream::~CFileBufferStream()
{
    Close();
}

bool CFileBufferStream::Open(const std::string& fileName, const char* mode)
{
    Close();
    m_file = platform::OpenFile(fileName, mode);
    if (!m_file) {
        SetError();
        return false;
    }
    long size = 0;
    if (std::fseek(m_file, 0, SEEK_END) == 0) {
        // ftell answers -1 on failure, which then counts as an empty file.
        size = std::max(std::ftell(m_file), 0L);
    }
    m_buffer.assign(kWindowSize, 0);
    m_start = m_buffer.data();
    m_end = m_buffer.size();
    m_current = 0;
    m_basePosition = 0;
    m_dataEnd = static_cast<size_t>(size);
    size_t first = std::min(kWindowSize, m_dataEnd);
    if (ReadAt(0, m_start, first) != first) {
        SetError();
    }
    return true;
}

void CFileBufferStream::Close()
{
    if (m_file) {
        WriteBack();
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_buffer = std::vector<uint8_t>();
    m_start = nullptr;
    m_current = m_end = m_dataEnd = 0;
    m_basePosition = 0;
}

size_t CFileBufferStream::ReadAt(size_t filePosition, void* buffer, size_t n)
{
    // The seek also meets the C rule that a read and a write on one update stream need a
    // positioning call between them.
    if (!m_file || std::fseek(m_file, static_cast<long>(filePosition), SEEK_SET) != 0) {
        return 0;
    }
    return std::fread(buffer, 1, n, m_file);
}

size_t CFileBufferStream::WriteAt(size_t filePosition, const void* buffer, size_t n)
{
    if (!m_file || std::fseek(m_file, static_cast<long>(filePosition), SEEK_SET) != 0) {
        return 0;
    }
    return std::fwrite(buffer, 1, n, m_file);
}

void CFileBufferStream::WriteBack()
{
    if (!(m_flags & kUnwritten)) {
        return;
    }
    // Everything of the window up to the data end is file content or was written here, so writing
    // it all back keeps bytes written before a step back inside the window.
    m_dataEnd = std::max(m_dataEnd, m_current);
    // The data end may lie beyond the window: with 3000 bytes from the base on and a window of
    // 1024, only 1024 are written.
    size_t size = std::min(m_dataEnd, m_end);
    if (WriteAt(static_cast<size_t>(m_basePosition), m_start, size) != size) {
        SetError();
    }
    m_flags &= ~kUnwritten;
}

void CFileBufferStream::MoveWindow(size_t p)
{
    WriteBack();
    size_t base = static_cast<size_t>(m_basePosition);
    size_t fileEnd = base + m_dataEnd;
    // With base 0, data end 3000, current 1000 and p 1000, a 1024-byte window loads min(1024,
    // 2000) bytes and ends with current 0 and data end 2000.
    size_t count = std::min(m_end, fileEnd > p ? fileEnd - p : 0);
    size_t got = ReadAt(p, m_start, count);
    if (got < count) {
        SetError();
    }
    std::fill(m_start + got, m_start + m_end, uint8_t{0});
    size_t current = base + m_current;
    m_current = current > p ? current - p : 0;
    m_dataEnd = fileEnd > p ? fileEnd - p : 0;
    m_basePosition = static_cast<int32_t>(p);
}

void CFileBufferStream::MakeRoom(size_t n)
{
    if (!m_file) {
        return;
    }
    bool enlarged = false;
    if (n > m_end) {
        // This has to come before m_end grows, or the zeros added by the resize would be written
        // over file bytes that follow the old window.
        WriteBack();
        m_buffer.resize(n + kWindowSize);
        m_start = m_buffer.data();
        m_end = m_buffer.size();
        enlarged = true;
    }
    // A larger buffer is filled afresh, so the window holds file bytes up to its end again.
    if (enlarged || m_current + n > m_end) {
        MoveWindow(static_cast<size_t>(m_basePosition) + m_current);
    }
}

void CFileBufferStream::ReserveRead(size_t n)
{
    MakeRoom(n);
}

void CFileBufferStream::ReserveWrite(size_t n)
{
    MakeRoom(n);
}

void CFileBufferStream::Sync()
{
    if (m_file) {
        MoveWindow(static_cast<size_t>(m_basePosition) + m_current);
    }
}

size_t CFileBufferStream::ReadSlow(void* buffer, size_t n)
{
    size_t position = static_cast<size_t>(m_basePosition) + m_current;
    size_t count = 0;
    if (!m_file) {
        count = 0;
    } else if (n > m_end) {
        WriteBack();
        count = ReadAt(position, buffer, n);
        // Current may pass the window end here, because MoveWindow rebases it to 0 at once. The
        // unwritten flag is already clear, so nothing is written back from this state.
        m_current += count;
        MoveWindow(position + count);
    } else {
        MoveWindow(position);
        count = std::min(n, GetRemaining());
        std::memcpy(buffer, m_start + m_current, count);
        m_current += count;
    }
    if (count < n) {
        SetError();
        std::memset(static_cast<uint8_t*>(buffer) + count, 0, n - count);
    }
    return count;
}

size_t CFileBufferStream::WriteSlow(const void* buffer, size_t n)
{
    if (!m_file) {
        SetError();
        return 0;
    }
    size_t position = static_cast<size_t>(m_basePosition) + m_current;
    if (n > m_end) {
        // Pending bytes go out first, so that they cannot later overwrite the ones written
        // directly.
        WriteBack();
        size_t count = WriteAt(position, buffer, n);
        if (count < n) {
            SetError();
        }
        m_current += count;
        m_dataEnd = std::max(m_dataEnd, m_current);
        MoveWindow(position + count);
        return count;
    }
    MoveWindow(position);
    WriteFast(buffer, n);
    return n;
}

void CFileBufferStream::SetPosition(size_t offset)
{
    m_dataEnd = std::max(m_dataEnd, m_current);
    m_current = offset;
    // The offset counts from the window start, not the file start: base 1000 and offset 1500 move
    // a 1024-byte window to 2500, with current 0.
    if (offset > m_end && m_file) {
        MoveWindow(static_cast<size_t>(m_basePosition) + offset);
    }
}
