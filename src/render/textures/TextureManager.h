// The client world's textures: registers them by type and name, loads their pixels (a loose ".bmp"
// in the work folder, an MMP picture in the texture archives, or an MMP file in the work folder),
// keeps released textures in video memory for reuse until they hold too much of it, and reloads all
// of them after the surfaces were lost.
//
//   CTextureManager textures;
//   textures.Create(owner);                      // opens the archives
//   textures.SetDevice(device);                  // mip skip, small textures, purge limit
//   CTexture* grass = textures.GetTexture(1, "grass");
#pragma once
#include <cstdint>
#include <list>
#include <string>

#include "core/resources/ResourceManager.h"
#include "render/textures/Texture.h"
#include "render/textures/TextureComposition.h"
#include "render/textures/TextureHandle.h"

class CDXDirect3DDevice;

class CTextureManager : public CResourceManager, public ITextureSource {
public:
    // Types of the empty textures the manager makes.
    static constexpr int32_t kType5650 = 30;
    static constexpr int32_t kType5551 = 32;
    static constexpr int32_t kType4444 = 33;
    static constexpr int32_t kTypeShadow = 37;
    static constexpr int kShadowSize = 64;

    ~CTextureManager() override;

    // Base Init, then the archives "textures.res", "redress.res" and "menus.res" of the resources
    // path; 1 when all three opened.
    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CTextureManager"; }
    ClassId GetClassId() const override { return ClassId::CTextureManager; }
    const char* GetTableName() const override { return "textures"; }
    CBaseObject* CreateInstance(int32_t type) override;
    CBaseObject* RegisterInstant(int32_t type, int32_t key) override { return RegisterTexture(type, key); }
    // Reached when a texture's count falls to 0.
    void UnregisterInstant(CBaseObject* instance) override { ReleaseTexture(static_cast<CTexture*>(instance)); }

    void SetDevice(CDXDirect3DDevice* device);
    CTexture* RegisterTexture(int32_t type, int32_t key);
    void ReleaseTexture(CTexture* texture);

    CTexture* FindTexture(const std::string& name);
    CTexture* FindTextureOfType(int32_t type, const std::string& name);
    // Registered under the name but not loaded.
    CTexture* RequestTexture(int32_t type, const std::string& name);
    CTexture* GetTexture(int32_t type, const std::string& name);
    // 1 on success or when there is nothing to load (a missing picture is silent), 0 otherwise.
    int LoadTexture(CTexture* texture);
    // The texture's ".mmp" picture only: from the archives, else the loose ".mmp" of the work folder's
    // textures; a loose ".bmp" there is not taken. 1 also when the texture was loaded already.
    int LoadMmpTexture(CTexture* texture);
    // 1 when the texture is loaded already, 0 when it cannot be loaded, -1 when it is to be loaded.
    int LoadState(const CTexture* texture) const;
    int LoadTextureFromFolder(CTexture* texture, const std::string& folder);

    // Empty textures of format 30 (5650), 32 (5551) or 33 (4444); null on failure.
    CTexture* CreateTexture(uint32_t width, uint32_t height, int32_t format);
    CTexture* CreateShadowTexture();
    // The system-memory shadow texture, made once and kept.
    CTexture* GetShadowScratchTexture();

    void PurgeReleasedTextures();
    void DropReleasedTextures();
    // True when every registered and released texture loaded again.
    bool ReloadAll();

    // A picture written anew under the name (a composed skin): every texture of the name, of any
    // type, loaded or not, registered or kept after its release, reads it again. The number of
    // registered textures that hold the picture now.
    int ReloadTexturesNamed(const std::string& name);

    // Layered textures composed into the work folder's cache, their layers read from the manager's
    // archives: 1 when a composed file is in place, 0 when there was nothing to compose.
    int ComposeTexture(STextureComposition& composition);
    // The extra data of the composed file of the name, else of its picture in the archives.
    bool ReadTextureExtraData(const std::string& name, std::vector<uint8_t>& extra);

    // ITextureSource, for texture handles.
    CTexture* FindOrRegister(int32_t type, const std::string& name) override { return RequestTexture(type, name); }
    int LoadTexture(CTexture& texture) override { return LoadTexture(&texture); }

    uint32_t GetReleasedTotal() const { return m_ReleasedTotal; }
    size_t GetReleasedCount() const { return m_Released.size(); }
    uint32_t GetPurgeLimit() const { return m_PurgeLimit; }
    void SetPurgeLimit(uint32_t bytes) { m_PurgeLimit = bytes; }
    uint32_t GetMipSkip() const { return m_MipSkip; }
    bool HasSmallTextures() const { return m_SmallTextures; }

    // The manager the renderer reloads after lost surfaces: the last one initialised, or null.
    static CTextureManager* GetActive() { return s_Active; }

private:
    CTexture* FindRegistered(const std::string& name, const int32_t* type);
    CTexture* Revive(const std::string& name, const int32_t* type);
    void Destroy(CTexture* texture);
    int LoadMmpFile(CTexture* texture, const std::string& path, uint32_t firstLevel);
    CTexture* MakeShadowTexture(bool systemMemory);
    // A new empty texture of the type in the device's format of the tag; the number named when the
    // device has no such format is the caller's.
    CTexture* RegisterEmptyTexture(int32_t type, uint32_t formatTag, int32_t reportedFormat);
    IDirectDraw7* DirectDraw() const;
    STextureLoadOptions LoadOptions() const;
    STextureCompositionStore CompositionStore();

    using CTextureList = std::list<CTexture*>;
    CTextureList m_Released; // oldest first
    uint32_t m_ReleasedTotal = 0;
    uint32_t m_PurgeLimit = 0;
    CDXDirect3DDevice* m_Device = nullptr; // counted
    uint32_t m_MipSkip = 0;
    bool m_SmallTextures = false;
    CTexture* m_ShadowScratch = nullptr; // counted

    static inline CTextureManager* s_Active = nullptr;
};
