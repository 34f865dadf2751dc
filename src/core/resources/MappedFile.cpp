/*
 * Opens a file for reading through the platform's memory map, dropping an earlier map first, and
 * turns each result of the mapping call into 1, a silent 0 or a reported 0.
 */
#include "core/resources/MappedFile.h"

#include "core/base/ReportError.h"

namespace {
// Up to this size the length fits in 32 bits, so GetSize's narrowing cast loses nothing.
constexpr size_t kLargestMap = 0x80000000u;
}

int CMappedFile::Open(const char* path, bool writable)
{
    Close();
    if (writable || path == nullptr)
        return 0;
    int error = 0;
    switch (m_File.Map(path, kLargestMap, error)) {
    case platform::MappedFile::Result::Mapped:
        return 1;
    case platform::MappedFile::Result::CannotOpen:
        return 0;
    case platform::MappedFile::Result::NoSize:
        ReportError("CMappedFile::Open().\nUnable to determine file size.\n");
        break;
    case platform::MappedFile::Result::TooLarge:
        ReportError("CMappedFile::Open().\nToo large file to map.\n");
        break;
    case platform::MappedFile::Result::NoMapping:
        ReportError("CMappedFile::Open().\nUnable to create file mapping.\n");
        break;
    case platform::MappedFile::Result::NoView:
        ReportError("CMappedFile::Open( \"%s\" ).\nUnable to create view of file (error=0x%X).\n", path, error);
        break;
    }
    Close();
    return 0;
}
