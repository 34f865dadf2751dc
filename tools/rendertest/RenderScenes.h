// The canonical scenes of the software device: each shows one rule of the rasterizer (fill rule,
// z overlap, alpha test, fog ramp, multi-pass effects, a mesh crossing the near plane, culling,
// textured, mip-mapped and clamped surfaces). The self-test command writes them as pictures; the
// tests check their pixels and checksums.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CDXDirect3DDevice;
class CTransformPipeline;

namespace rendertest {

constexpr int kSceneWidth = 96;
constexpr int kSceneHeight = 64;

struct SceneImage {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb; // rows top down
    uint32_t checksum = 0;      // FNV-1a of the pixels' bytes
};

// A windowed device of the scene size with a 32-bit render target and a 16-bit z-buffer; the
// caller releases it.
CDXDirect3DDevice* CreateSceneDevice(int bitsPerPixel = 32);
// The matrices of a camera at the origin looking along +z (90 degrees, near 1, far 100, fog 10..100).
void SetCamera(CTransformPipeline& pipeline, int width, int height);

// The names of the scenes, in order.
const std::vector<std::string>& SceneNames();
// Draws one scene on a fresh device and reads back the presented frame. False for an unknown name.
bool RenderScene(const std::string& name, SceneImage& out);

uint32_t Checksum(const std::vector<uint32_t>& argb);
// Writes a 32-bit picture file, through a temporary file renamed into place.
bool WriteBmp(const std::string& path, const SceneImage& image);

} // namespace rendertest
