// The animation of one world object: a skeleton of nodes with the part figures hung on them, the
// animation playing, the animations queued behind it, the time in key frames and the object's three
// morph parameters. Every change sets the dirty flag; Update samples the tracks and places the nodes
// only while it is set.
//
//   system->LoadSkeleton("hero");            // through the figure manager
//   system->SetMorphParameters(0.5f, 0.5f, 0.5f);
//   system->AttachFigure(part);               // on the node of the part's name
//   system->SetAnimation(&walk);
//   system->QueueAnimation(&stand);           // plays when walk ends
//   system->AdvanceTime(0.5f);
//   system->Update();
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "core/objects/BaseObject.h"

class CAnimationNode;
class CAnimationOwner;
class CAnimationRecord;
class CAnimationResources;
class CAnimatedPart;
class CMappedResource;
class CModelSet;

class CAnimationSystem2 : public CBaseObject {
public:
    // Init: dirty, no owner, root, nodes, queue or animation (nothing released), time and morph
    // parameters 0; answers 1. Done releases the nodes first.
    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CAnimationSystem2"; }
    ClassId GetClassId() const override { return ClassId::CAnimationSystem2; }

    CAnimationOwner* GetAnimationOwner() const { return m_Owner; }
    // Set by the object that takes the system and cleared before it lets it go (not counted).
    void SetAnimationOwner(CAnimationOwner* owner) { m_Owner = owner; }

    // Builds the owner's skeleton through the figure manager.
    int LoadSkeleton(const char* modelName);
    // Registers a node, hangs it under the first node named parentName unless that one already has a
    // child of this name, and blends its pivot from the model's bone record. 1, or 0 when no node
    // could be registered.
    int AddNode(CModelSet* modelSet, const char* name, const char* parentName);
    // The first node without a parent name becomes the root: 1; else 0 and the root stays.
    int FindRoot();
    // The first node of this name (exact bytes), or null.
    CAnimationNode* FindNode(const char* name) const;
    void GetNodeNames(std::vector<std::string>& names) const;
    // Hangs the figure on the first node of its name: 1, or 0 when no node has the name.
    int AttachFigure(CAnimatedPart* figure);
    // Takes the figure off the first node that holds it: 1, or 0 when none does.
    int DetachFigure(CAnimatedPart* figure);
    int DetachAllFigures();
    // Releases every node and empties the list and the root.
    void ReleaseNodes();

    // Binds an animation (or none) and restarts at time 0.
    void SetAnimation(const CAnimationRecord* animation);
    void QueueAnimation(const CAnimationRecord* animation);
    // Forgets the animations queued behind the current one.
    void ClearQueue() { m_Queue.clear(); }
    // Sets the time; an animation that ends hands the time that overran to the next queued one, and
    // the last one loops or holds its last key frame.
    void SetTime(float t);
    void AdvanceTime(float dt) { SetTime(m_Time + dt); }
    // When dirty: samples every track at the time and places the nodes.
    void Update();
    // When dirty: places the nodes without sampling.
    void Refresh();
    // Stores the parameters, blends every pivot again and places the nodes at once.
    void SetMorphParameters(float first, float second, float third);

    // The two halves of binding a whole model's animation (the figure manager calls them): every
    // node's track bound to the entry of the node's name in the animation's archive, or unbound
    // where there is none; or every track unbound.
    int BindAnimation(CMappedResource& animationArchive, const CAnimationRecord* animation);
    int ClearTracks();

    CAnimationNode* GetRoot() const { return m_Root; }
    const std::vector<CAnimationNode*>& GetNodes() const { return m_Nodes; }
    const CAnimationRecord* GetAnimation() const { return m_Animation; }
    const std::deque<const CAnimationRecord*>& GetQueue() const { return m_Queue; }
    float GetTime() const { return m_Time; }
    bool IsDirty() const { return m_Dirty; }
    float GetFirstMorphParameter() const { return m_Morph[0]; }
    float GetSecondMorphParameter() const { return m_Morph[1]; }
    float GetThirdMorphParameter() const { return m_Morph[2]; }

private:
    void Reset();
    CAnimationResources* GetResources() const;
    const char* GetOwnerModelName() const;
    // Every node gets its own track, made its current one.
    void EnsureTracks();
    // Binds the animation for the whole model, else node by node from loose track blocks.
    void BindTracks(const CAnimationRecord* animation);
    void UpdateTransforms();

    CAnimationOwner* m_Owner = nullptr;
    CAnimationNode* m_Root = nullptr;
    std::vector<CAnimationNode*> m_Nodes;
    const CAnimationRecord* m_Animation = nullptr;
    std::deque<const CAnimationRecord*> m_Queue;
    float m_Time = 0.0f;
    float m_Morph[3] = {0.0f, 0.0f, 0.0f};
    bool m_Dirty = true;
};
