// A client world created on the sample installation, and objects that count their ticks.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/WorldClient.h"
#include "core/objects/BaseManager.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"
#include "support/QuietFatalReports.h"
#include "world/objects/Object3D.h"

namespace client_world_fixtures {

// Ticks until its budget is spent, then asks to leave the ticking list.
class CTicker : public CBaseObject {
public:
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "CTicker"; }
    ClassId GetClassId() const override { return ClassId::CParty; }
    int Segment() override
    {
        ++ticks;
        return ticks < budget ? 1 : 0;
    }
    int ticks = 0;
    int budget = 1000;
};

class CTickerManager : public CBaseManager {
public:
    CBaseObject* CreateInstance(int32_t) override { return new CTicker; }
    const char* GetClassName() const override { return "CTickerManager"; }
    ClassId GetClassId() const override { return ClassId::CParty; }
    CTicker* Make()
    {
        auto* ticker = static_cast<CTicker*>(RegisterInstant(1, -1));
        ticker->AddRef();
        return ticker;
    }
};

class ClientWorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_OldResources = g_settings.resourcesPath;
        g_settings.resourcesPath = std::string(BRANTOVELLE_GAME_DIR) + "/res/";
        settings.resourcesPath = g_settings.resourcesPath;
        settings.workPath = std::string(BRANTOVELLE_GAME_DIR) + "/";
        ASSERT_TRUE(client.Create(settings));
        tickers.Create(nullptr);
    }
    void TearDown() override
    {
        client.Destroy();
        tickers.DestroyAll();
        g_settings.resourcesPath = m_OldResources;
    }

    // A renderer for the tests that draw or load pictures; declared first, so it outlives the world.
    CD3DVisualizator* Display()
    {
        if (!m_Display) {
            m_Display = std::make_unique<CD3DVisualizator>();
            CSettings video;
            video.videoWidth = 64;
            video.videoHeight = 48;
            EXPECT_TRUE(m_Display->Create(video));
        }
        return m_Display.get();
    }

    CQuietFatalReports quiet;
    std::unique_ptr<CD3DVisualizator> m_Display;
    CSettings settings;
    CWorldClient client;
    CTickerManager tickers;

private:
    std::string m_OldResources;
};

class CGridObject : public CObject3D {
public:
    const char* GetClassName() const override { return "CGridObject"; }
    ClassId GetClassId() const override { return ClassId::CStone; }
};

// An object of the grids, held by the test so that the grids' counts show.
inline std::unique_ptr<CObject3D> MakeObject(float x, float y)
{
    std::unique_ptr<CObject3D> object = std::make_unique<CGridObject>();
    object->AddRef();
    object->m_LocalPosition = {x, y, 0.0f};
    return object;
}

} // namespace client_world_fixtures
