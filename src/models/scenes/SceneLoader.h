// Loading an ".amf" scene for a scene-model unit: the file is read whole, its meshes converted, the
// mapping file ("Ini's\" plus the scene name plus ".reg") applied to their texture coordinates,
// and the hierarchy built and put in its first frame. Everything lands in a CLoadedScene that the
// unit takes over only when the whole load succeeded.
//
//   CLoadedScene scene;
//   if (LoadAMFScene("scenes\\camp.amf", "", scene) != 0) ...take scene.figures, scene.hierarchy...
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "models/figures/Figure.h"
#include "models/scenes/AMFFile.h"
#include "models/scenes/SceneHierarchy.h"
#include "render/materials/Material.h"

// One of a figure's per-frame records; only the first carries a placement.
struct CSceneFrameRecord {
    int32_t values[3] = {};
    CVector position;
    CQuaternion orientation;
};

// A texture slot of the unit's client half, named after the main texture (".bmp" cut off).
struct CSceneTextureSlot {
    int32_t textureType = 0;
    std::string name;
};

// A material slot of the unit's client half, named after the main texture as given; its parameters
// are those of the material type.
struct CSceneMaterialSlot {
    int32_t textureType = 0;
    int32_t materialType = 0;
    std::string name;
};

struct CLoadedScene {
    std::vector<std::unique_ptr<CMorphFigure>> figures; // one per mesh object
    std::vector<std::unique_ptr<CSceneObject>> objects;
    std::vector<std::unique_ptr<CMaterial>> materials;
    std::vector<std::vector<CSceneFrameRecord>> frames; // one list per figure
    CSceneHierarchy hierarchy;
    std::vector<CSceneTextureSlot> textureSlots;
    std::vector<CSceneMaterialSlot> materialSlots;
};

struct CSceneTypePair {
    int32_t textureType;
    int32_t materialType;
    bool operator==(const CSceneTypePair&) const = default;
};

struct CSceneTextureName {
    int32_t textureType;
    std::string name;
    bool operator==(const CSceneTextureName&) const = default;
};

// Loads the scene at path (game path) into out. 0 when the file can't be opened (an error box) or
// its bytes are broken (an error line on the graphics stream); out is then left as it was. The
// mapping path may be empty: it is then made from the scene path. warnBadMappings shows a warning
// box for a mapping section with missing values. A scene that breaks the format's own rules (two
// top-level objects, an unknown material type, a missing mapping file...) is a fatal error.
int LoadAMFScene(const std::string& path, const std::string& mappingPath, CLoadedScene& out,
                 bool warnBadMappings = false);

// The same over the file's bytes, read already from path.
int LoadAMFSceneBytes(const std::vector<uint8_t>& bytes, const std::string& path, const std::string& mappingPath,
                      CLoadedScene& out, bool warnBadMappings = false);

// The mapping file of a scene path: the given one, else "scenes\" becomes "Ini's\" and ".amf" on
// becomes ".reg".
std::string SceneMappingPath(const std::string& path, const std::string& mappingPath);

// Applies the mapping file to the texture coordinates of every object and sets its texture and
// material types; gathers the type pairs and the (texture type, main texture) list.
void CorrectMappings(std::vector<std::unique_ptr<CSceneObject>>& objects, const std::vector<CAMFMaterial>& materials,
                     const std::string& mappingPath, std::vector<CSceneTypePair>& typePairs,
                     std::vector<CSceneTextureName>& textures, bool warnBadMappings);

// Moves every mesh into its node's frame and builds the hierarchy with frames 0 to frameCount;
// fills the per-record frame lists (frameCount entries each).
void ResolveNodesAMF(std::vector<std::unique_ptr<CSceneObject>>& objects, std::vector<CSceneNodeRecord>& records,
                     int frameCount, CSceneHierarchy& hierarchy,
                     std::vector<std::vector<CSceneFrameRecord>>& frameLists);
