/*
 * Loads a zone's archive into the cell grid and answers point questions about height, water, tile
 * type and steepness. Load checks the descriptor, sizes the grid, lets ReadSector fill heights,
 * depths and surface words sector by sector, and only then has passability, search engines, graph
 * and object grid set up over those cells. The point queries find their cell with CellOf and
 * divide heights by m_HeightFactor, which Load sets, to get back to world units. RebuildGraph
 * renews the coarse graph around a changed rectangle.
 */
#include "ai/navigation/map/AIMap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/Settings.h"
#include "core/base/ReportError.h"
#include "core/resources/FileRegistry.h"
#include "core/resources/MappedResource.h"
#include "platform/FileSystem.h"
#include "world/units/Unit.h"

namespace {

constexpr size_t kDescriptorHeader = 38;
constexpr size_t kMaterialRecord = 44;
constexpr size_t kSectorHead = 5;
// 33 x 33 vertices of 8 bytes enclose 32 x 32 quads, since neighbouring quads share vertices; each
// quad makes 2 x 2 cells, hence 64 cells a side.
constexpr size_t kVertexLayer = 33 * 33 * 8;
constexpr size_t kTileBlock = 512;
constexpr uint8_t kSectorWater = 1;
constexpr uint8_t kSectorUnderwater = 2;
constexpr uint16_t kNoEntry = 0xFFFF;
constexpr size_t kNormalTableSize = 4096;

// Shared by every map of the process: each load that reads the table replaces it for all.
std::array<uint8_t, kNormalTableSize> g_normalTable{};

// Put together byte by byte, so neither the host's byte order nor the alignment of p matters.
uint16_t LE16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t LE32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

float LEFloat(const uint8_t* p)
{
    uint32_t bits = LE32(p);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

bool OpenAiInfo(CMappedResource& info, const std::string& path)
{
    if (platform::FileExists(path) && info.OpenResource(path.c_str(), false))
        return true;
    ReportError("Unable to read file aiinfo.res");
    return false;
}

// Three digits for the column, then three for the row: sx = 3 and sy = 12 end the name in
// 003012.SEC.
std::string SectorName(const std::string& base, int sx, int sy)
{
    char name[32];
    std::snprintf(name, sizeof name, "%3.3i%3.3i", sx, sy);
    return base + name + ".SEC";
}

} // namespace

CUnit* AsAIUnit(CMapObject* object)
{
    return AsUnit(object);
}

CAIMap::CAIMap()
{
    Clear();
}

CAIMap::~CAIMap() = default;

// Leaves a map of one empty cell rather than none, because Resize takes the address of the first
// cell for the stamp stores.
void CAIMap::Clear()
{
    ++m_SightGeneration;
    m_Loaded = false;
    m_UpdateOpen = false;
    m_Live = false;
    // Low bounds above the high ones stand for an empty rectangle. The largest map, 32 sectors of
    // 64 cells, ends at index 2047, well below 10000.
    m_Changed[0] = 10000;
    m_Changed[1] = 0;
    m_Changed[2] = 10000;
    m_Changed[3] = 0;
    m_Slope.clear();
    m_Steep.clear();
    m_TileTypes.assign(aimap::kTileTypeCount, STileType());
    m_SavedCells.clear();
    m_HeightFactor = 1.0f;
    m_ObstacleSet.Clear();
    m_FloorSet.Clear();
    m_MovingStamps.Clear();
    m_StandingStamps.Clear();
    m_Width = 0;
    m_Height = 0;
    m_Cells.clear();
    m_Surface.clear();
    m_Scratch.clear();
    m_Standing.clear();
    Resize(1, 1);
    m_ObjectGrid.Resize(0, 0, this);
    m_PerceptionContext.Reset(this, 0.0f, 0.0f);
    m_Graph = CAIGraph();
    m_Engines[0].Init(this, false);
    m_Engines[1].Init(this, true);
}

// An unchanged size keeps the cell values, so a caller that wants empty cells must wipe them
// itself, as Load does. Width and height must be at least 1.
void CAIMap::Resize(int width, int height)
{
    ++m_SightGeneration;
    if (width != m_Width || height != m_Height || m_Cells.empty()) {
        m_Width = width;
        m_Height = height;
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        m_Cells.assign(count, SAICell());
        m_Surface.assign(count, aimap::kEmptySurface);
        m_Scratch.assign(count, 0);
        m_Standing.assign(count, 0);
    }
    // Assigning may have moved the arrays, so the stores are given their addresses again. Moving
    // stamps lie inside the cells, one SAICell apart; standing stamps have a byte array of their
    // own.
    m_MovingStamps.Bind(&m_Cells[0].stamp, sizeof(SAICell), m_Width, m_Height);
    m_StandingStamps.Bind(m_Standing.data(), 1, m_Width, m_Height);
}

int CAIMap::Load(const char* path)
{
    if (path == nullptr || !platform::FileExists(path))
        return 0;
    CMappedResource archive;
    if (!archive.OpenResource(path, false))
        return 0;

    CStringArray names;
    archive.ListResources(names, "*.mp");
    // The descriptor's name up to its first dot is also the prefix of the sector names.
    const std::string base = names.empty() ? std::string() : names.front().substr(0, names.front().find('.'));
    CMappedEntry descriptor(archive, base + ".MP");
    if (names.empty() || descriptor.Data() == nullptr)
        return ReportError("Unable to open file \"%s\"", path);

    const uint8_t* d = descriptor.Data();
    const uint64_t size = descriptor.Size();
    if (size < kDescriptorHeader || LE32(d) != kDescriptorMagic)
        return ReportError("Wrong file format: %s", path);
    const float heightScale = LEFloat(d + 4);
    const int32_t sectorsX = static_cast<int32_t>(LE32(d + 8));
    const int32_t sectorsY = static_cast<int32_t>(LE32(d + 12));
    const int32_t tileLimit = static_cast<int32_t>(LE32(d + 16));
    const int32_t tileCount = static_cast<int32_t>(LE32(d + 24));
    const uint16_t materialCount = LE16(d + 32);
    const int32_t extraCount = static_cast<int32_t>(LE32(d + 34));
    // The size must match to the byte: 2 materials, 100 tiles and no extras make 38 + 88 + 400 =
    // 526. Negative counts are ruled out first, as they would wrap in the unsigned sum.
    const bool countsFit = tileCount >= 0 && extraCount >= 0 &&
                           size == kDescriptorHeader + kMaterialRecord * materialCount + 4ull * tileCount + 4ull * extraCount;
    // A map of more sectors than the archive holds entries cannot be complete: refuse it before any
    // grid is sized by it.
    const bool sizeFits = sectorsX >= 1 && sectorsY >= 1 && sectorsX <= kMaxSectorsPerSide &&
                          sectorsY <= kMaxSectorsPerSide &&
                          static_cast<uint64_t>(sectorsX) * static_cast<uint64_t>(sectorsY) <= archive.GetEntryCount();
    // The negated comparison refuses NaN as well as zero and negative scales.
    if (!countsFit || !sizeFits || !(heightScale > 0.0f) || !std::isfinite(heightScale))
        return ReportError("Wrong file format: %s", path);

    // A raw vertex height of 65535 means heightScale world units, so this factor maps it to 511.
    // With a scale of 51.1 one world unit is 10 height units.
    m_HeightFactor = 511.0f / heightScale;
    BuildSlopeTables();
    std::vector<int32_t> materialKinds(materialCount);
    for (size_t i = 0; i < materialCount; ++i)
        materialKinds[i] = static_cast<int32_t>(LE32(d + kDescriptorHeader + kMaterialRecord * i));
    std::vector<uint8_t> tileTypes(static_cast<size_t>(tileCount));
    const uint8_t* list = d + kDescriptorHeader + kMaterialRecord * materialCount;
    // Only the first of the four bytes of a list entry is used.
    for (size_t i = 0; i < tileTypes.size(); ++i)
        tileTypes[i] = list[4 * i];

    // "aiinfo.res" is opened twice, as the tile table and the table of normals are read by two steps.
    const std::string infoPath = g_settings.resourcesPath + "aiinfo.res";
    CMappedResource info;
    if (!OpenAiInfo(info, infoPath) || !ReadTileTypes(info))
        return 0;
    // Closed because the same object opens the file again for the normals below.
    info.Close();

    Resize(kSectorCells * sectorsX, kSectorCells * sectorsY);
    // ReadSector merges bits into the water and surface words instead of replacing them, so values
    // left from an earlier map of the same size have to go first.
    std::fill(m_Cells.begin(), m_Cells.end(), SAICell());
    std::fill(m_Surface.begin(), m_Surface.end(), aimap::kEmptySurface);
    for (int sy = 0; sy < sectorsY; ++sy)
        for (int sx = 0; sx < sectorsX; ++sx) {
            const std::string name = SectorName(base, sx, sy);
            CMappedEntry sector(archive, name);
            if (sector.Data() == nullptr)
                return ReportError("Unable to locate resource: %s", name.c_str());
            // The flags decide the expected size, so they are read before the size is checked; a
            // sector shorter than its head gets none and fails the test below.
            const uint8_t flags = sector.Size() >= kSectorHead ? sector.Data()[4] : 0;
            size_t expected = kSectorHead + kVertexLayer + kTileBlock;
            if (flags & kSectorWater)
                expected += kVertexLayer + kTileBlock;
            if (flags & (kSectorWater | kSectorUnderwater))
                expected += kTileBlock;
            // The size must be exact, because ReadSector walks the layers without bounds checks:
            // 9229 bytes for a dry sector, 9741 with the underwater block alone, 18965 with water.
            if (sector.Size() < kSectorHead || LE32(sector.Data()) != kSectorMagic || sector.Size() != expected)
                return ReportError("Wrong format resource: %s", name.c_str());
            ReadSector(sector.Data(), flags, sx, sy, heightScale, tileLimit, tileTypes, materialKinds);
        }

    m_Loaded = true;
    // Counted again, as the sectors have changed the heights since Resize counted.
    ++m_SightGeneration;
    m_Live = false;
    BuildTilePassability();
    std::fill(m_Standing.begin(), m_Standing.end(), 0);
    m_Engines[0].Init(this, false);
    m_Engines[1].Init(this, true);
    m_Graph.Allocate(this);
    if (!OpenAiInfo(info, infoPath) || !ReadNormalTable(info))
        return 0;
    m_ObjectGrid.Resize(m_Width, m_Height, this);
    m_PerceptionContext.Reset(this, static_cast<float>(m_Width) * aimap::kCellSize,
                              static_cast<float>(m_Height) * aimap::kCellSize);
    // While an update is open the whole map only joins the changed rectangle; otherwise it is
    // recalculated at once. The bounds are inclusive.
    if (m_UpdateOpen)
        GrowChanged(0, m_Width - 1, 0, m_Height - 1);
    else
        RecalcRegion(0, m_Width - 1, 0, m_Height - 1);
    return 1;
}

bool CAIMap::ReadTileTypes(CMappedResource& info)
{
    CMappedEntry entry(info, "tileDesc.reg");
    if (entry.Data() == nullptr) {
        ReportError("CAIMap::Load.\n Can't open file \"tileDesc.reg\"");
        return false;
    }
    CFileRegistry registry;
    if (!registry.OpenFromMemory(entry.Data(), entry.Size())) {
        ReportError("CAIMap::Load.\n Can't open aiReg");
        return false;
    }
    // Types without a section keep the defaults of STileType, such as a CostMul of 1, whereas a
    // section that lacks the key gets -1.
    m_TileTypes.assign(aimap::kTileTypeCount, STileType());
    CStringArray sections;
    registry.GetSectionNames(sections);
    for (const std::string& section : sections) {
        // Sections name tile types 0..15 in decimal; anything else names no tile type.
        char* end = nullptr;
        const long index = std::strtol(section.c_str(), &end, 10);
        if (section.empty() || end == nullptr || *end != '\0' || index < 0 || index >= aimap::kTileTypeCount)
            continue;
        STileType& tile = m_TileTypes[static_cast<size_t>(index)];
        tile.Name = registry.GetString(section, "Name", "").substr(0, 255);
        tile.CostMul = registry.GetInt(section, "CostMul", -1);
        tile.Speed = registry.GetInt(section, "Speed", -1);
        // Stored as whole percentages: 150 becomes 1.5, and a missing key means 1.
        tile.StepLook = static_cast<float>(registry.GetInt(section, "StepLook", 100)) * 0.01f;
        tile.StepSmell = static_cast<float>(registry.GetInt(section, "StepSmell", 100)) * 0.01f;
        tile.StepSound = static_cast<float>(registry.GetInt(section, "StepSound", 100)) * 0.01f;
    }
    return true;
}

bool CAIMap::ReadNormalTable(CMappedResource& info)
{
    CMappedEntry entry(info, "normal.dat");
    if (entry.Data() == nullptr) {
        ReportError("CAIMap::Load.\n Can't open file \"normal.dat\"");
        return false;
    }
    // Zeroed first, so that an entry shorter than the table leaves zeros behind it and nothing of
    // the previous load.
    g_normalTable.fill(0);
    std::memcpy(g_normalTable.data(), entry.Data(), std::min<size_t>(entry.Size(), kNormalTableSize));
    return true;
}

const uint8_t* CAIMap::GetNormalTable()
{
    return g_normalTable.data();
}

// The limit counts groups of 64 tiles: with tileLimit 4, indices 0 to 255 are looked up and 256
// gives type 15. The 64-bit product cannot overflow, and a negative limit sends every index to 15.
int CAIMap::TileTypeOf(uint32_t index, int tileLimit, const std::vector<uint8_t>& tileTypes) const
{
    // Indices beyond the descriptor's list count as the last tile type, as those beyond its limit do.
    if (static_cast<int64_t>(index) < 64ll * tileLimit && index < tileTypes.size())
        return tileTypes[index] & aimap::kTileMask;
    return 15;
}

// The layers follow each other as ground, water surface, tile types, underwater types and
// materials, the optional ones only as the flags say. The passes must keep their order: the water
// flag needs the depth, and the underwater type needs both. The caller has already checked the
// size.
void CAIMap::ReadSector(const uint8_t* data, uint8_t flags, int sx, int sy, float heightScale, int tileLimit,
                        const std::vector<uint8_t>& tileTypes, const std::vector<int32_t>& materialKinds)
{
    const bool hasWater = (flags & kSectorWater) != 0;
    const uint8_t* ground = data + kSectorHead;
    const uint8_t* waterLayer = hasWater ? ground + kVertexLayer : nullptr;
    const uint8_t* blocks = ground + kVertexLayer * (hasWater ? 2 : 1);
    const uint8_t* underwater = (flags & (kSectorWater | kSectorUnderwater)) ? blocks + kTileBlock : nullptr;
    const uint8_t* materials = hasWater ? blocks + 2 * kTileBlock : nullptr;
    const float kInverse = 1.0f / 65535.0f;
    const float f = m_HeightFactor;
    auto vertex = [&](const uint8_t* layer, int i, int j) {
        return static_cast<float>(LE16(layer + (static_cast<size_t>(i) * 33 + j) * 8 + 2)) * heightScale * kInverse;
    };
    // The four cells of a quad weigh their own corner by a half and the two next to it by a quarter.
    auto weigh = [](float q, float r, float s, float u, float out[4]) {
        // The weights of each cell add up to 1, so level ground stays level: corners of 0, 0, 0
        // and 40 give cells of 0, 10, 10 and 20.
        out[0] = 0.5f * q + 0.25f * (r + s);
        out[1] = 0.5f * r + 0.25f * (q + u);
        out[2] = 0.5f * s + 0.25f * (q + u);
        out[3] = 0.5f * u + 0.25f * (r + s);
    };
    const int cx0 = kSectorCells * sx;
    const int cy0 = kSectorCells * sy;
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) {
            float g[4];
            weigh(vertex(ground, i, j), vertex(ground, i, j + 1), vertex(ground, i + 1, j), vertex(ground, i + 1, j + 1), g);
            float w[4] = {};
            if (waterLayer != nullptr)
                weigh(vertex(waterLayer, i, j), vertex(waterLayer, i, j + 1), vertex(waterLayer, i + 1, j),
                      vertex(waterLayer, i + 1, j + 1), w);
            for (int k = 0; k < 4; ++k) {
                // Bit 0 of k picks the column and bit 1 the row, in the same order as the corners
                // passed to weigh.
                SAICell& cell = Cell(cx0 + 2 * j + (k & 1), cy0 + 2 * i + (k >> 1));
                cell.height = static_cast<uint16_t>(std::clamp(aimap::RoundEven(g[k] * f), 0, 65535));
                if (waterLayer != nullptr) {
                    // Water below the ground gives depth 0, and anything deeper than 63 height
                    // units is held at 63 to fit the six bits.
                    const int depth = std::clamp(aimap::RoundEven((w[k] - g[k]) * f), 0, 63);
                    cell.water = static_cast<uint8_t>((cell.water & ~aimap::kDepthMask) | depth);
                }
            }
        }
    // Each tile entry covers 4 x 4 cells.
    auto forCells = [&](int entry, auto&& action) {
        // 16 entries a row cover the 64 cells of a sector: entry 17 starts at column 4, row 4 of
        // the sector.
        const int row = cy0 + 4 * (entry / 16);
        const int column = cx0 + 4 * (entry % 16);
        for (int y = row; y < row + 4; ++y)
            for (int x = column; x < column + 4; ++x)
                action(x, y);
    };
    for (int e = 0; e < 256; ++e) {
        // Only the low 14 bits of an entry are the tile index.
        const uint32_t type = static_cast<uint32_t>(TileTypeOf(LE16(blocks + 2 * e) & 0x3FFF, tileLimit, tileTypes));
        forCells(e, [&](int x, int y) { Surface(x, y) = (Surface(x, y) & ~aimap::kTileMask) | type; });
    }
    if (materials != nullptr)
        for (int e = 0; e < 256; ++e) {
            const uint16_t material = LE16(materials + 2 * e);
            // Materials of kind 2 or 3 count as water. The cell must also have a depth of at least
            // 1 after rounding, so a shore thinner than that stays dry.
            const bool isWater = material != kNoEntry && material < materialKinds.size() &&
                                 (materialKinds[material] == 2 || materialKinds[material] == 3);
            forCells(e, [&](int x, int y) {
                SAICell& cell = Cell(x, y);
                const bool flag = isWater && (cell.water & aimap::kDepthMask) != 0;
                cell.water = static_cast<uint8_t>((cell.water & ~aimap::kWaterFlag) | (flag ? aimap::kWaterFlag : 0));
            });
        }
    if (underwater != nullptr)
        for (int e = 0; e < 256; ++e) {
            const uint16_t entry = LE16(underwater + 2 * e);
            // Without an entry the cells keep the type that the tile block gave them.
            if (entry == kNoEntry)
                continue;
            const uint32_t type = static_cast<uint32_t>(TileTypeOf(entry & 0x3FFF, tileLimit, tileTypes));
            forCells(e, [&](int x, int y) {
                const SAICell& cell = Cell(x, y);
                // Only flooded cells take the type of the bed; dry cells under the same entry keep
                // their own.
                if ((cell.water & aimap::kWaterFlag) && (cell.water & aimap::kDepthMask) != 0)
                    Surface(x, y) = (Surface(x, y) & ~aimap::kTileMask) | type;
            });
        }
}

// Does no bounds check: the caller must have tested the cell with InMap, as IsInCover does.
float CAIMap::GetCellHeight(int column, int row) const
{
    return static_cast<float>(Cell(column, row).height) / m_HeightFactor;
}

// Ground plus water depth, whether or not the water flag is set: height 100 and depth 20 at a
// factor of 10 give 12. As the depth stops at 63, the surface of deeper water comes out too low.
// Outside the map the answer is 0.
float CAIMap::GetSurfaceHeight(const CVector& point) const
{
    const int c = aimap::CellOf(point.x);
    const int r = aimap::CellOf(point.y);
    if (!InMap(c, r))
        return 0.0f;
    const SAICell& cell = Cell(c, r);
    return static_cast<float>(cell.height + (cell.water & aimap::kDepthMask)) / m_HeightFactor;
}

bool CAIMap::IsWater(const CVector& point) const
{
    const int c = aimap::CellOf(point.x);
    const int r = aimap::CellOf(point.y);
    return InMap(c, r) && (Cell(c, r).water & aimap::kWaterFlag) != 0;
}

int CAIMap::GetTileType(const CVector& point) const
{
    const int c = aimap::CellOf(point.x);
    const int r = aimap::CellOf(point.y);
    return InMap(c, r) ? static_cast<int>(Surface(c, r) & aimap::kTileMask) : -1;
}

// A point outside the map gets the record of type 0, so there is always one to return. The
// reference points into the table that Load and Clear refill, so it must not be kept across them.
const STileType& CAIMap::GetTileRecord(const CVector& point) const
{
    const int type = GetTileType(point);
    return m_TileTypes[type < 0 ? 0 : static_cast<size_t>(type & 15)];
}

// The largest height difference to the four side neighbours, in world units: 100 beside 130 at a
// factor of 10 gives 3. Diagonals do not count, and cells on the border give 0 because they lack a
// neighbour.
float CAIMap::GetSteepness(const CVector& point) const
{
    const int c = aimap::CellOf(point.x);
    const int r = aimap::CellOf(point.y);
    if (c < 1 || r < 1 || c >= m_Width - 1 || r >= m_Height - 1)
        return 0.0f;
    const int h = Cell(c, r).height;
    int most = 0;
    for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
        most = std::max(most, std::abs(Cell(c + dx, r + dy).height - h));
    return static_cast<float>(most) / m_HeightFactor;
}

// Answers 0, no known region, until a map is loaded.
int CAIMap::GetDominantRegion(int k, int column, int row)
{
    return m_Loaded ? m_Graph.GetDominantRegion(k, column, row) : 0;
}

void CAIMap::RebuildGraph(int x0, int x1, int y0, int y1)
{
    // Units would block the doors and links they stand on: they leave the grid while the graph of
    // the changed blocks is built again, and come back in the order they were found.
    const float halfWidth = 0.5f * static_cast<float>(x1 - x0) + 1.0f;
    const float halfHeight = 0.5f * static_cast<float>(y1 - y0) + 1.0f;
    const float radius = 0.5f * std::sqrt(halfWidth * halfWidth + halfHeight * halfHeight);
    // Half a world unit a cell turns the midpoint 0.5 * (x0 + x1) into 0.25 * (x0 + x1). For cells
    // 0 to 15 both ways the centre is 3.75 and the radius about 6.01, which just reaches the far
    // corner at 8, 8.
    const CVector centre{0.25f * static_cast<float>(x0 + x1), 0.25f * static_cast<float>(y0 + y1), 0.0f};
    std::vector<CUnit*> units;
    m_ObjectGrid.FindUnitsInRadius(centre, units, radius);
    std::vector<CUnit*> taken;
    // Only units that the grid really gave up are remembered, so none is inserted that was not in
    // it before.
    for (CUnit* unit : units)
        if (m_ObjectGrid.Remove(unit))
            taken.push_back(unit);
    // Cells become blocks of 8, with one more block on each side because links cross block
    // borders: cells 0 to 15 rebuild blocks -1 to 2.
    m_Graph.Build(this, x0 / 8 - 1, x1 / 8 + 1, y0 / 8 - 1, y1 / 8 + 1);
    for (CUnit* unit : taken)
        m_ObjectGrid.Insert(unit);
}
