/*
 * Builds the matrices that carry points to the screen, keeps running products of them in stacks,
 * and uses the top entries to move meshes. TransformMesh first tests the bounding volume with the
 * clip-space stack: a mesh wholly inside takes the short way through the screen stack, one wholly
 * outside is skipped, and the rest is transformed with a clip code for each vertex.
 */
#include "render/TransformPipeline.h"

#include <cmath>
#include <cstring>

#include "core/math/Quaternion.h"
#include "core/objects/PlacedObject.h"
#include "render/AlignedArray.h"
#include "render/Matrix.h"

CMatrixStack::CMatrixStack()
    : storage(static_cast<float*>(NewAlignedArray64(kCapacity)))
{
}

CMatrixStack::~CMatrixStack() { CAlignedBuffer::Free(storage); }

// An entry combines the matrix with the entry below it, so readers need only the top one, at depth
// - 1. The first push has nothing to multiply with and is copied.
void CMatrixStack::Push(const float* matrix)
{
    // More than sixteen pushes would run past the storage: the top is replaced instead.
    int entry = depth < kCapacity ? depth : kCapacity - 1;
    if (depth == 0)
        std::memcpy(storage, matrix, 64);
    else
        MultiplyMatrix4(storage + 16 * entry, storage + 16 * (depth - 1), matrix);
    if (depth < kCapacity)
        ++depth;
}

CTransformPipeline::CTransformPipeline(const std::string&)
    : owned_(GetTLPipeline())
{
    pipeline = owned_.get();
}

CTransformPipeline::~CTransformPipeline() { pipeline = nullptr; }

CTransformPipeline* CTransformPipeline::PushMatrix(int stack, const float* matrix)
{
    stacks[stack].Push(matrix);
    return this;
}

const float* CTransformPipeline::GetAmbient() const
{
    return pipeline != nullptr ? pipeline->GetAmbient() : kNoAmbient;
}

void CTransformPipeline::ResetStacks()
{
    for (CMatrixStack& stack : stacks)
        stack.depth = 0;
}

// w is the sine times z, so the division makes x * cos / sin without a tangent. Depth runs from 0
// at n to 1 at f: with n 1 and f 5, z 5 gives (6.25 - 1.25) * s over 5 * s = 1. n and f must
// differ.
void CTransformPipeline::BuildProjection(float* out, float fov, float aspect, float n, float f)
{
    std::memset(out, 0, 64);
    const float c = std::cos(fov / 2.0f), s = std::sin(fov / 2.0f);
    out[0] = c;
    out[5] = aspect * c;
    out[10] = s * f / (f - n);
    out[11] = -n * out[10];
    out[14] = s;
}

void CTransformPipeline::BuildViewMatrix(float* out, const CVector& p, const CQuaternion& q)
{
    CVector axes[3];
    CQuaternion::GetAxisX(q, axes[0]);
    CQuaternion::GetAxisY(q, axes[1]);
    CQuaternion::GetAxisZ(q, axes[2]);
    for (int r = 0; r < 3; ++r) {
        out[4 * r] = axes[r].x;
        out[4 * r + 1] = axes[r].y;
        out[4 * r + 2] = axes[r].z;
        // Minus the dot product moves the camera's own position to the origin.
        out[4 * r + 3] = -axes[r].Dot(p);
    }
    out[12] = out[13] = out[14] = 0.0f;
    out[15] = 1.0f;
}

void CTransformPipeline::BuildViewMatrix(float* out, const CPlacedObject& camera)
{
    BuildViewMatrix(out, camera.m_WorldPosition, camera.m_WorldOrientation);
}

void CTransformPipeline::BuildFlipMatrix(float* out)
{
    std::memset(out, 0, 64);
    out[0] = 1.0f;
    out[5] = -1.0f;
    out[10] = 1.0f;
    out[15] = 1.0f;
}

void CTransformPipeline::BuildViewportMatrix(float* out, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    std::memset(out, 0, 64);
    // The same integer halving as in SetViewport, so both routes to the screen agree. For 640 by
    // 480, x from -w to w becomes 0 to 640; left and top enter only through the size.
    const float h = static_cast<float>((right - left) >> 1);
    const float v = static_cast<float>((bottom - top) >> 1);
    out[0] = h;
    out[3] = h;
    out[5] = -v;
    out[7] = v;
    out[10] = 1.0f;
    out[15] = 1.0f;
}

// Turns the light about the z axis, then shears x and y by height so that points slide along it
// onto z = 0: a turned light of (3, 0, -4) gives out[2] = 0.75, moving a point at height 4 by 3.
// The matrix holds the shear, not the turn. The light's z must not be 0.
void CTransformPipeline::BuildShadowProjection(float* out, const CVector& light)
{
    const float planar = std::sqrt(light.x * light.x + light.y * light.y);
    // Rounding can put the quotient just past 1, where acos has no result.
    float c = light.x / planar;
    if (c > 1.0f)
        c = 1.0f;
    else if (!(c >= -1.0f))
        c = -1.0f; // below -1, or not a number when the light is vertical
    const float sine = light.y / planar;
    CVector axis{0.0f, 0.0f, (sine > 0.0f || std::isnan(sine)) ? -1.0f : 1.0f};
    CQuaternion q;
    CQuaternion::FromVectorAngle(q, axis, std::acos(c));
    const CVector v{q.x, q.y, q.z};
    const CVector cross = v.Cross(light);
    const float scale = q.w * q.w - v.Dot(v), along = 2.0f * v.Dot(light);
    const CVector turned{light.x * scale + v.x * along + 2.0f * q.w * cross.x,
                         light.y * scale + v.y * along + 2.0f * q.w * cross.y,
                         light.z * scale + v.z * along + 2.0f * q.w * cross.z};
    SetIdentityMatrix4(out);
    out[10] = 0.0f;
    out[2] = -turned.x / turned.z;
    out[6] = -turned.y / turned.z;
}

namespace {

// AND and OR of the clip codes of the eight corners centre + (lo or hi) on each axis.
void CornerCodes(const float* m, const CVector& centre, const CVector& lo, const CVector& hi, uint8_t& all,
                 uint8_t& any)
{
    all = 0xFF;
    any = 0;
    for (int corner = 0; corner < 8; ++corner) {
        // Bits 0, 1 and 2 choose the high side in x, y and z: corner 5 takes hi.x, lo.y and hi.z.
        const float x = centre.x + ((corner & 1) ? hi.x : lo.x);
        const float y = centre.y + ((corner & 2) ? hi.y : lo.y);
        const float z = centre.z + ((corner & 4) ? hi.z : lo.z);
        float p[4];
        TransformPoint4(m, x, y, z, p);
        const uint8_t code = ComputeClipCode(p[0], p[1], p[2], p[3]);
        all &= code;
        any |= code;
    }
}

} // namespace

// A code shared by all corners puts the whole box beyond one plane. The sphere is tested as the
// cube around it, and an undecided answer goes on to the box. With neither flag set the answer is
// partly visible.
int CTransformPipeline::TestBox(const CBoundingVolume& b) const
{
    const float* m = Top(STACK_TO_CLIP);
    uint8_t all, any;
    if (b.flags & BOUNDING_SPHERE) {
        const CVector r{b.radius, b.radius, b.radius};
        CornerCodes(m, b.centre, r.Negated(), r, all, any);
        if (all != 0)
            return VISIBLE_OUTSIDE;
        if (any == 0)
            return VISIBLE_INSIDE;
    }
    if (b.flags & BOUNDING_BOX) {
        CornerCodes(m, b.centre, b.boxMin, b.boxMax, all, any);
        if (all != 0)
            return VISIBLE_OUTSIDE;
        if (any == 0)
            return VISIBLE_INSIDE;
    }
    return VISIBLE_PARTLY;
}

// codes is written only when the volume is partly visible or absent; an outside volume leaves
// destination untouched too.
int CTransformPipeline::TransformMesh(const CPositionBlock* source, CTransformedVertex* destination, uint8_t* codes,
                                      int blockCount, const CBoundingVolume* volume)
{
    const int r = volume != nullptr ? TestBox(*volume) : VISIBLE_PARTLY;
    if (r == VISIBLE_INSIDE) {
        pipeline->TransformBlocks(Top(STACK_TO_SCREEN), source, destination, blockCount);
        return VISIBLE_INSIDE;
    }
    if (r == VISIBLE_PARTLY)
        return pipeline->TransformBlocksClip(Top(STACK_TO_CLIP), source, destination, codes, blockCount);
    return VISIBLE_OUTSIDE;
}
