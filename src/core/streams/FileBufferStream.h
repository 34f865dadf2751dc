// A buffered stream that keeps a window of (at first) 1024 bytes on a file: the buffer holds the
// file's bytes from the base position on, and the data end is the file's end.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "core/streams/BufferStream.h"

class CFileBufferStream : public CBufferStream {
public:
    CFileBufferStream() = default;
    ~CFileBufferStream() override;
    CFileBufferStream(const CFileBufferStream&) = delete;
    CFileBufferStream& operator=(const CFileBufferStream&) = delete;

    // Closes a previous file (writing back what it still holds) and opens this one (fopen modes);
    // a failure sets the error flag.
    bool Open(const std::string& fileName, const char* mode);
    // Writes back unwritten bytes, frees the buffer and closes the file.
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    void ReserveRead(size_t n) override;
    void ReserveWrite(size_t n) override;
    void Sync() override;
    size_t ReadSlow(void* buffer, size_t n) override;
    size_t WriteSlow(const void* buffer, size_t n) override;
    void SetPosition(size_t offset) override;
    // Seek from the start of the file, then read or write; 0 when no file is open or the seek fails.
    virtual size_t ReadAt(size_t filePosition, void* buffer, size_t n);
    virtual size_t WriteAt(size_t filePosition, const void* buffer, size_t n);

private:
    static constexpr size_t kWindowSize = 1024;

    void WriteBack();
    // Makes the window start at the file position p.
    void MoveWindow(size_t p);
    void MakeRoom(size_t n);

    FILE* m_file = nullptr;
    std::vector<uint8_t> m_buffer;
};
