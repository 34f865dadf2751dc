/*
 * Plays key-frame animations on a skeleton whose nodes the system holds by reference count.
 * SetTime moves playback on: it passes from the current animation to queued ones, loops or holds,
 * and binds the tracks again when the animation has changed. It samples nothing itself; it raises
 * m_Dirty, and a later Update samples each node's track and starts the transform pass at m_Root.
 * Parents have to be added before their children, and FindRoot has to succeed before any node is
 * placed. Track and bone data come through the manager, seen as a CAnimationResources.
 */
#include "models/animation/AnimationSystem2.h"

#include <cmath>
#include <cstring>

#include "core/objects/BaseManager.h"
#include "core/resources/MappedResource.h"
#include "models/animation/AnimatedPart.h"
#include "models/animation/AnimationNode.h"
#include "models/animation/AnimationOwner.h"
#include "models/animation/AnimationRecord.h"
#include "models/animation/AnimationResources.h"
#include "models/animation/AnimationTrack.h"
#include "models/animation/AnimationTypes.h"

int CAnimationSystem2::Init()
{
    Reset();
    return 1;
}

void CAnimationSystem2::Done()
{
    // Reset only empties the list, so the references taken in AddNode have to be given back before
    // it runs.
    ReleaseNodes();
    Reset();
}

void CAnimationSystem2::Reset()
{
    m_Dirty = true;
    m_Owner = nullptr;
    m_Root = nullptr;
    m_Nodes.clear();
    m_Queue.clear();
    m_Animation = nullptr;
    m_Time = 0.0f;
    m_Morph[0] = m_Morph[1] = m_Morph[2] = 0.0f;
}

CAnimationResources* CAnimationSystem2::GetResources() const
{
    // The cast gives null when there is no manager or one of another kind, so the callers check
    // the result before using it.
    return dynamic_cast<CAnimationResources*>(GetManager());
}

const char* CAnimationSystem2::GetOwnerModelName() const
{
    return m_Owner != nullptr ? m_Owner->GetModelName() : "";
}

int CAnimationSystem2::LoadSkeleton(const char* modelName)
{
    m_Dirty = true;
    CAnimationResources* resources = GetResources();
    if (resources == nullptr || modelName == nullptr)
        return 0;
    return resources->LoadSkeleton(*this, modelName);
}

int CAnimationSystem2::AddNode(CModelSet* modelSet, const char* name, const char* parentName)
{
    if (GetManager() == nullptr)
        return 0;
    CBaseObject* instance = GetManager()->RegisterInstant(kAnimationNodeType, -1);
    auto* node = dynamic_cast<CAnimationNode*>(instance);
    if (node == nullptr) {
        // An instance of another type is taken back out of the manager only while nobody holds a
        // reference to it.
        if (instance != nullptr && instance->GetRefCount() == 0)
            GetManager()->UnregisterInstant(instance);
        return 0;
    }
    node->SetName(name != nullptr ? name : "");
    node->SetParentName(parentName != nullptr ? parentName : "");
    // Looked up before the node joins m_Nodes, so a node that names itself as its parent cannot
    // find itself. A parent added later is not linked to this child.
    if (CAnimationNode* parent = FindNode(node->GetParentName().c_str())) {
        // A second child of one name under one parent stays in the list but hangs nowhere.
        if (parent->FindChild(node->GetName()) == nullptr)
            parent->AddChild(node);
    }
    m_Nodes.push_back(node);
    // This reference belongs to m_Nodes; ReleaseNodes gives it back.
    node->AddRef();
    node->SetModelName(GetOwnerModelName());
    // A node added after SetMorphParameters takes over the stored values, so it is blended like
    // the nodes already there.
    node->SetMorphParameters(m_Morph[0], m_Morph[1], m_Morph[2]);
    if (CAnimationResources* resources = GetResources())
        resources->BindBones(modelSet, *node);
    m_Dirty = true;
    return 1;
}

int CAnimationSystem2::FindRoot()
{
    m_Dirty = true;
    for (CAnimationNode* node : m_Nodes) {
        if (node->GetParentName().empty()) {
            // The root takes no reference of its own, so the pointer holds only as long as m_Nodes
            // keeps the node.
            m_Root = node;
            return 1;
        }
    }
    return 0;
}

CAnimationNode* CAnimationSystem2::FindNode(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (CAnimationNode* node : m_Nodes) {
        if (std::strcmp(node->GetName(), name) == 0)
            return node;
    }
    return nullptr;
}

void CAnimationSystem2::GetNodeNames(std::vector<std::string>& names) const
{
    for (CAnimationNode* node : m_Nodes)
        names.emplace_back(node->GetName());
}

void CAnimationSystem2::ReleaseNodes()
{
    for (CAnimationNode* node : m_Nodes)
        node->Release();
    m_Nodes.clear();
    // The released nodes go back to the manager and may be handed to another system: a root left
    // pointing at one would place that system's skeleton from this one.
    m_Root = nullptr;
}

void CAnimationSystem2::EnsureTracks()
{
    for (CAnimationNode* node : m_Nodes) {
        // A node that already has a current track keeps it, so later animations reuse the same
        // track.
        if (node->GetTrack() == nullptr)
            node->SetTrack(node->EnsureOwnTrack());
    }
}

void CAnimationSystem2::BindTracks(const CAnimationRecord* animation)
{
    CAnimationResources* resources = GetResources();
    // A nonzero answer means the whole model was bound at once and the loop below is not needed.
    // Otherwise each node is bound on its own.
    if (resources != nullptr && resources->BindModelAnimation(*this, GetOwnerModelName(), animation) != 0)
        return;
    for (CAnimationNode* node : m_Nodes) {
        if (node->GetTrack() == nullptr)
            node->SetTrack(node->EnsureOwnTrack());
        CAnimationTrack* track = node->GetTrack();
        if (track == nullptr)
            continue;
        track->SetAnimation(animation);
        if (resources != nullptr)
            resources->BindTrack(*node, *track, animation);
        // Only the remembered time goes to 0 here; the pose follows when Update samples the track.
        track->SetTimeMark(0.0f);
    }
}

void CAnimationSystem2::SetAnimation(const CAnimationRecord* animation)
{
    EnsureTracks();
    BindTracks(animation);
    // The new animation is current before the time restarts, so that the restart does not hand the
    // tracks over to a queued animation while this one is playing.
    m_Animation = animation;
    SetTime(0.0f);
}

void CAnimationSystem2::QueueAnimation(const CAnimationRecord* animation)
{
    // The flag stays as it was, because the queue is first looked at by the next SetTime.
    m_Queue.push_back(animation);
}

void CAnimationSystem2::SetTime(float t)
{
    if (t != m_Time)
        m_Dirty = true;
    m_Time = t;
    const CAnimationRecord* before = m_Animation;
    // With nothing playing there is no overrun to carry over, so the queued animation starts at 0
    // whatever t was.
    if (m_Animation == nullptr && !m_Queue.empty()) {
        m_Animation = m_Queue.front();
        m_Queue.pop_front();
        m_Time = 0.0f;
    }
    // With a length of 10 and a time of 12, a queued animation starts at 2, and the loop checks
    // that time against the new length as well. With an empty queue a looping animation goes on at
    // 2 and any other holds at 10. A time of exactly 10 still belongs to the current animation,
    // because the comparison is strict.
    while (m_Animation != nullptr && static_cast<float>(m_Animation->GetLength()) < m_Time) {
        const float length = static_cast<float>(m_Animation->GetLength());
        m_Dirty = true;
        if (!m_Queue.empty()) {
            m_Time -= length;
            m_Animation = m_Queue.front();
            m_Queue.pop_front();
        } else if (!m_Animation->IsLooping()) {
            m_Time = length;
            break;
        } else if (length <= 0.0f) {
            // A loop without length holds its only key frame.
            m_Time = 0.0f;
            break;
        } else {
            // Taking the length off until the time fits, in one step: (0, length].
            float rest = std::fmod(m_Time, length);
            // For a length of 10, time 23 gives 3, while time 20 gives 10 and not 0: a whole
            // multiple stays at the end of the loop.
            m_Time = rest > 0.0f ? rest : length;
            break;
        }
    }
    // Tested once after the loop, so animations that one long step passes over entirely are never
    // bound, and a record queued behind itself keeps its bound tracks.
    if (m_Animation != before) {
        BindTracks(m_Animation);
        m_Dirty = true;
    }
}

void CAnimationSystem2::UpdateTransforms()
{
    if (m_Root == nullptr)
        return;
    CVector offset;
    // The scale is taken from the owner's own third morph parameter, not from m_Morph[2].
    if (m_Owner != nullptr)
        CVector::Scaled(offset, m_Owner->GetRootOffset(),
                        m_Owner->GetAnimationSpeedScale(m_Owner->GetThirdMorphParameter()));
    m_Root->UpdateTransform(offset);
}

void CAnimationSystem2::Update()
{
    if (!m_Dirty)
        return;
    // Sampling comes first, because the nodes are placed from the pose their tracks hold.
    for (CAnimationNode* node : m_Nodes) {
        if (CAnimationTrack* track = node->GetTrack())
            track->SetTime(m_Time);
    }
    m_Dirty = false;
    UpdateTransforms();
}

void CAnimationSystem2::Refresh()
{
    if (!m_Dirty)
        return;
    // The flag is cleared although no track was sampled, so a time set just before is sampled only
    // after another change raises the flag.
    m_Dirty = false;
    UpdateTransforms();
}

void CAnimationSystem2::SetMorphParameters(float first, float second, float third)
{
    CAnimationResources* resources = GetResources();
    // Without resources the nodes still take the new parameters, but no pivot is blended again.
    CModelSet* modelSet = resources != nullptr ? resources->GetModelSet(GetOwnerModelName()) : nullptr;
    for (CAnimationNode* node : m_Nodes) {
        node->SetMorphParameters(first, second, third);
        if (resources != nullptr)
            resources->BindBones(modelSet, *node);
    }
    m_Morph[0] = first;
    m_Morph[1] = second;
    m_Morph[2] = third;
    // A new animation or time not yet sampled is sampled now: the bones move with the tracks' pose,
    // never with the empty one of a track just bound.
    if (m_Dirty)
        Update();
    else
        UpdateTransforms();
}

int CAnimationSystem2::BindAnimation(CMappedResource& animationArchive, const CAnimationRecord* animation)
{
    m_Dirty = true;
    for (CAnimationNode* node : m_Nodes) {
        CAnimationTrack* track = node->GetTrack();
        if (track == nullptr)
            continue;
        uint32_t size = 0;
        // The track reads its keys in place from this block, so the archive's data must outlive
        // the binding.
        const uint8_t* block = animationArchive.GetResource(node->GetName(), &size);
        // A node whose block is missing or refused ends with no keys, a zero position and the
        // identity rotation, not with the keys of the animation before.
        if (block == nullptr || !track->BindBlock(block, size))
            track->Reset();
        // Set after the possible Reset, which would null the animation again.
        track->SetAnimation(animation);
    }
    return 1;
}

int CAnimationSystem2::ClearTracks()
{
    m_Dirty = true;
    for (CAnimationNode* node : m_Nodes) {
        if (CAnimationTrack* track = node->GetTrack())
            track->Reset();
    }
    return 1;
}

int CAnimationSystem2::AttachFigure(CAnimatedPart* figure)
{
    m_Dirty = true;
    if (figure == nullptr)
        return 0;
    CAnimationNode* node = FindNode(figure->GetPartObject().GetName());
    if (node == nullptr)
        return 0;
    node->HoldFigure(figure);
    // The figure takes the placement of the node's last transform pass; the flag raised above lets
    // the next Update place the nodes anew.
    figure->SetPartPlacement(node->GetWorldPosition(), node->GetWorldOrientation());
    return 1;
}

int CAnimationSystem2::DetachFigure(CAnimatedPart* figure)
{
    m_Dirty = true;
    for (CAnimationNode* node : m_Nodes) {
        // A null figure is ruled out first, since it could otherwise match a node that holds none.
        if (figure != nullptr && node->GetFigure() == figure) {
            node->DropFigure();
            return 1;
        }
    }
    return 0;
}

int CAnimationSystem2::DetachAllFigures()
{
    m_Dirty = true;
    for (CAnimationNode* node : m_Nodes)
        node->DropFigure();
    return 1;
}
