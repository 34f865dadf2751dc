// A keyed instance manager that also owns a list of opened ".res" archives and finds a named entry
// across them: the archives are asked in the order they were added and the first that holds the
// name wins. The managers whose instances are built from archive data derive from it.
//
//   AddResource("materials.res");                 // opened read-only; a broken archive is fatal
//   int size = 0;
//   if (const void* data = GetResource("stone.mat", &size)) {
//       ...
//       CloseFile(data);                           // back through the same manager
//   }
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/objects/BaseManager.h"
#include "core/resources/MappedResource.h"

class CResourceManager : public CBaseManager {
public:
    ~CResourceManager() override;

    // Closes every archive, then destroys the instances as the base manager does.
    void Done() override;

    // 1 always: an archive already in the list (same path, compared exactly) is kept; a new one is
    // appended and opened, and a failure to open it is reported by the reader.
    int AddResource(const char* path) override;
    // 1 when the archive was in the list and is closed and removed; later archives keep their order.
    int RemoveResource(const char* path) override;
    int RemoveAllResources() override;
    const void* GetResource(const char* name, int* size) override;
    // Offers the buffer to every archive in order; true at the first that takes it back.
    bool CloseFile(const void* data) override;
    // Whether any archive's directory holds the name; nothing is loaded.
    int HasResource(const char* name) override;
    // Frees all loaded entries of all archives, without writing back.
    void FlushAll() override { ReleaseCaches(); }
    void ReleaseCaches();

    // The name of the manager's table ("items", "spells", "textures"...).
    virtual const char* GetTableName() const = 0;

protected:
    struct SResource {
        std::string Path;
        std::unique_ptr<CMappedResource> Reader;
    };

    // Index in the list of the archive with exactly this path, or -1.
    int FindResource(const char* path) const;

    std::vector<SResource> m_Resources;
};
