// Track blocks and bone records written byte by byte for the animation tests and fuzz seeds.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

// Builds track blocks and bone records byte by byte, little-endian.
struct SAnimBytes {
    std::vector<uint8_t> bytes;
    SAnimBytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    SAnimBytes& F(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return U32(u);
    }
    SAnimBytes& V(float x, float y, float z) { return F(x).F(y).F(z); }
};

struct SAnimKeys {
    std::vector<CQuaternion> rotations;
    std::vector<CVector> positions;
    std::vector<std::vector<CVector>> frames;
    int vertexCount = -1;  // -1: the size of the first frame
};

inline std::vector<uint8_t> TrackBlock(const SAnimKeys& keys)
{
    SAnimBytes b;
    b.U32(static_cast<uint32_t>(keys.rotations.size()));
    for (const CQuaternion& q : keys.rotations)
        b.F(q.w).F(q.x).F(q.y).F(q.z);
    b.U32(static_cast<uint32_t>(keys.positions.size()));
    for (const CVector& p : keys.positions)
        b.V(p.x, p.y, p.z);
    b.U32(static_cast<uint32_t>(keys.frames.size()));
    int v = keys.vertexCount >= 0 ? keys.vertexCount : (keys.frames.empty() ? 0 : static_cast<int>(keys.frames[0].size()));
    b.U32(static_cast<uint32_t>(v));
    for (const auto& frame : keys.frames)
        for (const CVector& p : frame)
            b.V(p.x, p.y, p.z);
    return b.bytes;
}

