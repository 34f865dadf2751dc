// Render effects: how the textures of a texture set combine. Each effect is recorded once, when it
// is registered, as device state blocks: the first pass with as many layers as the device combines
// at once as texture stages, and one more pass (with its own blend) for every layer that does not fit.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "render/DXRefCounted.h"

class IDirect3DDevice7;
struct D3DDEVICEDESC7;

struct SRenderLayer {
    uint8_t setOps = 0; // 0: the layer sets no texture-stage operations
    uint32_t colorOp = 0;
    uint32_t colorArg1 = 0;
    uint32_t colorArg2 = 0;
    uint32_t alphaOp = 0;
    uint32_t alphaArg1 = 0;
    uint32_t alphaArg2 = 0;
    uint8_t setBlend = 0; // 0: the layer's pass keeps the current blend
    uint32_t srcBlend = 0;
    uint32_t destBlend = 0;
};

// One registered effect; its address is the handle that callers keep.
class CRenderEffect : public CDXRefCounted {
public:
    virtual int GetId() const { return m_Id; }

    std::vector<uint32_t> m_StateBlocks; // 0: the first pass with its stages; k: the k-th further pass
    int m_StageCount = 0;
    int m_Id = 0;
};

constexpr int kDefaultEffectCount = 9;

class IRenderEffects : public CDXRefCounted {
public:
    virtual CRenderEffect* RegisterEffect(const std::vector<SRenderLayer>& layers, int id, bool forceMultiPass) = 0;
    virtual void UnregisterEffect(CRenderEffect* handle) = 0;
    virtual void DeleteEffect(CRenderEffect* effect) = 0;
    virtual CRenderEffect* FindEffect(CRenderEffect* handle) = 0;
    virtual CRenderEffect* GetDefaultEffect(int id) = 0;
    virtual bool GetEffectLayers(CRenderEffect* handle, std::vector<SRenderLayer>& out) = 0;
    virtual bool GetDefaultEffectLayers(int id, std::vector<SRenderLayer>& out) = 0;
};

class CRenderEffects : public IRenderEffects {
public:
    CRenderEffects(IDirect3DDevice7* device, bool forceMultiPass);
    ~CRenderEffects() override;

    CRenderEffect* RegisterEffect(const std::vector<SRenderLayer>& layers, int id, bool forceMultiPass) override;
    void UnregisterEffect(CRenderEffect* handle) override;
    void DeleteEffect(CRenderEffect* effect) override;
    CRenderEffect* FindEffect(CRenderEffect* handle) override;
    CRenderEffect* GetDefaultEffect(int id) override;
    bool GetEffectLayers(CRenderEffect* handle, std::vector<SRenderLayer>& out) override;
    bool GetDefaultEffectLayers(int id, std::vector<SRenderLayer>& out) override;

    // The layers of the nine default effects.
    static std::vector<SRenderLayer> DefaultLayers(int id);

private:
    struct Entry {
        std::vector<SRenderLayer> layers;
        CRenderEffect* effect; // counted
    };

    bool RecordFirstPass(const std::vector<SRenderLayer>& layers, int& stages, uint32_t& handle);

    IDirect3DDevice7* m_Device; // one reference
    D3DDEVICEDESC7* m_Caps;
    std::unordered_map<CRenderEffect*, Entry> m_Registry;
    CRenderEffect* m_Defaults[kDefaultEffectCount] = {};
};
