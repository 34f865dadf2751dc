// Writes zone map archives (".mpr"): a resource archive holding the map descriptor "<name>.MP" and
// one terrain sector "<name><column><row>.SEC" per 64 x 64 AI cells. The server's AI map reads them
// now and the client's terrain later, so the writer fills in every field the readers take.
//
// Descriptor (little-endian): magic 0xCE4AF672, float height scale, int32 sectors in x and y, int32
// tile limit (tile indices below 64 x limit are valid), int32 at 20 (0), int32 tile-type count at 24,
// int32 at 28 (0), uint16 material count at 32, int32 extra count at 34; then 44-byte material
// records (first int32 the material kind: 2 and 3 are water), 4 bytes per tile index (first byte
// its AI tile type) and 4 bytes per extra entry.
//
// Sector: magic 0xCF4BF774, flag byte (bit 0 water layer, bit 1 underwater tiles), the ground layer
// of 33 x 33 vertices of 8 bytes (uint16 height at byte 2, height = value x scale / 65535), the water
// layer alike when bit 0 is set, then 16 x 16 uint16 tile entries, the underwater entries (bit 0 or
// 1) and the water material entries (bit 0); 0xFFFF = none.
//
// Use:
//   CZoneMap map("island", 2, 2, 51.1f);
//   map.SetGround(vx, vy, 1.5f);  map.SetWater(vx, vy, 2.0f);   // world heights per vertex
//   map.SetTile(tx, ty, 3);  map.SetWaterMaterial(tx, ty, 0);   // per 4 x 4 cells
//   CResWriter archive;  map.AddTo(archive);  archive.Write("island.mpr");
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CResWriter;

struct CZoneSector {
    static constexpr int kVertices = 33;
    static constexpr int kTiles = 16;
    static constexpr uint16_t kNone = 0xFFFF;

    uint16_t ground[kVertices * kVertices] = {};
    uint16_t water[kVertices * kVertices] = {};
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
    // Tile entries run 0..15 x sectors on each axis; each covers 4 x 4 AI cells.
    void SetTile(int tx, int ty, uint16_t index);
    void SetUnderwaterTile(int tx, int ty, uint16_t index);
    void SetWaterMaterial(int tx, int ty, uint16_t material);

    // The AI tile type of each tile index, and the kind of each material.
    std::vector<uint8_t> tileTypes;
    std::vector<int32_t> materialKinds;
    int32_t tileLimit = 1;
    int32_t extraCount = 0;

    std::vector<uint8_t> WriteDescriptor() const;
    // Adds the descriptor and every sector to the archive.
    void AddTo(CResWriter& archive) const;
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
