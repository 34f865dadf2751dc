/*
 * Releases a texture set's counted references on destruction and replaces its effect through
 * AssignRef.
 */
#include "render/TextureSet.h"

#include "render/DXDirectDrawSurface.h"
#include "render/RenderEffects.h"



CTextureSet::~CTextureSet()
{
    for (CNamedTexture& stage : m_Stages)
        ReleaseSurfaceRef(stage.texture);
    ReleaseSurfaceRef(m_Effect);
}

void CTextureSet::SetEffect(CRenderEffect* effect) { AssignRef(m_Effect, effect); }
