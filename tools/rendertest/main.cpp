// rendertest: draws the canonical scenes of the software device and writes each as a picture, with
// its checksum, so that a person can look at what the rasterizer does.
#include <cstdio>
#include <cstring>
#include <string>

#include "rendertest/RenderScenes.h"

int main(int argc, char** argv)
{
    std::string folder = ".";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("Usage: rendertest [FOLDER]\n"
                        "Renders the software device's test scenes (fill rule, z overlap, alpha test, fog ramp,\n"
                        "multi-pass effects, a mesh crossing the near plane, culling, textured, mip-mapped and\n"
                        "clamped surfaces) headless and writes each\n"
                        "to FOLDER/<scene>.bmp (default: the current folder), printing its checksum.\n");
            return 0;
        }
        folder = argv[i];
    }
    int failures = 0;
    for (const std::string& name : rendertest::SceneNames()) {
        rendertest::SceneImage image;
        const std::string path = folder + "/" + name + ".bmp";
        if (!rendertest::RenderScene(name, image) || !rendertest::WriteBmp(path, image)) {
            std::fprintf(stderr, "rendertest: %s could not be rendered or written to %s\n", name.c_str(), path.c_str());
            ++failures;
            continue;
        }
        std::printf("%-12s 0x%08X  %s\n", name.c_str(), image.checksum, path.c_str());
    }
    return failures == 0 ? 0 : 1;
}
