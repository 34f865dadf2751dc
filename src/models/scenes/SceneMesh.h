// The conversion of a parsed scene mesh into the layout that figures draw: one vertex per
// distinct (position, texture coordinate) pair, equal positions welded, positions and normals in
// blocks of four lanes, corners, indices, extra values and bounds. The scene loader calls the steps
// in its order; the morph frames of the object's node follow every renumbering.
#pragma once
#include <vector>

#include "models/scenes/AMFFile.h"

// Positions and texture coordinates closer than this are one.
inline constexpr float kSceneWeldTolerance = 0.00001f;

// One vertex per (position, texture coordinate) pair that the groups' faces use.
void SplitByTexCoord(CSceneObject& object, std::vector<CAMFMorphFrame>& morphFrames);
// Merges positions and texture coordinates closer than the tolerance.
void WeldSceneObject(CSceneObject& object, std::vector<CAMFMorphFrame>& morphFrames);
void BuildScenePositionBlocks(CSceneObject& object);
void BuildSceneNormals(CSceneObject& object);
void BuildSceneCorners(CSceneObject& object);
void BuildSceneBounds(CSceneObject& object);
