// Writes ".amf" scenes: meshes with material groups and texture coordinates, a tree of named
// objects with key frames, and materials. Tests build their scenes with it, and the data builder
// writes the sample scenes from a small text form (described in data/README.md):
//
//     frames 2
//     material floor.um.wo floor.bmp 0.8 0.7 0.5
//     box room - floor.um.wo 0 0 0 1 1 1
//     box table room floor.um.wo 0.2 0.2 0 0.6 0.6 0.4 at 0.4 0.4 0
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "models/scenes/AMFFile.h"

struct CAMFSourceObject {
    std::string name;
    std::string parent; // empty for the top-level object
    CVector pivot;
    std::vector<CVector> vertices;
    std::vector<CTexCoord> texCoords;
    // Vertex numbers 0-2, texture-coordinate numbers 3-5.
    std::vector<std::array<uint32_t, 6>> faces;
    std::vector<CAMFGroup> groups;
    std::vector<CAMFPositionKey> positionKeys;
    std::vector<CAMFRotationKey> rotationKeys;
    // With the scale-key layout one per rotation key; missing ones are written as (1, 1, 1).
    std::vector<CAMFScaleKey> scaleKeys;
    std::vector<CAMFMorphFrame> morphFrames;
    bool keyOnly = false; // written after the mesh objects, without mesh
};

struct CAMFSourceScene {
    uint32_t version = kAMFScaleKeysVersion;
    uint16_t frameCount = 2;
    std::vector<CAMFSourceObject> objects;
    std::vector<CAMFMaterial> materials;
};

// The file's bytes; the counts are taken from the lists as they are.
std::vector<uint8_t> WriteAMFScene(const CAMFSourceScene& scene);

// An axis-aligned box from low to high in scene coordinates: 8 vertices, 12 faces, one group of the
// material, each side mapped onto the whole texture; one position key per frame at position and one
// rotation key per frame that turns nothing.
CAMFSourceObject MakeAMFBox(const std::string& name, const std::string& parent, const std::string& material,
                            const CVector& low, const CVector& high, const CVector& position, int frames);

// The text form above; false with "<sourceName>:<line>: <what is wrong>" in error.
bool ParseAMFSceneText(const std::string& text, const std::string& sourceName, CAMFSourceScene& out,
                       std::string& error);
