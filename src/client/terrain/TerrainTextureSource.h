// What the terrain needs of the client world's texture and material managers to load its tile
// textures. The client world answers with CManagedTerrainTextures over its own managers.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMaterial;
class CMaterialManager;
class CTexture;
class CTextureManager;

class CTerrainTextureSource {
public:
    virtual ~CTerrainTextureSource() = default;
    // True when a picture "<name>.mmp" of the texture exists.
    virtual bool HasTextureFile(const std::string& name) = 0;
    // The registered texture of the type and name, holding one reference for the caller.
    virtual CTexture* RequestTexture(int32_t type, const std::string& name) = 0;
    // 1 when the texture's picture loaded.
    virtual int LoadTexture(CTexture* texture) = 0;
    // A new registered material of the id, holding one reference for the caller.
    virtual CMaterial* CreateMaterial(int32_t id) = 0;
};

// The game's answer: the client world's texture and material managers.
class CManagedTerrainTextures : public CTerrainTextureSource {
public:
    CManagedTerrainTextures(CTextureManager& textures, CMaterialManager& materials)
        : m_Textures(textures), m_Materials(materials)
    {
    }
    bool HasTextureFile(const std::string& name) override;
    CTexture* RequestTexture(int32_t type, const std::string& name) override;
    int LoadTexture(CTexture* texture) override;
    CMaterial* CreateMaterial(int32_t id) override;

private:
    CTextureManager& m_Textures;
    CMaterialManager& m_Materials;
};

// Textures and materials with no pictures, for tools that need the terrain's tables but draw nothing.
// The source owns what it hands out.
class CBlankTerrainTextures : public CTerrainTextureSource {
public:
    explicit CBlankTerrainTextures(bool picturesExist) : m_PicturesExist(picturesExist) {}
    ~CBlankTerrainTextures() override;
    bool HasTextureFile(const std::string&) override { return m_PicturesExist; }
    CTexture* RequestTexture(int32_t type, const std::string& name) override;
    int LoadTexture(CTexture*) override { return 1; }
    CMaterial* CreateMaterial(int32_t id) override;

private:
    bool m_PicturesExist;
    std::vector<std::unique_ptr<CTexture>> m_Textures;
    std::vector<std::unique_ptr<CMaterial>> m_Materials;
};
