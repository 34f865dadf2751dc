// Triangles that share their edges leave neither gap nor overlap: a mesh that reaches past every side
// of the clip draws each pixel centre inside the clip exactly once, and nothing outside it, on every
// instruction set, alone and in bands of threads. Drawn adding one to the pixel, so a pixel drawn twice
// or never shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/SoftwareRasterizer.h"
#include "platform/raster/RasterThreads.h"
#include "RasterTestFrame.h"

namespace {

struct SCoverageMesh {
    std::vector<RasterVertex> vertices;
    std::vector<uint16_t> corners;

    int Add(float x, float y)
    {
        RasterVertex v{};
        v.x = x;
        v.y = y;
        v.z = 0.5f;
        v.rhw = 1.0f;
        v.diffuse = 0x00000001; // one step of blue
        v.specular = 0xFF000000;
        vertices.push_back(v);
        return static_cast<int>(vertices.size()) - 1;
    }
    void Triangle(int a, int b, int c)
    {
        corners.push_back(static_cast<uint16_t>(a));
        corners.push_back(static_cast<uint16_t>(b));
        corners.push_back(static_cast<uint16_t>(c));
    }
};

// A grid from well outside the target to well past it, its inner points moved by up to a fifth of a
// cell (slopes of every kind, and long edges over many rows), some of them onto pixel centres, rows
// and columns so that edges run along rows of centres; each cell split by one of its diagonals.
SCoverageMesh CoverageGrid(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> jitter(-0.2f, 0.2f);
    SCoverageMesh mesh;
    constexpr int kColumns = 11, kRows = 9;
    const float cellX = (static_cast<float>(width) + 40.0f) / (kColumns - 1);
    const float cellY = (static_cast<float>(height) + 40.0f) / (kRows - 1);
    for (int j = 0; j < kRows; ++j)
        for (int i = 0; i < kColumns; ++i) {
            float x = -20.0f + static_cast<float>(i) * cellX, y = -20.0f + static_cast<float>(j) * cellY;
            if (i > 0 && j > 0 && i + 1 < kColumns && j + 1 < kRows) {
                x += jitter(random) * cellX;
                y += jitter(random) * cellY;
                const int tie = static_cast<int>(random() % 4);
                if (tie == 1)
                    x = static_cast<float>(static_cast<int>(x));
                else if (tie == 2)
                    y = static_cast<float>(static_cast<int>(y));
                else if (tie == 3)
                    x = static_cast<float>(static_cast<int>(x)), y = static_cast<float>(static_cast<int>(y));
            }
            mesh.Add(x, y);
        }
    for (int j = 0; j + 1 < kRows; ++j)
        for (int i = 0; i + 1 < kColumns; ++i) {
            const int a = j * kColumns + i, b = a + 1, c = a + kColumns, d = c + 1;
            if ((i + j + static_cast<int>(random() % 2)) % 2 == 0) {
                mesh.Triangle(a, b, d);
                mesh.Triangle(a, d, c);
            } else {
                mesh.Triangle(a, b, c);
                mesh.Triangle(b, d, c);
            }
        }
    return mesh;
}

// A fan of slivers about a point inside the target, its rim far outside: every triangle shares the
// centre, and most are thinner than a pixel over most of their rows.
SCoverageMesh CoverageFan(int width, int height, int spokes)
{
    SCoverageMesh mesh;
    const int centre = mesh.Add(static_cast<float>(width) * 0.43f + 0.3f, static_cast<float>(height) * 0.57f + 0.2f);
    const float radius = static_cast<float>(width + height) * 4.0f;
    for (int k = 0; k < spokes; ++k) {
        const float angle = 6.2831853f * (static_cast<float>(k) + 0.37f * static_cast<float>(k % 3)) / static_cast<float>(spokes);
        mesh.Add(mesh.vertices[0].x + radius * std::cos(angle), mesh.vertices[0].y + radius * std::sin(angle));
    }
    for (int k = 0; k < spokes; ++k)
        mesh.Triangle(centre, 1 + k, 1 + (k + 1) % spokes);
    return mesh;
}

TEST(RasterCoverageTest, TrianglesThatShareEdgesDrawEveryPixelInsideTheClipOnce)
{
    // Large enough that the threads are given the draw.
    constexpr int kWidth = 200, kHeight = 150;
    const RECT clip{7, 5, 189, 141};
    RasterState state;
    state.gouraud = false;
    state.blend = true;
    state.srcBlend = D3DBLEND_ONE;
    state.destBlend = D3DBLEND_ONE;
    struct SCase {
        std::string name;
        SCoverageMesh mesh;
    };
    const std::vector<SCase> cases = {{"grid 1", CoverageGrid(kWidth, kHeight, 1)},
                                      {"grid 2", CoverageGrid(kWidth, kHeight, 2)},
                                      {"grid 3", CoverageGrid(kWidth, kHeight, 3)},
                                      {"fan of slivers", CoverageFan(kWidth, kHeight, 240)}};
    std::vector<RasterPath> paths = {RasterPath::SSE2};
    if (RasterBestPath() == RasterPath::AVX2)
        paths.push_back(RasterPath::AVX2);
    const RasterPath before = RasterPathInUse();
    RasterThreads threads(4);
    threads.FixWidth(4);
    for (const SCase& c : cases)
        for (const RasterPath path : paths)
            for (RasterThreads* pool : {static_cast<RasterThreads*>(nullptr), &threads}) {
                SCOPED_TRACE(c.name + (path == RasterPath::AVX2 ? ", AVX2" : ", SSE2") + (pool ? ", threads" : ", alone"));
                ASSERT_TRUE(SetRasterPath(path));
                RasterTestFrame frame(kWidth, kHeight, RasterColourFormat::X8R8G8B8, 4);
                frame.target.clip = clip;
                RasterizeTriangles(frame.target, state, c.mesh.vertices.data(), c.mesh.corners.data(),
                                   static_cast<int>(c.mesh.corners.size()), pool);
                int wrong = 0;
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x) {
                        const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                        const int drawn = frame.colour[static_cast<size_t>(y * frame.target.pitch + 4 * x)];
                        if (drawn != (inside ? 1 : 0) && ++wrong <= 5)
                            ADD_FAILURE() << "pixel " << x << ", " << y << " drawn " << drawn << " times";
                    }
                EXPECT_EQ(wrong, 0);
            }
    SetRasterPath(before);
}

} // namespace
