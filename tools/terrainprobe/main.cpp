// Prints what the client's terrain answers at points of a zone map archive: the ground height, the
// water depth, the tile class and the border fog. "picture" draws the whole map seen from above
// through the renderer, with the tile textures of the game folder's "res\textures.res".
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/terrain/Terrain.h"
#include "client/terrain/TerrainTextureSource.h"
#include "render/materials/Material.h"
#include "render/textures/Texture.h"
#include "runtime/Settings.h"
#include "terrainprobe/TerrainPicture.h"

namespace {

// Returns the exit code along with printing, so callers can return it directly: 0 for requested
// help, 2 for wrong arguments.
int Usage(FILE* out)
{
    std::fprintf(out, "usage: terrainprobe <zone.mpr> x y [x y ...]\n"
                      "       terrainprobe picture <game folder> <zone.mpr> <picture.bmp> [pixels]\n"
                      "Prints the ground height, water depth, tile class and border fog at each point;\n"
                      "or draws the whole map from straight above, lit by an afternoon sun, into a picture\n"
                      "file (512 pixels a side unless given; the tile textures from <game folder>/res).\n");
    return out == stdout ? 0 : 2;
}

// Here argv[1] is the word "picture", so the game folder, the map and the output file are
// arguments 2 to 4.
int Picture(int argc, char** argv)
{
    if (argc < 5 || argc > 6)
        return Usage(stderr);
    const int side = argc == 6 ? std::atoi(argv[5]) : 512;
    // Also catches a size that is not a number, which atoi turns into 0.
    if (side < 16 || side > 4096) {
        std::fprintf(stderr, "terrainprobe: the picture is 16 to 4096 pixels a side\n");
        return 2;
    }
    const std::string game = std::string(argv[2]) + "/";
    // The paths must be set before the view is built and the map loaded, as the tile textures are
    // found through them.
    g_settings.workPath = game;
    g_settings.resourcesPath = game + "res/";
    g_settings.textureQuality = 0;
    CTerrainPictureView view(side);
    // Ready is asked first, so no map is loaded into a view whose device failed.
    if (!view.Ready() || view.Terrain().LoadMap(argv[3], "Tamsk", false) != 1) {
        std::fprintf(stderr, "terrainprobe: cannot open %s or its tile textures\n", argv[3]);
        return 1;
    }
    CTerrain& terrain = view.Terrain();
    view.LightBySun();
    // Every sector at its finest level, as seen close by.
    g_settings.lod1 = g_settings.lod2 = 1.0e6f;
    const float x = terrain.GetWidth() / 2.0f;
    const float y = terrain.GetHeightExtent() / 2.0f;
    // A 90 degree view takes in as much to each side as it is high.
    const float height = std::max(x, y) * 1.05f + 2.0f;
    rendertest::SceneImage image;
    // The file is written only after both the ground and the water were drawn.
    if (view.DrawTopDown(x, y, height, image) != 1 || !rendertest::WriteBmp(argv[4], image)) {
        std::fprintf(stderr, "terrainprobe: cannot draw or write %s\n", argv[4]);
        return 1;
    }
    std::printf("%s: %d x %d pixels, checksum %08x\n", argv[4], side, side, image.checksum);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return Usage(stdout);
    if (argc >= 2 && std::strcmp(argv[1], "picture") == 0)
        return Picture(argc, argv);
    // Program and map take two arguments and the rest must pair up: one point makes argc 4, while
    // 5 would leave an x without its y.
    if (argc < 4 || (argc - 2) % 2 != 0)
        return Usage(stderr);
    // Point queries need no tile images, so neither a renderer nor a texture file is set up.
    // Declared before the terrain, which gets its address, so that it is destroyed after it.
    CBlankTerrainTextures textures(false);
    CTerrain terrain;
    terrain.Init();
    terrain.SetTextureSource(&textures);
    if (terrain.LoadMap(argv[1], "Tamsk", false) != 1) {
        std::fprintf(stderr, "terrainprobe: cannot open %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %d x %d sectors, height scale %g, %d textures of %d tiles\n", argv[1], terrain.GetColumns(),
                terrain.GetRows(), static_cast<double>(terrain.GetHeightScale()), terrain.GetTextureCount(),
                terrain.GetTilesPerTexture());
    for (int i = 2; i + 1 < argc; i += 2) {
        const float x = std::strtof(argv[i], nullptr);
        const float y = std::strtof(argv[i + 1], nullptr);
        float ground = 0;
        float depth = 0;
        // Has to come before the printing, since the fog is asked for at the ground height found
        // here.
        terrain.GetGroundAndWater(x, y, ground, depth);
        std::printf("%g %g: ground %.4f depth %.4f class %d fog %d\n", static_cast<double>(x), static_cast<double>(y),
                    static_cast<double>(ground), static_cast<double>(depth), terrain.GetTileClass(x, y),
                    terrain.GetBorderFog(CVector{x, y, ground}));
    }
    return 0;
}
