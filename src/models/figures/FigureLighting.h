// The software vertex lighting of figures: the colours of a mesh's normals under the scene light and
// the point lights, with the lights already turned into the mesh's own space.
#pragma once
#include <cstdint>

#include "core/math/Vector.h"
#include "models/fig/FigEntry.h"
#include "render/RenderTypes.h"

class CLight;

// The inverse of a model matrix of the renderer's stacks (column vectors, translation in the fourth
// column): the rotation part inverted by cofactors over the determinant, the translation carried
// through it. False, out untouched, when the rotation part has no inverse.
bool InvertModelMatrix(const float* m, float* out);
// A point and a direction through such a matrix.
CVector TransformModelPoint(const float* m, const CVector& p);
CVector TransformModelDirection(const float* m, const CVector& d);

// One colour per normal: the base colour, the emissive colour plus the scene's ambient colour (as
// the renderer's ambient light holds it, so a face that no light reaches is never darker than the
// ambient of the hour), plus each light's lit diffuse colour (as CLight::ApplyMaterial left it): the
// scene light by its figure-space direction, each point light by its figure-space position (the
// placed object's world position), distance and attenuation; each channel held to 0..1. A normal is
// lit at the position the extra values pair it with; normals that no extra value names keep the base
// colour. Alpha is the given one.
void LightFigureColours(const CPositionBlock* positions, int positionBlockCount, const CPositionBlock* normals,
                        int normalBlockCount, uint32_t* diffuse, const CFigExtraValue* extras, int extraCount,
                        CLight* const* lights, int lightCount, const CLight* sceneLight, const float ambient[3],
                        const float emissive[3], uint8_t alpha);

// Moves every colour's red, green and blue 60 % of the way to the mean of all of them (rounded to
// the nearest), alpha kept: tree crowns then look lit almost uniformly.
void SmoothCrownColours(uint32_t* colours, int count);
