// Reads one ".res" archive through a memory map of the whole file: an entry is a pointer into the
// map, nothing is copied or counted, and entries stay valid until the reader is closed. Attach reads
// an archive image that lies in memory already (for example an archive stored as an entry of
// another one). Entries are read-only.
//
//   CMappedViewResource models;
//   models.Open("figures.res", false);
//   uint32_t size = 0;
//   const uint8_t* mesh = models.GetResource("hero.mod", &size);
#pragma once
#include "core/resources/MappedFile.h"
#include "core/resources/MappedResource.h"

class CMappedViewResource : public CMappedResource {
public:
    ~CMappedViewResource() override;

    // Maps the file and reads its directory: 1, or 0 when the file cannot be mapped. A mapped file
    // that is not an intact archive is reported through ReportError.
    int OpenResource(const char* path, bool writable) override;
    int Open(const char* path, bool writable) { return OpenResource(path, writable); }
    int Attach(const uint8_t* image, size_t imageSize) override;
    void Close() override;
    void Flush() override { m_MappedFile.Flush(); }
    uint8_t* GetResource(const char* name, uint32_t* size) override;
    bool CloseFile(const void*) override { return true; }
    void ReleaseCache() override {}

private:
    int AttachView(const uint8_t* image, size_t imageSize, const char* path);

    CMappedFile m_MappedFile;
    const uint8_t* m_Base = nullptr;
};
