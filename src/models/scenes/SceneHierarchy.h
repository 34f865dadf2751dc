// The object tree of a loaded scene: one node per mesh object, linked by parent names, each with
// the figure of its mesh and the scene's key frames turned into keys relative to the node's parent.
// The scene loader builds it, attaches the figures and puts it in its first frame; nothing steps
// through the keys afterwards, so a loaded scene stays in that frame.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

class CBaseObject;
class CFigure;
struct CSceneNodeRecord;

// The Hamilton product a x b.
CQuaternion QuaternionProduct(const CQuaternion& a, const CQuaternion& b);

struct CSceneRotationKey {
    int32_t startFrame = 0;
    int32_t endFrame = 0;
    CQuaternion orientation;
    CVector axis;
    float angle = 0.0f;
};

struct CScenePositionKey {
    int32_t startFrame = 0;
    int32_t endFrame = 0;
    CVector position;
    CVector step; // to the next key
};

struct CSceneMorphEntry {
    int32_t startFrame = 0;
    int32_t endFrame = 0;
    std::vector<CVector> offsets;
};

class CSceneNode {
public:
    CSceneNode() = default;
    CSceneNode(const CSceneNode&) = delete;
    CSceneNode& operator=(const CSceneNode&) = delete;
    // Deletes the children; the figure belongs to the scene's figure list.
    ~CSceneNode();

    std::string name;
    CSceneNode* parent = nullptr;
    std::vector<CSceneNode*> children; // owned
    CFigure* figure = nullptr;
    uint16_t frameCount = 0;
    std::vector<CSceneRotationKey> rotationKeys;
    int32_t rotationCursor = -1;
    std::vector<CScenePositionKey> positionKeys;
    int32_t positionCursor = -1;
    std::vector<CVector> scaleKeys;
    int32_t scaleCursor = -1;
    std::vector<CSceneMorphEntry> morphTable;
    int32_t morphCursor = -1;
    CQuaternion localOrientation;
    CQuaternion worldOrientation;
    CVector worldPosition;
    std::vector<CVector> currentOffsets;
    CQuaternion sceneOrientation;
    CVector scenePosition;
    std::vector<CVector> baseOffsets;
    CVector pivot;
};

class CSceneHierarchy {
public:
    CSceneHierarchy() = default;
    CSceneHierarchy(const CSceneHierarchy&) = delete;
    CSceneHierarchy& operator=(const CSceneHierarchy&) = delete;
    ~CSceneHierarchy() { DeleteTree(); }

    void SetOwner(CBaseObject* newOwner) { owner = newOwner; }
    CBaseObject* GetOwner() const { return owner; }
    // Deletes the tree; time 0, name "none". Answers 1.
    int Clear();
    // Deletes the tree and forgets the owner.
    void Destroy();
    // Builds the tree below the top-level record (records[top]) and converts the keys of frames 0
    // to frameCount. Every record below it must carry frameCount + 1 position and rotation keys and
    // morph frames that rise to its last rotation key; the loader checks that first. A pivot that
    // is not the origin is a fatal error.
    void Build(const std::vector<CSceneNodeRecord>& records, int top, int frameCount);
    // Gives every node the first figure of its name and places it. Answers 1.
    int AttachFigures(const std::vector<CFigure*>& figures);
    // The first frame: cursors 0, world placements, vertex offsets, figures placed.
    void Reset();
    // Takes the other hierarchy's tree, node list and time; the owners stay.
    void TakeTree(CSceneHierarchy& other);

    const std::vector<CSceneNode*>& GetNodes() const { return nodes; }
    CSceneNode* GetRoot() const { return root; }

    CBaseObject* owner = nullptr;
    std::vector<CSceneNode*> nodes; // parents before their children
    CSceneNode* root = nullptr;
    double time = -1.0;
    std::string name;
    std::vector<std::string> names;
    int32_t value1 = 0;
    int32_t value2 = 0;

private:
    void DeleteTree();
    CSceneNode* BuildNode(const std::vector<CSceneNodeRecord>& records, int index, CSceneNode* parent, int frameCount);
    void ConvertKeys(CSceneNode& node, int frame);
    void ResetNode(CSceneNode& node);
};
