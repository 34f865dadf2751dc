/*
 * Keeps textures in two places: those in use in the base manager's table, and those whose count
 * fell to 0 but still hold pixels in m_Released. A lookup searches the table first and then moves
 * a match back from the released list. Loading runs from LoadTexture through a loose bitmap and an
 * archive entry to an MMP file, and the loaded bit in the texture's state decides whether it runs
 * at all. SetDevice has to come before loading, since formats and surfaces come from the device.
 * m_ReleasedTotal follows the released list's data size and is what purging compares with the
 * limit.
 */
#include "render/textures/TextureManager.h"

#include <algorithm>
#include <vector>

#include "core/base/ReportError.h"
#include "platform/FileSystem.h"
#include "render/DXDirect3DDevice.h"
#include "render/textures/TextureComposition.h"
#include "runtime/Settings.h"

namespace {

// A texture whose surface holds pixels worth keeping after its last holder let go.
constexpr uint32_t kTextureKeepBits = kTextureLoaded | 0x10 | 0x20;

// A plain function the device can hold as its finder. It asks for the active manager on each call,
// so it answers null once that manager is gone.
CTexture* FindTextureForDevice(const std::string& name)
{
    CTextureManager* manager = CTextureManager::GetActive();
    return manager != nullptr ? manager->FindTexture(name) : nullptr;
}

} // namespace

CTextureManager::~CTextureManager()
{
    // Released textures have left the table, so they are destroyed from their own list.
    DropReleasedTextures();
    if (s_Active == this)
        s_Active = nullptr;
}

int CTextureManager::Init()
{
    CResourceManager::Init();
    // Pictures composed by an earlier run are made anew when they are asked for.
    DeleteCachedTextures(g_settings.workPath);
    s_Active = this;
    CDXDirect3DDevice::SetTextureFinder(&FindTextureForDevice);
    // One missing archive makes the answer 0, but the loop still opens the others.
    bool all = true;
    for (const char* archive : {"textures.res", "redress.res", "menus.res"}) {
        const std::string path = g_settings.resourcesPath + archive;
        // A missing archive only leaves its pictures unfound; a broken one is reported by the reader.
        if (platform::FileExists(path))
            AddResource(path.c_str());
        else
            all = false;
    }
    return all ? 1 : 0;
}

void CTextureManager::Done()
{
    // The scratch goes before the released list is dropped: giving up its reference can bring its
    // count to 0 and park it in that very list. The device is let go only after the textures.
    if (m_ShadowScratch != nullptr) {
        CTexture* scratch = m_ShadowScratch;
        m_ShadowScratch = nullptr;
        scratch->Release();
    }
    DropReleasedTextures();
    DeleteCachedTextures(g_settings.workPath);
    if (m_Device != nullptr) {
        m_Device->Release();
        m_Device = nullptr;
    }
    if (s_Active == this) {
        s_Active = nullptr;
        CDXDirect3DDevice::SetTextureFinder(nullptr);
    }
    CResourceManager::Done();
}

CBaseObject* CTextureManager::CreateInstance(int32_t)
{
    return new CTexture();
}

void CTextureManager::SetDevice(CDXDirect3DDevice* device)
{
    // The new device is counted before the old one is released, so setting the same device again
    // cannot drop its last reference.
    if (device != nullptr)
        device->AddRef();
    if (m_Device != nullptr)
        m_Device->Release();
    m_Device = device;
    if (device == nullptr) {
        m_SmallTextures = true;
        m_MipSkip = 2;
        return;
    }
    const int quality = g_settings.textureQuality;
    // Qualities 0 to 2 are used directly as the number of top mip levels to skip; any other value,
    // such as -1 or 5, skips 3.
    m_MipSkip = quality >= 0 && quality <= 2 ? uint32_t(quality) : 3u;
    D3DDEVICEDESC7 desc{};
    HRESULT hr = device->m_Device != nullptr ? device->m_Device->GetCaps(&desc) : DDERR_GENERIC;
    if (FAILED(hr))
        ReportDXError(hr, "Can't get device description.\n");
    // A device limited to 256 texels in either direction counts as small, and so does one whose
    // capabilities could not be read.
    m_SmallTextures = FAILED(hr) || desc.dwMaxTextureWidth < 257 || desc.dwMaxTextureHeight < 257;
    uint32_t total = 0, free = 0;
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_LOCALVIDMEM;
    // The limit is a tenth of the local texture memory: a total of 64000000 bytes allows 6400000
    // bytes of released textures. When the query fails, the earlier limit stays.
    if (device->m_DirectDraw != nullptr && SUCCEEDED(device->m_DirectDraw->GetAvailableVidMem(&caps, &total, &free)))
        m_PurgeLimit = total / 10;
}

// Adds the kind bit to the state the new texture already has. The character types are plain
// numbers, 62, 63 and 64; every other type becomes opaque. Callers that have no key of their own
// pass -1.
CTexture* CTextureManager::RegisterTexture(int32_t type, int32_t key)
{
    auto* texture = static_cast<CTexture*>(CResourceManager::RegisterInstant(type, key));
    if (texture == nullptr)
        return nullptr;
    uint32_t kind = kTextureKindOpaque;
    if (type == '>')
        kind = kTextureKindStatic;
    else if (type == '?')
        kind = kTextureKindDynamic;
    else if (type == '@')
        kind = kTextureKindDynamic2;
    texture->SetState(texture->GetState() | kind);
    return texture;
}

void CTextureManager::ReleaseTexture(CTexture* texture)
{
    // A texture that somebody still holds is left alone, so a direct call works only at count 0.
    if (texture == nullptr || texture->GetRefCount() != 0)
        return;
    // The key may by now belong to another texture, so the table entry is removed only if it is
    // this one.
    if (texture->GetKey() != -1 && FindInstant(texture->GetKey()) == texture)
        Detach(texture);
    if (texture->GetState() & kTextureKeepBits) {
        m_Released.push_back(texture);
        // Whatever is added here is subtracted again on revival or purging, so a reload that
        // changes the size of a released texture has to correct the total.
        m_ReleasedTotal += texture->GetDataSize();
        // Kept in video memory, but the first to give way.
        if (IDirectDrawSurface7* surface = texture->GetSurface())
            surface->SetPriority(0);
        return;
    }
    // Without pixels worth keeping, the object is emptied, cut off from the manager and handed
    // back for reuse.
    texture->Done();
    texture->SetManager(nullptr);
    Recycle(texture);
}

// Walks the whole table and answers the first match; a null type matches every type. The cast
// relies on CreateInstance making nothing but CTexture objects.
CTexture* CTextureManager::FindRegistered(const std::string& name, const int32_t* type)
{
    CBaseManagerIterator it;
    for (CBaseObject* object = it.First(this); object != nullptr; object = it.Next()) {
        auto* texture = static_cast<CTexture*>(object);
        if ((type == nullptr || texture->GetType() == *type) && texture->Name() == name)
            return texture;
    }
    return nullptr;
}

CTexture* CTextureManager::Revive(const std::string& name, const int32_t* type)
{
    for (auto it = m_Released.begin(); it != m_Released.end(); ++it) {
        CTexture* texture = *it;
        if ((type != nullptr && texture->GetType() != *type) || texture->Name() != name)
            continue;
        // Erasing invalidates the iterator, which is harmless because the function returns from
        // this branch. The texture gave up its table entry on release, so it gets a new key.
        m_Released.erase(it);
        m_ReleasedTotal -= texture->GetDataSize();
        RegisterWithNewKey(texture);
        if (IDirectDrawSurface7* surface = texture->GetSurface())
            surface->SetPriority(kTexturePriority);
        return texture;
    }
    return nullptr;
}

int CTextureManager::ReloadTexturesNamed(const std::string& name)
{
    // Matches are gathered before anything is loaded, so no table walk is under way during the
    // loads. Registered textures come first and the released ones after them, which lets the index
    // tell them apart below.
    std::vector<CTexture*> named;
    CBaseManagerIterator it;
    for (CBaseObject* object = it.First(this); object != nullptr; object = it.Next())
        if (auto* texture = static_cast<CTexture*>(object); texture->Name() == name)
            named.push_back(texture);
    const size_t registered = named.size();
    // Released copies are kept for reuse (and may still be pointed at): they take the new pixels too,
    // so that a later request does not revive the old ones.
    for (CTexture* texture : m_Released)
        if (texture->Name() == name)
            named.push_back(texture);
    // Success is read from the loaded bit and not from LoadTexture's answer, which is 1 even for a
    // picture found nowhere.
    int loaded = 0;
    for (size_t i = 0; i < named.size(); ++i) {
        CTexture* texture = named[i];
        const uint32_t size = texture->GetDataSize();
        // With the bit still set, LoadState would answer 1 and the old pixels would stay.
        texture->SetState(texture->GetState() & ~kTextureLoaded);
        LoadTexture(texture);
        // A released copy changes the total by its difference in size: with a total of 1000, going
        // from 400 to 100 bytes leaves 700. It is not counted in the answer.
        if (i >= registered)
            m_ReleasedTotal = m_ReleasedTotal - size + texture->GetDataSize();
        else
            loaded += (texture->GetState() & kTextureLoaded) != 0 ? 1 : 0;
    }
    return loaded;
}

CTexture* CTextureManager::FindTexture(const std::string& name)
{
    if (CTexture* texture = FindRegistered(name, nullptr))
        return texture;
    return Revive(name, nullptr);
}

CTexture* CTextureManager::FindTextureOfType(int32_t type, const std::string& name)
{
    if (CTexture* texture = FindRegistered(name, &type))
        return texture;
    return Revive(name, &type);
}

// The type is part of the match, so one name requested under two types gives two textures. The
// result carries no reference for the caller, who has to add one to hold it.
CTexture* CTextureManager::RequestTexture(int32_t type, const std::string& name)
{
    CTexture* texture = FindTextureOfType(type, name);
    if (texture == nullptr)
        texture = RegisterTexture(type, -1);
    if (texture != nullptr)
        texture->SetName(name);
    return texture;
}

CTexture* CTextureManager::GetTexture(int32_t type, const std::string& name)
{
    // Any type matches here, so the type argument matters only for a new texture. One that is
    // found is returned as it stands, without being loaded.
    if (CTexture* texture = FindTexture(name))
        return texture;
    CTexture* texture = RegisterTexture(type, -1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    LoadTexture(texture);
    return texture;
}

IDirectDraw7* CTextureManager::DirectDraw() const
{
    return m_Device != nullptr ? m_Device->m_DirectDraw : nullptr;
}

STextureLoadOptions CTextureManager::LoadOptions() const
{
    STextureLoadOptions options;
    options.smallTextures = m_SmallTextures;
    options.mipmapping = g_settings.mipmapping != 0;
    return options;
}

int CTextureManager::LoadState(const CTexture* texture) const
{
    if (texture == nullptr)
        return 0;
    // Tested before the device, so a loaded texture answers 1 even when no device is set.
    if (texture->GetState() & kTextureLoaded)
        return 1;
    return m_Device == nullptr ? 0 : -1;
}

int CTextureManager::LoadTexture(CTexture* texture)
{
    if (const int state = LoadState(texture); state >= 0)
        return state;
    const std::string& name = texture->Name();
    // A loose bitmap takes precedence over both MMP sources.
    const std::string bmpPath = g_settings.workPath + "textures\\" + name + ".bmp";
    if (platform::FileExists(bmpPath)) {
        const int32_t type = texture->GetType();
        // The pixel format for a bitmap is chosen from the texture's type alone: type 3 gets 5551,
        // type 13 gets 4444, and an unlisted type such as 5 gets 5650.
        uint32_t code = 0x5650;
        if (type == 1 || type == 2 || type == 3 || type == 4 || type == 8)
            code = 0x5551;
        else if (type == 6 || type == 13)
            code = 0x4444;
        DDPIXELFORMAT format;
        if (!m_Device->LookupFormat(code, &format)) {
            ReportError("CTextureManager::LoadTexture.\n Can't find desired texture format %d for texture \"%s\".\n",
                int(code), name.c_str());
            return 0;
        }
        texture->SetPixelFormat(format);
        return texture->Load(DirectDraw(), bmpPath);
    }
    return LoadMmpTexture(texture);
}

int CTextureManager::LoadMmpTexture(CTexture* texture)
{
    if (const int state = LoadState(texture); state >= 0)
        return state;
    const std::string& name = texture->Name();
    int size = 0;
    const std::string entry = name + ".mmp";
    if (const void* data = GetResource(entry.c_str(), &size)) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        CMMPHeader header;
        DDPIXELFORMAT format;
        int result = 0;
        // A negative size is raised to 0 before the cast, which would otherwise turn it into a
        // huge length.
        if (!header.Read(bytes, size_t(std::max(size, 0)))) {
            // A broken entry loads nothing; the texture stays unloaded.
        } else if (m_Device->FindTextureFormat(header, &format)
                   || (header.formatTag == kMMPFormat8888 && m_Device->LookupFormat(kMMPFormat4444, &format))) {
            texture->SetPixelFormat(format);
            // At least the smallest level is kept: a skip of 3 on a picture with 2 levels starts
            // at level 1, and a header with 0 levels starts at 0.
            const uint32_t first = std::min(m_MipSkip, header.mipLevels > 0 ? header.mipLevels - 1 : 0u);
            result = texture->LoadMmp(DirectDraw(), bytes, size_t(size), first, LoadOptions());
        } else {
            ReportError("CTextureManager::LoadTexture.\n Can't find texture format for texture \"%s\".\n", name.c_str());
        }
        // The entry is closed only after LoadMmp has read from its bytes. An entry that exists but
        // fails does not fall back to the loose file.
        CloseFile(data);
        return result;
    }
    return LoadMmpFile(texture, g_settings.workPath + "textures\\" + name + ".mmp", m_MipSkip);
}

// Answers 1 on every path, even for a missing or unreadable file, so the answer does not tell
// whether pixels arrived.
int CTextureManager::LoadMmpFile(CTexture* texture, const std::string& path, uint32_t firstLevel)
{
    std::vector<uint8_t> file;
    if (!platform::FileExists(path) || !platform::ReadWholeFile(path, file))
        return 1;
    CMMPHeader header;
    DDPIXELFORMAT format;
    if (!header.Read(file.data(), file.size()))
        return 1;
    if (!m_Device->FindTextureFormat(header, &format)) {
        ReportError("CTextureManager::LoadTexture.\n Can't find texture format for texture \"%s\".\n",
            texture->Name().c_str());
        return 1;
    }
    texture->SetPixelFormat(format);
    texture->LoadMmp(DirectDraw(), file.data(), file.size(), firstLevel, LoadOptions());
    return 1;
}

STextureCompositionStore CTextureManager::CompositionStore()
{
    STextureCompositionStore store;
    store.workPath = g_settings.workPath;
    // The lookup captures this manager, so the store must not outlive it. Bytes are copied out
    // before the entry is closed.
    store.readArchiveEntry = [this](const std::string& entry, std::vector<uint8_t>& bytes) {
        int size = 0;
        const void* data = GetResource(entry.c_str(), &size);
        if (data == nullptr)
            return false;
        const auto* begin = static_cast<const uint8_t*>(data);
        bytes.assign(begin, begin + std::max(size, 0));
        CloseFile(data);
        return true;
    };
    return store;
}

int CTextureManager::ComposeTexture(STextureComposition& composition)
{
    // The leading colons select the free function; the member of the same name would hide it.
    return ::ComposeTexture(CompositionStore(), composition);
}

bool CTextureManager::ReadTextureExtraData(const std::string& name, std::vector<uint8_t>& extra)
{
    return ::ReadTextureExtraData(CompositionStore(), name, extra);
}

int CTextureManager::LoadTextureFromFolder(CTexture* texture, const std::string& folder)
{
    if (texture == nullptr)
        return 0;
    if (texture->GetState() & kTextureLoaded)
        return 1;
    if (m_Device == nullptr)
        return 0;
    // The name is appended directly, so the folder must end with its separator: "skins\" and
    // "grass" give "skins\grass.mmp".
    return LoadMmpFile(texture, folder + texture->Name() + ".mmp", m_MipSkip);
}

CTexture* CTextureManager::RegisterEmptyTexture(int32_t type, uint32_t formatTag, int32_t reportedFormat)
{
    if (m_Device == nullptr)
        return nullptr;
    DDPIXELFORMAT pixelFormat;
    // The format is looked up before registering, so an unsupported one leaves no texture to undo.
    if (!m_Device->LookupFormat(formatTag, &pixelFormat)) {
        ReportError("Can't find texture format %d.\n", int(reportedFormat));
        return nullptr;
    }
    CTexture* texture = RegisterTexture(type, -1);
    if (texture != nullptr)
        texture->SetPixelFormat(pixelFormat);
    return texture;
}

CTexture* CTextureManager::CreateTexture(uint32_t width, uint32_t height, int32_t format)
{
    uint32_t code = 0;
    // The format number doubles as the texture's type: 32 registers type 32 with 5551 pixels.
    // Other numbers are refused before anything is registered.
    switch (format) {
    case kType5650: code = kMMPFormat5650; break;
    case kType5551: code = kMMPFormat5551; break;
    case kType4444: code = kMMPFormat4444; break;
    default: return nullptr;
    }
    CTexture* texture = RegisterEmptyTexture(format, code, format);
    if (texture == nullptr)
        return nullptr;
    CMMPHeader header;
    header.width = width;
    header.height = height;
    header.mipLevels = 1;
    header.formatTag = code;
    header.bitsPerPixel = 16;
    if (!texture->CreateSurface(DirectDraw(), header)) {
        // No reference has been taken yet, so the direct release can undo the registration.
        ReleaseTexture(texture);
        return nullptr;
    }
    return texture;
}

CTexture* CTextureManager::MakeShadowTexture(bool systemMemory)
{
    CTexture* texture = RegisterEmptyTexture(kTypeShadow, kMMPFormat4444, kType4444);
    if (texture == nullptr)
        return nullptr;
    // RegisterTexture marked this type as opaque, so the kind bits are cleared before the shadow's
    // own is set.
    uint32_t state = (texture->GetState() & ~(kTextureKindOpaque | kTextureKindStatic | kTextureKindDynamic))
        | kTextureKindDynamic2;
    if (systemMemory)
        state |= kTextureSystemMemory;
    texture->SetState(state);
    CMMPHeader header;
    header.width = header.height = kShadowSize;
    header.mipLevels = 1;
    header.formatTag = kMMPFormat4444;
    header.bitsPerPixel = 16;
    // Each entry is mask, shift and bit count: the pixel 0x8421 splits into alpha 8, red 4, green
    // 2 and blue 1.
    header.alpha = {0xF000, 12, 4};
    header.red = {0x0F00, 8, 4};
    header.green = {0x00F0, 4, 4};
    header.blue = {0x000F, 0, 4};
    if (!texture->CreateSurface(DirectDraw(), header)) {
        ReleaseTexture(texture);
        return nullptr;
    }
    return texture;
}

CTexture* CTextureManager::CreateShadowTexture()
{
    return MakeShadowTexture(false);
}

CTexture* CTextureManager::GetShadowScratchTexture()
{
    // The manager's own reference keeps the scratch alive between borrowers until Done. A failed
    // creation leaves the pointer null, so the next call tries again.
    if (m_ShadowScratch == nullptr) {
        m_ShadowScratch = MakeShadowTexture(true);
        if (m_ShadowScratch != nullptr)
            m_ShadowScratch->AddRef();
    }
    return m_ShadowScratch;
}

// Meant for textures already out of the table, as both callers pass released ones; the object is
// deleted and not recycled.
void CTextureManager::Destroy(CTexture* texture)
{
    texture->Done();
    texture->SetManager(nullptr);
    delete texture;
}

void CTextureManager::PurgeReleasedTextures()
{
    // Drops from the oldest end until the total fits: with a limit of 100 and sizes 60, 50 and 40,
    // removing the 60 leaves 90 and stops. A total equal to the limit stays.
    while (m_ReleasedTotal > m_PurgeLimit && !m_Released.empty()) {
        CTexture* oldest = m_Released.front();
        m_Released.pop_front();
        m_ReleasedTotal -= oldest->GetDataSize();
        Destroy(oldest);
    }
}

void CTextureManager::DropReleasedTextures()
{
    for (CTexture* texture : m_Released)
        Destroy(texture);
    m_Released.clear();
    m_ReleasedTotal = 0;
}

bool CTextureManager::ReloadAll()
{
    bool all = true;
    auto reload = [&](CTexture* texture) {
        // Clearing the bit forces a real load. One failure turns the answer false but the
        // remaining textures are still reloaded, while a picture found nowhere does not count as a
        // failure.
        texture->SetState(texture->GetState() & ~kTextureLoaded);
        if (LoadTexture(texture) == 0)
            all = false;
    };
    CBaseManagerIterator it;
    for (CBaseObject* object = it.First(this); object != nullptr; object = it.Next())
        reload(static_cast<CTexture*>(object));
    for (CTexture* texture : m_Released)
        reload(texture);
    return all;
}
