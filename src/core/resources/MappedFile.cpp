#include "core/resources/MappedFile.h"

#include "core/base/ReportError.h"

namespace {
constexpr size_t kLargestMap = 0x80000000u;
}

int CMappedFile::Open(const char* path, bool writable)
{
    Close();
    if (writable || path == nullptr || !m_File.Open(path))
        return 0;
    if (m_File.Size() > kLargestMap) {
        Close();
        ReportError("CMappedFile::Open().\nToo large file to map.\n");
        return 0;
    }
    return 1;
}
