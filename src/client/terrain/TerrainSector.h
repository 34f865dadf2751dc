// One 32 x 32 unit square of the terrain, as loaded from its ".SEC" entry and raised in steps:
// loaded (positions), mesh built (vertex records, tile lists, boxes) and lit (vertex colours).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "client/terrain/TerrainFiles.h"
#include "core/math/Vector.h"

class CD3DVisualizator;
class CLight;
class CMappedResource;
class CTransformPipeline;
class CTerrain;
struct SLightLink;

struct STerrainVertex {
    // A vertex on the border of two quadrants is transformed by both, and the one may lie wholly in
    // view (screen position) while the other is clipped (clip-space position and clip flags): each
    // keeps its own place, so neither overwrites what the other draws from.
    float screen[4] = {};
    float clipSpace[4] = {};
    uint8_t clipFlags = 0;
    uint32_t diffuse = 0;
    // Fog factor in the top byte, highlight colour below.
    uint32_t specular = 0;
    CVector basePosition;   // layer 2 only
    int16_t material = -1;  // layer 2 only
    float waterDepth = 0;   // layer 1 only: layer 2 z minus layer 1 z
    CVector normal;
    float staticLight[3] = {};
    float materialColour[3] = {};
    uint8_t alpha = 255;
    SLightLink* lights = nullptr;
};

struct STileVertexRef {
    STerrainVertex* vertex = nullptr;
    float u = 0;
    float v = 0;
};

struct SAnimatedTile {
    STileVertexRef* first = nullptr;
    int rotation = 0;
    int firstFrame = 0;
    int currentFrame = 0;
    int frameCount = 0;
    int restartChance = 1000;
};

struct STerrainBox {
    uint32_t flags = 0;
    CVector centre;
    CVector minimum;
    CVector maximum;
};

class CTerrainSector {
public:
    static constexpr uint32_t kLoaded = 1;
    static constexpr uint32_t kBuilt = 2;
    static constexpr uint32_t kLit = 4;
    // The frustum test's kind of box.
    static constexpr uint32_t kBoxKind = 2;

    CTerrainSector();
    ~CTerrainSector();
    CTerrainSector(const CTerrainSector&) = delete;
    CTerrainSector& operator=(const CTerrainSector&) = delete;

    // 1, or a fatal report ("Unable to locate resource: ", "Wrong format resource: ") and 0 with the
    // sector left empty.
    int Load(CMappedResource& archive, int column, int row, int textureCount, int tilesPerTexture,
             const std::string& baseName, CTerrain* terrain);
    void BuildMesh();
    // Raises the sector to the state and answers the bits of it that it has.
    uint32_t Require(uint32_t state, CTerrain& terrain);
    void Clear();
    void ResetFields();

    // Lighting: a rectangle of vertices, all of the sector's by Require.
    void LightRect(CLight* sun, CTerrain& terrain, bool dynamicOnly, int c0, int r0, int c1, int r1);
    void LightVertexStatic(CLight* sun, const CVector& position, STerrainVertex& record, CTerrain& terrain, int layer,
                           int column, int row);
    void LightVertexDynamic(const CVector& position, STerrainVertex& record, CTerrain& terrain, int layer, int column,
                            int row);
    void SetRelightCountdown(int value);
    void TickRelight();

    // Adds the terrain's queued level differences of the sector's surface materials.
    void ApplyMaterialLevels();

    // Drawing: level of detail 0 (every vertex), 1 (every second column) or 2 (every second column
    // and row); seams toward coarser neighbours; the view test, the transform of the quadrants in
    // view and the tiles of one texture slot.
    void SetLOD(int level) { m_Lod = level < 0 ? 0 : (level > 2 ? 2 : level); }
    int GetLOD() const { return m_Lod; }
    void TestVisibility(CD3DVisualizator& context);
    bool IsVisible() const { return m_Visibility == 0 || m_Visibility == 1; }
    int GetVisibility() const { return m_Visibility; }
    int GetQuadrantVisibility(int q) const { return m_QuadrantVisibility[q]; }
    void UpdateSeams();
    int GetSeam(int side) const { return m_Seams[side]; }
    int Transform(CTransformPipeline& pipeline);
    int DrawSlot(CD3DVisualizator& context, CTerrain& terrain, int slot);
    // Tile frames and the water surface of one tick.
    void Animate(CTerrain& terrain, int stamp);
    // Whether any quadrant lists a tile of the slot.
    bool HasSlotTiles(int slot) const;

    uint32_t GetState() const { return m_State; }
    void ClearState(uint32_t bits) { m_State &= ~bits; }
    int GetColumn() const { return m_Column; }
    int GetRow() const { return m_Row; }
    bool HasTwoLayers() const { return m_TwoLayers != 0; }
    bool HasSecondTiles() const { return m_SecondTiles != 0; }
    int GetLastUse() const { return m_LastUse; }
    void SetLastUse(int stamp) { m_LastUse = stamp; }
    int GetRelightCountdown() const { return m_RelightCountdown; }
    bool GetHighlight() const { return m_Highlight != 0; }

    // Local vertex (i, j) of layer 0 (ground) or 1 (surface).
    CVector& Position(int layer, int i, int j) { return m_Positions[static_cast<size_t>(layer * terrain::kLayerVertices + j * 33 + i)]; }
    const CVector& Position(int layer, int i, int j) const { return m_Positions[static_cast<size_t>(layer * terrain::kLayerVertices + j * 33 + i)]; }
    STerrainVertex& Record(int layer, int i, int j) { return m_Records[static_cast<size_t>(layer * terrain::kLayerVertices + j * 33 + i)]; }
    // Tile t of layer 0 or 1: the stored index (16383 for no tile, -1 for a surface tile without
    // material) and, for layer 1, its surface material (-1 none).
    int GetTileIndex(int layer, int t) const;
    int GetSurfaceMaterial(int t) const { return m_TileMaterials.empty() ? -1 : m_TileMaterials[static_cast<size_t>(t)]; }
    int GetTileRotation(int t) const { return m_TileRotations[static_cast<size_t>(t)]; }
    const std::array<int, 16>& GetClassCounts() const { return m_ClassCounts; }
    size_t GetSlotTileCount(int quadrant, int slot) const;
    const std::vector<STileVertexRef>& GetTileList(int quadrant, int slot) const { return m_TileLists[quadrant][static_cast<size_t>(slot)]; }
    const std::vector<uint8_t>& GetEdgeFlags(int quadrant, int slot) const { return m_EdgeFlags[quadrant][static_cast<size_t>(slot)]; }
    const std::vector<SAnimatedTile>& GetAnimatedTiles() const { return m_Animated; }
    const STerrainBox& GetBox() const { return m_Box; }
    const STerrainBox& GetQuadrantBox(int q) const { return m_QuadrantBoxes[q]; }
    float GetLowestZ() const { return m_LowestZ; }
    float GetHighestZ() const { return m_HighestZ; }
    const std::vector<uint8_t>& GetSurfaceMaterials() const { return m_SurfaceMaterials; }

private:
    const uint8_t* VertexBytes(int layer, int i, int j) const;
    const uint8_t* TileBlock(int block) const;
    // The surface materials of the layer 2 tiles touching local vertex (i, j), in touching order.
    template <class F>
    void ForTouchingMaterials(int i, int j, F&& f) const;

    uint8_t m_Highlight = 0;
    uint32_t m_State = 0;
    int m_Column = -1;
    int m_Row = -1;
    int m_TwoLayers = 0;
    int m_SecondTiles = 0;
    // The entry's bytes after the 5-byte header.
    std::vector<uint8_t> m_Data;
    CTerrain* m_Terrain = nullptr;
    int m_TextureCount = -1;
    int m_TilesPerTexture = -1;
    STerrainBox m_Box;
    int m_Visibility = 2;
    STerrainBox m_QuadrantBoxes[4];
    int m_QuadrantVisibility[4] = {2, 2, 2, 2};
    float m_LowestZ = 0;
    float m_HighestZ = 0;
    std::vector<uint8_t> m_SurfaceMaterials;
    int m_Lod = 0;
    int m_Seams[2] = {};
    std::vector<CVector> m_Positions;
    std::vector<STerrainVertex> m_Records;
    std::vector<int> m_TileIndices;
    std::array<uint8_t, 256> m_TileRotations{};
    std::vector<int> m_TileMaterials;
    std::vector<std::vector<uint8_t>> m_EdgeFlags[4];
    std::vector<std::vector<STileVertexRef>> m_TileLists[4];
    std::vector<SAnimatedTile> m_Animated;
    std::array<int, 16> m_ClassCounts{};
    int m_LastUse = 0;
    int m_RelightCountdown = 0;
};
