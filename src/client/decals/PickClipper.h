// The decal clipper: maps points to a decal's texture coordinates (two axes from its corners,
// across the projection direction) and clips triangles to 0..1 on both and to the depth plane, so
// that what lies under a rectangle of the ground becomes the decal's own geometry: vertices in blocks
// of four (x, y, z, w values grouped), one (u, v) pair per vertex and 16-bit triangle indices.
#pragma once
#include <cstdint>
#include <vector>

#include "client/terrain/Terrain.h"
#include "render/RenderTypes.h"

class CPickClipper : public CTriangleCollector {
public:
    // Empties the outputs and sets the projection. The corners are a 3 x 4 matrix whose columns 0,
    // 2 and 3 are three corners of the rectangle (column 1 is the fourth); texture u runs from
    // corner 1 to corner 0, v from corner 1 to corner 2. The depth plane goes through the origin
    // moved by 0.33 x depth along the direction: geometry behind it is cut away.
    void Begin(std::vector<CPositionBlock>* vertices, std::vector<CTexCoord>* texCoords, std::vector<uint16_t>* indices,
               const float corners[3][4], const CVector& direction, const CVector& origin, float depth);
    // True when the sphere can touch the decal.
    bool TestSphere(const CVector& centre, float radius) const;
    void Reserve(size_t entries) override;
    // A triangle of world points (the terrain's, the bridges'): clipped and appended.
    void AddTriangle(const CVector& a, const CVector& b, const CVector& c) override;
    // Trims the vertex arrays to the vertices used.
    void Finish();

    size_t GetVertexCount() const { return m_Count; }

private:
    struct SPoint {
        CVector p;
        float u, v, depth;
    };
    SPoint Map(const CVector& p) const;
    void Append(const SPoint& point);

    std::vector<CPositionBlock>* m_Vertices = nullptr;
    std::vector<CTexCoord>* m_TexCoords = nullptr;
    std::vector<uint16_t>* m_Indices = nullptr;
    size_t m_Count = 0;
    CVector m_Base;
    CVector m_AxisU, m_AxisV;
    // The inverse of the axes' Gram matrix, for (u, v) of a point across the direction.
    float m_Inverse[2][2] = {};
    CVector m_DepthPoint;
};
