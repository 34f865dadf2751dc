/*
 * Keeps an ordered list of archive readers and answers each request by walking it from the front,
 * so an archive added earlier hides entries of the same name in later ones. The manager keeps no
 * record of which reader a buffer came from, so CloseFile has to ask them in turn.
 */
#include "core/resources/ResourceManager.h"

CResourceManager::~CResourceManager()
{
    // Done may have emptied the list already; this then walks nothing.
    RemoveAllResources();
}

void CResourceManager::Done()
{
    RemoveAllResources();
    CBaseManager::Done();
}

int CResourceManager::FindResource(const char* path) const
{
    for (size_t i = 0; i < m_Resources.size(); ++i) {
        if (m_Resources[i].Path == path)
            return static_cast<int>(i);
    }
    return -1;
}

int CResourceManager::AddResource(const char* path)
{
    if (path == nullptr || FindResource(path) >= 0)
        return 1;
    m_Resources.push_back({path, std::make_unique<CMappedResource>()});
    m_Resources.back().Reader->OpenResource(path, false);
    return 1;
}

int CResourceManager::RemoveResource(const char* path)
{
    // FindResource compares with a std::string, which must not be given a null pointer, so null
    // becomes "not found" here.
    const int index = path == nullptr ? -1 : FindResource(path);
    if (index < 0)
        return 0;
    m_Resources[index].Reader->Close();
    m_Resources.erase(m_Resources.begin() + index);
    return 1;
}

int CResourceManager::RemoveAllResources()
{
    for (SResource& resource : m_Resources)
        resource.Reader->Close();
    m_Resources.clear();
    return 1;
}

const void* CResourceManager::GetResource(const char* name, int* size)
{
    for (SResource& resource : m_Resources) {
        uint32_t found = 0;
        // The size is written only on a hit; after a miss the caller's variable keeps its old
        // value.
        if (const uint8_t* data = resource.Reader->GetResource(name, &found)) {
            if (size != nullptr)
                *size = static_cast<int>(found);
            return data;
        }
    }
    return nullptr;
}

bool CResourceManager::CloseFile(const void* data)
{
    for (SResource& resource : m_Resources) {
        if (resource.Reader->CloseFile(data))
            return true;
    }
    return false;
}

int CResourceManager::HasResource(const char* name)
{
    // FindEntry takes a string_view, which cannot be built from a null pointer.
    if (name == nullptr)
        return 0;
    for (const SResource& resource : m_Resources) {
        if (resource.Reader->FindEntry(name) >= 0)
            return 1;
    }
    return 0;
}

void CResourceManager::ReleaseCaches()
{
    for (SResource& resource : m_Resources)
        resource.Reader->ReleaseCache();
}
