/*
 * Carries out the vertex work in software on arrays that the caller owns. Points go one of two
 * ways: through a matrix that already maps to pixels, with only the division by w left, or into
 * clip space with a clip code for each vertex. Clip-space vertices keep w in rhw until they are
 * projected, so triangles must be clipped before ProjectClipped, and fog is written after it, when
 * rhw holds 1 / w. The viewport, projection and fog range are shared state that must be set before
 * the calls that read them.
 */
#include "render/TLPipeline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "render/Matrix.h"

namespace {

// Signed distance of a clip-space vertex to one frustum plane; inside is >= 0. The side planes
// stand a little outside the screen (wide and high are 1 plus that margin): an edge made by the
// cut then lies beyond the viewport, and the pixels along the screen's borders are decided by the
// triangle's own edges and the rasterizer's viewport, never by a cut edge that rounding may put a
// hair inside the first column or row.
float PlaneDistance(const CTLVertex& v, int plane, float wide, float high)
{
    // rhw still holds w here, so the vertices must not be projected yet. The case numbers are the
    // bit numbers that ClipTriangles tests in the clip codes, and the two must stay in step.
    switch (plane) {
    case 0: return v.rhw * wide + v.x;
    case 1: return v.rhw * wide - v.x;
    case 2: return v.rhw * high + v.y;
    case 3: return v.rhw * high - v.y;
    case 4: return v.z;
    default: return v.rhw - v.z;
    }
}

// The margin of the side planes, in pixels.
constexpr float kSideMarginPixels = 2.0f;

class CSoftwareTLPipeline : public ITLPipeline {
public:
    void SetViewport(float width, float height) override
    {
        // The integer shift drops an odd pixel: a width of 641 gives a half of 320. The margin
        // then makes wide_ 1 + 2 / 320 = 1.00625, and a half size of 0 skips the division.
        halfWidth_ = static_cast<float>(static_cast<int>(width) >> 1);
        halfHeight_ = static_cast<float>(static_cast<int>(height) >> 1);
        wide_ = halfWidth_ > 0.0f ? 1.0f + kSideMarginPixels / halfWidth_ : 1.0f;
        high_ = halfHeight_ > 0.0f ? 1.0f + kSideMarginPixels / halfHeight_ : 1.0f;
    }
    void SetAmbient(float, float r, float g, float b) override
    {
        ambient_[0] = r;
        ambient_[1] = g;
        ambient_[2] = b;
    }
    const float* GetAmbient() const override { return ambient_; }
    // A matrix from BuildProjection, once transposed, has its out[14], the sine of half the field
    // of view, at index 11, the element read first here.
    void SetProjection(const float* transposed) override
    {
        // Element (3, 2) of the projection turns eye depth into w.
        depthToW_ = transposed[4 * 2 + 3];
        // The diagonal gives a sprite's screen size: its radius in the eye's x and y, divided by w.
        scaleX_ = transposed[0];
        scaleY_ = transposed[5];
    }
    void SetFogRange(float start, float end) override
    {
        fogStart_ = start;
        fogEnd_ = end;
    }

    // Two passes: the first finds the box and its middle, the second the greatest distance of a
    // position from that middle. Box limits are kept relative to the centre, so x from 2 to 10
    // gives centre 6 and limits -4 and 4. All four lanes of every block count; with no blocks the
    // volume stays at its defaults.
    void FitBoundingVolume(CBoundingVolume& out, const CPositionBlock* blocks, int blockCount) override
    {
        out = CBoundingVolume{};
        if (blockCount <= 0)
            return;
        float lo[3] = {blocks[0].x[0], blocks[0].y[0], blocks[0].z[0]};
        float hi[3] = {lo[0], lo[1], lo[2]};
        ForEachPosition(blocks, blockCount, [&](float x, float y, float z) {
            const float p[3] = {x, y, z};
            for (int i = 0; i < 3; ++i) {
                lo[i] = std::min(lo[i], p[i]);
                hi[i] = std::max(hi[i], p[i]);
            }
        });
        out.centre = {(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f};
        out.boxMin = {lo[0] - out.centre.x, lo[1] - out.centre.y, lo[2] - out.centre.z};
        out.boxMax = {hi[0] - out.centre.x, hi[1] - out.centre.y, hi[2] - out.centre.z};
        float radius = 0.0f;
        ForEachPosition(blocks, blockCount, [&](float x, float y, float z) {
            CVector d{x - out.centre.x, y - out.centre.y, z - out.centre.z};
            radius = std::max(radius, d.Length());
        });
        out.radius = radius;
        out.flags = BOUNDING_SPHERE | BOUNDING_BOX;
    }

    int TransformPointsClip(const float* m, const CTransformedVertex* points, CTransformedVertex* out,
                            uint8_t* codes, int count) override
    {
        return TransformClip(m, count, out, codes, [&](int i, float p[4]) {
            TransformPoint4(m, points[i].x, points[i].y, points[i].z, p);
        });
    }

    int TransformBlocksClip(const float* m, const CPositionBlock* blocks, CTransformedVertex* out, uint8_t* codes,
                            int blockCount) override
    {
        return TransformClip(m, blockCount * 4, out, codes, [&](int i, float p[4]) {
            const CPositionBlock& b = blocks[i / 4];
            TransformPoint4(m, b.x[i % 4], b.y[i % 4], b.z[i % 4], p);
        });
    }

    int TransformPoints(const float* m, const CTransformedVertex* points, CTransformedVertex* out, int count) override
    {
        for (int i = 0; i < count; ++i) {
            float p[4];
            TransformPoint4(m, points[i].x, points[i].y, points[i].z, p);
            out[i] = Divide(p);
        }
        return VISIBLE_INSIDE;
    }

    // Makes no visibility test of its own: TransformMesh comes here only after TestBox has found
    // the whole volume inside.
    int TransformBlocks(const float* m, const CPositionBlock* blocks, CTransformedVertex* out, int blockCount) override
    {
#if defined(__SSE2__)
        // Every drawn figure's positions each frame: a block's four at a time, each lane with the
        // operations of TransformPoint4 and Divide in their order, so every vertex is the same.
        const auto row = [m](int r, __m128 x, __m128 y, __m128 z) {
            return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(m[4 * r]), x), _mm_mul_ps(_mm_set1_ps(m[4 * r + 1]), y)),
                                         _mm_mul_ps(_mm_set1_ps(m[4 * r + 2]), z)),
                              _mm_set1_ps(m[4 * r + 3]));
        };
        const __m128 zero = _mm_setzero_ps();
        for (int k = 0; k < blockCount; ++k) {
            const CPositionBlock& b = blocks[k];
            const __m128 x = _mm_loadu_ps(b.x), y = _mm_loadu_ps(b.y), z = _mm_loadu_ps(b.z);
            const __m128 w = row(3, x, y, z);
            // The mask turns 1 / w into 0 in lanes where w is 0, as Divide does, so no infinity
            // reaches the output.
            const __m128 rhw = _mm_and_ps(_mm_div_ps(_mm_set1_ps(1.0f), w), _mm_cmpneq_ps(w, zero));
            __m128 px = _mm_mul_ps(row(0, x, y, z), rhw), py = _mm_mul_ps(row(1, x, y, z), rhw),
                   pz = _mm_mul_ps(row(2, x, y, z), rhw), pw = rhw;
            // Turns four x, four y, four z and four rhw into four whole vertices, which the stores
            // below write as 16 consecutive floats; the members of CTransformedVertex must keep
            // the order x, y, z, rhw.
            _MM_TRANSPOSE4_PS(px, py, pz, pw);
            float* to = &out[4 * k].x;
            _mm_storeu_ps(to, px);
            _mm_storeu_ps(to + 4, py);
            _mm_storeu_ps(to + 8, pz);
            _mm_storeu_ps(to + 12, pw);
        }
#else
        for (int i = 0; i < blockCount * 4; ++i) {
            const CPositionBlock& b = blocks[i / 4];
            float p[4];
            TransformPoint4(m, b.x[i % 4], b.y[i % 4], b.z[i % 4], p);
            out[i] = Divide(p);
        }
#endif
        return VISIBLE_INSIDE;
    }

    // The shadow renderer's value selects nothing in this pipeline: its points are the screen
    // transform's, rounded.
    int ProjectBlocks(const float* m, const CPositionBlock* blocks, CProjectedPoint* out, int blockCount,
                      int32_t /*value*/) override
    {
        for (int i = 0; i < blockCount * 4; ++i) {
            const CPositionBlock& b = blocks[i / 4];
            float p[4];
            TransformPoint4(m, b.x[i % 4], b.y[i % 4], b.z[i % 4], p);
            const CTransformedVertex v = Divide(p);
            // lround takes halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3; a vertex
            // with w 0 lands on (0, 0).
            out[i] = {static_cast<int32_t>(std::lround(v.x)), static_cast<int32_t>(std::lround(v.y))};
        }
        return VISIBLE_INSIDE;
    }

    void TransformPlain(const float* transposed, const CTransformedVertex* points, CTransformedVertex* out,
                        int count) override
    {
        float m[16];
        // Turns the matrix back to the row order that TransformPoint4 reads; w is then left
        // undivided in the rhw member.
        TransposeMatrix4(m, transposed);
        for (int i = 0; i < count; ++i) {
            float p[4];
            TransformPoint4(m, points[i].x, points[i].y, points[i].z, p);
            out[i] = {p[0], p[1], p[2], p[3]};
        }
    }

    // Does in place what ToScreen does: with a half width of 320, x 5 and w 10 give 0.5 * 320 +
    // 320 = 480. It replaces w by 1 / w, so a second call on the same vertices would spoil them.
    void ProjectClipped(CTLVertex* vertices, int count) override
    {
        for (int i = 0; i < count; ++i) {
            CTLVertex& v = vertices[i];
            if (v.rhw == 0.0f)
                continue; // an unused vertex on the eye plane: never drawn
            float rhw = 1.0f / v.rhw;
            v.x = v.x * rhw * halfWidth_ + halfWidth_;
            v.y = -v.y * rhw * halfHeight_ + halfHeight_;
            v.z = v.z * rhw;
            v.rhw = rhw;
        }
    }

    // Works from 1 / w, so it must run on projected vertices. With a range of 100 to 300, a
    // distance of 250 gives 50 / 200 = 0.25, stored as 64. A vertex without a positive rhw, or an
    // empty range, gets 255, which is no fog. The colour bits of specular are kept.
    void ApplyFog(CTLVertex* vertices, int count) override
    {
        const float range = fogEnd_ - fogStart_;
        for (int i = 0; i < count; ++i) {
            CTLVertex& v = vertices[i];
            float factor = 1.0f;
            if (v.rhw > 0.0f && depthToW_ != 0.0f && range > 0.0f) {
                float distance = 1.0f / v.rhw / depthToW_;
                const float f = (fogEnd_ - distance) / range;
                factor = f >= 0.0f ? (f <= 1.0f ? f : 1.0f) : 0.0f; // not a number: all fog
            }
            uint32_t fog = static_cast<uint32_t>(std::lround(factor * 255.0f));
            v.specular = (v.specular & 0x00FFFFFFu) | (fog << 24);
        }
    }

    // Drops triangles whose corners share an outside plane, copies those with no code set and cuts
    // the rest plane by plane into a fan. One triangle can become several, so outIndices must not
    // overlap indices that are still to be read.
    void ClipTriangles(CTLVertex* vertices, uint8_t* codes, const uint16_t* indices, uint16_t* outIndices,
                       int& vertexCount, int& indexCount) override
    {
        int written = 0;
        for (int t = 0; t + 2 < indexCount; t += 3) {
            const uint16_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
            if ((codes[a] & codes[b] & codes[c]) != 0)
                continue;
            if ((codes[a] | codes[b] | codes[c]) == 0) {
                outIndices[written++] = a;
                outIndices[written++] = b;
                outIndices[written++] = c;
                continue;
            }
            // New vertices are numbered in 16 bits: a triangle that could need more is dropped.
            if (vertexCount > 0xFFFF - 12)
                continue;
            uint16_t polygon[16] = {a, b, c};
            int n = 3;
            // The codes only choose which planes to test; PlaneDistance decides what is cut, so a
            // corner within the side margin is kept.
            const uint8_t mask = codes[a] | codes[b] | codes[c];
            for (int plane = 0; plane < 6 && n >= 3; ++plane) {
                if ((mask & (1u << plane)) == 0)
                    continue;
                uint16_t next[16];
                int m = 0;
                for (int i = 0; i < n && m < 15; ++i) {
                    const uint16_t cur = polygon[i], nxt = polygon[(i + 1) % n];
                    const float dc = PlaneDistance(vertices[cur], plane, wide_, high_);
                    const float dn = PlaneDistance(vertices[nxt], plane, wide_, high_);
                    if (dc >= 0.0f)
                        next[m++] = cur;
                    if ((dc >= 0.0f) != (dn >= 0.0f) && m < 15) {
                        // Cut from the lower-numbered end, so that two triangles sharing this edge
                        // make the same vertex and no crack opens between them.
                        const bool forward = cur < nxt;
                        const uint16_t from = forward ? cur : nxt, to = forward ? nxt : cur;
                        const float df = forward ? dc : dn, dt = forward ? dn : dc;
                        // One distance is at least 0 and the other below it, so the divisor is not
                        // 0: 3 and -1 give 3 / 4 = 0.75.
                        vertices[vertexCount] = LerpTLVertex(vertices[from], vertices[to], df / (df - dt));
                        codes[vertexCount] = 0;
                        next[m++] = static_cast<uint16_t>(vertexCount++);
                    }
                }
                std::copy(next, next + m, polygon);
                n = m;
            }
            for (int i = 2; i < n; ++i) {
                outIndices[written++] = polygon[0];
                outIndices[written++] = polygon[i - 1];
                outIndices[written++] = polygon[i];
            }
        }
        indexCount = written;
    }

    // Projects each centre once and builds an upright square around it, so all four corners share
    // depth and rhw. Codes come from the finished pixel positions, with the same half-open ranges
    // as the planes in ClipTriangleToScreen: x above 0 and up to width.
    int TransformSprites(const float* transposed, const CSprite* sprites, CTLVertex* out, uint8_t* codes,
                         int count) override
    {
        float m[16];
        TransposeMatrix4(m, transposed);
        const float width = halfWidth_ * 2.0f, height = halfHeight_ * 2.0f;
        bool anyCut = false, anyOn = false;
        for (int k = 0; k < count; ++k) {
            const CSprite& sprite = sprites[k];
            float p[4];
            TransformPoint4(m, sprite.x, sprite.y, sprite.z, p);
            CTLVertex* corner = out + 4 * k;
            uint8_t* code = codes + 4 * k;
            if (!(p[3] > 0.0f)) {
                // Behind the eye (or not a number): no screen position, dropped by its depth.
                for (int i = 0; i < 4; ++i) {
                    corner[i].x = corner[i].y = 0.0f;
                    corner[i].z = -1.0f;
                    corner[i].rhw = 0.0f;
                    code[i] = CLIP_NEAR;
                }
                continue;
            }
            const CTransformedVertex centre = ToScreen(p);
            // The projection scale and the division by w turn the radius into pixels: size 2,
            // scale 1, w 10 and a half width of 320 give 2 * 0.1 * 320 = 64.
            const float hx = sprite.size * scaleX_ * centre.rhw * halfWidth_;
            const float hy = sprite.size * scaleY_ * centre.rhw * halfHeight_;
            const float xs[4] = {centre.x - hx, centre.x + hx, centre.x + hx, centre.x - hx};
            const float ys[4] = {centre.y - hy, centre.y - hy, centre.y + hy, centre.y + hy};
            uint8_t all = 0xFF, any = 0;
            for (int i = 0; i < 4; ++i) {
                corner[i].x = xs[i];
                corner[i].y = ys[i];
                corner[i].z = centre.z;
                corner[i].rhw = centre.rhw;
                uint8_t c = 0;
                // The negated comparisons also set the code when a coordinate is not a number,
                // where a plain x <= 0 would let it through.
                if (!(xs[i] > 0.0f))
                    c |= CLIP_LEFT;
                if (!(xs[i] <= width))
                    c |= CLIP_RIGHT;
                if (!(ys[i] > 0.0f))
                    c |= CLIP_TOP;
                if (!(ys[i] <= height))
                    c |= CLIP_BOTTOM;
                if (!(centre.z > 0.0f))
                    c |= CLIP_NEAR;
                if (!(centre.z <= 1.0f))
                    c |= CLIP_FAR;
                code[i] = c;
                all &= c;
                any |= c;
            }
            // No single edge has all four corners beyond it, so the sprite may touch the screen
            // and the batch cannot be dropped.
            if (all == 0)
                anyOn = true;
            if (any != 0)
                anyCut = true;
        }
        if (!anyOn)
            return VISIBLE_OUTSIDE;
        return anyCut ? VISIBLE_PARTLY : VISIBLE_INSIDE;
    }

private:
    template <class Fn>
    static void ForEachPosition(const CPositionBlock* blocks, int blockCount, Fn fn)
    {
        for (int i = 0; i < blockCount * 4; ++i)
            fn(blocks[i / 4].x[i % 4], blocks[i / 4].y[i % 4], blocks[i / 4].z[i % 4]);
    }

    // For matrices that already include the viewport. A w of 0 gives rhw 0 and so a vertex of
    // zeros instead of infinities.
    CTransformedVertex Divide(const float p[4]) const
    {
        float rhw = p[3] != 0.0f ? 1.0f / p[3] : 0.0f;
        return {p[0] * rhw, p[1] * rhw, p[2] * rhw, rhw};
    }

    // For clip-space points: divides by w, then applies the viewport. y is negated because it
    // grows upward in clip space and downward on the screen.
    CTransformedVertex ToScreen(const float p[4]) const
    {
        float rhw = p[3] != 0.0f ? 1.0f / p[3] : 0.0f;
        return {p[0] * rhw * halfWidth_ + halfWidth_, -p[1] * rhw * halfHeight_ + halfHeight_, p[2] * rhw, rhw};
    }

    // Writes clip-space positions and codes first, then decides for the whole batch. Only when no
    // code is set does the second loop replace the positions with screen ones; after any other
    // result out still holds clip space with w in rhw, so the caller must look at the return value
    // before using it. An empty batch counts as inside.
    template <class Fn>
    int TransformClip(const float*, int count, CTransformedVertex* out, uint8_t* codes, Fn transform)
    {
        uint8_t all = 0xFF, any = 0;
        for (int i = 0; i < count; ++i) {
            float p[4];
            transform(i, p);
            out[i] = {p[0], p[1], p[2], p[3]};
            codes[i] = ComputeClipCode(p[0], p[1], p[2], p[3]);
            all &= codes[i];
            any |= codes[i];
        }
        if (count > 0 && all != 0)
            return VISIBLE_OUTSIDE;
        if (any != 0)
            return VISIBLE_PARTLY;
        for (int i = 0; i < count; ++i) {
            const float p[4] = {out[i].x, out[i].y, out[i].z, out[i].rhw};
            out[i] = ToScreen(p);
        }
        return VISIBLE_INSIDE;
    }

    float halfWidth_ = 0.0f, halfHeight_ = 0.0f;
    float wide_ = 1.0f, high_ = 1.0f; // the side planes' reach: |x| <= wide w, |y| <= high w
    float ambient_[3] = {0, 0, 0};
    // w per unit of eye depth; at 0 ApplyFog cannot recover a distance and leaves the vertices
    // unfogged.
    float depthToW_ = 1.0f;
    float scaleX_ = 1.0f, scaleY_ = 1.0f;
    float fogStart_ = 0.0f, fogEnd_ = 0.0f;
};

} // namespace

std::unique_ptr<ITLPipeline> GetTLPipeline() { return std::make_unique<CSoftwareTLPipeline>(); }
