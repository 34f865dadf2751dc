/*
 * Defaults for a half that overrides nothing: unit scale, no drawing, screen rectangle left
 * unwritten.
 */
#include "world/objects/Object3DSpecific.h"

void CObject3DSpecific::GetScale(float& x, float& y, float& z)
{
    x = 1.0f;
    y = 1.0f;
    z = 1.0f;
}

int CObject3DSpecific::Draw(CD3DVisualizator*, int32_t*)
{
    return 0;
}

int CObject3DSpecific::DrawShadow(CD3DVisualizator*)
{
    return 0;
}
