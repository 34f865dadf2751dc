// Writes zone map archives (".mpr"): a resource archive holding the map descriptor "<name>.MP" and
// one terrain sector "<name><column><row>.SEC" per 64 x 64 AI cells. The server's AI map reads them
// now and the client's terrain later, so the writer fills in every field the readers take.
//
// Descriptor (little-endian): magic 0xCE4AF672, float height scale, int32 sectors in x and y, int32
// tile limit (the number of numbered tile textures; tile indices below 64 x limit are valid), int32
// texture size in texels at 20, int32 tile-type count at 24, int32 tile size in texels at 28, uint16
// material count at 32, int32 count of animation frame pairs at 34; then 44-byte material records
// (int32 kind: 2 and 3 are water, 4 keeps the ground's x and y; float red, green, blue, opacity,
// brightness, wave amplitude; the rest 0), 4 bytes per tile index (its AI tile type, which is also
// its terrain tile class) and 4 bytes per frame pair (uint16 tile index, uint16 frame count).
//
// Sector: magic 0xCF4BF774, flag byte (bit 0 water layer, bit 1 underwater tiles), the ground layer
// of 33 x 33 vertices of 8 bytes (int8 x and y jitter in 1/252 units, uint16 height, height = value
// x scale / 65535, and the packed normal: bits 0-10 y x 1000 + 1000, bits 11-21 x x 1000 + 1000,
// bits 22-31 z x 1000), the water layer alike when bit 0 is set, then 16 x 16 uint16 tile words
// (bits 0-13 tile index, 14-15 quarter turns), the underwater words (bit 0 or 1) and the water
// material entries (bit 0); 0xFFFF = none. ComputeNormals fills the ground normals from the heights.
//
// Use:
//   CZoneMap map("island", 2, 2, 51.1f);
//   map.SetGround(vx, vy, 1.5f);  map.SetWater(vx, vy, 2.0f);   // world heights per vertex
//   map.SetTile(tx, ty, 3);  map.SetWaterMaterial(tx, ty, 0);   // per 4 x 4 cells
//   CResWriter archive;  map.AddTo(archive);  archive.Write("island.mpr");
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CResWriter;

struct CZoneSector {
    static constexpr int kVertices = 33;
    static constexpr int kTiles = 16;
    static constexpr uint16_t kNone = 0xFFFF;
    static constexpr uint32_t kUp = (1000u << 22) | (1000u << 11) | 1000u;

    // The packed form of a normal of about unit length.
    static uint32_t PackNormal(float x, float y, float z);

    uint16_t ground[kVertices * kVertices] = {};
    uint16_t water[kVertices * kVertices] = {};
    // Packed normals of the ground layer (straight up until set); the water layer's stay up.
    uint32_t normals[kVertices * kVertices];
    int8_t jitterX[kVertices * kVertices] = {};
    int8_t jitterY[kVertices * kVertices] = {};
    uint16_t tiles[kTiles * kTiles] = {};
    uint16_t underwater[kTiles * kTiles];
    uint16_t materials[kTiles * kTiles];
    bool hasWater = false;
    bool hasUnderwater = false;

    CZoneSector();
    std::vector<uint8_t> Write() const;
};

class CZoneMap {
public:
    static constexpr uint32_t kDescriptorMagic = 0xCE4AF672;
    static constexpr uint32_t kSectorMagic = 0xCF4BF774;

    CZoneMap(std::string name, int sectorsX, int sectorsY, float heightScale);

    // Vertices run 0..32 x sectors on each axis (a vertex on a sector border belongs to both
    // sectors); one vertex per world unit. Heights are world units, held in 0..height scale.
    void SetGround(int vx, int vy, float height);
    // Gives the vertex's sector a water layer; the water surface at the vertex.
    void SetWater(int vx, int vy, float height);
    float GetGround(int vx, int vy) const;
    // The water surface at the vertex as stored (0 where none was set).
    float GetWater(int vx, int vy) const;
    // Tile entries run 0..15 x sectors on each axis; each covers 4 x 4 AI cells.
    void SetTile(int tx, int ty, uint16_t index);
    void SetUnderwaterTile(int tx, int ty, uint16_t index);
    void SetWaterMaterial(int tx, int ty, uint16_t material);

    // How a surface material looks on the terrain; a material without one is written as zeros.
    struct SLook {
        float red = 0, green = 0, blue = 0;
        float opacity = 0;
        float brightness = 0;
        float waveAmplitude = 0;
    };

    // The AI tile type of each tile index, and the kind of each material.
    std::vector<uint8_t> tileTypes;
    std::vector<int32_t> materialKinds;
    // Parallel to materialKinds (may be shorter).
    std::vector<SLook> materialLooks;
    int32_t tileLimit = 1;
    int32_t extraCount = 0;
    // The tile textures' sizes in texels; the terrain needs both (texture size = 8 x tile size).
    int32_t textureSize = 0;
    int32_t tileSize = 0;
    // Animated tiles: (tile index, frame count); written after the tile types instead of the
    // extraCount zero entries when not empty.
    std::vector<std::pair<uint16_t, uint16_t>> framePairs;

    std::vector<uint8_t> WriteDescriptor() const;
    // Adds the descriptor and every sector to the archive.
    void AddTo(CResWriter& archive) const;
    // The ground normals of every vertex from the heights around it (central differences).
    void ComputeNormals();
    // The tile word of a tile index turned by quarter turns.
    static uint16_t TileWord(uint16_t index, int turns) { return static_cast<uint16_t>((index & 0x3FFF) | ((turns & 3) << 14)); }
    // "<name><column><row>.SEC" with three-digit numbers.
    std::string SectorName(int sx, int sy) const;
    int GetVerticesX() const { return 32 * m_SectorsX + 1; }
    int GetVerticesY() const { return 32 * m_SectorsY + 1; }
    CZoneSector& Sector(int sx, int sy) { return m_Sectors[static_cast<size_t>(sy * m_SectorsX + sx)]; }

private:
    uint16_t Raw(float height) const;
    template <class F>
    void ForVertex(int vx, int vy, F&& f);
    template <class F>
    void ForTile(int tx, int ty, F&& f);

    std::string m_Name;
    int m_SectorsX;
    int m_SectorsY;
    float m_HeightScale;
    std::vector<CZoneSector> m_Sectors;
};

// Writes "aiinfo.res" at the path: "tileDesc.reg" compiled from the source text (the format of
// data/README.md) and "normal.dat". False with the reason in error.
bool WriteAiInfo(const std::string& path, const std::string& tileDescSource, std::string& error);

// 4096 bytes of unit normals (1024 of them, x, y, z as signed bytes and a zero) for "normal.dat" in
// "aiinfo.res".
std::vector<uint8_t> MakeNormalTable();
