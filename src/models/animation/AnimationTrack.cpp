#include "models/animation/AnimationTrack.h"

#include <cmath>
#include <limits>

#include "models/animation/AnimationBytes.h"

using animation_bytes::Quaternion;
using animation_bytes::U32;
using animation_bytes::Vector;

namespace {

constexpr size_t kRotationKeySize = 16;
constexpr size_t kVectorSize = 12;

// Reads the next count of a block; false when the four bytes are not there or the count is negative.
bool TakeCount(const uint8_t* block, size_t size, size_t& at, int32_t& count)
{
    if (size - at < 4)
        return false;
    count = static_cast<int32_t>(U32(block + at));
    at += 4;
    return count >= 0;
}

// Skips count elements of the given size; false when the block holds fewer bytes.
bool TakeKeys(size_t size, size_t& at, int32_t count, size_t elementSize)
{
    if (static_cast<uint64_t>(count) * elementSize > size - at)
        return false;
    at += static_cast<size_t>(count) * elementSize;
    return true;
}

} // namespace

int CAnimationTrack::Init()
{
    Reset();
    m_Node = nullptr;
    return 1;
}

void CAnimationTrack::Done()
{
    Reset();
    m_Node = nullptr;
}

void CAnimationTrack::Reset()
{
    Unbind();
    m_Animation = nullptr;
    m_Time = 0.0f;
}

void CAnimationTrack::Unbind()
{
    m_PositionKeyCount = m_RotationKeyCount = m_VertexCount = m_FrameCount = 0;
    m_PositionKeys = m_RotationKeys = m_Frames = nullptr;
    m_Position = {};
    m_Rotation.SetIdentity();
    m_VertexOffsets.Empty();
}

bool CAnimationTrack::Bind(const uint8_t*& cursor, size_t& remaining)
{
    size_t used = 0;
    if (!BindAt(cursor, remaining, &used))
        return false;
    cursor += used;
    remaining -= used;
    return true;
}

bool CAnimationTrack::BindAt(const uint8_t* block, size_t size, size_t* used)
{
    Unbind();
    if (block == nullptr)
        return false;
    size_t at = 0;
    int32_t rotations = 0, positions = 0, frames = 0, vertices = 0;
    if (!TakeCount(block, size, at, rotations))
        return false;
    size_t rotationAt = at;
    if (!TakeKeys(size, at, rotations, kRotationKeySize) || !TakeCount(block, size, at, positions))
        return false;
    size_t positionAt = at;
    if (!TakeKeys(size, at, positions, kVectorSize) || !TakeCount(block, size, at, frames) ||
        !TakeCount(block, size, at, vertices))
        return false;
    size_t frameAt = at;
    if (frames > 0 && !TakeKeys(size, at, vertices, kVectorSize * static_cast<size_t>(frames)))
        return false;
    m_RotationKeyCount = rotations;
    m_RotationKeys = rotations > 0 ? block + rotationAt : nullptr;
    m_PositionKeyCount = positions;
    m_PositionKeys = positions > 0 ? block + positionAt : nullptr;
    m_FrameCount = frames;
    m_Frames = frames > 0 ? block + frameAt : nullptr;
    // Without frames the offsets could never be filled, and a count that no bytes back must not size
    // an allocation: such a track has no offsets, which displaces nothing, as V zero offsets would.
    m_VertexCount = frames > 0 ? vertices : 0;
    m_VertexOffsets.SetSize(m_VertexCount);
    for (int i = 0; i < m_VertexCount; ++i)
        m_VertexOffsets[i] = {};
    if (used != nullptr)
        *used = at;
    return true;
}

void CAnimationTrack::SetTime(float t)
{
    // Times are never negative; a negative or undefined one would index before the first key.
    float sampled = t >= 0.0f ? t : 0.0f;
    float whole = std::floor(sampled);
    float f = sampled - whole;
    // Past every count a track can hold, the last keys hold.
    int64_t i = whole < 2147483647.0f ? static_cast<int64_t>(whole) : std::numeric_limits<int32_t>::max();
    int64_t n = i + 1;

    if (n < m_PositionKeyCount) {
        CVector a = Vector(m_PositionKeys + kVectorSize * i);
        CVector b = Vector(m_PositionKeys + kVectorSize * n);
        m_Position = {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)};
    } else if (m_PositionKeyCount > 0) {
        m_Position = Vector(m_PositionKeys + kVectorSize * (m_PositionKeyCount - 1));
    } else {
        m_Position = {};
    }

    if (n < m_RotationKeyCount) {
        CQuaternion::Slerp(m_Rotation, Quaternion(m_RotationKeys + kRotationKeySize * i),
                           Quaternion(m_RotationKeys + kRotationKeySize * n), f);
    } else if (m_RotationKeyCount > 0) {
        m_Rotation = Quaternion(m_RotationKeys + kRotationKeySize * (m_RotationKeyCount - 1));
    } else {
        m_Rotation.SetIdentity();
    }

    const size_t frameSize = kVectorSize * static_cast<size_t>(m_VertexCount);
    if (n < m_FrameCount) {
        const uint8_t* a = m_Frames + frameSize * i;
        const uint8_t* b = m_Frames + frameSize * n;
        for (int k = 0; k < m_VertexCount; ++k) {
            CVector p = Vector(a + kVectorSize * k);
            CVector q = Vector(b + kVectorSize * k);
            m_VertexOffsets[k] = {p.x + f * (q.x - p.x), p.y + f * (q.y - p.y), p.z + f * (q.z - p.z)};
        }
    } else if (m_FrameCount > 0) {
        const uint8_t* last = m_Frames + frameSize * (m_FrameCount - 1);
        for (int k = 0; k < m_VertexCount; ++k)
            m_VertexOffsets[k] = Vector(last + kVectorSize * k);
    }

    m_Time = t;
}
