// Gathers the parts of world triangles that lie under a square texture projected along a direction
// (the receivers of a unit's shadow): clipped to the square and to a near plane, each vertex with the
// square's texture coordinates.
#pragma once
#include <cstdint>

#include "core/math/Vector.h"
#include "render/AlignedArray.h"
#include "render/RenderTypes.h"

class CProjectedMeshBuilder {
public:
    // frame: a matrix whose translation column is the square's corner O (s = t = 0), whose third column
    // ends the s axis and whose first column ends the t axis.
    void Begin(CAlignedArray<CPositionBlock>* positions, CAlignedArray<CTexCoord>* texCoords,
               CAlignedArray<uint16_t>* indices, const float* frame, const CVector& direction,
               const CVector& position, float size);
    bool TouchesSphere(const CVector& centre, float radius) const;
    // Room for 3n more vertices and indices.
    void Reserve(int n);
    void AddTriangle(const CVector& a, const CVector& b, const CVector& c);
    void Finish();

    int GetVertexCount() const { return vertexCount_; }
    int GetIndexCount() const { return indexCount_; }

    CVector sAxis, tAxis, direction, origin, steepDirection;
    float sOffset = 0, tOffset = 0, nearOffset = 0, sLength = 0, tLength = 0;
    CVector requestedDirection, requestedPosition;

private:
    struct Vertex {
        float value[5]; // x, y, z, s, t
    };
    // Distance of a vertex to the plane of a clipping stage; inside is >= 0.
    float Distance(const Vertex& v, int stage) const;
    void ClipStage(const Vertex tri[3], int stage);
    void Emit(const Vertex tri[3]);

    CAlignedArray<CPositionBlock>* positions_ = nullptr;
    CAlignedArray<CTexCoord>* texCoords_ = nullptr;
    CAlignedArray<uint16_t>* indices_ = nullptr;
    int vertexCount_ = 0, indexCount_ = 0;
};
