// The two vertex operations that figures hand to the transform pipeline besides the draw itself:
// lighting the colour entries of a mesh in software and projecting its positions to integer points
// for the shadow picture.
#pragma once
#include <cstdint>

#include "models/fig/FigEntry.h"
#include "render/RenderTypes.h"

class CLight;

// One ARGB colour per normal: every (position, normal) pair of the extra values lights the entry of
// its normal. The base is the emissive colour; the sun (the pipeline's light, when given) adds along
// its figure-space direction, each point light (its placed position already in the mesh's space)
// adds with its attenuation. Lights use their material-combined colour when they have one. Pairs
// that name a position or normal outside the blocks are skipped, and entries that no pair names keep
// the base. Alpha is 0xFF.
void LightMeshVertices(const CPositionBlock* positions, int positionBlockCount, const CPositionBlock* normals,
                       int normalBlockCount, uint32_t* diffuse, const CFigExtraValue* extras, int extraCount,
                       CLight* const* lights, int lightCount, const CLight* sun, const float emissive[3]);

// Every position (w taken as 1) through the 4x4 matrix (column vectors, translation in the fourth
// column), divided
// by w when w is not 0, rounded to the nearest integer: two 32-bit integers per vertex. Answers the
// vertex count, 4 x blockCount.
int ProjectBlocksToPoints(const float* matrix, const CPositionBlock* blocks, int blockCount, int32_t* points);
