/*
 * Turns lists of texture layers into device state blocks and keeps them in a registry keyed by the
 * effect's address. The constructor reads the device's capabilities and then registers the default
 * effects, since registration decides from those capabilities how many layers fit in the first
 * pass. Layers that fit contribute their stage operations; the others become passes that record
 * only a blend. The registry holds one reference to each effect, and deleting an effect frees its
 * state blocks, its default slot and that reference.
 */
#include "render/RenderEffects.h"

#include "core/base/ReportError.h"
#include "platform/D3DDevice.h"

namespace {

SRenderLayer Ops(uint32_t colorOp, uint32_t c1, uint32_t c2, uint32_t alphaOp, uint32_t a1, uint32_t a2)
{
    SRenderLayer layer;
    layer.setOps = 1;
    layer.colorOp = colorOp;
    layer.colorArg1 = c1;
    layer.colorArg2 = c2;
    layer.alphaOp = alphaOp;
    layer.alphaArg1 = a1;
    layer.alphaArg2 = a2;
    return layer;
}

// Takes the layer by value, so the shared empty layer in DefaultLayers can be passed in without
// being changed.
SRenderLayer WithBlend(SRenderLayer layer, uint32_t src, uint32_t dest)
{
    layer.setBlend = 1;
    layer.srcBlend = src;
    layer.destBlend = dest;
    return layer;
}

} // namespace

std::vector<SRenderLayer> CRenderEffects::DefaultLayers(int id)
{
    const SRenderLayer none;
    // Copies the texture's alpha into its colour channels, so that a colour operation can scale by
    // it.
    constexpr uint32_t kTextureAlpha = D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE;
    switch (id) {
    case 1: // the second texture multiplied into the frame
        // The operations and the blend state the same combination twice: the operations serve when
        // the layer fits in the first pass, the blend when it needs a pass of its own.
        return {none, WithBlend(Ops(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE,
                                    D3DTA_CURRENT),
                                D3DBLEND_DESTCOLOR, D3DBLEND_ZERO)};
    case 2: // the frame scaled by the second texture's alpha
        return {none, WithBlend(Ops(D3DTOP_MODULATE, kTextureAlpha, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE,
                                    D3DTA_CURRENT),
                                D3DBLEND_ZERO, D3DBLEND_SRCALPHA)};
    case 3: // the second texture added
        return {none, WithBlend(Ops(D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE,
                                    D3DTA_CURRENT),
                                D3DBLEND_ONE, D3DBLEND_ONE)};
    case 4: // the second texture alpha-blended over
        return {none, WithBlend(Ops(D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE,
                                    D3DTA_TEXTURE, D3DTA_CURRENT),
                                D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA)};
    // Adds the second texture, then multiplies by the third and doubles. As a blend the doubling
    // comes from source x frame + frame x source: a source of 0.5 leaves the frame as it is.
    case 5:
        return {WithBlend(none, D3DBLEND_ONE, D3DBLEND_ZERO),
                WithBlend(Ops(D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, 0, 0), D3DBLEND_ONE,
                          D3DBLEND_ONE),
                WithBlend(Ops(D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, 0, 0),
                          D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR)};
    // The second texture displaces the coordinates of the third, which is then added. Neither
    // layer carries a blend, so a separate pass for one keeps the blend in force.
    case 6:
        return {none, Ops(D3DTOP_BUMPENVMAP, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, 0, 0),
                Ops(D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, 0, 0)};
    // As effect 6, with the bump texture's luminance also scaling the third texture.
    case 7:
        return {none, Ops(D3DTOP_BUMPENVMAPLUMINANCE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, 0, 0),
                Ops(D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, 0, 0)};
    default: return {}; // 0 and 8: no layers
    }
}

CRenderEffects::CRenderEffects(IDirect3DDevice7* device, bool forceMultiPass)
    : m_Device(device), m_Caps(new D3DDEVICEDESC7())
{
    m_Device->AddRef();
    m_Registry.reserve(100);
    HRESULT hr = m_Device->GetCaps(m_Caps);
    if (FAILED(hr)) {
        ReportDXError(hr, "Can't get device caps\n");
        *m_Caps = D3DDEVICEDESC7{};
    }
    for (int id = 0; id < kDefaultEffectCount; ++id)
        RegisterEffect(DefaultLayers(id), id, forceMultiPass);
}

CRenderEffects::~CRenderEffects()
{
    // DeleteEffect erases the entry it is given, which ends the loop. It also needs the device to
    // free the state blocks, so the device is released afterwards.
    while (!m_Registry.empty())
        DeleteEffect(m_Registry.begin()->first);
    m_Device->Release();
    delete m_Caps;
}

// Records the stages of the first pass. stages goes in as the wanted number and comes back lowered
// to the first layer whose colour or alpha operation the device lacks; the caller must build its
// further passes from the returned value.
bool CRenderEffects::RecordFirstPass(const std::vector<SRenderLayer>& layers, int& stages, uint32_t& handle)
{
    HRESULT hr = m_Device->BeginStateBlock();
    if (FAILED(hr)) {
        ReportDXError(hr, "Can't begin state block\n");
        return false;
    }
    for (int i = 0; i < stages; ++i) {
        const SRenderLayer& layer = layers[i];
        // Such a layer still takes up a stage, which keeps whatever operations are set on it.
        if (!layer.setOps)
            continue;
        const uint32_t caps = m_Caps->dwTextureOpCaps;
        if ((caps & TextureOpCap(layer.colorOp)) == 0 || (caps & TextureOpCap(layer.alphaOp)) == 0) {
            stages = i; // the device cannot do this layer in the first pass
            break;
        }
        const uint32_t stage = static_cast<uint32_t>(i);
        m_Device->SetTextureStageState(stage, D3DTSS_COLOROP, layer.colorOp);
        m_Device->SetTextureStageState(stage, D3DTSS_COLORARG1, layer.colorArg1);
        m_Device->SetTextureStageState(stage, D3DTSS_COLORARG2, layer.colorArg2);
        m_Device->SetTextureStageState(stage, D3DTSS_ALPHAOP, layer.alphaOp);
        m_Device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, layer.alphaArg1);
        m_Device->SetTextureStageState(stage, D3DTSS_ALPHAARG2, layer.alphaArg2);
    }
    // Ends the chain right after the last stage used, so that stages left on by an earlier effect
    // do not take part. With no layers this disables stage 0.
    m_Device->SetTextureStageState(static_cast<uint32_t>(stages), D3DTSS_COLOROP, D3DTOP_DISABLE);
    m_Device->SetTextureStageState(static_cast<uint32_t>(stages), D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    hr = m_Device->EndStateBlock(&handle);
    if (FAILED(hr)) {
        ReportDXError(hr, "Can't end state block\n");
        return false;
    }
    return true;
}

// Builds one block for the first pass and one for each layer left over, 1 + n - stages in all.
// Three layers on a device that combines two give 2 blocks; with forceMultiPass they give 3.
// Returns null when recording fails or a default id is taken.
CRenderEffect* CRenderEffects::RegisterEffect(const std::vector<SRenderLayer>& layers, int id, bool forceMultiPass)
{
    const int n = static_cast<int>(layers.size());
    int stages = forceMultiPass ? (n > 0 ? 1 : 0) : std::min<int>(n, m_Caps->wMaxSimultaneousTextures);
    std::vector<uint32_t> handles(1);
    if (!RecordFirstPass(layers, stages, handles[0]))
        return nullptr;
    for (int j = stages; j < n; ++j) {
        HRESULT hr = m_Device->BeginStateBlock();
        if (FAILED(hr)) {
            ReportDXError(hr, "Can't begin state block\n");
            return nullptr;
        }
        // Only the blend is recorded here; the layer's stage operations are left out. Without a
        // blend the block stays empty but still holds its place, so that block k matches the k-th
        // further pass.
        if (layers[j].setBlend) {
            m_Device->SetRenderState(D3DRENDERSTATE_SRCBLEND, layers[j].srcBlend);
            m_Device->SetRenderState(D3DRENDERSTATE_DESTBLEND, layers[j].destBlend);
        }
        uint32_t handle = 0;
        hr = m_Device->EndStateBlock(&handle);
        if (FAILED(hr)) {
            ReportDXError(hr, "Can't end state block\n");
            return nullptr;
        }
        handles.push_back(handle);
    }
    auto* effect = new CRenderEffect();
    effect->m_StateBlocks = std::move(handles);
    effect->m_StageCount = stages;
    effect->m_Id = id;
    // Only default ids must be unique; with other ids each call makes a new effect. A taken
    // default slot has to be freed with DeleteEffect before it can be filled again.
    if (id >= 0 && id < kDefaultEffectCount) {
        if (m_Defaults[id] != nullptr) {
            for (uint32_t handle : effect->m_StateBlocks)
                m_Device->DeleteStateBlock(handle);
            delete effect;
            ReportError("Can't register default effect %d\n Already exist", id);
            return nullptr;
        }
        m_Defaults[id] = effect;
    }
    // This reference belongs to the registry; the returned pointer carries none for the caller.
    effect->AddRef();
    m_Registry[effect] = Entry{layers, effect};
    return effect;
}

void CRenderEffects::UnregisterEffect(CRenderEffect* handle)
{
    // Looks the address up without reading through it, so a null or already deleted handle that is
    // not registered does nothing. DeleteEffect reads the effect at once and needs a live one.
    if (m_Registry.count(handle) != 0)
        DeleteEffect(handle);
}

void CRenderEffects::DeleteEffect(CRenderEffect* effect)
{
    if (effect == nullptr)
        return;
    for (uint32_t handle : effect->m_StateBlocks) {
        HRESULT hr = m_Device->DeleteStateBlock(handle);
        if (FAILED(hr))
            ReportDXError(hr, "Can't delete state block %d\n", static_cast<int>(handle));
    }
    // Cleared so that a second deletion of an effect someone still holds does not free the same
    // handles again.
    effect->m_StateBlocks.clear();
    if (effect->m_Id >= 0 && effect->m_Id < kDefaultEffectCount && m_Defaults[effect->m_Id] == effect)
        m_Defaults[effect->m_Id] = nullptr;
    auto it = m_Registry.find(effect);
    if (it != m_Registry.end()) {
        // Copied out because erasing destroys the entry. The release comes last, as it may give up
        // the final reference and the effect is still read above.
        CRenderEffect* held = it->second.effect;
        m_Registry.erase(it);
        held->Release();
    }
}

CRenderEffect* CRenderEffects::FindEffect(CRenderEffect* handle)
{
    auto it = m_Registry.find(handle);
    return it != m_Registry.end() ? it->second.effect : nullptr;
}

CRenderEffect* CRenderEffects::GetDefaultEffect(int id)
{
    // Null for an id out of range, and for a default that failed to register or was deleted.
    return id >= 0 && id < kDefaultEffectCount ? m_Defaults[id] : nullptr;
}

bool CRenderEffects::GetEffectLayers(CRenderEffect* handle, std::vector<SRenderLayer>& out)
{
    auto it = m_Registry.find(handle);
    if (it == m_Registry.end())
        return false;
    // Copies the layers as they were registered, however they were split into passes; out is left
    // untouched when the handle is unknown.
    out = it->second.layers;
    return true;
}

bool CRenderEffects::GetDefaultEffectLayers(int id, std::vector<SRenderLayer>& out)
{
    CRenderEffect* effect = GetDefaultEffect(id);
    return effect != nullptr && GetEffectLayers(effect, out);
}
