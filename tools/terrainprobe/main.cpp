// Prints what the client's terrain answers at points of a zone map archive: the ground height, the
// water depth, the tile class and the border fog.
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

namespace {

// The probe draws nothing: tile textures are registered without their pictures.
class CProbeTextures : public CTerrainTextureSource {
public:
    bool HasTextureFile(const std::string&) override { return false; }
    CTexture* RequestTexture(int32_t, const std::string&) override
    {
        m_Textures.push_back(std::make_unique<CTexture>());
        m_Textures.back()->AddRef();
        return m_Textures.back().get();
    }
    int LoadTexture(CTexture*) override { return 1; }
    CMaterial* CreateMaterial(int32_t) override
    {
        m_Materials.push_back(std::make_unique<CMaterial>());
        m_Materials.back()->AddRef();
        return m_Materials.back().get();
    }

private:
    std::vector<std::unique_ptr<CTexture>> m_Textures;
    std::vector<std::unique_ptr<CMaterial>> m_Materials;
};

int Usage(FILE* out)
{
    std::fprintf(out, "usage: terrainprobe <zone.mpr> x y [x y ...]\n"
                      "Prints the ground height, water depth, tile class and border fog at each point.\n");
    return out == stdout ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return Usage(stdout);
    if (argc < 4 || (argc - 2) % 2 != 0)
        return Usage(stderr);
    CProbeTextures textures;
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
        terrain.GetGroundAndWater(x, y, ground, depth);
        std::printf("%g %g: ground %.4f depth %.4f class %d fog %d\n", static_cast<double>(x), static_cast<double>(y),
                    static_cast<double>(ground), static_cast<double>(depth), terrain.GetTileClass(x, y),
                    terrain.GetBorderFog(CVector{x, y, ground}));
    }
    return 0;
}
