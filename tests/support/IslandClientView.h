// The sample installation's client world as the game builds it: a renderer of a small frame, the
// client world drawing through it, a free camera, and a zone of the installation loaded through
// the zone start block a server sends. Tests and fuzz targets hold one; they set what they need of
// the settings between making it and opening it.
#pragma once
#include <string>

#include "client/Camera.h"
#include "client/WorldClient.h"
#include "client/terrain/Terrain.h"
#include "core/streams/MemoryStream.h"
#include "game/server/AppPaths.h"
#include "game/server/ZoneStartBlock.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"
#include "world/objects/MapObject.h"

class CIslandClientView {
public:
    static constexpr float kFieldOfView = 3.14159265358979f / 3.5f;

    // Points the settings and the paths at the installation; both are restored when the view goes.
    CIslandClientView()
        : m_oldSettings(g_settings), m_oldPaths(g_appPaths)
    {
        const std::string game = std::string(BRANTOVELLE_GAME_DIR) + "/";
        g_settings.resourcesPath = g_appPaths.resourcesPath = game + "res/";
        g_settings.workPath = g_appPaths.workPath = game;
        g_settings.audio = 0;
    }
    ~CIslandClientView()
    {
        Close();
        g_settings = m_oldSettings;
        g_appPaths = m_oldPaths;
    }
    CIslandClientView(const CIslandClientView&) = delete;
    CIslandClientView& operator=(const CIslandClientView&) = delete;

    // The renderer, the client world on the settings as they stand now, and the camera.
    bool Open(int width = 160, int height = 120)
    {
        CSettings video;
        video.videoWidth = width;
        video.videoHeight = height;
        video.videoColorDepthInBits = 32;
        video.fullScreen = 0;
        display.SetCameraFrustum(g_settings.nearClipDistance, g_settings.farClipDistance, kFieldOfView);
        if (!display.Create(video))
            return false;
        display.SetActive(true);
        m_open = true;
        if (!client.Create(g_settings))
            return false;
        client.InitGraphics(&display);
        camera.InitFromSettings(g_settings, g_settings.nearClipDistance, g_settings.farClipDistance, kFieldOfView);
        camera.SetLocked(false);
        client.SetCamera(&camera);
        return true;
    }
    void Close()
    {
        if (!m_open)
            return;
        m_open = false;
        client.SetCamera(nullptr);
        client.Destroy();
        display.Release();
    }

    // The zone start of a zone of the installation, with no figure sets and no unit looks.
    bool LoadZone(int32_t cave = 0, const std::string& map = "island.mpr", const std::string& objects = "island.mob")
    {
        CMemoryStream block;
        CZoneStartBlock::WriteHead(block, 100, map, objects, {}, cave);
        block.WriteInt32(0);
        block.WriteInt32(0);
        block.Seek(0);
        return client.LoadZone(block);
    }
    CTerrain& Terrain() { return *client.GetTerrain(); }
    // The point of the map at the fractions of its width and its extent, on the ground.
    CVector At(float across, float up)
    {
        const float x = Terrain().GetWidth() * across, y = Terrain().GetHeightExtent() * up;
        return {x, y, client.GetTerrainHeight(x, y)};
    }
    // An object of the class in the model's look, standing on the ground at the spot, added to the
    // client world, which holds it; null where it is not made, or cannot be dressed (it stands
    // there bare then).
    CMapObject* PlaceOnGround(ClassId kind, int32_t key, const std::string& model, const CVector& spot)
    {
        CMapObject* object = client.CreateObject(static_cast<int32_t>(kind), key);
        if (object == nullptr)
            return nullptr;
        CObjectLook look;
        look.model = model;
        const bool dressed = client.DressObject(*object, look);
        object->m_LocalPosition = {spot.x, spot.y, client.GetTerrainHeight(spot.x, spot.y)};
        client.AddObject(object);
        object->Release();
        return dressed ? object : nullptr;
    }
    // Segments of the client world, the camera following each.
    void Segments(int n)
    {
        for (int i = 0; i < n; ++i) {
            client.Segment();
            camera.Update(1.0f);
        }
    }

    // The renderer first: the world draws into it until the end.
    CD3DVisualizator display;
    CCamera camera;
    CWorldClient client;

private:
    CSettings m_oldSettings;
    CAppPaths m_oldPaths;
    bool m_open = false;
};
