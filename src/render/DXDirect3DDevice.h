// The one 3D device of the program. It extends the DirectDraw owner, so one object owns the display,
// the flipping chain, the z-buffer and the device: it chooses the device, the z-buffer format and the
// table of texture formats, records the default stage state blocks, and draws meshes whose
// vertices the transform pipeline has already transformed, lit and fogged.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/D3DDevice.h"
#include "render/AlignedArray.h"
#include "render/DXDirectDraw.h"
#include "render/RenderTypes.h"

class CDXDirectDrawSurface;
class CTexture;
class CTextureSet;
class CTransformPipeline;
struct CMMPHeader;
struct CNamedTexture;

// A mesh handed to DrawMesh: positions and normals in blocks of four; corners index a position, a
// colour entry and a texture coordinate; triangles index corners.
struct CMeshRecord {
    const CPositionBlock* positions = nullptr;
    int positionBlockCount = 0;
    const CPositionBlock* normals = nullptr;
    int normalBlockCount = 0;
    uint32_t* diffuse = nullptr;
    uint32_t* specular = nullptr;
    const CTexCoord* texCoords = nullptr;
    int texCoordCount = 0;
    const CCorner* corners = nullptr;
    int cornerCount = 0;
    const float* extra = nullptr;
    int extraCount = 0;
    const uint16_t* indices = nullptr;
    int indexCount = 0;
    float uOffset = 0.0f;
    float vOffset = 0.0f;
    uint32_t specularAlpha = 0;
    uint32_t flags = 0;
};

enum MeshFlags : uint32_t {
    MESH_DRAWN_BOUNDS = 1,
    MESH_CLIP = 2,
    MESH_REPLACE_COLOURS = 4,
};

// A mesh of quads (sprites, decals): one colour for all, one texture coordinate per position.
struct CQuadMeshRecord {
    const CPositionBlock* positions = nullptr;
    const CTexCoord* texCoords = nullptr;
    int blockCount = 0;
    const uint16_t* indices = nullptr;
    int indexCount = 0;
    uint32_t diffuse = 0xFFFFFFFF;
    uint32_t specular = 0xFF000000;
    const struct CBoundingVolume* volume = nullptr;
    float depthFactor = 1.0f;
};

struct CD3DDeviceRecord {
    std::string name;
    std::string description;
    D3DDEVICEDESC7 desc;
};

// A batch of vertices for one draw; the reservation never has room, so meshes draw at once and the
// flushes only mark the points where a state change must come after any batched drawing.
struct CVertexBatch {
    std::vector<CTLVertex> vertices;
    CAlignedArray<uint16_t> indices;
    bool current = false;
};

// The four stage-0 state blocks that the client world and the interface apply.
enum DefaultStateBlock : int {
    STATE_TEXTURE_MODULATE_CURRENT = 0, // texture x current, texture alpha
    STATE_TEXTURE_MODULATE_DIFFUSE = 1, // texture x diffuse, both alphas
    STATE_TEXTURE_DIFFUSE_TEXTURE_ALPHA = 2,
    STATE_TEXTURE_DIFFUSE_DIFFUSE_ALPHA = 3,
};

class CDXDirect3DDevice : public CDXDirectDraw {
public:
    static constexpr int kStages = 8;
    static uint32_t s_DefaultStateBlocks[4];

    CDXDirect3DDevice() = default;
    ~CDXDirect3DDevice() override;

    // Failures are fatal reports; false when a report returned.
    bool Create(void* window, const GUID* driver, bool fullScreen, int width, int height, int bitsPerPixel,
                int refreshRate, int backBufferCount, int zDepth, int stencilDepth);
    void ChooseZBufferFormat(int zDepth, int stencilDepth);
    void EnumerateTextureFormats();
    int FindTextureFormat(const CMMPHeader& header, DDPIXELFORMAT* out) const;
    int LookupFormat(uint32_t code, DDPIXELFORMAT* out) const;

    void FlushBatch() { Flush(m_Batch1); }
    void FlushSecondBatch() { Flush(m_Batch2); }
    // Room for a mesh in batch 1: never (meshes draw at once).
    bool ReserveBatch(int, int) { return false; }

    void SetTransformPipeline(CTransformPipeline* pipeline);
    void SetTextureSet(CTextureSet* set);
    void BindSurface(int stage, CDXDirectDrawSurface* surface);
    void BindTexture(int stage, CTexture* texture);
    CTexture* BindNamedTexture(int stage, CNamedTexture& record);

    void DrawIndexed(uint32_t type, uint32_t fvf, const void* vertices, int vertexCount, const uint16_t* indices,
                     int indexCount, uint32_t flags);
    void DrawTLTriangles(CTLVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount);
    void DrawWithTextureSet(uint32_t type, uint32_t fvf, const void* vertices, int vertexCount,
                            const uint16_t* indices, int indexCount, uint32_t flags);
    void DrawTwoLayers(CDXDirectDrawSurface* base, CDXDirectDrawSurface* overlay, uint32_t type, uint32_t fvf,
                       const void* vertices, int vertexCount, const uint16_t* indices, int indexCount, uint32_t flags);
    int DrawMesh(const CMeshRecord& mesh);
    int DrawMeshTwoLayers(CDXDirectDrawSurface* base, CDXDirectDrawSurface* overlay, const CMeshRecord& mesh);
    int DrawMeshQuads(const CQuadMeshRecord& mesh);
    void ResetStatistics() { m_Vertices = m_Triangles = m_DrawCalls = m_TextureChanges = 0; }

    // Finds a texture by name for BindNamedTexture (the texture manager installs it).
    using TextureFinder = CTexture* (*)(const std::string& name);
    static void SetTextureFinder(TextureFinder finder);

    IDirect3D7* m_D3D = nullptr;
    IDirect3DDevice7* m_Device = nullptr;
    CDXDirectDrawSurface* m_ZBuffer = nullptr;
    CDXDirectDrawSurface* m_SmallZBuffer = nullptr;
    uint32_t m_ZBufferMode = D3DZB_TRUE;
    GUID m_DeviceGuid;
    DDPIXELFORMAT m_ZBufferFormat;
    CTransformPipeline* m_Pipeline = nullptr; // counted
    std::vector<CD3DDeviceRecord> m_Devices;
    std::vector<DDPIXELFORMAT> m_ZBufferFormats;
    std::vector<DDPIXELFORMAT> m_TextureFormats;
    std::unordered_map<uint32_t, size_t> m_FormatTable;
    uint32_t m_HighestFormatCode = 0;
    CVertexBatch m_Batch1, m_Batch2;
    IDirectDrawSurface7* m_CurrentTextures[kStages] = {};
    CTextureSet* m_TextureSet = nullptr; // counted
    uint32_t m_AmbientColor = 0xFF000000;
    bool m_FogOn = false;
    RECT m_DrawnBounds;
    uint32_t m_Vertices = 0, m_Triangles = 0, m_DrawCalls = 0, m_TextureChanges = 0;

private:
    void CreateSteps3D(int zDepth, int stencilDepth);
    void RecordDefaultStateBlocks();
    void Flush(CVertexBatch& batch);
    void ApplyStages(int firstRecord, int stageCount, int toStage);
    // Expands corners into vertices; codes (per position) become per-corner codes when given.
    void ExpandCorners(const CMeshRecord& mesh, const CTransformedVertex* positions, const uint8_t* positionCodes,
                       CTLVertex* out, uint8_t* cornerCodes) const;
    template <class Draw>
    int DrawTransformedMesh(const CMeshRecord& mesh, Draw draw);
    void ComputeBounds(const CTLVertex* vertices, int count, const uint8_t* codes);
};

// The format code of a picture's channel bits: 0x5650, 0x5550, 0x5551, 0x4444, 0x8888 or 0.
uint32_t FormatCodeOfChannels(uint32_t alphaBits, uint32_t redBits, uint32_t greenBits, uint32_t blueBits);
