/*
 * Swaps a handle's counted reference when a texture is requested, leaving its pixels alone until
 * FinalLoad passes a texture whose loaded bit is still clear to the source.
 */
#include "render/textures/TextureHandle.h"

#include "core/base/ReportError.h"
#include "render/textures/Texture.h"

void CTextureHandle::Reset()
{
    ReleaseObjectRef(m_Texture);
}

void CTextureHandle::Request(int32_t type, const std::string& name)
{
    // The old reference goes first, so the handle never counts two textures at once.
    Reset();
    CTexture* texture = m_Source->FindOrRegister(type, name);
    texture->SetName(name);
    texture->AddRef();
    m_Texture = texture;
}

int CTextureHandle::FinalLoad()
{
    if (m_Texture == nullptr)
        return ReportError("Final loading data to NULL texture!\n");
    if (m_Texture->GetState() & kTextureLoaded)
        return 1;
    return m_Source->LoadTexture(*m_Texture);
}
