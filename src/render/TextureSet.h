// What the device needs of textures and of the texture sets of client objects: a named texture
// with its surface, and the set that a client object hands the device before drawing its figure
// (blending, render effect, one record per texture stage). Loading and managing textures by name
// belongs to the texture manager.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/DXRefCounted.h"

#include "render/textures/Texture.h"

class CRenderEffect;

// One stage of a texture set: the texture-coordinate index (above 0xFFFF it also asks for texture
// transform flags) and the texture found for the name on first use.
struct CNamedTexture {
    uint32_t texCoordIndex = 0;
    std::string name;
    CTexture* texture = nullptr; // counted
};

class CTextureSet : public CDXRefCounted {
public:
    ~CTextureSet() override;
    void SetEffect(CRenderEffect* effect);

    bool m_AlphaBlend = false;
    uint32_t m_SrcBlend = 2;  // D3DBLEND_ONE
    uint32_t m_DestBlend = 1; // D3DBLEND_ZERO
    CRenderEffect* m_Effect = nullptr; // counted
    std::vector<CNamedTexture> m_Stages;
};
