// The ground of the zone that the client world shows: a height field of 32 x 32 unit sectors with
// tiled textures, an optional surface layer (water, swamp, lava) above the ground, per-vertex
// lighting and point lights. It is loaded from the zone's map archive (".mpr"): the descriptor
// "<base>.MP" at once, the sectors "<base><column><row>.SEC" lazily through a cache of recently
// used sectors.
//
//   CTerrain terrain;  terrain.Init();
//   terrain.SetTextureSource(&textures);                 // the client world's managers
//   terrain.LoadMap("maps\\island.mpr", "Oltra", false); // 1, or 0 (archive or texture missing)
//   float z = terrain.GetHeight(10.5f, 20.25f, 0);
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/terrain/TerrainAmbient.h"
#include "client/terrain/TerrainFiles.h"
#include "client/terrain/TerrainSector.h"
#include "core/objects/PlacedObject.h"
#include "core/resources/MappedResource.h"

class CD3DVisualizator;
class CLight;
class CMaterial;
class CTexture;
class CTerrainTextureSource;

struct SVertexTiles {
    int32_t count = 0;
    int32_t tiles[4] = {};
};

// Sector columns and rows of a rectangle, and the local vertex range in its first and last ones.
struct SSectorRect {
    int firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
    int firstLocalColumn = 0, firstLocalRow = 0, lastLocalColumn = 0, lastLocalRow = 0;
};

// A ground triangle for the view's decals and shadows.
class CTriangleCollector {
public:
    virtual ~CTriangleCollector() = default;
    virtual void Reserve(size_t entries) = 0;
    virtual void AddTriangle(const CVector& a, const CVector& b, const CVector& c) = 0;
    // The direction the view's corners slide along as the level drops.
    CVector direction;
};

float PlaneHeight(const CVector& a, const CVector& b, const CVector& c, float x, float y);

class CTerrain : public CPlacedObject {
public:
    static constexpr uint32_t kWaterAnimation = 1;
    static constexpr uint32_t kTileAnimation = 2;
    static constexpr uint32_t kBorderFog = 4;
    static constexpr uint32_t kAmbientSounds = 8;
    static constexpr uint32_t kSelfShadowing = 16;
    static constexpr int32_t kTileTextureType = 11;
    // Sectors unused for this many frames may be reused or deleted.
    static constexpr int kCacheFrames = 240;

    CTerrain();
    ~CTerrain() override;

    int Init() override;
    void Done() override;
    int Segment() override;
    const char* GetClassName() const override { return "CTerrain"; }
    ClassId GetClassId() const override { return ClassId::CTerrain; }

    void Reset();
    // The client world's texture and material managers; borrowed.
    void SetTextureSource(CTerrainTextureSource* source) { m_TextureSource = source; }

    int LoadMap(const std::string& archivePath, const std::string& islandName, bool dungeon);

    // Ambient sounds of the ground around the listener, while flag kAmbientSounds is set.
    void SetSoundHost(ITerrainSoundHost* host) { m_SoundHost = host; }
    void UpdateAmbientSounds();
    // Clears kAmbientSounds and stops the loops; setting the flag again starts them afresh.
    void StopAmbientSounds();
    void CountAmbientDaySounds();
    const std::array<SAmbientLoop, kAmbientLoopSlots>& GetAmbientLoops() const { return m_AmbientLoops; }
    void UnloadMap();
    int LoadTileTextures(int textureCount);
    // 18 floats: nine u, then nine v.
    const float* GetTileUV(int rotation, int tile, int slot) const;
    static void BuildTileUV(float out[18], int rotation, int column, int row, float s, float e, bool numbered);
    // The texture slot and the tile within it of a tile index; false when no slot holds it.
    bool GetTileSlot(int index, int& slot, int& tile) const;
    // Class 0..15 of a tile index (15 past the tile count).
    int GetTileClassOf(int index) const;
    int GetTileFrames(int index) const;
    void BuildVertexTiles();
    void BuildWavePhases();

    CTerrainSector* GetSector(int column, int row, uint32_t state, bool load);

    // Queries.
    const CVector* GetVertex(int x, int y, int layer);
    float GetHeight(float x, float y, int layer);
    void GetGroundAndWater(float x, float y, float& ground, float& depth);
    int GetTileClass(float x, float y);
    int GetBorderFog(const CVector& point) const;
    // 255 inside the area a band of width d short of the map's border, falling linearly to 0 across
    // the band; the border fog is this with the fog's distance.
    int GetEdgeFade(const CVector& point, float d) const;
    void CollectViewTriangles(CTriangleCollector& collector, const float matrix[3][4]);

    // Lighting.
    void SetLighting(CLight* sun, const float ambient[4]);
    void SetLightingPeriod(int ticks);
    bool IsSunlit(const CVector& position);
    void AddLight(CLight* light);
    void RemoveLight(CLight* light);
    void MoveLight(CLight* light, const CVector& offset);
    SSectorRect GetLightRect(const CLight& light, const CVector* offset) const;
    static SSectorRect MakeSectorRect(int columns, int rows, int a, int b, int c, int d);
    void LinkLight(CTerrainSector& sector, CLight* light, const CVector& position, const SSectorRect& rect, bool remove);
    void RelightRect(const SSectorRect& rect);
    void ApplyLightsToSector(CTerrainSector& sector);

    // Drawing: the sectors around a point, then the ground before the objects and the water after
    // them. 1, or 0 when no map is loaded or a draw failed.
    void SetViewArea(float x, float y, float radius);
    int DrawGround(CD3DVisualizator& context);
    int DrawWater(CD3DVisualizator& context);
    int DrawSlots(CD3DVisualizator& context, int firstSlot, int lastSlot);
    void ChooseSectorLOD(CTerrainSector& sector);
    // The view area: rows first..last, each from the first to the last column (none when empty).
    int GetViewFirstRow() const { return m_ViewFirstRow; }
    int GetViewLastRow() const { return m_ViewLastRow; }
    int GetViewFirstColumn() const { return m_ViewFirstColumn; }
    int GetViewLastColumn() const { return m_ViewLastColumn; }

    // Wind and waves: force 0..1 and a direction along which the waves run.
    void SetWindForce(float force);
    void SetWind(const CVector& direction, float force);
    float GetWindForce() const { return m_WindForce; }
    const CVector& GetWindSteps() const { return m_WindDirection; }
    float GetWaveFactor() const { return m_WaveFactor; }
    float GetWavePhase() const { return m_WavePhase; }
    float GetPhaseSpeed() const { return m_PhaseSpeed; }
    // One period of the sine over 512 entries; the argument in radians.
    float Sine(float a) const { return m_Sine[static_cast<size_t>(std::lround(a * 256.0f / 3.14159265358979f)) & 511]; }
    // The client's time in ticks (tick and fraction) that moves the waves sideways; the client world
    // hands it over every frame.
    void SetClientTime(float ticks) { m_ClientTime = ticks; }
    float GetClientTime() const { return m_ClientTime; }

    // Surface materials.
    void SetMaterialLevel(int material, float level);
    std::vector<float>& GetMaterialLevels(int column, int row);

    bool IsLoaded() const { return m_Loaded != 0; }
    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }
    int GetColumns() const { return m_Columns; }
    int GetRows() const { return m_Rows; }
    float GetWidth() const { return m_Width; }
    float GetHeightExtent() const { return m_Height; }
    float GetHeightScale() const { return m_HeightScale; }
    int GetTextureCount() const { return m_TextureCount; }
    int GetLTextureCount() const { return m_LTextureCount; }
    int GetTilesPerRow() const { return m_TilesPerRow; }
    int GetTilesPerTexture() const { return m_TilesPerTexture; }
    const std::string& GetBaseName() const { return m_BaseName; }
    const std::string& GetArchivePath() const { return m_ArchivePath; }
    const std::string& GetZoneKind() const { return m_ZoneKind; }
    const std::vector<STerrainMaterial>& GetMaterials() const { return m_Materials; }
    const std::vector<int>& GetTileClasses() const { return m_TileClasses; }
    const std::vector<CTexture*>& GetTextures() const { return m_Textures; }
    const SVertexTiles& GetVertexTiles(int i, int j) const { return m_VertexTiles[static_cast<size_t>(j * 33 + i)]; }
    int GetFrameStamp() const { return m_FrameStamp; }
    size_t GetCachedSectorCount() const { return m_Cache.size(); }
    const std::list<CTerrainSector*>& GetCache() const { return m_Cache; }
    const float* GetAmbient() const { return m_Ambient; }
    CLight* GetSun() const { return m_Sun; }
    int GetLightingPeriod() const { return m_LightingPeriod; }
    int GetRelightCountdown() const { return m_RelightCountdown; }
    const float* GetSunSlopes() const { return m_SunSlopes; }
    int GetSunStepX() const { return m_SunStepX; }
    int GetSunStepY() const { return m_SunStepY; }
    size_t GetLightCount() const { return m_Lights.size(); }
    bool HasLight(int32_t key) const { return m_Lights.count(key) != 0; }
    const float* GetWavePhases() const { return m_WavePhases.data(); }
    // The vertex being lit, for IsSunlit.
    void SetLitVertex(CTerrainSector* sector, int column, int row)
    {
        m_LitSector = sector;
        m_LitColumn = column;
        m_LitRow = row;
    }

private:
    // Pushes the draw matrix, draws the slots and pops it again.
    int DrawLayer(CD3DVisualizator& context, int firstSlot, int lastSlot);
    void DeleteSectors();
    void FreeUVTables();
    void StopAmbientLoops();

    float m_DrawMatrix[4][4] = {};
    uint32_t m_Flags = 0;
    float m_WorldMatrix[4][4] = {};
    std::vector<CTexture*> m_Textures;
    std::vector<CMaterial*> m_MaterialRefs;
    std::string m_BaseName = "none";
    std::string m_ArchivePath;
    int m_Loaded = 0;
    int m_Columns = -1;
    int m_Rows = -1;
    float m_Width = 0;
    float m_Height = 0;
    float m_HeightScale = 0;
    int m_TextureSize = 0;
    int m_TextureCount = 0;
    int m_TileSize = 0;
    int m_TilesPerRow = 0;
    int m_TilesPerTexture = 0;
    std::vector<STerrainMaterial> m_Materials;
    std::vector<int> m_TileClasses;
    std::vector<int> m_TileFrames;
    CMappedResource m_Archive;
    // Per rotation: the numbered textures' table and the "L" textures' table.
    std::vector<float> m_UVTables[4];
    std::vector<float> m_LUVTables[4];
    std::vector<SVertexTiles> m_VertexTiles;
    std::vector<CTerrainSector*> m_Grid;
    std::list<CTerrainSector*> m_Cache;
    int m_FrameStamp = 1;
    int m_LightingPeriod = -1;
    int m_RelightCountdown = -1;
    float m_Ambient[4] = {};
    // dz/dx, dx/dz, dz/dy, dy/dz
    float m_SunSlopes[4] = {};
    int m_SunStepX = 0;
    int m_SunStepY = 0;
    CTerrainSector* m_LitSector = nullptr;
    int m_LitColumn = 0;
    int m_LitRow = 0;
    CLight* m_Sun = nullptr;
    struct SRegisteredLight {
        CLight* light = nullptr;
        SSectorRect rect;
    };
    std::unordered_map<int32_t, SRegisteredLight> m_Lights;
    CVector m_WindDirection{0.0f, 0.0f, 1.0f};
    float m_WaveFactor = 0;
    float m_WindForce = 0;
    float m_WavePhase = 0;
    float m_PhaseSpeed = 0;
    std::vector<float> m_WavePhases;
    std::array<float, 512> m_Sine{};
    std::string m_ZoneKind = "none";
    int m_LTextureCount = 0;
    std::vector<std::vector<float>> m_MaterialLevels;
    CTerrainTextureSource* m_TextureSource = nullptr;
    int m_ViewFirstRow = 0;
    int m_ViewLastRow = -1;
    int m_ViewFirstColumn = 0;
    int m_ViewLastColumn = -1;
    float m_ClientTime = 0;
    ITerrainSoundHost* m_SoundHost = nullptr;
    std::array<SAmbientLoop, kAmbientLoopSlots> m_AmbientLoops{};
};
