/*
 * Passes reads, writes and seeks straight to a C FILE and turns their failures into the base
 * class's ok flag. Without an open file, reads give zeros, and size and position are 0. Read and
 * Write do not reposition, so in an update mode such as "r+b" the caller has to Seek when changing
 * from one to the other.
 */
#include "core/streams/FileStream.h"

#include <cstring>

#include "platform/FileSystem.h"

CFileStream::~CFileStream()
{
    Close();
}

bool CFileStream::Open(const std::string& fileName, const char* mode)
{
    Close();
    m_file = platform::OpenFile(fileName, mode);
    // The ok flag stays as it was; only the result tells of a failure.
    return m_file != nullptr;
}

void CFileStream::Close()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

int CFileStream::Read(void* buffer, int n)
{
    if (n <= 0) {
        return 0;
    }
    size_t count = m_file ? std::fread(buffer, 1, static_cast<size_t>(n), m_file) : 0;
    if (count < static_cast<size_t>(n)) {
        // The missing bytes read as zeros, as in memory streams.
        SetOk(false);
        std::memset(static_cast<char*>(buffer) + count, 0, static_cast<size_t>(n) - count);
    }
    return static_cast<int>(count);
}

void CFileStream::Write(const void* buffer, int n)
{
    if (n <= 0) {
        return;
    }
    if (!m_file || std::fwrite(buffer, 1, static_cast<size_t>(n), m_file) != static_cast<size_t>(n)) {
        SetOk(false);
    }
}

void CFileStream::Seek(int position)
{
    if (!m_file || position < 0 || std::fseek(m_file, position, SEEK_SET) != 0) {
        SetOk(false);
    }
}

int CFileStream::GetSize()
{
    if (!m_file) {
        return 0;
    }
    // Measuring moves the file position to the end, so it is saved here and restored afterwards.
    long here = std::ftell(m_file);
    std::fseek(m_file, 0, SEEK_END);
    long size = std::ftell(m_file);
    std::fseek(m_file, here, SEEK_SET);
    return size < 0 ? 0 : static_cast<int>(size);
}

int CFileStream::GetPosition()
{
    if (!m_file) {
        return 0;
    }
    long here = std::ftell(m_file);
    return here < 0 ? 0 : static_cast<int>(here);
}

void CFileStream::Reset()
{
    CDataStream::Reset();
    if (m_file) {
        std::fseek(m_file, 0, SEEK_SET);
    }
}
