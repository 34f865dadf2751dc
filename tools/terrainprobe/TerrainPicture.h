// A top-down picture of a zone's terrain through the real renderer on the headless software device:
// the camera straight above a point looking down, the ground drawn, then the water blended over it
// by its alpha. The terrain tests compare it with a stored checksum; the probe writes it as a
// picture file.
//
//   CTerrainPictureView view(256);                  // the visualizator and the texture managers
//   view.Terrain().LoadMap("island.mpr", "Oltra", false);
//   rendertest::SceneImage image;
//   view.DrawTopDown(32, 32, 40, image);            // 1 when both layers drew
#pragma once
#include <memory>
#include <string>

#include "client/terrain/Terrain.h"
#include "client/terrain/TerrainTextureSource.h"
#include "render/Visualizator.h"
#include "render/materials/Light.h"
#include "render/materials/Material.h"
#include "render/textures/TextureManager.h"
#include "rendertest/RenderScenes.h"

class CTerrainPictureView {
public:
    // A window of width x height pixels (square: side); the textures come from the settings'
    // resources path (its "textures.res"), as in the game. False from Ready when the device failed.
    explicit CTerrainPictureView(int side) : CTerrainPictureView(side, side) {}
    CTerrainPictureView(int width, int height);
    ~CTerrainPictureView();
    CTerrainPictureView(const CTerrainPictureView&) = delete;
    CTerrainPictureView& operator=(const CTerrainPictureView&) = delete;

    bool Ready() const { return m_Ready; }
    CTerrain& Terrain() { return m_Terrain; }
    CD3DVisualizator& Visualizator() { return m_Visualizator; }
    // The camera at (x, y, height) looking straight down, north (+y) up, a 90 degree view; the
    // client's camera is put there too, for the levels of detail.
    void LookDown(float x, float y, float height);
    // The camera at (x, y, height) looking north, pitched down by the angle (radians).
    void LookAlong(float x, float y, float height, float pitch);
    // Lights the terrain with a white ambient light and no sun, so the pictures show the textures'
    // own colours.
    void LightEvenly();
    // Lights it as a clear afternoon does: the sun from the south-west, 40 degrees up, and a grey
    // ambient light, so that slopes show.
    void LightBySun();
    // LookDown, the view area, both layers drawn and the frame read back. 1 when both drew.
    int DrawTopDown(float x, float y, float height, rendertest::SceneImage& out);
    // The square (0, 0)-(side, side) of the ground, seen from far above through a narrow view so
    // that hills hardly lean: the picture's edges are the square's, north up. 1 when both layers drew.
    int DrawSquare(float side, rendertest::SceneImage& out);

private:
    int m_Width;
    int m_Height;
    float m_ViewAngle;
    bool m_Ready = false;
    CD3DVisualizator m_Visualizator;
    CTextureManager m_Textures;
    CMaterialManager m_Materials;
    std::unique_ptr<CManagedTerrainTextures> m_Source;
    CTerrain m_Terrain;
    CLight m_Sun;
};
