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
#include "core/math/Vector.h"
#include "models/animation/AnimationOwner.h"
#include "models/animation/AnimationSystem2.h"
#include "models/figures/Figure.h"
#include "models/manager/LinkResource.h"

class CBaseManager;
class CFigureManager;
class CMapObject;
class CObject3D;

// A world object's model is made of figures (one per part, made by the world's figure manager and
// registered there), placed by the object's animation system (CAnimationSystem2), and described by
// the link resource of the model. The part's own flag word (CFigure::m_PartFlags) carries these
// bits besides those of its link entry.
enum ObjectPartFlags : uint32_t {
    PART_ATTACHED = 0x4,
    PART_PREPARED = 0x8,
    PART_CROWN = 0x90,
    PART_BASE = 0x400,
    PART_EMPTY = 0x800,
};

// A part's box corners in its own frame: its bounding volume's box around the volume's centre.
inline CVector PartBoxLow(const CFigure& part)
{
    return {part.m_Volume.centre.x + part.m_Volume.boxMin.x, part.m_Volume.centre.y + part.m_Volume.boxMin.y,
            part.m_Volume.centre.z + part.m_Volume.boxMin.z};
}
inline CVector PartBoxHigh(const CFigure& part)
{
    return {part.m_Volume.centre.x + part.m_Volume.boxMax.x, part.m_Volume.centre.y + part.m_Volume.boxMax.y,
            part.m_Volume.centre.z + part.m_Volume.boxMax.z};
}

// The bounds of one animation node of a model, as the figure manager computes them.
struct CNodeRecord {
    uint32_t flags = 0;
    CVector offset;
    uint32_t extra = 0;
    CVector boxLow;
    CVector boxHigh;
    CVector position;
};

class IClientObjectWorld;

// The world as its objects see it.
class CObjectWorld {
public:
    virtual ~CObjectWorld() = default;
    // The world's figure manager; the server world's opens no archives, so its objects get no parts.
    virtual CFigureManager* GetFigureManager() = 0;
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
