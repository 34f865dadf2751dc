// A print on the ground: a small textured quad laid on the terrain (and the bridges), fitted to its
// shape, that may spread for a while, lives a number of ticks, fades out at the end of its life and
// is then removed. The client world keeps one list per kind (blood, foot, fire) and updates them
// every tick; the render pass draws them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/RenderTypes.h"

class CDataStream;
class CTexture;
class CWorldClient;

class CTerrainPrint {
public:
    // The texture type of the print atlases.
    static constexpr int32_t kTextureType = 6;

    explicit CTerrainPrint(CWorldClient* world, float x = 0.0f, float y = 0.0f);
    // A copy has the same fields, its own reference on the texture and no mesh yet.
    CTerrainPrint(const CTerrainPrint& other);
    CTerrainPrint& operator=(const CTerrainPrint&) = delete;
    virtual ~CTerrainPrint();

    // One tick: grows by the growth, loses one tick of life and fades in its last fade ticks.
    // Answers the life left; the owner removes a print that answers 0.
    virtual int Update();
    virtual bool Load(CDataStream& stream);
    virtual void Save(CDataStream& stream) const;
    // Fits the mesh when needed and draws it; 1 for a print that is not visible.
    int Draw();

    // The fitted mesh: the quad laid on the ground, raised by 0.01, its texture coordinates in the
    // atlas cell. Rebuilt when the print changed shape.
    void FitMesh();

    bool built = false;
    bool visible = false;
    float x = 0.0f, y = 0.0f;
    float halfSizeX = 0.0f, halfSizeY = 0.0f;
    float growth = 0.0f;
    int16_t life = 0;
    std::string textureName;
    float cellU = 0.0f, cellV = 0.0f, cellWidth = 1.0f, cellHeight = 1.0f;
    float textureTurn = 0.0f;
    float angle = 0.0f;
    uint8_t borderFog = 255;
    float alpha = 1.0f;
    float baseAlpha = 0.0f;
    uint32_t colour = 0xFFFFFFFFu;
    int32_t fadeTicks = 0;
    std::vector<CPositionBlock> meshVertices;
    std::vector<CTexCoord> meshTexCoords;
    std::vector<uint16_t> meshIndices;

    CTexture* GetTexture() const { return m_Texture; }
    CWorldClient* GetWorld() const { return m_World; }

protected:
    // Takes the texture of the name from the world's texture manager, made and loaded when none
    // exists yet.
    void TakeTexture(const std::string& name);
    // A quarter turn count 0..3 drawn as the C runtime's rand() does.
    static int RandomQuarter();

private:
    CWorldClient* m_World;
    CTexture* m_Texture = nullptr; // counted
};
