// One bone of a skeleton: its name and its parent's, the model it belongs to, a pivot (its offset
// from the parent in the parent's frame) blended from the model's bone record by the morph
// parameters, the world placement computed from the parent or, for the root, from the track, the part
// figure hung on it and the track that moves it.
//
// Bone record: six points (72 bytes) or eight points (96 bytes, any size other than 72), each
// x, y, z as little-endian floats, points in order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "core/objects/BaseObject.h"

class CAnimationTrack;
class CAnimatedPart;

class CAnimationNode : public CBaseObject {
public:
    static constexpr size_t kSixPointRecordSize = 72;
    static constexpr size_t kEightPointRecordSize = 96;

    // Init: names "none", no parent, children, figure or track (nothing released), pivot and world
    // position zero, orientation identity, morph parameters 0; answers 1. Done releases the figure
    // and the own track first.
    int Init() override;
    void Done() override;
    const char* GetName() override { return m_Name.c_str(); }
    const char* GetClassName() const override { return "CAnimationNode"; }
    ClassId GetClassId() const override { return ClassId::CAnimationNode; }

    // Sets the pivot from the bone record of `size` bytes at the cursor with the node's morph
    // parameters and moves the cursor past it. A record shorter than 96 bytes other than the
    // six-point form is refused (false): the pivot and the cursor stay.
    bool BlendPivot(const uint8_t*& cursor, size_t size);
    // Places this node from its parent (or, for the root, from its track), then its figure, then its
    // children and theirs, depth first in list order.
    void UpdateTransform(const CVector& rootOffset);

    void SetName(std::string name) { m_Name = std::move(name); }
    const std::string& GetParentName() const { return m_ParentName; }
    void SetParentName(std::string name) { m_ParentName = std::move(name); }
    const std::string& GetModelName() const { return m_ModelName; }
    void SetModelName(std::string name) { m_ModelName = std::move(name); }
    CAnimationNode* GetParent() const { return m_Parent; }
    const std::vector<CAnimationNode*>& GetChildren() const { return m_Children; }
    // Makes the node a child of this one (appended; not counted).
    void AddChild(CAnimationNode* child);
    CAnimationNode* FindChild(const std::string& name) const;

    // The figure on the node (counted), or null.
    CAnimatedPart* GetFigure() const { return m_Figure; }
    // Holds the figure (one count added) in place of the one held before, which is released.
    void HoldFigure(CAnimatedPart* figure);
    // Releases and clears the figure.
    void DropFigure();

    CAnimationTrack* GetTrack() const { return m_Track; }
    void SetTrack(CAnimationTrack* track) { m_Track = track; }
    // The node's own track, registered with the node's manager on first use (null without one).
    CAnimationTrack* EnsureOwnTrack();

    void SetMorphParameters(float first, float second, float third);
    float GetFirstMorphParameter() const { return m_Morph[0]; }
    float GetSecondMorphParameter() const { return m_Morph[1]; }
    float GetThirdMorphParameter() const { return m_Morph[2]; }
    const CVector& GetPivot() const { return m_Pivot; }
    void SetPivot(const CVector& pivot) { m_Pivot = pivot; }
    const CVector& GetWorldPosition() const { return m_WorldPosition; }
    const CQuaternion& GetWorldOrientation() const { return m_WorldOrientation; }
    void SetWorldPlacement(const CVector& position, const CQuaternion& orientation);

private:
    void Reset();
    void PlaceSelf(const CVector& rootOffset);
    // Gives the figure the node's world placement and the track's vertex offsets.
    void PlaceFigure();

    std::string m_Name = "none";
    std::string m_ParentName = "none";
    std::string m_ModelName = "none";
    CAnimationNode* m_Parent = nullptr;
    std::vector<CAnimationNode*> m_Children;
    CAnimatedPart* m_Figure = nullptr;
    CAnimationTrack* m_Track = nullptr;
    CAnimationTrack* m_OwnTrack = nullptr;
    CVector m_Pivot;
    float m_Morph[3] = {0.0f, 0.0f, 0.0f};
    CVector m_WorldPosition;
    CQuaternion m_WorldOrientation;
};

// The quaternion product a x b (Hamilton).
CQuaternion MultiplyQuaternions(const CQuaternion& a, const CQuaternion& b);
// The vector p turned by the unit quaternion q: (w² - v·v) p + 2w (v × p) + 2 (v·p) v.
CVector RotateByQuaternion(const CQuaternion& q, const CVector& p);
