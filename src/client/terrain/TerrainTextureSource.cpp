/*
 * Hands tile textures and materials to the terrain, either by passing each request on to the two
 * managers or by making empty objects that the blank source keeps in its own lists. Both ways add
 * one reference to what they return, so the caller lets go of it in the same way whichever source
 * it was given.
 */
#include "client/terrain/TerrainTextureSource.h"

#include "platform/FileSystem.h"
#include "render/materials/Material.h"
#include "render/textures/Texture.h"
#include "render/textures/TextureManager.h"
#include "runtime/Settings.h"

bool CManagedTerrainTextures::HasTextureFile(const std::string& name)
{
    // In the texture archives, or loose in the work folder's textures.
    const std::string entry = name + ".mmp";
    return m_Textures.HasResource(entry.c_str()) != 0 ||
           platform::FileExists(g_settings.workPath + "textures\\" + entry);
}

CTexture* CManagedTerrainTextures::RequestTexture(int32_t type, const std::string& name)
{
    CTexture* texture = m_Textures.RequestTexture(type, name);
    // A null from the manager is passed on without a reference, so the caller has to test for it.
    if (texture != nullptr)
        texture->AddRef();
    return texture;
}

int CManagedTerrainTextures::LoadTexture(CTexture* texture)
{
    return m_Textures.LoadTexture(texture);
}

CMaterial* CManagedTerrainTextures::CreateMaterial(int32_t id)
{
    CMaterial* material = m_Materials.CreateMaterial(id);
    if (material != nullptr)
        material->AddRef();
    return material;
}

// Defaulted here because unique_ptr needs the complete types, which the header only
// forward-declares.
CBlankTerrainTextures::~CBlankTerrainTextures() = default;

CTexture* CBlankTerrainTextures::RequestTexture(int32_t, const std::string&)
{
    // Appends a new object even for a name asked for before; the pointers handed out earlier
    // survive the vector's growth.
    m_Textures.push_back(std::make_unique<CTexture>());
    m_Textures.back()->AddRef();
    return m_Textures.back().get();
}

CMaterial* CBlankTerrainTextures::CreateMaterial(int32_t)
{
    m_Materials.push_back(std::make_unique<CMaterial>());
    m_Materials.back()->AddRef();
    return m_Materials.back().get();
}
