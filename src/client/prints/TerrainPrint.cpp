/*
 * Carries a print from creation to its last tick: Update ages it, and Draw lays its quad on the
 * ground when needed, then transforms, clips and projects the mesh for the renderer. The mesh is
 * kept between draws while built is set, so a change of place, size or cell shows only after built
 * is cleared. Each print holds one counted reference on its texture. All draws share one set of
 * scratch buffers and must therefore not overlap.
 */
#include "client/prints/TerrainPrint.h"

#include <algorithm>
#include <cmath>

#include "client/WorldClient.h"
#include "client/terrain/Terrain.h"
#include "core/math/CrtRand.h"
#include "core/streams/DataStream.h"
#include "render/DXDirect3DDevice.h"
#include "render/TLPipeline.h"
#include "render/TransformPipeline.h"
#include "render/Visualizator.h"
#include "render/textures/Texture.h"
#include "render/textures/TextureManager.h"

namespace {

// Names in a print's stream are read up to this many bytes.
constexpr int kMaxPrintTextureName = 256;

// Scratch of the print draw, reused by every print.
struct SPrintDrawScratch {
    std::vector<CTransformedVertex> clip;
    std::vector<uint8_t> codes;
    std::vector<CTLVertex> vertices;
    std::vector<uint16_t> clipped;
    std::vector<int> remap;
    std::vector<CTLVertex> kept;
};

// The buffers keep their capacity from print to print, so a draw allocates only when its mesh
// outgrows the earlier ones.
SPrintDrawScratch& PrintDrawScratch()
{
    static SPrintDrawScratch scratch;
    return scratch;
}

} // namespace

CTerrainPrint::CTerrainPrint(CWorldClient* world, float px, float py) : x(px), y(py), m_World(world)
{
    // The fog is sampled once, at the starting position; without a loaded terrain it keeps its
    // default of 255. Clamping comes before the narrowing, since 300 would otherwise wrap to 44.
    CTerrain* terrain = world != nullptr ? world->GetTerrain() : nullptr;
    if (terrain != nullptr && terrain->IsLoaded())
        borderFog = static_cast<uint8_t>(std::clamp(terrain->GetBorderFog({px, py, 0.0f}), 0, 255));
}

// The mesh is left out and built is false, so the copy fits its own on its first draw. The list is
// written by hand: a field added to the class must be added here too, or copies silently get its
// default.
CTerrainPrint::CTerrainPrint(const CTerrainPrint& other)
    : built(false), visible(other.visible), x(other.x), y(other.y), halfSizeX(other.halfSizeX),
      halfSizeY(other.halfSizeY), growth(other.growth), life(other.life), textureName(other.textureName),
      cellU(other.cellU), cellV(other.cellV), cellWidth(other.cellWidth), cellHeight(other.cellHeight),
      textureTurn(other.textureTurn), angle(other.angle), borderFog(other.borderFog), alpha(other.alpha),
      baseAlpha(other.baseAlpha), colour(other.colour), fadeTicks(other.fadeTicks), m_World(other.m_World),
      m_Texture(other.m_Texture)
{
    if (m_Texture != nullptr)
        m_Texture->AddRef();
}

CTerrainPrint::~CTerrainPrint()
{
    if (m_Texture != nullptr)
        m_Texture->Release();
}

int CTerrainPrint::RandomQuarter()
{
    // Multiplying first keeps the integer division from flattening nearly every draw to 0. A draw
    // equal to kCrtRandMax divides to 4, which the remainder folds back to 0.
    return CrtRand() * 4 / kCrtRandMax % 4;
}

void CTerrainPrint::TakeTexture(const std::string& name)
{
    // The name is kept even when no texture can be had, so Save still writes it.
    textureName = name;
    if (m_Texture != nullptr)
        m_Texture->Release();
    m_Texture = nullptr;
    CTextureManager* textures = m_World != nullptr ? m_World->GetTextureManager() : nullptr;
    if (textures == nullptr)
        return;
    m_Texture = textures->FindTexture(name);
    if (m_Texture == nullptr) {
        m_Texture = textures->RequestTexture(kTextureType, name);
        if (m_Texture != nullptr)
            textures->LoadTexture(m_Texture);
    }
    // Found or newly requested, the texture gets one reference for this print, which the
    // destructor or the next call gives back.
    if (m_Texture != nullptr)
        m_Texture->AddRef();
}

int CTerrainPrint::Update()
{
    halfSizeX += growth;
    halfSizeY += growth;
    --life;
    // Life has already dropped here. With 10 fade ticks and a base alpha of 0.8, life 10 still
    // gives 0.8, life 5 gives 0.4 and life 0 gives 0. Above 10 the fraction is negative and held
    // at 0, which means full strength. Without fade ticks alpha stays as it is, and the division
    // by zero is avoided.
    if (fadeTicks > 0) {
        const float f = static_cast<float>(fadeTicks - life) / static_cast<float>(fadeTicks);
        alpha = (1.0f - std::max(f, 0.0f)) * baseAlpha;
    }
    return life;
}

void CTerrainPrint::FitMesh()
{
    if (m_World == nullptr)
        return;
    // One height, taken at the centre, serves all four corners; the projection below gives the
    // mesh its shape.
    const float ground = m_World->GetTerrainHeight(x, y);
    const float z = m_World->GetHeightWithBridges({x, y, 0.0f}, ground);
    const float c = std::cos(angle), s = std::sin(angle);
    const float offsets[4][2] = {{halfSizeX, -halfSizeY}, {-halfSizeX, -halfSizeY}, {-halfSizeX, halfSizeY},
                                 {halfSizeX, halfSizeY}};
    float corners[3][4];
    // Turns each corner about the centre. With half sizes 2 and 1 and a quarter turn, the offset
    // (2, -1) becomes (1, 2). Rows of the array are x, y and z, columns are corners.
    for (int k = 0; k < 4; ++k) {
        const float a = offsets[k][0], b = offsets[k][1];
        corners[0][k] = x + a * c - b * s;
        corners[1][k] = y + a * s + b * c;
        corners[2][k] = z;
    }
    // The near plane (a third of the size back from the origin, against the direction) lies as far
    // above the origin as the print reaches to the side, so that ground rising as steeply as 45
    // degrees under the print keeps its part of it, while a bridge high above does not take it.
    const float depth = std::max(halfSizeX, halfSizeY) / 0.33f;
    // Projects straight down from one unit above the surface. Half sizes of 0.66 and 0.3 give a
    // depth of 2, so the larger one decides.
    m_World->ProjectDecal({0.0f, 0.0f, -1.0f}, {x, y, z + 1.0f}, depth, corners, meshVertices, meshTexCoords,
                          meshIndices, true, true);
    // The turn is made about the middle of the unit square, before scaling into the cell; turning
    // afterwards would swing the picture into neighbouring cells. A quarter turn takes (1, 0) to
    // (1, 1), which a cell of 0.5 at (0.5, 0) maps to (1, 0.5).
    const float tc = std::cos(textureTurn), ts = std::sin(textureTurn);
    for (CTexCoord& t : meshTexCoords) {
        const float u = t.s - 0.5f, v = t.t - 0.5f;
        t.s = (u * tc - v * ts + 0.5f) * cellWidth + cellU;
        t.t = (v * tc + u * ts + 0.5f) * cellHeight + cellV;
    }
    // The small lift keeps the print from flickering against the ground it lies on.
    for (CPositionBlock& block : meshVertices)
        for (float& value : block.z)
            value += 0.01f;
    built = true;
}

int CTerrainPrint::Draw()
{
    if (!visible)
        return 1;
    if (!built)
        FitMesh();
    // The faded alpha replaces the top byte only, leaving the tint alone: 0.5 gives 128, or 0x80.
    const long level = std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
    colour = (colour & 0x00FFFFFFu) | static_cast<uint32_t>(level) << 24;
    CD3DVisualizator* renderer = m_World != nullptr ? m_World->GetVisualizator() : nullptr;
    if (renderer == nullptr || renderer->GetDevice() == nullptr || renderer->GetPipeline() == nullptr ||
        meshIndices.empty())
        return 1;
    CTransformPipeline& pipeline = *renderer->GetPipeline();
    if (pipeline.pipeline == nullptr)
        return 1;
    // The mesh lies in world space: through the view to clip space, cut by the frustum, onto the
    // screen, with the border fog as the fog factor.
    SPrintDrawScratch& s = PrintDrawScratch();
    const size_t count = meshTexCoords.size();
    const size_t blocks = meshVertices.size();
    // Points come in blocks of four, so six points fill two blocks and need eight slots. The
    // unused tail is transformed too but never copied on.
    s.clip.resize(blocks * 4);
    s.codes.resize(blocks * 4);
    // Wholly in view, the transform leaves the points on the screen already; else in clip space.
    const int visible = pipeline.pipeline->TransformBlocksClip(pipeline.Top(STACK_TO_CLIP), meshVertices.data(),
                                                               s.clip.data(), s.codes.data(), static_cast<int>(blocks));
    if (visible == VISIBLE_OUTSIDE)
        return 1;
    const size_t triangles = meshIndices.size() / 3;
    // ClipTriangles gets no buffer sizes, so the room must be there beforehand: up to 12 new
    // vertices a triangle. The resize keeps the clip codes just written.
    s.vertices.resize(count + triangles * 12);
    s.codes.resize(count + triangles * 12);
    const uint32_t specular = static_cast<uint32_t>(borderFog) << 24;
    bool anyClipped = false;
    for (size_t i = 0; i < count; ++i) {
        const CTransformedVertex& p = s.clip[i];
        s.vertices[i] = CTLVertex{p.x, p.y, p.z, p.rhw, colour, specular, meshTexCoords[i].s, meshTexCoords[i].t};
        // A single vertex with a clip code sends the whole mesh through the clipper.
        anyClipped = anyClipped || s.codes[i] != 0;
    }
    int vertexCount = static_cast<int>(count);
    int indexCount = static_cast<int>(meshIndices.size());
    // Six planes can each add one corner to a triangle; the resulting nine corners make seven
    // triangles, or 21 indices.
    s.clipped.resize(triangles * 21);
    if (anyClipped) {
        pipeline.pipeline->ClipTriangles(s.vertices.data(), s.codes.data(), meshIndices.data(), s.clipped.data(),
                                         vertexCount, indexCount);
    } else {
        std::copy(meshIndices.begin(), meshIndices.end(), s.clipped.begin());
    }
    if (indexCount == 0)
        return 1;
    // Only the vertices that a kept triangle uses are projected and drawn.
    s.remap.assign(static_cast<size_t>(vertexCount), -1);
    s.kept.resize(static_cast<size_t>(vertexCount));
    int kept = 0;
    for (int k = 0; k < indexCount; ++k) {
        // Numbers vertices in order of first use: indices 5, 2, 7, 5 become 0, 1, 2, 0, and vertex
        // 5 is stored once. The old index is read before its place is overwritten below.
        int& slot = s.remap[s.clipped[static_cast<size_t>(k)]];
        if (slot < 0) {
            slot = kept;
            s.kept[static_cast<size_t>(kept++)] = s.vertices[s.clipped[static_cast<size_t>(k)]];
        }
        s.clipped[static_cast<size_t>(k)] = static_cast<uint16_t>(slot);
    }
    // A mesh wholly in view is on the screen already, and projecting it again would spoil it. For
    // the rest the projection has to wait until after clipping.
    if (visible != VISIBLE_INSIDE)
        pipeline.pipeline->ProjectClipped(s.kept.data(), kept);
    renderer->SetTexture(0, m_Texture);
    return renderer->DrawTLTriangles(s.kept.data(), kept, s.clipped.data(), indexCount);
}

// The order is the stream format and Load reads it back in step. Alpha and the mesh stay out, as
// both are worked out again.
void CTerrainPrint::Save(CDataStream& stream) const
{
    stream.WriteFloat(x);
    stream.WriteFloat(y);
    stream.WriteFloat(halfSizeX);
    stream.WriteFloat(halfSizeY);
    stream.WriteFloat(growth);
    stream.WriteInt16(life);
    // The extra byte is the closing zero by which Load finds the end of the name.
    stream.Write(textureName.c_str(), static_cast<int>(textureName.size()) + 1);
    for (float value : {cellU, cellV, cellWidth, cellHeight, textureTurn, angle})
        stream.WriteFloat(value);
    stream.WriteUInt8(borderFog);
    stream.WriteFloat(baseAlpha);
    stream.WriteInt32(fadeTicks);
    stream.WriteUInt32(colour);
}

// Everything is read into locals first, so a stream that ends early leaves the print as it was.
bool CTerrainPrint::Load(CDataStream& stream)
{
    const float px = stream.ReadFloat(), py = stream.ReadFloat();
    const float hx = stream.ReadFloat(), hy = stream.ReadFloat();
    const float grow = stream.ReadFloat();
    const int16_t left = stream.ReadInt16();
    std::string name;
    // The bound ends the loop even when no zero byte comes.
    for (int i = 0; i < kMaxPrintTextureName; ++i) {
        const uint8_t c = stream.ReadUInt8();
        if (!stream.IsOk() || c == 0)
            break;
        name.push_back(static_cast<char>(c));
    }
    float cell[6];
    for (float& value : cell)
        value = stream.ReadFloat();
    const uint8_t fog = stream.ReadUInt8();
    const float base = stream.ReadFloat();
    const int32_t fade = stream.ReadInt32();
    const uint32_t argb = stream.ReadUInt32();
    if (!stream.IsOk())
        return false;
    x = px;
    y = py;
    halfSizeX = hx;
    halfSizeY = hy;
    growth = grow;
    life = left;
    cellU = cell[0];
    cellV = cell[1];
    cellWidth = cell[2];
    cellHeight = cell[3];
    textureTurn = cell[4];
    angle = cell[5];
    borderFog = fog;
    baseAlpha = base;
    fadeTicks = fade;
    colour = argb;
    // The old mesh belongs to the former place and shape.
    built = false;
    TakeTexture(name);
    return true;
}
