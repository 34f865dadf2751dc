// The key data of one skeleton node for the current animation: rotation keys, position keys and
// morph frames (whole sets of vertex offsets), read in place from a track block of the model's
// archives and sampled at a time counted in key frames. Key k of each kind belongs to key frame k.
//
// Track block (little-endian, no padding): int32 R, R quaternions (w, x, y, z); int32 P, P positions
// (x, y, z); int32 F, int32 V, then F frames of V offsets (x, y, z), frame 0 first.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "core/objects/BaseObject.h"
#include "render/AlignedArray.h"

class CAnimationNode;
class CAnimationRecord;

class CAnimationTrack : public CBaseObject {
public:
    // Init and Done leave the track unbound; Init answers 1.
    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CAnimationTrack"; }
    ClassId GetClassId() const override { return ClassId::CAnimationTrack; }

    // Binds the track to the block at the cursor, of at most `remaining` bytes, and moves the cursor
    // (and the count) past it. A block whose counts need more bytes than there are is refused: the
    // track is left unbound (its animation kept), the cursor stays, and the answer is false.
    // The keys are read from the block while the track is bound, so it must outlive the binding.
    bool Bind(const uint8_t*& cursor, size_t& remaining);
    // The same for a block given with its size, without a cursor.
    bool BindBlock(const uint8_t* block, size_t size) { return BindAt(block, size, nullptr); }
    // Samples the keys at time t (a negative time counts as 0) and remembers t.
    void SetTime(float t);
    // Unbound: animation null, no keys, no frames, position zero, rotation identity, no vertex
    // offsets, time 0.
    void Reset();

    const CAnimationRecord* GetAnimation() const { return m_Animation; }
    void SetAnimation(const CAnimationRecord* animation) { m_Animation = animation; }
    CAnimationNode* GetNode() const { return m_Node; }
    void SetNode(CAnimationNode* node) { m_Node = node; }

    int GetRotationKeyCount() const { return m_RotationKeyCount; }
    int GetPositionKeyCount() const { return m_PositionKeyCount; }
    int GetFrameCount() const { return m_FrameCount; }
    int GetVertexCount() const { return m_VertexCount; }
    float GetTime() const { return m_Time; }
    // Sets the remembered time without sampling.
    void SetTimeMark(float t) { m_Time = t; }
    const CVector& GetPosition() const { return m_Position; }
    const CQuaternion& GetRotation() const { return m_Rotation; }
    const CAlignedArray<CVector>& GetVertexOffsets() const { return m_VertexOffsets; }

private:
    bool BindAt(const uint8_t* block, size_t size, size_t* used);
    void Unbind();

    const CAnimationRecord* m_Animation = nullptr;
    CAnimationNode* m_Node = nullptr;
    int32_t m_PositionKeyCount = 0;
    const uint8_t* m_PositionKeys = nullptr;
    int32_t m_RotationKeyCount = 0;
    const uint8_t* m_RotationKeys = nullptr;
    int32_t m_VertexCount = 0;
    int32_t m_FrameCount = 0;
    // Frames follow one another in the block, so one start and the frame size find every frame.
    const uint8_t* m_Frames = nullptr;
    float m_Time = 0.0f;
    CVector m_Position;
    CQuaternion m_Rotation;
    CAlignedArray<CVector> m_VertexOffsets;
};
