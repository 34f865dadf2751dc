// A whole file mapped into memory for reading.
//
// The platform's maps are read-only, so a writable map is not offered: Open with writable set
// answers 0, as for a file that cannot be opened. Flush has therefore nothing to write.
#pragma once
#include <cstdint>

#include "platform/FileSystem.h"

class CMappedFile {
public:
    // 1 when mapped; 0 without a report when the file cannot be opened. A size that cannot be
    // told, a file above 2 GiB (checked before mapping) and a failed mapping are reported through
    // ReportError. On Linux the mapping and its view are one call: a file system that cannot map
    // the file gives the mapping report, any other failure the view report with the error number.
    int Open(const char* path, bool writable);
    void Close() { m_File.Close(); }
    void Flush() {}

    bool IsOpen() const { return m_File.Data() != nullptr; }
    const uint8_t* GetData() const { return m_File.Data(); }
    uint32_t GetSize() const { return static_cast<uint32_t>(m_File.Size()); }

private:
    platform::MappedFile m_File;
};
