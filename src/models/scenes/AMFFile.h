// The ".amf" scene file: exported meshes with material groups and texture coordinates, a tree of
// named objects with key frames, and the scene's materials. The reader checks every count against
// the bytes that are left and against the limits of the figures the meshes become, and fills a
// scene only from a file it has read to the end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "models/figures/Figure.h"

// The version word of the layout whose objects carry scale keys.
inline constexpr uint32_t kAMFScaleKeysVersion = 0x1468FCCA;
inline constexpr size_t kAMFHeaderBytes = 20;
inline constexpr size_t kAMFObjectHeaderBytes = 44;
inline constexpr size_t kAMFMaterialBytes = 62;
// Corners, indices and extra values keep their numbers in 16 bits.
inline constexpr uint32_t kAMFMaxVertices = 65535;

struct CAMFPositionKey {
    int32_t frame = 0;
    CVector position;
};

struct CAMFRotationKey {
    int32_t frame = 0;
    CVector axis;
    float angle = 0.0f;
};

struct CAMFScaleKey {
    int32_t frame = 0;
    CVector scale;
};

// The whole vertex list of an object at one frame.
struct CAMFMorphFrame {
    int32_t frame = 0;
    std::vector<CVector> vertices;
};

// One object of the scene's tree: its name, its parent's name, its keys, and the placement the
// loader works out for it.
struct CSceneNodeRecord {
    std::string name;
    std::string parentName;
    CVector pivot;
    std::vector<CAMFPositionKey> positionKeys;
    std::vector<CAMFRotationKey> rotationKeys;
    std::vector<CAMFScaleKey> scaleKeys;
    std::vector<CAMFMorphFrame> morphFrames;

    CVector localPosition;
    CQuaternion localOrientation;
    CVector worldPosition;
    CQuaternion worldOrientation;
    std::vector<int> children; // record numbers, in record order
};

// A face as read: position numbers, texture numbers, normal numbers and its plane.
struct CAMFFace {
    uint32_t p[3] = {};
    uint32_t t[3] = {};
    uint32_t n[3] = {};
    CVector normal;
    float d = 0.0f;
};

struct CAMFGroup {
    std::string material;
    std::vector<uint32_t> faces;
};

struct CAMFMaterial {
    float ambient[3] = {};
    float diffuse[3] = {};
    float specular[3] = {};
    float power = 0.0f;
    float alpha = 0.0f;
    std::string name;
    std::string texture;
    std::string third;
};

// One mesh object as parsed, and what the mesh conversion makes of it.
class CSceneObject : public CFakeFigure {
public:
    std::vector<CVector> positions;
    std::vector<CTexCoord> texCoords;
    std::vector<CAMFFace> faces;
    std::vector<CAMFGroup> groups;

    std::vector<CPositionBlock> positionBlocks;
    std::vector<CVector> normals;
    std::vector<CPositionBlock> normalBlocks;
    std::vector<CCorner> corners;
    std::vector<uint16_t> indices;
    std::vector<CFigExtraValue> extras;
    CFigureBounds bounds;
    int32_t textureType = 0;
    int32_t materialType = 0;
};

struct CAMFScene {
    uint32_t version = 0;
    int frameCount = 0; // F
    std::vector<std::unique_ptr<CSceneObject>> objects;
    std::vector<CSceneNodeRecord> nodes; // one per mesh object, in object order
    std::vector<CAMFMaterial> materials;
};

// Reads a whole file's bytes into the scene, splitting each mesh by texture coordinate as it goes.
// False, with the reason in error and the scene untouched, for a file that ends early, has bytes
// left over, or whose counts or numbers leave their lists.
bool ReadAMFScene(const uint8_t* data, size_t size, CAMFScene& scene, std::string& error);

// The texture type and material type of a material name "name.texture-type.material-type"; a name
// of any other number of parts gives 1 and 21. An unknown type is a fatal error. Answers 1.
int ParseMaterialName(const std::string& name, int32_t& textureType, int32_t& materialType);
