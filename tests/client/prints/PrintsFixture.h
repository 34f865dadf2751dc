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
#include "render/Visualizator.h"
#include "runtime/Settings.h"
#include "support/IslandClientView.h"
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
        m_OldPrints = g_printsDatabase;
        g_settings.enableBloodprints = g_settings.enableFootprints = g_settings.enableFireprints = 1;
        settings = g_settings;
        ASSERT_TRUE(view.Open(kFrameWidth, kFrameHeight));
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
    void TearDown() override { g_printsDatabase = m_OldPrints; }
    bool LoadIsland() { return view.LoadZone(); }
    // The middle of the island.
    CVector Middle() const
    {
        const CTerrain& terrain = *client.GetTerrain();
        return {terrain.GetWidth() * 0.5f, terrain.GetHeightExtent() * 0.5f, 0.0f};
    }
    int TileClass(float x, float y) { return client.GetTerrain()->GetTileClass(x, y); }

    CQuietFatalReports quiet;
    CPrintsDatabase m_OldPrints;
    CIslandClientView view;
    CSettings settings;
    CD3DVisualizator& display = view.display;
    CCamera& camera = view.camera;
    CWorldClient& client = view.client;
};

} // namespace prints_fixtures
