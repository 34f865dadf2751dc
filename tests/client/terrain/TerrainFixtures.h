// Small zone maps for the terrain tests, written by the zone map writer from analytic height
// functions, and a texture source that hands out textures without pictures.
#pragma once
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/Camera.h"
#include "client/terrain/Terrain.h"
#include "client/terrain/TerrainTextureSource.h"
#include "render/materials/Material.h"
#include "render/textures/Texture.h"
#include "runtime/Settings.h"
#include "support/QuietFatalReports.h"
#include "support/TempDir.h"
#include "writers/ResWriter.h"
#include "writers/ZoneMapWriter.h"

namespace terrain_fixtures {

// Records what the terrain asks; the pictures named in files exist, any other does not.
class CRecordingTextures : public CTerrainTextureSource {
public:
    std::set<std::string> files;
    std::vector<std::string> requested;
    std::string failing;

    bool HasTextureFile(const std::string& name) override { return files.count(name) != 0; }
    CTexture* RequestTexture(int32_t, const std::string& name) override
    {
        requested.push_back(name);
        textures.push_back(std::make_unique<CTexture>());
        textures.back()->AddRef();
        return textures.back().get();
    }
    int LoadTexture(CTexture* texture) override
    {
        return requested.empty() || texture != textures.back().get() || requested.back() != failing ? 1 : 0;
    }
    CMaterial* CreateMaterial(int32_t) override
    {
        materials.push_back(std::make_unique<CMaterial>());
        materials.back()->AddRef();
        return materials.back().get();
    }

    std::vector<std::unique_ptr<CTexture>> textures;
    std::vector<std::unique_ptr<CMaterial>> materials;
};

constexpr float kScale = 51.1f;

// The height the terrain reads back for a height the writer stored.
inline float Quantized(float h)
{
    return static_cast<float>(std::lround(h / kScale * 65535.0f)) * kScale * terrain::kHeightUnit;
}

// A map of columns x rows sectors with the ground from height(x, y), one texture, tile classes
// 0..63 by index, tiles painted by tile(tx, ty).
inline CZoneMap MakeMap(int columns, int rows, const std::function<float(int, int)>& height,
                        const std::function<uint16_t(int, int)>& tile = nullptr)
{
    CZoneMap map("zone", columns, rows, kScale);
    map.textureSize = 256;
    map.tileSize = 32;
    map.tileLimit = 1;
    for (int i = 0; i < 64; ++i)
        map.tileTypes.push_back(static_cast<uint8_t>(i % 16));
    map.materialKinds = {2};
    map.materialLooks = {CZoneMap::SLook{0.2f, 0.4f, 0.6f, 0.5f, 2.0f, 0.3f}};
    for (int y = 0; y < map.GetVerticesY(); ++y)
        for (int x = 0; x < map.GetVerticesX(); ++x)
            map.SetGround(x, y, height(x, y));
    for (int ty = 0; ty < 16 * rows; ++ty)
        for (int tx = 0; tx < 16 * columns; ++tx)
            map.SetTile(tx, ty, tile ? tile(tx, ty) : static_cast<uint16_t>((tx + ty) % 64));
    map.ComputeNormals();
    return map;
}

struct CMapFile {
    TempDir dir;
    std::string path;

    explicit CMapFile(const CZoneMap& map, const std::function<void(CResWriter&)>& extra = nullptr)
    {
        path = dir.File("zone.mpr");
        CResWriter archive;
        if (extra)
            extra(archive);
        else
            map.AddTo(archive);
        archive.Write(path);
    }
};

// Settings pointing at the sample installation's textures, and the camera, put back afterwards.
struct CSampleGameSetUp {
    CQuietFatalReports quiet;
    CSettings savedSettings = g_settings;
    CVector savedEye = g_camera.m_LocalPosition;
    std::string game = BRANTOVELLE_GAME_DIR;
    CSampleGameSetUp()
    {
        g_settings.workPath = game + "/";
        g_settings.resourcesPath = game + "/res/";
        g_settings.textureQuality = 0;
    }
    ~CSampleGameSetUp()
    {
        g_settings = savedSettings;
        g_camera.m_LocalPosition = savedEye;
    }
};

} // namespace terrain_fixtures
