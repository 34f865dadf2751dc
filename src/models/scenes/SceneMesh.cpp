/*
 * Reworks the mesh of a scene object from the lists in its file into the arrays a figure takes.
 * Points and coordinates are first split or welded, with face numbers and morph frames renumbered
 * to match; then positions and normals are packed in blocks of four, and the faces become distinct
 * corners plus an index list. The steps share the object and build on each other: the corners need
 * the normal numbers that the normals step writes into the faces, and each step expects face
 * numbers that fit the current lists.
 */
#include "models/scenes/SceneMesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

#include "render/TrianglePlane.h"

namespace {

float SceneDistance(const CVector& a, const CVector& b)
{
    const CVector d{a.x - b.x, a.y - b.y, a.z - b.z};
    return d.Length();
}

float SceneDistance2(const CTexCoord& a, const CTexCoord& b)
{
    const float ds = a.s - b.s;
    const float dt = a.t - b.t;
    return std::sqrt(ds * ds + dt * dt);
}

// Keeps the first of every run of close values: kept[j] is the kept number of value j.
template <class T, class Distance>
std::vector<T> WeldList(const std::vector<T>& values, std::vector<uint32_t>& kept, Distance distance)
{
    std::vector<T> result;
    kept.resize(values.size());
    // Each value is compared with the kept ones, not with its neighbour, so small steps do not add
    // up: of 0, 0.6 and 1.2 tolerances the second joins the first, but the third is kept.
    for (size_t j = 0; j < values.size(); ++j) {
        size_t k = 0;
        // Written as "not closer" so that a NaN distance matches nothing and the value is kept as
        // an entry of its own.
        while (k < result.size() && !(distance(values[j], result[k]) < kSceneWeldTolerance))
            ++k;
        if (k == result.size())
            result.push_back(values[j]);
        kept[j] = static_cast<uint32_t>(k);
    }
    return result;
}

// Blocks of four lanes; every lane starts as fill and the fourth row as 1.0.
std::vector<CPositionBlock> SceneBlocks(const std::vector<CVector>& values, const CVector& fill, const CVector* tail)
{
    // Rounds up: 5 values take 2 blocks, with 3 spare lanes in the second, and no values take
    // none.
    std::vector<CPositionBlock> blocks((values.size() + 3) / 4);
    for (size_t i = 0; i < blocks.size() * 4; ++i) {
        // Spare lanes take the tail when one is given, otherwise the fill.
        const CVector& v = i < values.size() ? values[i] : (tail != nullptr ? *tail : fill);
        CPositionBlock& block = blocks[i / 4];
        block.x[i % 4] = v.x;
        block.y[i % 4] = v.y;
        block.z[i % 4] = v.z;
        block.w[i % 4] = 1.0f;
    }
    return blocks;
}

} // namespace

// Gives each pair of position and texture coordinate that a grouped face uses a vertex of its own,
// so that one number serves both lists. Position 2 used with coordinates 3 and 7 becomes two
// vertices. Vertices are numbered in order of first use, and positions that no grouped face uses
// are dropped.
void SplitByTexCoord(CSceneObject& object, std::vector<CAMFMorphFrame>& morphFrames)
{
    const bool hasTexCoords = !object.texCoords.empty();
    std::unordered_map<uint64_t, uint32_t> pairs;
    std::vector<CVector> positions;
    std::vector<CTexCoord> texCoords;
    std::vector<uint32_t> origins;
    // A face that two groups list is renumbered once: a second pass would take its new numbers for
    // old ones.
    std::vector<bool> renumbered(object.faces.size());
    for (const CAMFGroup& group : object.groups) {
        for (uint32_t f : group.faces) {
            if (renumbered[f])
                continue;
            renumbered[f] = true;
            CAMFFace& face = object.faces[f];
            for (int k = 0; k < 3; ++k) {
                const uint32_t p = face.p[k];
                const uint32_t t = hasTexCoords ? face.t[k] : 0;
                // Distinct for each pair as long as t stays below 65536: p = 2 and t = 3 give
                // 131075.
                const uint64_t key = static_cast<uint64_t>(p) * 65536 + t;
                // The number offered is the current vertex count, which is right only because the
                // three lists below grow together whenever a pair is new.
                auto [it, added] = pairs.try_emplace(key, static_cast<uint32_t>(positions.size()));
                if (added) {
                    positions.push_back(object.positions[p]);
                    texCoords.push_back(hasTexCoords ? object.texCoords[t] : CTexCoord{0.0f, 0.0f});
                    origins.push_back(p);
                }
                face.p[k] = face.t[k] = it->second;
            }
        }
    }
    object.positions = std::move(positions);
    object.texCoords = std::move(texCoords);
    for (CAMFMorphFrame& frame : morphFrames) {
        // Each new vertex takes the morph vertex of the position it came from; a frame too short
        // to have it supplies a default vector.
        std::vector<CVector> vertices(origins.size());
        for (size_t n = 0; n < origins.size(); ++n)
            vertices[n] = origins[n] < frame.vertices.size() ? frame.vertices[origins[n]] : CVector{};
        frame.vertices = std::move(vertices);
    }
}

// Positions and texture coordinates are welded separately, so a face's p and t remain independent
// numbers. Both lists of kept numbers are indexed by the old numbers, hence each face entry is
// translated exactly once.
void WeldSceneObject(CSceneObject& object, std::vector<CAMFMorphFrame>& morphFrames)
{
    std::vector<uint32_t> keptPositions;
    std::vector<uint32_t> keptTexCoords;
    std::vector<CVector> positions = WeldList(object.positions, keptPositions, SceneDistance);
    for (CAMFMorphFrame& frame : morphFrames) {
        std::vector<CVector> vertices(positions.size());
        // Where positions merge, the last of their morph vertices stays, while the position list
        // keeps the first point.
        for (size_t j = 0; j < frame.vertices.size() && j < keptPositions.size(); ++j)
            vertices[keptPositions[j]] = frame.vertices[j];
        frame.vertices = std::move(vertices);
    }
    object.texCoords = WeldList(object.texCoords, keptTexCoords, SceneDistance2);
    object.positions = std::move(positions);
    for (CAMFFace& face : object.faces) {
        for (int k = 0; k < 3; ++k) {
            if (face.p[k] < keptPositions.size())
                face.p[k] = keptPositions[face.p[k]];
            if (face.t[k] < keptTexCoords.size())
                face.t[k] = keptTexCoords[face.t[k]];
        }
    }
}

// Spare lanes repeat position 0, so the padding adds no point that the mesh lacks.
void BuildScenePositionBlocks(CSceneObject& object)
{
    const CVector first = object.positions.empty() ? CVector{} : object.positions[0];
    object.positionBlocks = SceneBlocks(object.positions, first, nullptr);
}

// Sums the plane normals of the faces around each position and scales the sum to length 1. Face
// positions must lie within the position list, as they index it unchecked.
void BuildSceneNormals(CSceneObject& object)
{
    const size_t count = object.positions.size();
    std::vector<CVector> sums(count);
    for (CAMFFace& face : object.faces) {
        CTrianglePlaneRecord plane{static_cast<int32_t>(face.p[0]), static_cast<int32_t>(face.p[1]),
                                   static_cast<int32_t>(face.p[2]), {}, 0.0f};
        ComputeTrianglePlane(plane, object.positions.data());
        face.normal = plane.normal;
        face.d = plane.d;
        // A position used twice by one face still takes the face's normal once.
        for (int k = 0; k < 3; ++k) {
            bool earlier = (k > 0 && face.p[k] == face.p[0]) || (k > 1 && face.p[k] == face.p[1]);
            if (!earlier)
                CVector::Accumulate(sums[face.p[k]], face.normal);
        }
    }
    object.normals.resize(count);
    for (size_t k = 0; k < count; ++k) {
        const float length = sums[k].Length();
        // Opposite faces can cancel out, and an unused position has no sum at all; the test avoids
        // dividing by a length near zero.
        if (length > kSceneWeldTolerance)
            CVector::Scaled(object.normals[k], sums[k], 1.0f / length);
        else
            object.normals[k] = {};
    }
    // There is one normal per position, so both go by the same number.
    for (CAMFFace& face : object.faces)
        std::copy(std::begin(face.p), std::end(face.p), std::begin(face.n));
    // Spare lanes repeat the last normal; the padding in BuildSceneCorners can point at them.
    const CVector* last = object.normals.empty() ? nullptr : &object.normals.back();
    object.normalBlocks = SceneBlocks(object.normals, {1.0f, 0.0f, 0.0f}, last);
}

// Sorts the distinct triples of position, normal and texture coordinate into the corner list, then
// looks up each face corner's place in it. Two triangles sharing an edge, with one coordinate per
// point, give 4 corners and 6 indices. Indices have 16 bits, so a mesh may have at most 65536
// distinct corners.
void BuildSceneCorners(CSceneObject& object)
{
    using Triple = std::tuple<uint16_t, uint16_t, uint16_t>;
    std::vector<Triple> triples;
    std::vector<std::pair<uint16_t, uint16_t>> pairs;
    for (const CAMFFace& face : object.faces) {
        for (int k = 0; k < 3; ++k) {
            triples.emplace_back(face.p[k], face.n[k], face.t[k]);
            pairs.emplace_back(face.p[k], face.n[k]);
        }
    }
    std::sort(triples.begin(), triples.end());
    triples.erase(std::unique(triples.begin(), triples.end()), triples.end());
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());

    object.corners.clear();
    for (const Triple& t : triples)
        object.corners.push_back({std::get<0>(t), std::get<1>(t), std::get<2>(t)});
    // The corners are sorted and distinct, so the first equal corner is the one a search finds.
    object.indices.clear();
    for (const CAMFFace& face : object.faces) {
        for (int k = 0; k < 3; ++k) {
            const Triple key(face.p[k], face.n[k], face.t[k]);
            object.indices.push_back(static_cast<uint16_t>(std::lower_bound(triples.begin(), triples.end(), key) - triples.begin()));
        }
    }
    object.extras.clear();
    for (const auto& [position, normal] : pairs)
        object.extras.push_back({position, normal});
    // Fills up to a multiple of four by repeating the last position with rising normal numbers.
    // With 5 positions, all in use, (4, 4) is followed by (4, 5), (4, 6) and (4, 7), which are the
    // spare lanes holding copies of normal 4.
    while (!object.extras.empty() && object.extras.size() % 4 != 0) {
        CFigExtraValue next = object.extras.back();
        ++next.normal;
        object.extras.push_back(next);
    }
}

void BuildSceneBounds(CSceneObject& object)
{
    object.bounds = {};
    if (object.positions.empty())
        return; // no positions, empty bounds
    // Starts inside out, so that the first position sets both corners.
    CVector low{FLT_MAX, FLT_MAX, FLT_MAX};
    CVector high{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const CVector& v : object.positions) {
        low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
        high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
    }
    CFigureBounds& b = object.bounds;
    b.centre = {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
    const CVector half{(high.x - low.x) / 2, (high.y - low.y) / 2, (high.z - low.z) / 2};
    // Half the box's diagonal, so the sphere encloses the whole box and can reach beyond the
    // farthest vertex. A box from (0, 0, 0) to (6, 8, 0) has its centre at (3, 4, 0) and radius 5.
    b.radius = half.Length();
    // The box corners are stored relative to the centre: (-3, -4, 0) and (3, 4, 0) in that
    // example.
    b.boxMin = {low.x - b.centre.x, low.y - b.centre.y, low.z - b.centre.z};
    b.boxMax = {high.x - b.centre.x, high.y - b.centre.y, high.z - b.centre.z};
}
