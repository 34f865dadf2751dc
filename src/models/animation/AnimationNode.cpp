/*
 * Computes where each bone of a skeleton stands and passes that on to the figure hung on it.
 * BlendPivot first derives the bone's offset from its record and the morph parameters;
 * UpdateTransform then walks down from a node, combining each pivot with the parent's finished
 * placement. Figures and the node's own track are held by count, while parent, children and the
 * playing track are plain pointers.
 */
#include "models/animation/AnimationNode.h"

#include <algorithm>

#include "core/objects/BaseManager.h"
#include "models/animation/AnimatedPart.h"
#include "models/animation/AnimationBytes.h"
#include "models/animation/AnimationRecord.h"
#include "models/animation/AnimationTrack.h"
#include "models/animation/AnimationTypes.h"

namespace {

CVector Lerp(const CVector& x, const CVector& y, float s)
{
    // The factor is not clamped, so morph parameters outside 0 to 1 extrapolate.
    return {x.x + s * (y.x - x.x), x.y + s * (y.y - x.y), x.z + s * (y.z - x.z)};
}

} // namespace

CQuaternion MultiplyQuaternions(const CQuaternion& a, const CQuaternion& b)
{
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

CVector RotateByQuaternion(const CQuaternion& q, const CVector& p)
{
    CVector v{q.x, q.y, q.z};
    // The formula relies on unit length: a quaternion with w = 2 and no vector part would give a =
    // 4 and stretch p fourfold.
    float a = q.w * q.w - v.Dot(v);
    CVector c = v.Cross(p);
    float d = 2.0f * v.Dot(p);
    float w2 = 2.0f * q.w;
    return {a * p.x + w2 * c.x + d * v.x, a * p.y + w2 * c.y + d * v.y, a * p.z + w2 * c.z + d * v.z};
}

int CAnimationNode::Init()
{
    Reset();
    return 1;
}

void CAnimationNode::Done()
{
    // Reset only nulls pointers, so the counted references must be given back before it runs.
    DropFigure();
    ReleaseObjectRef(m_OwnTrack);
    Reset();
}

void CAnimationNode::Reset()
{
    m_Name = m_ParentName = m_ModelName = "none";
    m_Parent = nullptr;
    m_Children.clear();
    m_Figure = nullptr;
    m_Track = nullptr;
    m_OwnTrack = nullptr;
    m_Pivot = {};
    m_WorldPosition = {};
    m_WorldOrientation.SetIdentity();
    m_Morph[0] = m_Morph[1] = m_Morph[2] = 0.0f;
}

void CAnimationNode::AddChild(CAnimationNode* child)
{
    m_Children.push_back(child);
    // The child is not taken out of a former parent's list.
    child->m_Parent = this;
}

CAnimationNode* CAnimationNode::FindChild(const std::string& name) const
{
    for (CAnimationNode* child : m_Children) {
        if (child->m_Name == name)
            return child;
    }
    return nullptr;
}

CAnimationTrack* CAnimationNode::EnsureOwnTrack()
{
    if (m_OwnTrack == nullptr && GetManager() != nullptr) {
        CBaseObject* instance = GetManager()->RegisterInstant(kAnimationTrackType, -1);
        m_OwnTrack = dynamic_cast<CAnimationTrack*>(instance);
        // An instance of another type is unregistered again, but only if nobody holds a count on
        // it.
        if (m_OwnTrack == nullptr && instance != nullptr && instance->GetRefCount() == 0)
            GetManager()->UnregisterInstant(instance);
        if (m_OwnTrack != nullptr) {
            // This count is the node's own hold, given back in Done. The playing track stays as it
            // was until SetTrack is called.
            m_OwnTrack->AddRef();
            m_OwnTrack->SetNode(this);
        }
    }
    return m_OwnTrack;
}

void CAnimationNode::SetMorphParameters(float first, float second, float third)
{
    m_Morph[0] = first;
    m_Morph[1] = second;
    m_Morph[2] = third;
}

void CAnimationNode::SetWorldPlacement(const CVector& position, const CQuaternion& orientation)
{
    m_WorldPosition = position;
    m_WorldOrientation = orientation;
}

bool CAnimationNode::BlendPivot(const uint8_t*& cursor, size_t size)
{
    if (cursor == nullptr || (size != kSixPointRecordSize && size < kEightPointRecordSize))
        return false;
    using animation_bytes::Vector;
    const float p1 = m_Morph[0], p2 = m_Morph[1], p3 = m_Morph[2];
    CVector q[8];
    const int points = size == kSixPointRecordSize ? 6 : 8;
    for (int i = 0; i < points; ++i)
        q[i] = Vector(cursor + 12 * i);
    CVector lower, upper;
    if (points == 6) {
        // Six points form two triangles. With p1 = 0.5, p2 = 0.25 and x values 0, 2 and 5, the
        // first step gives 1 and the second 1 + 0.25 * (5 - 1) = 2.
        lower = Lerp(Lerp(q[0], q[1], p1), q[2], p2);
        upper = Lerp(Lerp(q[3], q[4], p1), q[5], p2);
    } else {
        // Eight points are box corners whose index bits follow p1, p2 and p3 from the lowest up:
        // parameters 1, 0, 1 pick q[5].
        lower = Lerp(Lerp(q[0], q[1], p1), Lerp(q[2], q[3], p1), p2);
        upper = Lerp(Lerp(q[4], q[5], p1), Lerp(q[6], q[7], p1), p2);
    }
    m_Pivot = Lerp(lower, upper, p3);
    // The whole record is skipped, even bytes past the eighth point: one of 120 bytes uses 96 and
    // advances 120.
    cursor += size;
    return true;
}

void CAnimationNode::PlaceSelf(const CVector& rootOffset)
{
    // A root without a track keeps its present world placement, such as one given through
    // SetWorldPlacement.
    if (m_Parent != nullptr) {
        CVector turned = RotateByQuaternion(m_Parent->m_WorldOrientation, m_Pivot);
        CVector::Add(m_WorldPosition, turned, m_Parent->m_WorldPosition);
        const CQuaternion& local = m_Track != nullptr ? m_Track->GetRotation() : kIdentityQuaternion;
        m_WorldOrientation = MultiplyQuaternions(local, m_Parent->m_WorldOrientation);
    } else if (m_Track != nullptr) {
        const CAnimationRecord* animation = m_Track->GetAnimation();
        float scale = animation != nullptr ? animation->GetScale(m_Morph[2]) : 1.0f;
        CVector::Scaled(m_WorldPosition, m_Track->GetPosition(), scale);
        m_WorldOrientation = m_Track->GetRotation();
        // The offset comes off after scaling and is not scaled itself: track x 10, scale 1.5 and
        // offset 2 give 13. Children inherit it through their parent's position.
        m_WorldPosition = {m_WorldPosition.x - rootOffset.x, m_WorldPosition.y - rootOffset.y,
                           m_WorldPosition.z - rootOffset.z};
    }
    if (m_Figure != nullptr)
        PlaceFigure();
}

void CAnimationNode::UpdateTransform(const CVector& rootOffset)
{
    // Depth first in list order without recursion: a skeleton from the archives may be a long chain.
    std::vector<CAnimationNode*> pending{this};
    // A parent must be placed before its children, which read its world placement. The links must
    // form a tree, as a cycle would keep this loop running forever.
    while (!pending.empty()) {
        CAnimationNode* node = pending.back();
        pending.pop_back();
        node->PlaceSelf(rootOffset);
        // Pushed in reverse so the first child is popped first: for children A and B, all of A's
        // subtree is placed before B.
        pending.insert(pending.end(), node->m_Children.rbegin(), node->m_Children.rend());
    }
}

void CAnimationNode::HoldFigure(CAnimatedPart* figure)
{
    // Counting the new figure before releasing the old one keeps it alive when both are the same.
    if (figure != nullptr)
        figure->GetPartObject().AddRef();
    CAnimatedPart* before = m_Figure;
    m_Figure = figure;
    if (before != nullptr)
        before->GetPartObject().Release();
}

void CAnimationNode::DropFigure()
{
    CAnimatedPart* figure = m_Figure;
    m_Figure = nullptr;
    if (figure != nullptr)
        figure->GetPartObject().Release();
}

void CAnimationNode::PlaceFigure()
{
    m_Figure->SetPartPlacement(m_WorldPosition, m_WorldOrientation);
    if (m_Track != nullptr) {
        m_Figure->SetPartVertexOffsets(m_Track->GetVertexOffsets());
    } else {
        // Without a track, the empty array clears offsets left by an earlier one.
        const CAlignedArray<CVector> none;
        m_Figure->SetPartVertexOffsets(none);
    }
}
