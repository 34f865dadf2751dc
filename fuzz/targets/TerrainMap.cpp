// A zone map archive loaded into the client's terrain: the descriptor at once, then every sector
// through the queries that load and light them.
#include "FuzzTarget.h"
#include "FuzzZoneMap.h"
#include "client/terrain/Terrain.h"
#include "client/terrain/TerrainTextureSource.h"
#include "render/materials/Light.h"
#include "render/materials/Material.h"
#include "render/textures/Texture.h"

namespace {

// The input is written out as a map archive and loaded by path, since LoadMap takes a file. A map
// that loads gets a sun and an ambient colour, and then a corner of its sectors is fetched lit and
// queried for ground, water and tile class. The seeds are a small map built in code and a sample
// map of the game.
void Run(const uint8_t* data, size_t size)
{
    const std::string path = FuzzScratchFile("terrain.mpr");
    WriteFuzzScratchFile(path, data, size);
    // Declared before the terrain, which is given its address, so that it is destroyed after it.
    CBlankTerrainTextures textures(true);
    CTerrain terrain;
    terrain.Init();
    terrain.SetTextureSource(&textures);
    if (terrain.LoadMap(path, "Oltra", false) != 1)
        return;
    CLight sun;
    sun.Init();
    sun.SetDirection({1.0f, 1.0f, 1.0f}, {-0.5f, -0.3f, -0.8f});
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    terrain.SetLightingPeriod(0);
    terrain.SetLighting(&sun, ambient);
    // At most 4 by 4 sectors are visited, which bounds the time of a run however large a map the
    // input declares.
    const int columns = std::min(terrain.GetColumns(), 4);
    const int rows = std::min(terrain.GetRows(), 4);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            terrain.GetSector(c, r, CTerrainSector::kLit, true);
            // One point per sector, off the whole coordinates: column 1 gives x = 39.3 and row 2
            // gives y = 75.6.
            const float x = 32.0f * static_cast<float>(c) + 7.3f;
            const float y = 32.0f * static_cast<float>(r) + 11.6f;
            float ground = 0;
            float depth = 0;
            terrain.GetGroundAndWater(x, y, ground, depth);
            terrain.GetTileClass(x, y);
        }
}

void Seeds(CFuzzSeeds& seeds)
{
    CZoneMap map = FuzzZoneMap();
    map.textureSize = 256;
    map.tileSize = 32;
    map.framePairs = {{1, 3}};
    // Has to come after the map's fields are set and before AddTo puts the map into the archive.
    map.ComputeNormals();
    CResWriter archive;
    map.AddTo(archive);
    const std::string path = FuzzScratchFile("terrain-seed.mpr");
    archive.Write(path);
    seeds.Add("one-sector", CFuzzSeeds::ReadFile(path));
    seeds.Add("island", seeds.GameFile("island.mpr"));
}

const CFuzzTarget target("TerrainMap", Run, Seeds);

} // namespace
