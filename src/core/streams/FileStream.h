// A data stream over an open binary file; its owner opens it by name.
#pragma once
#include <cstdio>
#include <string>

#include "core/streams/DataStream.h"

class CFileStream : public CDataStream {
public:
    CFileStream() = default;
    ~CFileStream() override;
    CFileStream(const CFileStream&) = delete;
    CFileStream& operator=(const CFileStream&) = delete;

    // mode as for fopen ("rb", "wb", ...); closes a file opened before. False when it cannot be opened.
    bool Open(const std::string& fileName, const char* mode);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    int Read(void* buffer, int n) override;
    void Write(const void* buffer, int n) override;
    void Seek(int position) override;
    int GetSize() override;
    int GetPosition() override;
    void Reset() override;

private:
    FILE* m_file = nullptr;
};
