// Writers of small mesh entries with known values, for the tests and the fuzz seeds.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "models/fig/FigEntry.h"

struct SFigTestBounds {
    float centre[3];
    float boxMin[3];
    float boxMax[3];
    float radius;
};

// One mesh with 1 (plain), 6 (other layout) or 8 ("FIG8") variants of its positions and bounds.
struct SFigTestMesh {
    char version = '1';                                  // '8': eight variants
    std::vector<SFigTestBounds> bounds;                  // one per variant
    std::vector<std::vector<CVector>> vertices;          // [variant][vertex], a multiple of 4 vertices
    std::vector<CPositionBlock> normals;
    std::vector<CTexCoord> texCoords;
    std::vector<uint16_t> indices;
    std::vector<CCorner> corners;
    std::vector<CFigExtraValue> extras;
    uint32_t materialType = 17;
    uint32_t textureType = 3;
    uint32_t field28 = 0;
    uint32_t records = 0; // the 52-byte records of the other layout
};

class CFigTestWriter {
public:
    std::vector<uint8_t> bytes;
    template <class T>
    void Put(const T& v)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
    template <class T>
    void PutAll(const std::vector<T>& values)
    {
        for (const T& v : values)
            Put(v);
    }
};

inline void WriteTestBoundsVariants(CFigTestWriter& w, const SFigTestMesh& mesh)
{
    for (const auto& b : mesh.bounds)
        for (float v : b.centre)
            w.Put(v);
    for (const auto& b : mesh.bounds)
        for (float v : b.boxMin)
            w.Put(v);
    for (const auto& b : mesh.bounds)
        for (float v : b.boxMax)
            w.Put(v);
    for (const auto& b : mesh.bounds)
        w.Put(b.radius);
}

inline void WriteTestPositionVariants(CFigTestWriter& w, const SFigTestMesh& mesh)
{
    size_t blocks = mesh.vertices.empty() ? 0 : mesh.vertices[0].size() / 4;
    for (size_t block = 0; block < blocks; ++block)
        for (int axis = 0; axis < 3; ++axis)
            for (const auto& variant : mesh.vertices)
                for (int lane = 0; lane < 4; ++lane) {
                    const CVector& v = variant[block * 4 + lane];
                    w.Put(axis == 0 ? v.x : axis == 1 ? v.y : v.z);
                }
}

// "FIG" + version byte; the version byte '8' wants eight variants, any other one.
inline std::vector<uint8_t> WriteTestFig(const SFigTestMesh& mesh)
{
    CFigTestWriter w;
    w.bytes = {'F', 'I', 'G', static_cast<uint8_t>(mesh.version)};
    uint32_t blocks = mesh.vertices.empty() ? 0 : static_cast<uint32_t>(mesh.vertices[0].size() / 4);
    w.Put(blocks);
    w.Put(static_cast<uint32_t>(mesh.normals.size()));
    w.Put(static_cast<uint32_t>(mesh.texCoords.size()));
    w.Put(static_cast<uint32_t>(mesh.indices.size()));
    w.Put(static_cast<uint32_t>(mesh.corners.size()));
    w.Put(static_cast<uint32_t>(mesh.extras.size()));
    w.Put(mesh.field28);
    w.Put(mesh.materialType);
    w.Put(mesh.textureType);
    WriteTestBoundsVariants(w, mesh);
    WriteTestPositionVariants(w, mesh);
    w.PutAll(mesh.normals);
    w.PutAll(mesh.texCoords);
    w.PutAll(mesh.indices);
    w.PutAll(mesh.corners);
    w.PutAll(mesh.extras);
    return w.bytes;
}

// The six-variant layout.
inline std::vector<uint8_t> WriteTestMesh6(const SFigTestMesh& mesh)
{
    CFigTestWriter w;
    w.Put(mesh.materialType);
    w.Put(mesh.textureType);
    WriteTestBoundsVariants(w, mesh);
    w.Put(static_cast<uint32_t>(mesh.vertices.empty() ? 0 : mesh.vertices[0].size() / 4));
    WriteTestPositionVariants(w, mesh);
    w.Put(static_cast<uint32_t>(mesh.normals.size()));
    w.PutAll(mesh.normals);
    w.Put(static_cast<uint32_t>(mesh.texCoords.size()));
    w.PutAll(mesh.texCoords);
    w.Put(mesh.records);
    for (uint32_t i = 0; i < mesh.records * 52; ++i)
        w.Put(static_cast<uint8_t>(i));
    w.Put(static_cast<uint32_t>(mesh.corners.size()));
    w.PutAll(mesh.corners);
    w.Put(static_cast<uint32_t>(mesh.extras.size()));
    w.PutAll(mesh.extras);
    w.Put(static_cast<uint32_t>(mesh.indices.size()));
    w.PutAll(mesh.indices);
    return w.bytes;
}

// A quad (two triangles, one block of four vertices) in the given number of variants: variant v
// moves every vertex by v in x, 10 v in y and 100 v in z and grows the bounds likewise.
inline SFigTestMesh MakeTestQuad(int variants, char version = '1')
{
    SFigTestMesh mesh;
    mesh.version = version;
    const CVector base[4] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}};
    for (int v = 0; v < variants; ++v) {
        std::vector<CVector> vs;
        for (const CVector& b : base)
            vs.push_back({b.x + v, b.y + 10.0f * v, b.z + 100.0f * v + 0.25f});
        mesh.vertices.push_back(vs);
        float f = static_cast<float>(v);
        mesh.bounds.push_back({{0.5f + f, 0.5f + 10 * f, 100 * f}, {-0.5f, -0.5f - f, 0}, {0.5f, 0.5f + f, 0}, 0.75f + f});
    }
    CPositionBlock normal{};
    for (int lane = 0; lane < 4; ++lane) {
        normal.z[lane] = 1.0f;
        normal.w[lane] = 0.5f; // not 1.0, to see that it is copied as stored
    }
    mesh.normals.push_back(normal);
    mesh.texCoords = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    mesh.indices = {0, 1, 2, 1, 3, 2};
    mesh.corners = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    mesh.extras = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    return mesh;
}

inline std::vector<uint8_t> WriteTestLink(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    CFigTestWriter w;
    w.Put(static_cast<uint32_t>(pairs.size()));
    for (const auto& [part, parent] : pairs) {
        w.Put(static_cast<uint32_t>(part.size()));
        w.bytes.insert(w.bytes.end(), part.begin(), part.end());
        w.Put(static_cast<uint32_t>(parent.size()));
        w.bytes.insert(w.bytes.end(), parent.begin(), parent.end());
    }
    return w.bytes;
}
