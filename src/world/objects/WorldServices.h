// What world objects need of the subsystems built on top of them: the world (ground height,
// the spatial grid, the link factory, the update counter, the managers) and the figure and
// animation classes. The worlds and the model classes implement these; world objects call nothing
// else of theirs. A world object reaches its world through the owner of its manager.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/objects/BaseObject.h"
#include "core/objects/PlacedObject.h"
#include "core/objects/RefCounted.h"
#include "core/math/Vector.h"

class CBaseManager;
class CMapObject;
class CObject3D;

// The attachment data that the link resource holds for one part of a model.
struct CLinkEntry {
    float values[2] = {};
    // Word 0 is the part's flag word, words 1-3 its local offset, words 4-12 three vectors and
    // word 13 one further value; the last ten follow the morph parameters.
    uint32_t attachment[14] = {};
};

// The skeleton and part attachment data of a model, built for one set of morph parameters.
class CLinkResource : public CRefCounted {
public:
    virtual bool HasEntry(const char* name) const = 0;
    // Null when the model has no part of that name.
    virtual const CLinkEntry* GetEntry(const char* name) const = 0;
    // The names of the model's parts in their order; empty when the resource does not list them
    // (the AI map then takes the object's own part names).
    virtual void GetPartNames(std::vector<std::string>& names) const { names.clear(); }
};

// One drawable part of an object's model: registered and counted like every instance (the figure
// manager owns it), named by its part name, with its type number as its id.
class CFigurePart : public CPlacedObject {
public:
    static constexpr uint32_t kAttached = 0x4;
    static constexpr uint32_t kPrepared = 0x8;
    static constexpr uint32_t kBase = 0x400;
    static constexpr uint32_t kCrown = 0x90;
    static constexpr uint32_t kEmpty = 0x800;

    uint32_t flags = 0;
    CObject3D* owner = nullptr;
    CVector localOffset;
    CVector boxLow;
    CVector boxHigh;
    float linkValues[2] = {};
    uint32_t attachment[14] = {};
    float displayValueA = 0.0f;
    float displayValueB = 0.0f;
    // What the client's 3D half sorts the part by: the texture kind picks the set, the material id
    // the group within it.
    int32_t textureKind = 0;
    int32_t materialId = 0;
    // The screen rectangle the part covered in its last drawing (left, top, right, bottom).
    int32_t screenRect[4] = {};
};

// The bounds of one animation node of a model, as the figure manager computes them.
struct CNodeRecord {
    uint32_t flags = 0;
    CVector offset;
    uint32_t extra = 0;
    CVector boxLow;
    CVector boxHigh;
    CVector position;
};

class CModelSet;
class IClientObjectWorld;

// The world's figure manager, as far as world objects use it.
class CFigureServices {
public:
    virtual ~CFigureServices() = default;
    // The model set from which a model's parts are loaded; null when there is none.
    virtual CModelSet* GetModelSet(const char* model) = 0;
    // A new (pending) figure part of the model, or null.
    virtual CFigurePart* MakePart(const char* model, const char* part, CModelSet* set, const float morph[3],
                                  bool morphing, bool passed) = 0;
    // Makes a pending part ready for drawing.
    virtual void PreparePart(CFigurePart* part, CLinkResource* link, const float morph[3]) = 0;
    // Fills the bounds of one node of the model for the morph parameters.
    virtual void FillNodeRecord(CModelSet* set, int node, const float morph[3], CNodeRecord& record) = 0;
};

// The animation system of one object: a skeleton of nodes with the object's parts hung on them.
// Made and registered by the figure manager; the object holds one count of it.
class CObjectAnimation : public CBaseObject {
public:
    virtual void SetOwner(CObject3D* owner) = 0;
    virtual void AttachFigure(CFigurePart* part) = 0;
    virtual void DetachFigure(CFigurePart* part) = 0;
    virtual void DetachAll() = 0;
    virtual void SetModel(const char* model) = 0;
    virtual void SetMorphParameters(float x, float y, float z) = 0;
    // Null plays no animation.
    virtual void SetAnimation(const char* name) = 0;
    virtual void SetTime(float time) = 0;
    virtual void ApplyRootMotion() = 0;
    virtual void Update() = 0;
    virtual void GetNodeNames(std::vector<std::string>& names) = 0;
    virtual int GetNodeCount() = 0;
    virtual CVector GetNodePosition(int node) = 0;
    virtual void ReleaseNodeFigures() = 0;
};

// The world as its objects see it.
class CObjectWorld {
public:
    virtual ~CObjectWorld() = default;
    virtual CFigureServices* GetFigureManager() = 0;
    virtual CBaseManager* GetMapObjectManager() = 0;
    // The link factory: a new link resource for the model (for its named parts, or for all of
    // them when no names are given) and the morph parameters; null when the model has none.
    virtual CLinkResource* BuildLinkResource(const char* model, const std::vector<std::string>* parts,
                                             const float morph[3]) = 0;
    virtual float GetHeight(float x, float y) = 0;
    // The client world moves the object in its spatial grid and stores the position as its local
    // position; the server world does nothing.
    virtual void MoveObject(CMapObject* object, const CVector& position) = 0;
    // Counted up by the server world at the end of every tick.
    virtual int32_t GetUpdateCounter() = 0;
    // The services of the client halves; the server world has no client halves and answers null.
    virtual IClientObjectWorld* AsClientObjectWorld() { return nullptr; }
};

// The world of a registered instance, or null.
inline CObjectWorld* GetObjectWorld(const CBaseObject& object)
{
    return OwnerAs(object, &CManagerOwner::AsObjectWorld);
}
