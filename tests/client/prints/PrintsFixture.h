// A client world on the sample island, drawn into a small frame, with prints databases of the
// tests' own: every tile class has records whose values tell the class and the weather apart.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "client/Camera.h"
#include "client/WorldClient.h"
#include "client/prints/PrintsDatabase.h"
#include "client/terrain/Terrain.h"
#include "core/streams/MemoryStream.h"
#include "game/server/ZoneStartBlock.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"
#include "support/QuietFatalReports.h"

namespace prints_fixtures {

constexpr float kPi = 3.14159265358979f;
constexpr int kFrameWidth = 160;
constexpr int kFrameHeight = 120;

// Dry: opacity 0.5, life 100 + class, fade 10; wet: opacity 0.25, life 200 + class, fade 20. The
// blood table's lives are 1000 higher, the fire table's 2000.
inline void FillTable(std::vector<CPrintRecord>& table, int32_t lifeBase)
{
    table.assign(16, CPrintRecord());
    for (int c = 0; c < 16; ++c) {
        table[static_cast<size_t>(c)].dry = {0.5f, lifeBase + 100 + c, 10};
        table[static_cast<size_t>(c)].wet = {0.25f, lifeBase + 200 + c, 20};
    }
}

class PrintsWorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_OldSettings = g_settings;
        m_OldPrints = g_printsDatabase;
        const std::string game = std::string(BRANTOVELLE_GAME_DIR) + "/";
        g_settings.resourcesPath = game + "res/";
        g_settings.workPath = game;
        g_settings.audio = 0;
        g_settings.enableBloodprints = g_settings.enableFootprints = g_settings.enableFireprints = 1;
        settings = g_settings;
        CSettings video;
        video.videoWidth = kFrameWidth;
        video.videoHeight = kFrameHeight;
        video.videoColorDepthInBits = 32;
        video.fullScreen = 0;
        display.SetCameraFrustum(settings.nearClipDistance, settings.farClipDistance, kPi / 3.5f);
        ASSERT_TRUE(display.Create(video));
        display.SetActive(true);
        ASSERT_TRUE(client.Create(settings));
        client.InitGraphics(&display);
        camera.InitFromSettings(g_settings, settings.nearClipDistance, settings.farClipDistance, kPi / 3.5f);
        camera.SetLocked(false);
        client.SetCamera(&camera);
        client.SetTimeOfDay(12.0f);
        CPrintsDatabase& db = g_printsDatabase;
        FillTable(db.bloodTable, 1000);
        FillTable(db.fireTable, 2000);
        db.footTable.assign(16, CFootPrintRecord());
        for (int c = 0; c < 16; ++c) {
            db.footTable[static_cast<size_t>(c)].dry = {0.5f, 100 + c, 10};
            db.footTable[static_cast<size_t>(c)].wet = {0.25f, 200 + c, 20};
        }
    }
    void TearDown() override
    {
        client.SetCamera(nullptr);
        client.Destroy();
        display.Release();
        g_printsDatabase = m_OldPrints;
        g_settings = m_OldSettings;
    }
    bool LoadIsland()
    {
        CMemoryStream block;
        CZoneStartBlock::WriteHead(block, 100, "island.mpr", "island.mob", {}, 0);
        block.WriteInt32(0);
        block.WriteInt32(0);
        block.Seek(0);
        return client.LoadZone(block);
    }
    // The middle of the island.
    CVector Middle() const
    {
        const CTerrain& terrain = *client.GetTerrain();
        return {terrain.GetWidth() * 0.5f, terrain.GetHeightExtent() * 0.5f, 0.0f};
    }
    int TileClass(float x, float y) { return client.GetTerrain()->GetTileClass(x, y); }

    CQuietFatalReports quiet;
    CSettings m_OldSettings;
    CPrintsDatabase m_OldPrints;
    CSettings settings;
    CD3DVisualizator display;
    CCamera camera;
    CWorldClient client;
};

} // namespace prints_fixtures
