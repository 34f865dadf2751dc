/*
 * Sets up a Direct3D 7 device over the DirectDraw base and draws meshes with it. Create picks a
 * hardware device; CreateSteps3D then collects formats, attaches a depth buffer and records state
 * blocks. A mesh draw transforms positions into shared scratch arrays, expands them into vertices,
 * clips them where needed, and passes the triangles to DrawWithTextureSet or DrawTwoLayers, which
 * set states and textures and end in DrawIndexed. Batched triangles go through Flush instead.
 * Setup errors are thrown as pointers and reach Create, which reports them and returns false.
 */
#include "render/DXDirect3DDevice.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "core/base/GameException.h"
#include "core/base/ReportError.h"
#include "render/DXDirectDrawSurface.h"
#include "render/MMPHeader.h"
#include "render/PixelFormat.h"
#include "render/RenderEffects.h"
#include "render/RenderLock.h"
#include "render/TextureSet.h"
#include "render/TransformPipeline.h"

// 0 marks a slot with no block. RecordDefaultStateBlocks fills the slots and the destructor
// empties them; being static, they are shared by all objects of the class.
uint32_t CDXDirect3DDevice::s_DefaultStateBlocks[4] = {};

namespace {

// The mesh draws' scratch arrays: grown when too small, never shrunk, shared by the draws (so the
// draws are not re-entrant).
struct MeshScratch {
    // One entry per mesh position, four to a block, in screen space or, for the clipper, in clip
    // space.
    CAlignedArray<CTransformedVertex> positions;
    // One entry per mesh corner, followed by the vertices that the clipper adds.
    CAlignedArray<CTLVertex> vertices;
    // Clip codes per position. In DrawMeshQuads a position is also a corner, so there the clipper
    // works on this array directly and it is sized for the added vertices too.
    CAlignedArray<uint8_t> positionCodes;
    // The position codes copied out per corner by ExpandCorners, with room for the clipper's new
    // vertices.
    CAlignedArray<uint8_t> cornerCodes;
    CAlignedArray<uint16_t> indices;
    // The clipper's output triangles; the mesh's own index array is passed to it as input.
    CAlignedArray<uint16_t> clippedIndices;
};

MeshScratch& MeshScratchArea()
{
    static MeshScratch scratch;
    return scratch;
}

CDXDirect3DDevice::TextureFinder g_textureFinder = nullptr;

constexpr uint32_t kDXTPrefix = 0x00545844; // "DXT" in the three low bytes

// The fourth byte, the digit, is masked off: "DXT1" is 0x31545844 and matches after the mask.
bool IsDXT(uint32_t code) { return (code & 0x00FFFFFF) == kDXTPrefix; }

// Enumeration callback: context is the vector that Create passed in, and D3DENUMRET_OK asks for
// the next device.
HRESULT AddDevice(const char* description, const char* name, const D3DDEVICEDESC7* desc, void* context)
{
    static_cast<std::vector<CD3DDeviceRecord>*>(context)->push_back({name, description, *desc});
    return D3DENUMRET_OK;
}

HRESULT AddFormat(DDPIXELFORMAT* format, void* context)
{
    static_cast<std::vector<DDPIXELFORMAT>*>(context)->push_back(*format);
    return D3DENUMRET_OK;
}

// An unlisted depth such as 8 gives 0, so the mask test in Create fails and the device is refused.
uint32_t RenderDepthBit(int bits)
{
    switch (bits) {
    case 16: return DDBD_16;
    case 24: return DDBD_24;
    case 32: return DDBD_32;
    default: return 0;
    }
}

} // namespace

// Packs the channel widths into a code used as the key of the format table, with 0 for a layout
// that has no code. Alpha is ignored for 5-6-5 but decides between 0x5550 and 0x5551, and 8-8-8
// without 8 bits of alpha gives 0.
uint32_t FormatCodeOfChannels(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    if (r == 5 && g == 6 && b == 5)
        return 0x5650;
    if (r == 5 && g == 5 && b == 5 && a == 0)
        return 0x5550;
    if (r == 5 && g == 5 && b == 5 && a == 1)
        return 0x5551;
    if (r == 4 && g == 4 && b == 4 && a == 4)
        return 0x4444;
    if (r == 8 && g == 8 && b == 8 && a == 8)
        return 0x8888;
    return 0;
}

void CDXDirect3DDevice::SetTextureFinder(TextureFinder finder) { g_textureFinder = finder; }

CDXDirect3DDevice::~CDXDirect3DDevice()
{
    // The state blocks are deleted and the batches flushed while the device still exists; the
    // surfaces go next, then the device, and the Direct3D object that made it after that.
    if (m_Device != nullptr) {
        for (uint32_t& block : s_DefaultStateBlocks) {
            if (block == 0)
                continue;
            HRESULT hr = m_Device->DeleteStateBlock(block);
            if (FAILED(hr))
                ReportDXError(hr, "Can't delete state block %d.\n", static_cast<int>(block));
            // Cleared even if the deletion failed, so the handle is not used again.
            block = 0;
        }
    }
    Flush(m_Batch1);
    Flush(m_Batch2);
    ReleaseSurfaceRef(m_TextureSet);
    ReleaseSurfaceRef(m_SmallZBuffer);
    ReleaseSurfaceRef(m_ZBuffer);
    if (m_Device != nullptr)
        m_Device->Release();
    if (m_D3D != nullptr)
        m_D3D->Release();
    ReleaseSurfaceRef(m_Pipeline);
}

bool CDXDirect3DDevice::Create(void* window, const GUID* driver, bool fullScreen, int width, int height,
                               int bitsPerPixel, int refreshRate, int backBufferCount, int zDepth, int stencilDepth)
{
    if (!CDXDirectDraw::Create(window, driver, fullScreen, width, height, bitsPerPixel, refreshRate, backBufferCount,
                               true))
        return false;
    try {
        m_FormatTable.clear();
        m_FormatTable.reserve(100);
        for (IDirectDrawSurface7*& texture : m_CurrentTextures)
            texture = nullptr;
        m_DrawnBounds = RECT{};
        HRESULT hr = m_DirectDraw->QueryDirect3D(&m_D3D);
        if (FAILED(hr))
            throw new CDXException(hr, "Can't create D3D object.\n");
        m_Devices.clear();
        hr = m_D3D->EnumDevices(AddDevice, &m_Devices);
        if (FAILED(hr))
            throw new CDXException(hr, "Can't enumerate D3D devices.\n");

        // Points into m_Devices, so that vector must not change until the GUID has been copied
        // below.
        const CD3DDeviceRecord* chosen = nullptr;
        for (const CD3DDeviceRecord& record : m_Devices) {
            // Transform-and-light devices are passed over and the plain hardware device is taken;
            // vertices are transformed by the pipeline before they reach the device.
            if (record.desc.deviceGUID == IID_IDirect3DTnLHalDevice)
                continue;
            if (record.desc.deviceGUID == IID_IDirect3DHALDevice)
                chosen = &record;
        }
        if (chosen != nullptr) {
            // With a primary surface the render target's real depth counts, not the requested one.
            const int depth = m_Primary ? m_RenderTarget->m_BitsPerPixel : bitsPerPixel;
            if ((chosen->desc.dwDeviceRenderBitDepth & RenderDepthBit(depth)) == 0)
                throw new CDXException(static_cast<HRESULT>(0x88760091u),
                                       "Can't create HW IDirect3DDevice# interface - unsupported render bit depth.\n");
            hr = m_D3D->CreateDevice(chosen->desc.deviceGUID, m_RenderTarget->m_Surface, &m_Device);
        } else {
            // Sends the case of no suitable device through the same throw as a failed
            // CreateDevice, so chosen is not null past that point.
            hr = E_FAIL;
        }
        if (FAILED(hr))
            throw new CDXException(hr, "Can't create HW IDirect3DDevice# interface (w/ or w/o T&L).\n");
        m_DeviceGuid = chosen->desc.deviceGUID;
        m_ZBufferMode = D3DZB_TRUE;
        CreateSteps3D(zDepth, stencilDepth);
    } catch (CGameException* e) {
        ReportCreationException(e);
        return false;
    }
    return true;
}

// Runs inside Create's try block, so anything thrown here ends up as a false return. A failed
// viewport is only reported, while the other checked steps stop the creation.
void CDXDirect3DDevice::CreateSteps3D(int zDepth, int stencilDepth)
{
    EnumerateTextureFormats();
    m_ZBufferFormats.clear();
    HRESULT hr = m_D3D->EnumZBufferFormats(m_DeviceGuid, AddFormat, &m_ZBufferFormats);
    if (FAILED(hr))
        throw new CDXException(hr, "Can't enumerate z-buffer formats.\n");
    ChooseZBufferFormat(zDepth, stencilDepth);
    // The depth buffer was attached after the device had been made; setting the target again makes
    // the device take it up.
    hr = m_Device->SetRenderTarget(m_RenderTarget->m_Surface, 0);
    if (FAILED(hr))
        throw new CDXException(hr, "Can't set render surface as render target for device.\n");
    D3DVIEWPORT7 viewport{static_cast<uint32_t>(m_ClientRect.left), static_cast<uint32_t>(m_ClientRect.top),
                          static_cast<uint32_t>(m_ClientRect.right - m_ClientRect.left),
                          static_cast<uint32_t>(m_ClientRect.bottom - m_ClientRect.top), 0.0f, 1.0f};
    hr = m_Device->SetViewport(&viewport);
    if (FAILED(hr))
        ReportDXError(hr, "Can't set viewport.\n");
    // Forgets the remembered textures, so the first BindSurface with a real surface reaches the
    // device instead of being skipped as already bound.
    for (IDirectDrawSurface7*& texture : m_CurrentTextures)
        texture = nullptr;
    RecordDefaultStateBlocks();
    m_AmbientColor = 0xFF000000;
}

// Between BeginStateBlock and EndStateBlock the stage states are recorded rather than applied. All
// four blocks multiply the texture's colour by the second argument and differ mainly in alpha:
// blocks 0 and 2 take the texture's, block 1 multiplies it by the diffuse alpha, and block 3 takes
// the diffuse alpha alone.
void CDXDirect3DDevice::RecordDefaultStateBlocks()
{
    struct Block {
        uint32_t colorArg2, alphaArg1, alphaOp, alphaArg2;
    };
    const Block blocks[4] = {{D3DTA_CURRENT, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT},
                             {D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_DIFFUSE},
                             {D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT},
                             {D3DTA_DIFFUSE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_CURRENT}};
    for (int i = 0; i < 4; ++i) {
        HRESULT hr = m_Device->BeginStateBlock();
        if (FAILED(hr)) {
            ReportDXError(hr, "Can't begin state block.\n");
            throw new CDXException("Can't begin state block.\n");
        }
        m_Device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        m_Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        m_Device->SetTextureStageState(0, D3DTSS_COLORARG2, blocks[i].colorArg2);
        m_Device->SetTextureStageState(0, D3DTSS_ALPHAARG1, blocks[i].alphaArg1);
        m_Device->SetTextureStageState(0, D3DTSS_ALPHAOP, blocks[i].alphaOp);
        m_Device->SetTextureStageState(0, D3DTSS_ALPHAARG2, blocks[i].alphaArg2);
        hr = m_Device->EndStateBlock(&s_DefaultStateBlocks[i]);
        if (FAILED(hr)) {
            ReportDXError(hr, "Can't end state block.\n");
            throw new CDXException("Can't end state block.\n");
        }
    }
}

// Prefers a depth buffer as deep as the render target and falls back to zDepth: with a 16-bit
// target and zDepth 24, a 16-bit format wins if there is one. The chosen format then serves for
// two surfaces, one of the target's size and one of a single pixel.
void CDXDirect3DDevice::ChooseZBufferFormat(int zDepth, int stencilDepth)
{
    const int renderDepth = m_RenderTarget ? m_RenderTarget->m_BitsPerPixel : zDepth;
    auto find = [&](int depth) -> const DDPIXELFORMAT* {
        for (const DDPIXELFORMAT& f : m_ZBufferFormats) {
            if ((f.dwFlags & DDPF_ZBUFFER) == 0 || f.ZBufferBitDepth() != static_cast<uint32_t>(depth))
                continue;
            // A stencilDepth of 0 accepts a format with or without stencil bits; another value
            // must match exactly.
            if (stencilDepth != 0 &&
                ((f.dwFlags & DDPF_STENCILBUFFER) == 0 || f.StencilBitDepth() != static_cast<uint32_t>(stencilDepth)))
                continue;
            return &f;
        }
        return nullptr;
    };
    const DDPIXELFORMAT* format = find(renderDepth);
    if (format == nullptr)
        format = find(zDepth); // after the debug trace "Can't find render-compartible z-buffer format"
    if (format == nullptr)
        throw new CDXException("Can't find acceptable z-buffer format %d:%d.\n", zDepth, stencilDepth);
    // Copied, since format points into m_ZBufferFormats.
    m_ZBufferFormat = *format;

    DDSURFACEDESC2 desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.dwWidth = static_cast<uint32_t>(m_RenderTarget->m_Width);
    desc.dwHeight = static_cast<uint32_t>(m_RenderTarget->m_Height);
    desc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
    desc.ddpfPixelFormat = m_ZBufferFormat;
    auto* zbuffer = new CDXDirectDrawSurface();
    // The reference is taken and the member set before the surface is created and attached, so the
    // destructor can release it if a later step throws.
    zbuffer->AddRef();
    ReleaseSurfaceRef(m_ZBuffer);
    m_ZBuffer = zbuffer;
    m_ZBuffer->CreateDDSurfaceFromDesc(this, desc);
    HRESULT hr = m_RenderTarget->m_Surface->AddAttachedSurface(m_ZBuffer->m_Surface);
    if (FAILED(hr))
        throw new CDXException(hr, "pDXSRender->AddAttachedSurface.\n");
    // The same description is reused with only the size changed; this second surface is not
    // attached to the target here.
    desc.dwWidth = desc.dwHeight = 1;
    auto* small = new CDXDirectDrawSurface();
    small->AddRef();
    ReleaseSurfaceRef(m_SmallZBuffer);
    m_SmallZBuffer = small;
    m_SmallZBuffer->CreateDDSurfaceFromDesc(this, desc);
}

void CDXDirect3DDevice::EnumerateTextureFormats()
{
    m_TextureFormats.clear();
    HRESULT hr = m_Device->EnumTextureFormats(AddFormat, &m_TextureFormats);
    if (hr == D3DERR_TEXTURE_NO_SUPPORT)
        throw new CDXException(hr, "Choosen HW device have no texture support.\n");
    if (FAILED(hr))
        throw new CDXException(hr, "Can't enumerate texture formats.\n");
    // The table holds indices into m_TextureFormats, so both are rebuilt together.
    m_FormatTable.clear();
    m_HighestFormatCode = 0;
    for (size_t i = 0; i < m_TextureFormats.size(); ++i) {
        const DDPIXELFORMAT& f = m_TextureFormats[i];
        uint32_t code = 0;
        if (f.dwFlags & DDPF_FOURCC) {
            if (IsDXT(f.dwFourCC))
                code = f.dwFourCC; // other four-character formats only earn a debug trace
        } else if (f.dwFlags & DDPF_RGB) {
            CPixelFormat layout;
            if (layout.FromDDPixelFormat(&f))
                code = FormatCodeOfChannels(layout.bits[CPixelFormat::ALPHA], layout.bits[CPixelFormat::RED],
                                            layout.bits[CPixelFormat::GREEN], layout.bits[CPixelFormat::BLUE]);
        }
        // A format without a code cannot be looked up and stays only in the plain list.
        if (code == 0)
            continue;
        // If two formats share a code, the later one replaces the earlier.
        m_FormatTable[code] = i;
        m_HighestFormatCode = std::max(m_HighestFormatCode, code);
    }
}

// Returns 1 or 0. On a miss out is left as it was, and it may be null when only the presence of a
// format matters.
int CDXDirect3DDevice::LookupFormat(uint32_t code, DDPIXELFORMAT* out) const
{
    auto it = m_FormatTable.find(code);
    if (it == m_FormatTable.end())
        return 0;
    if (out != nullptr)
        *out = m_TextureFormats[it->second];
    return 1;
}

int CDXDirect3DDevice::FindTextureFormat(const CMMPHeader& header, DDPIXELFORMAT* out) const
{
    // When the device lacks the compressed format, the header's channel widths pick an
    // uncompressed one instead: alpha 1 with 5-5-5 looks for 0x5551.
    if (IsDXT(header.formatTag)) {
        if (LookupFormat(header.formatTag, out))
            return 1;
        return LookupFormat(
            FormatCodeOfChannels(header.alpha.bits, header.red.bits, header.green.bits, header.blue.bits), out);
    }
    return LookupFormat(header.formatTag, out);
}

// Draws what the batch holds and leaves it empty and not current, so a second call does nothing.
// Vertices without indices are dropped undrawn, as is the whole batch when there is no device.
void CDXDirect3DDevice::Flush(CVertexBatch& batch)
{
    if (!batch.current)
        return;
    if (!batch.vertices.empty() && batch.indices.GetSize() > 0 && m_Device != nullptr) {
        CRenderLockGuard lock;
        m_Result = m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kTLVertexFormat, batch.vertices.data(),
                                                  static_cast<uint32_t>(batch.vertices.size()),
                                                  batch.indices.GetData(),
                                                  static_cast<uint32_t>(batch.indices.GetSize()), 0);
        m_Vertices += static_cast<uint32_t>(batch.vertices.size());
        m_Triangles += static_cast<uint32_t>(batch.indices.GetSize() / 3);
        m_DrawCalls += 1;
    }
    batch.vertices.clear();
    // Sets the size to 0 but keeps the storage for the next batch.
    batch.indices.Empty();
    batch.current = false;
}

void CDXDirect3DDevice::SetTransformPipeline(CTransformPipeline* pipeline) { AssignRef(m_Pipeline, pipeline); }

void CDXDirect3DDevice::SetTextureSet(CTextureSet* set)
{
    AssignRef(m_TextureSet, set);
    // Without a set, the second texture stage is switched off so that what an earlier set left
    // there does not mix into later draws.
    if (set == nullptr) {
        m_Device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        m_Device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
}

// Skips the device call when the stage already has this surface; a null surface unbinds the stage.
void CDXDirect3DDevice::BindSurface(int stage, CDXDirectDrawSurface* surface)
{
    IDirectDrawSurface7* iface = surface ? surface->m_Surface : nullptr;
    if (iface == m_CurrentTextures[stage])
        return;
    m_CurrentTextures[stage] = iface;
    // Must come before SetTexture: triangles already batched belong to the texture that was bound
    // when they were queued.
    FlushBatch();
    m_Result = m_Device->SetTexture(static_cast<uint32_t>(stage), iface);
    ++m_TextureChanges;
}

void CDXDirect3DDevice::BindTexture(int stage, CTexture* texture)
{
    BindSurface(stage, texture ? texture->m_Surface : nullptr);
}

CTexture* CDXDirect3DDevice::BindNamedTexture(int stage, CNamedTexture& record)
{
    // The finder is asked while the record has no texture, and the result is kept in the record
    // with a reference. A name that was not found is therefore tried again at the next bind.
    if (record.texture == nullptr && !record.name.empty() && g_textureFinder != nullptr)
        AssignRef(record.texture, g_textureFinder(record.name));
    // A record with an empty name unbinds the stage even if it holds a texture, though that
    // texture is still returned.
    BindTexture(stage, record.name.empty() ? nullptr : record.texture);
    return record.texture;
}

// The common end of the draws outside the batches: it holds the render lock for the call and
// updates the counters. The device's answer goes to m_Result and is not returned, so a caller has
// to look there.
void CDXDirect3DDevice::DrawIndexed(uint32_t type, uint32_t fvf, const void* vertices, int vertexCount,
                                    const uint16_t* indices, int indexCount, uint32_t flags)
{
    CRenderLockGuard lock;
    m_Result = m_Device->DrawIndexedPrimitive(type, fvf, vertices, static_cast<uint32_t>(vertexCount), indices,
                                              static_cast<uint32_t>(indexCount), flags);
    m_Vertices += static_cast<uint32_t>(vertexCount);
    m_Triangles += static_cast<uint32_t>(indexCount / 3);
    m_DrawCalls += 1;
}

void CDXDirect3DDevice::DrawTLTriangles(CTLVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount)
{
    // ApplyFog works on the caller's own array, not on a copy, which is why the vertices are not
    // const here.
    if (m_FogOn && m_Pipeline != nullptr)
        m_Pipeline->pipeline->ApplyFog(vertices, vertexCount);
    DrawIndexed(D3DPT_TRIANGLELIST, kTLVertexFormat, vertices, vertexCount, indices, indexCount, 0);
}

// Stage i (from stage record firstRecord + i) gets its coordinate index and its texture.
void CDXDirect3DDevice::ApplyStages(int firstRecord, int stageCount, int toStage)
{
    for (int i = 0; i < stageCount; ++i) {
        const int index = firstRecord + i;
        // The set may have fewer stage records than the effect asks for; the remaining stages then
        // keep what they had.
        if (index >= static_cast<int>(m_TextureSet->m_Stages.size()))
            break;
        CNamedTexture& record = m_TextureSet->m_Stages[index];
        const uint32_t stage = static_cast<uint32_t>(toStage + i);
        // Above 0xFFFF the value carries Direct3D's flags for generated coordinates in its high
        // word, and these go through a two-component texture transform.
        if (record.texCoordIndex > 0xFFFF)
            m_Device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
        m_Device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, record.texCoordIndex);
        BindNamedTexture(static_cast<int>(stage), record);
    }
}

// Draws once per state block of the set's effect. With no set, no effect or no blocks, it draws
// once under the device's current states. One pass leaves its blend states set, while several
// passes put back the states found before the first.
void CDXDirect3DDevice::DrawWithTextureSet(uint32_t type, uint32_t fvf, const void* vertices, int vertexCount,
                                           const uint16_t* indices, int indexCount, uint32_t flags)
{
    CTextureSet* set = m_TextureSet;
    if (set == nullptr || set->m_Effect == nullptr || set->m_Effect->m_StateBlocks.empty()) {
        DrawIndexed(type, fvf, vertices, vertexCount, indices, indexCount, flags);
        return;
    }
    const CRenderEffect& effect = *set->m_Effect;
    const size_t passes = effect.m_StateBlocks.size();
    if (set->m_AlphaBlend) {
        m_Device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        m_Device->SetRenderState(D3DRENDERSTATE_SRCBLEND, set->m_SrcBlend);
        m_Device->SetRenderState(D3DRENDERSTATE_DESTBLEND, set->m_DestBlend);
    } else if (passes < 2) {
        m_Device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    }
    if (passes == 1) {
        m_Device->ApplyStateBlock(effect.m_StateBlocks[0]);
        ApplyStages(0, effect.m_StageCount, 0);
        DrawIndexed(type, fvf, vertices, vertexCount, indices, indexCount, flags);
        return;
    }
    uint32_t saved[3];
    const uint32_t states[3] = {D3DRENDERSTATE_ALPHABLENDENABLE, D3DRENDERSTATE_SRCBLEND, D3DRENDERSTATE_DESTBLEND};
    for (int i = 0; i < 3; ++i)
        m_Device->GetRenderState(states[i], &saved[i]);
    // Even the first of several passes is blended with the set's factors, whatever m_AlphaBlend
    // says.
    m_Device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    m_Device->SetRenderState(D3DRENDERSTATE_SRCBLEND, set->m_SrcBlend);
    m_Device->SetRenderState(D3DRENDERSTATE_DESTBLEND, set->m_DestBlend);
    // Applied after the blend states, so any blend state recorded in the block takes precedence.
    m_Device->ApplyStateBlock(effect.m_StateBlocks[0]);
    ApplyStages(0, effect.m_StageCount, 0);
    DrawIndexed(type, fvf, vertices, vertexCount, indices, indexCount, flags);
    for (size_t k = 1; k < passes; ++k) {
        m_Device->ApplyStateBlock(effect.m_StateBlocks[k]);
        // The first pass uses the first m_StageCount records and each later one a single further
        // record in stage 0. With a stage count of 2 and three passes, pass 0 takes records 0 and
        // 1, pass 1 record 2 and pass 2 record 3.
        ApplyStages(effect.m_StageCount + static_cast<int>(k) - 1, 1, 0);
        DrawIndexed(type, fvf, vertices, vertexCount, indices, indexCount, flags);
    }
    for (int i = 0; i < 3; ++i)
        m_Device->SetRenderState(states[i], saved[i]);
}

void CDXDirect3DDevice::DrawTwoLayers(CDXDirectDrawSurface* base, CDXDirectDrawSurface* overlay, uint32_t type,
                                      uint32_t fvf, const void* vertices, int vertexCount, const uint16_t* indices,
                                      int indexCount, uint32_t flags)
{
    // The base layer is drawn under whatever blend states are current; the ones below are meant
    // for the overlay and stay set on return.
    BindSurface(0, base);
    DrawIndexed(type, fvf, vertices, vertexCount, indices, indexCount, flags);
    m_Device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    m_Device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    m_Device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    BindSurface(0, overlay);
    m_Device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    DrawIndexed(type, fvf, vertices, vertexCount, indices, indexCount, flags);
}

// Corners name their position, colour and texture coordinate separately, so corners that share a
// position reuse one transformed result. The coordinates are copied as they come, in screen space
// for an unclipped mesh and in clip space for one that goes to the clipper. With cornerCodes null,
// positionCodes is not read and may be null too.
void CDXDirect3DDevice::ExpandCorners(const CMeshRecord& mesh, const CTransformedVertex* positions,
                                      const uint8_t* positionCodes, CTLVertex* out, uint8_t* cornerCodes) const
{
    const bool offset = mesh.uOffset != 0.0f || mesh.vOffset != 0.0f;
    for (int i = 0; i < mesh.cornerCount; ++i) {
        const CCorner& corner = mesh.corners[i];
        const CTransformedVertex& p = positions[corner.position];
        CTLVertex& v = out[i];
        v.x = p.x;
        v.y = p.y;
        v.z = p.z;
        v.rhw = p.rhw;
        v.diffuse = mesh.diffuse[corner.colour];
        v.specular = mesh.specular[corner.colour];
        v.u = mesh.texCoords[corner.texCoord].s;
        v.v = mesh.texCoords[corner.texCoord].t;
        if (offset) {
            v.u += mesh.uOffset;
            v.v += mesh.vOffset;
        }
        if (cornerCodes != nullptr)
            cornerCodes[i] = positionCodes[corner.position];
    }
}

// Puts the rectangle around the vertices into m_DrawnBounds. With codes given, a vertex with a
// nonzero code is left out; if none remains, the rectangle is all zeros.
void CDXDirect3DDevice::ComputeBounds(const CTLVertex* vertices, int count, const uint8_t* codes)
{
    bool any = false;
    float left = 0, top = 0, right = 0, bottom = 0;
    int i = 0;
#if defined(__SSE2__)
    if (codes == nullptr && count >= 8) {
        // Every drawn figure's bounds: the sides four vertices at a time. A lane's minimum by
        // _mm_min_ps(x, side) is std::min(side, x) (a vertex that is not a number leaves the side
        // alone, a first one that is not a number stays), and every lane starts at the first vertex,
        // so the lanes' sides taken together are the loop's.
        const auto xys = [vertices](int k) {
            // x and y of vertices k..k+3 in lanes 0-3 of two vectors.
            const __m128 a = _mm_loadu_ps(&vertices[k].x), b = _mm_loadu_ps(&vertices[k + 1].x);
            const __m128 c = _mm_loadu_ps(&vertices[k + 2].x), d = _mm_loadu_ps(&vertices[k + 3].x);
            const __m128 ab = _mm_unpacklo_ps(a, b), cd = _mm_unpacklo_ps(c, d); // x0 x1 y0 y1, x2 x3 y2 y3
            // _mm_movehl_ps puts the upper half of its second argument into the low lanes, so cd
            // comes first to get y0 y1 y2 y3.
            return std::pair{_mm_movelh_ps(ab, cd), _mm_movehl_ps(cd, ab)};
        };
        __m128 minX = _mm_set1_ps(vertices[0].x), maxX = minX, minY = _mm_set1_ps(vertices[0].y), maxY = minY;
        for (; i + 4 <= count; i += 4) {
            const auto [x, y] = xys(i);
            minX = _mm_min_ps(x, minX);
            maxX = _mm_max_ps(x, maxX);
            minY = _mm_min_ps(y, minY);
            maxY = _mm_max_ps(y, maxY);
        }
        alignas(16) float lanes[4][4];
        _mm_store_ps(lanes[0], minX);
        _mm_store_ps(lanes[1], maxX);
        _mm_store_ps(lanes[2], minY);
        _mm_store_ps(lanes[3], maxY);
        left = right = vertices[0].x;
        top = bottom = vertices[0].y;
        any = true;
        for (int k = 0; k < 4; ++k) {
            left = std::min(left, lanes[0][k]);
            right = std::max(right, lanes[1][k]);
            top = std::min(top, lanes[2][k]);
            bottom = std::max(bottom, lanes[3][k]);
        }
    }
#endif
    // Finishes what the vector loop left: with 10 vertices that one took 0 to 7 and this one takes
    // 8 and 9. If the vector path did not run, i is still 0 and all vertices are handled here.
    for (; i < count; ++i) {
        if (codes != nullptr && codes[i] != 0)
            continue;
        const CTLVertex& v = vertices[i];
        // Starting from the first counted vertex rather than from 0 keeps the origin out of the
        // bounds.
        if (!any) {
            left = right = v.x;
            top = bottom = v.y;
            any = true;
        }
        left = std::min(left, v.x);
        right = std::max(right, v.x);
        top = std::min(top, v.y);
        bottom = std::max(bottom, v.y);
    }
    // The clipper's cuts stand a little outside the screen (its side planes have a margin): the
    // bounds of a clipped mesh end at the screen's edges, as its pixels do.
    D3DVIEWPORT7 view;
    // On a 640 by 480 viewport at the origin, a left side of -3.2 becomes 0. If the viewport
    // cannot be read, the bounds stay unclamped.
    if (codes != nullptr && any && m_Device != nullptr && SUCCEEDED(m_Device->GetViewport(&view))) {
        const float x0 = static_cast<float>(view.dwX), y0 = static_cast<float>(view.dwY);
        const float x1 = x0 + static_cast<float>(view.dwWidth), y1 = y0 + static_cast<float>(view.dwHeight);
        left = std::clamp(left, x0, x1);
        right = std::clamp(right, x0, x1);
        top = std::clamp(top, y0, y1);
        bottom = std::clamp(bottom, y0, y1);
    }
    m_DrawnBounds = {static_cast<int32_t>(std::lround(left)), static_cast<int32_t>(std::lround(top)),
                     static_cast<int32_t>(std::lround(right)), static_cast<int32_t>(std::lround(bottom))};
}

// The shared path of DrawMesh and DrawMeshTwoLayers, which differ only in the draw function passed
// in. It returns VISIBLE_OUTSIDE with nothing drawn, otherwise 1, even when the clipper leaves no
// triangle. The vertices given to draw lie in the scratch arrays and hold only until the next mesh
// draw. A pipeline must have been set.
template <class Draw>
int CDXDirect3DDevice::DrawTransformedMesh(const CMeshRecord& mesh, Draw draw)
{
    MeshScratch& s = MeshScratchArea();
    const int positionCount = mesh.positionBlockCount * 4;
    s.positions.Reserve(positionCount);
    s.positionCodes.Reserve(positionCount);
    ITLPipeline* pipeline = m_Pipeline->pipeline;
    int result;
    // A mesh that may cross the view's edge is transformed to clip space with a code per position;
    // the others go straight to screen space without codes.
    if (mesh.flags & MESH_CLIP)
        result = pipeline->TransformBlocksClip(m_Pipeline->Top(STACK_TO_CLIP), mesh.positions, s.positions.GetData(),
                                               s.positionCodes.GetData(), mesh.positionBlockCount);
    else
        result = pipeline->TransformBlocks(m_Pipeline->Top(STACK_TO_SCREEN), mesh.positions, s.positions.GetData(),
                                           mesh.positionBlockCount);
    if (result == VISIBLE_OUTSIDE)
        return VISIBLE_OUTSIDE;
    // Writes into the arrays that the mesh record points to, so the new colours remain there after
    // the draw. The specular alpha lands in the top byte with the colour bytes zero: 0x80 becomes
    // 0x80000000.
    if (mesh.flags & MESH_REPLACE_COLOURS) {
        for (int i = 0; i < mesh.normalBlockCount * 4; ++i) {
            mesh.diffuse[i] = m_AmbientColor;
            mesh.specular[i] = mesh.specularAlpha << 24;
        }
    }
    // Nothing to cut: the mesh's own indices are used and the positions need no further
    // projection.
    if (result == VISIBLE_INSIDE) {
        s.vertices.Reserve(mesh.cornerCount);
        ExpandCorners(mesh, s.positions.GetData(), nullptr, s.vertices.GetData(), nullptr);
        if (m_FogOn)
            pipeline->ApplyFog(s.vertices.GetData(), mesh.cornerCount);
        if (mesh.flags & MESH_DRAWN_BOUNDS)
            ComputeBounds(s.vertices.GetData(), mesh.cornerCount, nullptr);
        draw(s.vertices.GetData(), mesh.cornerCount, mesh.indices, mesh.indexCount);
        return 1;
    }
    // Room for the clipper: up to twelve new vertices and seven triangles per clipped triangle.
    const int room = std::max(mesh.cornerCount * 10, mesh.cornerCount + mesh.indexCount / 3 * 12);
    // With 100 corners and 600 indices, room is the larger of 1000 and 100 + 200 * 12 = 2500.
    // Reserve can move an array, so the pointers are fetched with GetData after it.
    s.vertices.Reserve(room);
    s.cornerCodes.Reserve(room);
    // Seven triangles from one are 21 indices in place of 3, a factor of 7, so 10 covers it.
    s.clippedIndices.Reserve(mesh.indexCount * 10);
    ExpandCorners(mesh, s.positions.GetData(), s.positionCodes.GetData(), s.vertices.GetData(), s.cornerCodes.GetData());
    // These go in as the mesh's counts and are read afterwards as the clipper's.
    int vertexCount = mesh.cornerCount, indexCount = mesh.indexCount;
    pipeline->ClipTriangles(s.vertices.GetData(), s.cornerCodes.GetData(), mesh.indices, s.clippedIndices.GetData(),
                            vertexCount, indexCount);
    if (vertexCount == 0 || indexCount == 0)
        return 1;
    // The clipper works before the perspective divide, so projection has to come first; fog and
    // bounds below use the finished screen vertices.
    pipeline->ProjectClipped(s.vertices.GetData(), vertexCount);
    if (m_FogOn)
        pipeline->ApplyFog(s.vertices.GetData(), vertexCount);
    if (mesh.flags & MESH_DRAWN_BOUNDS)
        ComputeBounds(s.vertices.GetData(), vertexCount, s.cornerCodes.GetData());
    draw(s.vertices.GetData(), vertexCount, s.clippedIndices.GetData(), indexCount);
    return 1;
}

int CDXDirect3DDevice::DrawMesh(const CMeshRecord& mesh)
{
    return DrawTransformedMesh(mesh, [&](const CTLVertex* v, int vc, const uint16_t* idx, int ic) {
        DrawWithTextureSet(D3DPT_TRIANGLELIST, kTLVertexFormat, v, vc, idx, ic, 0);
    });
}

int CDXDirect3DDevice::DrawMeshTwoLayers(CDXDirectDrawSurface* base, CDXDirectDrawSurface* overlay,
                                         const CMeshRecord& mesh)
{
    return DrawTransformedMesh(mesh, [&](const CTLVertex* v, int vc, const uint16_t* idx, int ic) {
        DrawTwoLayers(base, overlay, D3DPT_TRIANGLELIST, kTLVertexFormat, v, vc, idx, ic, 0);
    });
}

// Draws a mesh whose positions are already its corners, with one texture coordinate each and a
// single colour for all, so ExpandCorners is not needed. Returns VISIBLE_OUTSIDE when nothing is
// in view and 0 otherwise, and leaves m_DrawnBounds alone.
int CDXDirect3DDevice::DrawMeshQuads(const CQuadMeshRecord& mesh)
{
    MeshScratch& s = MeshScratchArea();
    const int count = mesh.blockCount * 4;
    s.positions.Reserve(count);
    const int room = std::max(count * 10, count + mesh.indexCount / 3 * 12);
    // Sized for the clipper's output and not just for count, because these codes are passed on as
    // the corner codes.
    s.positionCodes.Reserve(room);
    const int result =
        m_Pipeline->TransformMesh(mesh.positions, s.positions.GetData(), s.positionCodes.GetData(), mesh.blockCount,
                                  mesh.volume);
    if (result == VISIBLE_OUTSIDE)
        return VISIBLE_OUTSIDE;
    s.vertices.Reserve(result == VISIBLE_PARTLY ? room : count);
    for (int i = 0; i < count; ++i) {
        const CTransformedVertex& p = s.positions[i];
        s.vertices[i] = {p.x, p.y, p.z, p.rhw, mesh.diffuse, mesh.specular, mesh.texCoords[i].s, mesh.texCoords[i].t};
    }
    int vertexCount = count, indexCount = mesh.indexCount;
    // Stays on the mesh's own indices unless the clipper writes new ones.
    const uint16_t* indices = mesh.indices;
    if (result == VISIBLE_PARTLY) {
        s.clippedIndices.Reserve(mesh.indexCount * 10);
        m_Pipeline->pipeline->ClipTriangles(s.vertices.GetData(), s.positionCodes.GetData(), mesh.indices,
                                            s.clippedIndices.GetData(), vertexCount, indexCount);
        if (vertexCount == 0 || indexCount == 0)
            return 0;
        m_Pipeline->pipeline->ProjectClipped(s.vertices.GetData(), vertexCount);
        indices = s.clippedIndices.GetData();
    }
    // Scales the depth after projection, so the mesh keeps its place and size on the screen and
    // only its depth test changes: 0.8 with a factor of 0.5 becomes 0.4.
    if (mesh.depthFactor != 1.0f)
        for (int i = 0; i < vertexCount; ++i)
            s.vertices[i].z *= mesh.depthFactor;
    DrawWithTextureSet(D3DPT_TRIANGLELIST, kTLVertexFormat, s.vertices.GetData(), vertexCount, indices, indexCount, 0);
    return 0;
}
