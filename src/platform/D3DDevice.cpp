#include "platform/D3DDevice.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <thread>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "platform/raster/RasterThreads.h"

// ---- Direct3D ----

IDirect3D7::IDirect3D7(IDirectDraw7* owner)
    : owner_(owner)
{
    owner_->AddRef();
}

IDirect3D7::~IDirect3D7() { owner_->Release(); }

HRESULT IDirect3D7::EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, void* context) const
{
    if (callback == nullptr)
        return DDERR_INVALIDPARAMS;
    for (const D3DDeviceInfo& d : owner_->Driver().devices) {
        D3DDEVICEDESC7 desc = d.desc;
        if (callback(d.description.c_str(), d.name.c_str(), &desc, context) == D3DENUMRET_CANCEL)
            break;
    }
    return DD_OK;
}

HRESULT IDirect3D7::CreateDevice(const GUID& device, IDirectDrawSurface7* renderTarget, IDirect3DDevice7** out)
{
    if (out == nullptr || renderTarget == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    for (const D3DDeviceInfo& d : owner_->Driver().devices) {
        if (d.desc.deviceGUID == device) {
            *out = new IDirect3DDevice7(owner_->Driver(), d.desc, renderTarget);
            return DD_OK;
        }
    }
    return D3DERR_INVALID_DEVICE;
}

HRESULT IDirect3D7::EnumZBufferFormats(const GUID&, LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) const
{
    if (callback == nullptr)
        return DDERR_INVALIDPARAMS;
    for (DDPIXELFORMAT format : owner_->Driver().zBufferFormats)
        if (callback(&format, context) == D3DENUMRET_CANCEL)
            break;
    return DD_OK;
}

// ---- The device ----

IDirect3DDevice7::IDirect3DDevice7(const DisplayDriverInfo& driver, const D3DDEVICEDESC7& desc,
                                   IDirectDrawSurface7* renderTarget)
    : driver_(driver), desc_(desc), threadCount_(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
{
    SetRenderTarget(renderTarget, 0);
    renderStates_[D3DRENDERSTATE_ZENABLE] = D3DZB_TRUE;
    renderStates_[D3DRENDERSTATE_ZWRITEENABLE] = 1;
    renderStates_[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
    renderStates_[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    renderStates_[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
    renderStates_[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
    renderStates_[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
    renderStates_[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
    renderStates_[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
    renderStates_[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = 1;
    renderStates_[D3DRENDERSTATE_TEXTUREFACTOR] = 0xFFFFFFFF;
    renderStates_[D3DRENDERSTATE_CLIPPING] = 1;
    renderStates_[D3DRENDERSTATE_LIGHTING] = 1;
    for (uint32_t s = 0; s < kD3DMaxTextureStages; ++s) {
        auto& st = stageStates_[s];
        st[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        st[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        st[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        st[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        st[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        st[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        st[D3DTSS_TEXCOORDINDEX] = s;
        st[D3DTSS_MAGFILTER] = D3DTFG_POINT;
        st[D3DTSS_MINFILTER] = D3DTFN_POINT;
        st[D3DTSS_MIPFILTER] = D3DTFP_NONE;
        st[D3DTSS_ADDRESS] = st[D3DTSS_ADDRESSU] = st[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
    }
}

IDirect3DDevice7::~IDirect3DDevice7()
{
    FinishDraws();
    threads_.reset(); // joined before anything they could read goes
    for (IDirectDrawSurface7*& t : textures_)
        if (t != nullptr) {
            t->Release();
            t = nullptr;
        }
    for (auto& [handle, block] : blocks_)
        ReleaseBlock(block);
    ReleaseBlock(recorded_);
    if (target_ != nullptr)
        target_->Release();
}

void IDirect3DDevice7::SetThreadCount(int count)
{
    std::lock_guard<std::recursive_mutex> lock(queueMutex_);
    count = std::max(1, count);
    FinishDraws(); // kept in bands for the old count
    if (count != threadCount_)
        threads_.reset(); // joins the old pool
    threadCount_ = count;
}

RasterThreads* IDirect3DDevice7::Threads()
{
    if (threadCount_ <= 1)
        return nullptr;
    if (threads_ == nullptr)
        threads_ = std::make_unique<RasterThreads>(threadCount_);
    return threads_.get();
}

namespace {

// Kept draws grow no larger than this before they are drawn.
constexpr size_t kMaxKeptBytes = size_t{64} << 20;

} // namespace

void IDirect3DDevice7::Keep()
{
    auto keep = [this](IDirectDrawSurface7* surface) {
        if (surface == nullptr || surface->User() == this)
            return;
        if (SurfaceUser* other = surface->User())
            other->FinishDraws();
        surface->SetUser(this);
        kept_.push_back(surface);
    };
    keep(target_);
    keep(target_->ZBuffer());
    for (IDirectDrawSurface7* surface : used_)
        keep(surface);
    // One thread draws without bands: when the machine is busy the pool may draw with one.
    queue_.SetBanded(threadCount_ > 1 && Threads()->Width() > 1);
}

void IDirect3DDevice7::FinishDraws()
{
    std::lock_guard<std::recursive_mutex> lock(queueMutex_);
    if (finishing_)
        return;
    finishing_ = true;
    if (!queue_.Empty()) {
        ++finishCount_;
        queue_.Draw(Threads());
        sharedCount_ += static_cast<uint64_t>(queue_.SharedBatches());
    }
    for (IDirectDrawSurface7* surface : kept_)
        surface->SetUser(nullptr);
    kept_.clear();
    finishing_ = false;
}

void IDirect3DDevice7::ReleaseBlock(StateBlock& block)
{
    for (StateChange& change : block)
        if (change.texture != nullptr) {
            change.texture->Release();
            change.texture = nullptr;
        }
    block.clear();
}

HRESULT IDirect3DDevice7::GetCaps(D3DDEVICEDESC7* out) const
{
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = desc_;
    return DD_OK;
}

HRESULT IDirect3DDevice7::EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) const
{
    if (callback == nullptr)
        return DDERR_INVALIDPARAMS;
    if (!driver_.textureSupport)
        return D3DERR_TEXTURE_NO_SUPPORT;
    for (DDPIXELFORMAT format : driver_.textureFormats)
        if (callback(&format, context) == D3DENUMRET_CANCEL)
            break;
    return DD_OK;
}

HRESULT IDirect3DDevice7::SetRenderTarget(IDirectDrawSurface7* target, uint32_t)
{
    if (target == nullptr)
        return DDERR_INVALIDPARAMS;
    const uint32_t bits = target->Format().dwRGBBitCount;
    if ((target->Format().dwFlags & DDPF_RGB) == 0 || (bits != 16 && bits != 32))
        return DDERR_INVALIDPIXELFORMAT;
    target->AddRef();
    if (target_ != nullptr)
        target_->Release();
    target_ = target;
    viewport_ = D3DVIEWPORT7{0, 0, static_cast<uint32_t>(target->Width()), static_cast<uint32_t>(target->Height()),
                             0.0f, 1.0f};
    return DD_OK;
}

HRESULT IDirect3DDevice7::GetRenderTarget(IDirectDrawSurface7** out) const
{
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = target_;
    if (target_ != nullptr)
        target_->AddRef();
    return DD_OK;
}

HRESULT IDirect3DDevice7::SetViewport(const D3DVIEWPORT7* viewport)
{
    if (viewport == nullptr || target_ == nullptr)
        return DDERR_INVALIDPARAMS;
    if (viewport->dwX + viewport->dwWidth > static_cast<uint32_t>(target_->Width()) ||
        viewport->dwY + viewport->dwHeight > static_cast<uint32_t>(target_->Height()))
        return DDERR_INVALIDPARAMS;
    viewport_ = *viewport;
    return DD_OK;
}

HRESULT IDirect3DDevice7::GetViewport(D3DVIEWPORT7* out) const
{
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = viewport_;
    return DD_OK;
}

HRESULT IDirect3DDevice7::SetRenderState(uint32_t state, uint32_t value)
{
    if (state >= D3DRENDERSTATE_COUNT)
        return DDERR_INVALIDPARAMS;
    StateChange change{StateChange::RENDER, 0, state, value, nullptr};
    if (recording_)
        recorded_.push_back(change);
    else
        Apply(change);
    return DD_OK;
}

HRESULT IDirect3DDevice7::GetRenderState(uint32_t state, uint32_t* out) const
{
    if (state >= D3DRENDERSTATE_COUNT || out == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = renderStates_[state];
    return DD_OK;
}

HRESULT IDirect3DDevice7::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value)
{
    if (stage >= kD3DMaxTextureStages || state >= D3DTSS_COUNT)
        return DDERR_INVALIDPARAMS;
    StateChange change{StateChange::STAGE, stage, state, value, nullptr};
    if (recording_)
        recorded_.push_back(change);
    else
        Apply(change);
    return DD_OK;
}

HRESULT IDirect3DDevice7::GetTextureStageState(uint32_t stage, uint32_t state, uint32_t* out) const
{
    if (stage >= kD3DMaxTextureStages || state >= D3DTSS_COUNT || out == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = stageStates_[stage][state];
    return DD_OK;
}

HRESULT IDirect3DDevice7::SetTexture(uint32_t stage, IDirectDrawSurface7* texture)
{
    if (stage >= kD3DMaxTextureStages)
        return DDERR_INVALIDPARAMS;
    if (texture != nullptr && (texture->Format().dwFlags & DDPF_RGB) == 0)
        return DDERR_INVALIDPIXELFORMAT;
    StateChange change{StateChange::TEXTURE, stage, 0, 0, texture};
    if (recording_) {
        if (texture != nullptr)
            texture->AddRef();
        recorded_.push_back(change);
    } else {
        Apply(change);
    }
    return DD_OK;
}

void IDirect3DDevice7::Apply(const StateChange& change)
{
    switch (change.kind) {
    case StateChange::RENDER: renderStates_[change.state] = change.value; break;
    case StateChange::STAGE:
        stageStates_[change.stage][change.state] = change.value;
        if (change.state == D3DTSS_ADDRESS) // both directions at once
            stageStates_[change.stage][D3DTSS_ADDRESSU] = stageStates_[change.stage][D3DTSS_ADDRESSV] = change.value;
        break;
    case StateChange::TEXTURE:
        if (change.texture != nullptr)
            change.texture->AddRef();
        if (textures_[change.stage] != nullptr)
            textures_[change.stage]->Release();
        textures_[change.stage] = change.texture;
        break;
    }
}

HRESULT IDirect3DDevice7::BeginStateBlock()
{
    if (recording_)
        return D3DERR_INBEGINSTATEBLOCK;
    recording_ = true;
    recorded_.clear();
    return DD_OK;
}

HRESULT IDirect3DDevice7::EndStateBlock(uint32_t* handle)
{
    if (!recording_)
        return D3DERR_NOTINBEGINSTATEBLOCK;
    if (handle == nullptr)
        return DDERR_INVALIDPARAMS;
    recording_ = false;
    *handle = nextBlock_++;
    blocks_[*handle] = std::move(recorded_);
    recorded_.clear();
    return DD_OK;
}

HRESULT IDirect3DDevice7::ApplyStateBlock(uint32_t handle)
{
    auto it = blocks_.find(handle);
    if (it == blocks_.end() || recording_)
        return D3DERR_INVALIDSTATEBLOCK;
    for (const StateChange& change : it->second)
        Apply(change);
    return DD_OK;
}

HRESULT IDirect3DDevice7::DeleteStateBlock(uint32_t handle)
{
    auto it = blocks_.find(handle);
    if (it == blocks_.end())
        return D3DERR_INVALIDSTATEBLOCK;
    ReleaseBlock(it->second);
    blocks_.erase(it);
    return DD_OK;
}

HRESULT IDirect3DDevice7::BeginScene()
{
    if (inScene_)
        return D3DERR_SCENE_IN_SCENE;
    inScene_ = true;
    return DD_OK;
}

HRESULT IDirect3DDevice7::EndScene()
{
    if (!inScene_)
        return D3DERR_SCENE_NOT_IN_SCENE;
    inScene_ = false;
    FinishDraws();
    return DD_OK;
}

bool IDirect3DDevice7::MakeTarget(RasterTarget& out) const
{
    if (target_ == nullptr)
        return false;
    out.colour = target_->KeptBits();
    out.pitch = target_->Pitch();
    out.width = target_->Width();
    out.height = target_->Height();
    const DDPIXELFORMAT& f = target_->Format();
    if (f.dwRGBBitCount == 16) {
        if (f.dwRBitMask != 0xF800 || f.dwGBitMask != 0x07E0 || f.dwBBitMask != 0x001F)
            return false;
        out.format = RasterColourFormat::R5G6B5;
    } else {
        out.format = (f.dwFlags & DDPF_ALPHAPIXELS) ? RasterColourFormat::A8R8G8B8 : RasterColourFormat::X8R8G8B8;
    }
    if (IDirectDrawSurface7* z = target_->ZBuffer()) {
        out.z = z->KeptBits();
        out.zPitch = z->Pitch();
        out.zBytes = z->Format().dwGBitMask > 0xFFFF ? 4 : 2;
        z->Touch();
    }
    out.clip = {static_cast<int32_t>(viewport_.dwX), static_cast<int32_t>(viewport_.dwY),
                static_cast<int32_t>(viewport_.dwX + viewport_.dwWidth),
                static_cast<int32_t>(viewport_.dwY + viewport_.dwHeight)};
    return true;
}

namespace {

// A stage without a texture passes on what it combines the texture with: the untextured
// interface quads draw in their vertex colour and alpha (a dark panel at alpha 160 lets the world
// show through) under the same stage set-up as the textured ones.
void DropTextureArgument(uint32_t& op, uint32_t& arg1, uint32_t& arg2)
{
    const bool first = (arg1 & D3DTA_SELECTMASK) == D3DTA_TEXTURE, second = (arg2 & D3DTA_SELECTMASK) == D3DTA_TEXTURE;
    if (first == second)
        return;
    if (op == D3DTOP_SELECTARG1 && first)
        arg1 = D3DTA_CURRENT;
    else if (op == D3DTOP_SELECTARG2 && second)
        arg2 = D3DTA_CURRENT;
    else if (op == D3DTOP_MODULATE)
        op = first ? D3DTOP_SELECTARG2 : D3DTOP_SELECTARG1;
}

void WithoutTexture(RasterStage& stage)
{
    DropTextureArgument(stage.colourOp, stage.colourArg1, stage.colourArg2);
    DropTextureArgument(stage.alphaOp, stage.alphaArg1, stage.alphaArg2);
}

} // namespace

RasterState IDirect3DDevice7::MakeState()
{
    const auto& rs = renderStates_;
    used_.clear();
    RasterState s;
    s.zEnable = rs[D3DRENDERSTATE_ZENABLE] != D3DZB_FALSE;
    s.zWrite = rs[D3DRENDERSTATE_ZWRITEENABLE] != 0;
    s.zFunc = rs[D3DRENDERSTATE_ZFUNC];
    s.alphaTest = rs[D3DRENDERSTATE_ALPHATESTENABLE] != 0;
    s.alphaFunc = rs[D3DRENDERSTATE_ALPHAFUNC];
    s.alphaRef = rs[D3DRENDERSTATE_ALPHAREF] & 0xFF;
    s.blend = rs[D3DRENDERSTATE_ALPHABLENDENABLE] != 0;
    s.srcBlend = rs[D3DRENDERSTATE_SRCBLEND];
    s.destBlend = rs[D3DRENDERSTATE_DESTBLEND];
    s.fog = rs[D3DRENDERSTATE_FOGENABLE] != 0;
    s.fogColour = rs[D3DRENDERSTATE_FOGCOLOR];
    s.specular = rs[D3DRENDERSTATE_SPECULARENABLE] != 0;
    s.gouraud = rs[D3DRENDERSTATE_SHADEMODE] != D3DSHADE_FLAT;
    s.perspective = rs[D3DRENDERSTATE_TEXTUREPERSPECTIVE] != 0;
    s.cull = rs[D3DRENDERSTATE_CULLMODE];
    s.textureFactor = rs[D3DRENDERSTATE_TEXTUREFACTOR];
    s.stageCount = 0;
    for (int i = 0; i < kD3DMaxTextureStages; ++i) {
        const auto& st = stageStates_[i];
        if (st[D3DTSS_COLOROP] == D3DTOP_DISABLE)
            break;
        RasterStage& stage = s.stages[i];
        stage.colourOp = st[D3DTSS_COLOROP];
        stage.colourArg1 = st[D3DTSS_COLORARG1];
        stage.colourArg2 = st[D3DTSS_COLORARG2];
        stage.alphaOp = st[D3DTSS_ALPHAOP];
        stage.alphaArg1 = st[D3DTSS_ALPHAARG1];
        stage.alphaArg2 = st[D3DTSS_ALPHAARG2];
        if (textures_[i] == nullptr)
            WithoutTexture(stage);
        if (IDirectDrawSurface7* texture = textures_[i]) {
            stage.texture.texels = texture->ArgbTexels();
            used_.push_back(texture);
            stage.texture.SetSize(texture->Width(), texture->Height());
            stage.texture.linear = st[D3DTSS_MAGFILTER] == D3DTFG_LINEAR;
            stage.texture.linearMin = st[D3DTSS_MINFILTER] == D3DTFN_LINEAR;
            // No border colour is kept: a border reads the edge texels, as clamping does.
            auto address = [](uint32_t mode) {
                return mode == D3DTADDRESS_MIRROR ? RasterAddress::MIRROR
                       : (mode == D3DTADDRESS_CLAMP || mode == D3DTADDRESS_BORDER) ? RasterAddress::CLAMP
                                                                                  : RasterAddress::WRAP;
            };
            stage.texture.addressU = address(st[D3DTSS_ADDRESSU]);
            stage.texture.addressV = address(st[D3DTSS_ADDRESSV]);
            // The mip chain hangs off the top level, each level attached to the one above it.
            const uint32_t mip = st[D3DTSS_MIPFILTER];
            stage.texture.mipFilter = mip == D3DTFP_POINT    ? RasterMipFilter::POINT
                                      : mip == D3DTFP_LINEAR ? RasterMipFilter::LINEAR
                                                             : RasterMipFilter::NONE;
            stage.texture.levels[0] = {stage.texture.texels, texture->Width(), texture->Height()};
            stage.texture.levelCount = 1;
            const DDSCAPS2 mipCaps{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0};
            IDirectDrawSurface7* level = texture;
            while (stage.texture.mipFilter != RasterMipFilter::NONE && stage.texture.levelCount < kRasterMaxMipLevels) {
                IDirectDrawSurface7* next = nullptr;
                if (FAILED(level->GetAttachedSurface(&mipCaps, &next)) || next == nullptr)
                    break;
                next->Release(); // the chain holds it
                stage.texture.levels[stage.texture.levelCount++] = {next->ArgbTexels(), next->Width(), next->Height()};
                used_.push_back(next);
                level = next;
            }
        }
        stage.secondCoordinates = (st[D3DTSS_TEXCOORDINDEX] & 0xFFFF) != (stageStates_[0][D3DTSS_TEXCOORDINDEX] & 0xFFFF);
        s.stageCount = i + 1;
    }
    return s;
}

namespace {

// Reads vertices of a transformed format into the rasterizer's layout.
// The rasterizer interpolates two coordinate sets: the one the first stage names and a second one
// for the later stages that name another.
bool IsTransformedFormat(uint32_t fvf)
{
    return (fvf & D3DFVF_XYZRHW) != 0 &&
           (fvf & ~(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK)) == 0;
}

// How far past the target's sides a corner may lie before its triangle is cut: the rasterizer keeps
// to the viewport by itself, but its edges lose precision far outside.
constexpr float kGuardBand = 8192.0f;

// Whether a corner keeps the triangle from being drawn as it is: behind or on the eye plane (rhw not
// above 0: its division by w turned it round or left no place at all), far outside the target, or
// not a number.
inline bool OutsideGuard(const RasterVertex& v, float width, float height)
{
    return !(v.rhw > 0.0f) || !(v.x >= -kGuardBand && v.x <= width + kGuardBand) ||
           !(v.y >= -kGuardBand && v.y <= height + kGuardBand);
}

// Returns whether any vertex lies outside the guard band of a target of the size (see OutsideGuard).
bool FetchVertices(uint32_t fvf, const uint8_t* data, uint32_t count, uint32_t coordinateSet, uint32_t secondSet,
                   RasterVertex* out, float width, float height)
{
    bool outside = false;
    const uint32_t textures = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (fvf == (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | (1u << D3DFVF_TEXCOUNT_SHIFT)) &&
        coordinateSet == 0) {
        // The game's own transformed vertices (every figure and the ground): their bytes are the
        // rasterizer's first eight fields as they stand.
        static_assert(offsetof(RasterVertex, u1) == 32);
        const bool second = secondSet == 0;
#if defined(__SSE2__)
        // x, y and rhw against the guard band, a vertex at a time in one vector: x and y within it (not
        // a number fails), rhw above 0 (not a number fails); z is not looked at.
        const __m128 low = _mm_setr_ps(-kGuardBand, -kGuardBand, 0.0f, -std::numeric_limits<float>::infinity());
        const __m128 high = _mm_setr_ps(width + kGuardBand, height + kGuardBand, 0.0f,
                                        std::numeric_limits<float>::infinity());
        const __m128 anyZ = _mm_castsi128_ps(_mm_setr_epi32(0, 0, -1, 0));
        const __m128 notRhw = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
        const __m128 keepSecond = second ? _mm_castsi128_ps(_mm_set1_epi32(-1)) : _mm_setzero_ps();
        __m128 inside = _mm_castsi128_ps(_mm_set1_epi32(-1));
        for (uint32_t i = 0; i < count; ++i) {
            const float* from = reinterpret_cast<const float*>(data + 32 * i);
            float* to = &out[i].x;
            const __m128 position = _mm_loadu_ps(from), rest = _mm_loadu_ps(from + 4);
            _mm_storeu_ps(to, position);
            _mm_storeu_ps(to + 4, rest);
            // u and v again as the second set, or zeros.
            _mm_storel_pi(reinterpret_cast<__m64*>(to + 8), _mm_and_ps(_mm_movehl_ps(rest, rest), keepSecond));
            const __m128 within = _mm_and_ps(_mm_cmpge_ps(position, low), _mm_cmple_ps(position, high));
            const __m128 ahead = _mm_or_ps(_mm_cmpgt_ps(position, _mm_setzero_ps()), notRhw);
            inside = _mm_and_ps(inside, _mm_or_ps(_mm_and_ps(within, ahead), anyZ));
        }
        return _mm_movemask_ps(inside) != 0xF;
#else
        for (uint32_t i = 0; i < count; ++i) {
            RasterVertex& v = out[i];
            std::memcpy(&v, data + 32 * i, 32);
            v.u1 = second ? v.u : 0.0f;
            v.v1 = second ? v.v : 0.0f;
            outside |= OutsideGuard(v, width, height);
        }
        return outside;
#endif
    }
    const size_t stride = 16 + ((fvf & D3DFVF_DIFFUSE) ? 4 : 0) + ((fvf & D3DFVF_SPECULAR) ? 4 : 0) + 8 * textures;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = data + stride * i;
        RasterVertex& v = out[i];
        std::memcpy(&v.x, p, 16);
        p += 16;
        v.diffuse = 0xFFFFFFFF;
        v.specular = 0xFF000000;
        if (fvf & D3DFVF_DIFFUSE) {
            std::memcpy(&v.diffuse, p, 4);
            p += 4;
        }
        if (fvf & D3DFVF_SPECULAR) {
            std::memcpy(&v.specular, p, 4);
            p += 4;
        }
        v.u = v.v = v.u1 = v.v1 = 0.0f;
        if (coordinateSet < textures)
            std::memcpy(&v.u, p + 8 * coordinateSet, 8);
        if (secondSet < textures)
            std::memcpy(&v.u1, p + 8 * secondSet, 8);
        outside |= OutsideGuard(v, width, height);
    }
    return outside;
}

thread_local std::vector<RasterVertex> t_vertices;
thread_local std::vector<RasterVertex> t_gathered;
thread_local std::vector<uint16_t> t_assembled;

// The vertex number at a position of the primitive's sequence: the index there, or the position itself.
inline uint16_t VertexAt(const uint16_t* indices, uint32_t position)
{
    return indices != nullptr ? indices[position] : static_cast<uint16_t>(position);
}

// Strips and fans become triangle lists. Every second strip triangle is turned round so that all of
// them keep the winding of the first (culling sees one face); each triangle starts with the vertex
// that colours it when shading is flat: the strip's i-th vertex, the fan's (i + 1)-th.
void AssembleTriangles(uint32_t type, const uint16_t* indices, uint32_t count, std::vector<uint16_t>& out)
{
    out.clear();
    if (count < 3)
        return;
    out.reserve(static_cast<size_t>(count - 2) * 3);
    for (uint32_t i = 0; i + 2 < count; ++i) {
        uint16_t a, b, c;
        if (type == D3DPT_TRIANGLEFAN) {
            a = VertexAt(indices, i + 1);
            b = VertexAt(indices, i + 2);
            c = VertexAt(indices, 0);
        } else if ((i & 1) == 0) {
            a = VertexAt(indices, i);
            b = VertexAt(indices, i + 1);
            c = VertexAt(indices, i + 2);
        } else {
            a = VertexAt(indices, i);
            b = VertexAt(indices, i + 2);
            c = VertexAt(indices, i + 1);
        }
        out.insert(out.end(), {a, b, c});
    }
}

bool AnyOutsideGuard(const RasterVertex* vertices, const uint16_t* corners, int cornerCount, float width,
                     float height)
{
    for (int i = 0; i < cornerCount; ++i)
        if (OutsideGuard(vertices[corners != nullptr ? corners[i] : i], width, height))
            return true;
    return false;
}

// A corner in homogeneous screen space (x w, y w, z w, w), whose pieces interpolate linearly
// along any edge of the triangle in the world, with its values.
struct HomogeneousCorner {
    float hx, hy, hz, w;
    float colour[8]; // diffuse then specular, a r g b each
    float u, v, u1, v1;
};

HomogeneousCorner ToHomogeneous(const RasterVertex& r)
{
    HomogeneousCorner h;
    h.w = 1.0f / r.rhw;
    h.hx = r.x * h.w;
    h.hy = r.y * h.w;
    h.hz = r.z * h.w;
    for (int k = 0; k < 4; ++k) {
        h.colour[k] = static_cast<float>((r.diffuse >> (24 - 8 * k)) & 0xFF);
        h.colour[4 + k] = static_cast<float>((r.specular >> (24 - 8 * k)) & 0xFF);
    }
    h.u = r.u, h.v = r.v, h.u1 = r.u1, h.v1 = r.v1;
    return h;
}

RasterVertex FromHomogeneous(const HomogeneousCorner& h)
{
    RasterVertex r;
    r.rhw = 1.0f / h.w;
    r.x = h.hx * r.rhw;
    r.y = h.hy * r.rhw;
    r.z = h.hz * r.rhw;
    auto channel = [](float c) { return static_cast<uint32_t>(std::clamp(std::lround(c), 0L, 255L)); };
    r.diffuse = r.specular = 0;
    for (int k = 0; k < 4; ++k) {
        r.diffuse |= channel(h.colour[k]) << (24 - 8 * k);
        r.specular |= channel(h.colour[4 + k]) << (24 - 8 * k);
    }
    r.u = h.u, r.v = h.v, r.u1 = h.u1, r.v1 = h.v1;
    return r;
}

HomogeneousCorner Between(const HomogeneousCorner& a, const HomogeneousCorner& b, float t)
{
    HomogeneousCorner h;
    auto at = [t](float p, float q) { return p + t * (q - p); };
    h.hx = at(a.hx, b.hx), h.hy = at(a.hy, b.hy), h.hz = at(a.hz, b.hz), h.w = at(a.w, b.w);
    for (int k = 0; k < 8; ++k)
        h.colour[k] = at(a.colour[k], b.colour[k]);
    h.u = at(a.u, b.u), h.v = at(a.v, b.v), h.u1 = at(a.u1, b.u1), h.v1 = at(a.v1, b.v1);
    return h;
}

// Cuts triangles that cannot be drawn as they are and appends what is left, three vertices a
// triangle, to out. A corner behind the eye is cut off at the near plane (z 0) and at the eye plane
// before anything is divided, so no part of the triangle is drawn turned round through the eye;
// corners far outside are cut at the guard band. A corner with rhw 0 has no place on the screen
// and a corner that is not a number none at all: their triangles are left out. Flat shading keeps
// the colour of the triangle's first corner.
void CutTriangles(const RasterVertex* vertices, const uint16_t* corners, int cornerCount, float width, float height,
                  bool flat, std::vector<RasterVertex>& out)
{
    // The eye plane's margin keeps w away from 0, where the division would throw a point to infinity.
    constexpr float kLeastW = 1.0e-6f;
    constexpr int kMaxCorners = 3 + 6;
    for (int t = 0; t + 2 < cornerCount; t += 3) {
        const RasterVertex* v[3];
        bool cut = false, behind = false, placeless = false;
        for (int i = 0; i < 3; ++i) {
            v[i] = &vertices[corners != nullptr ? corners[t + i] : t + i];
            cut |= OutsideGuard(*v[i], width, height);
            behind |= !(v[i]->rhw > 0.0f);
            placeless |= !(v[i]->rhw != 0.0f) || !std::isfinite(v[i]->rhw) || !std::isfinite(v[i]->x) ||
                         !std::isfinite(v[i]->y) || !std::isfinite(v[i]->z);
        }
        if (placeless)
            continue;
        if (!cut) {
            out.insert(out.end(), {*v[0], *v[1], *v[2]});
            continue;
        }
        HomogeneousCorner polygon[kMaxCorners], next[kMaxCorners];
        int n = 3;
        for (int i = 0; i < 3; ++i)
            polygon[i] = ToHomogeneous(*v[i]);
        // Inside is a distance of 0 or more.
        auto distance = [&](const HomogeneousCorner& h, int plane) {
            switch (plane) {
            case 0: return h.w - kLeastW;
            case 1: return h.hz;
            case 2: return h.hx + kGuardBand * h.w;
            case 3: return (width + kGuardBand) * h.w - h.hx;
            case 4: return h.hy + kGuardBand * h.w;
            default: return (height + kGuardBand) * h.w - h.hy;
            }
        };
        for (int plane = behind ? 0 : 2; plane < 6 && n >= 3; ++plane) {
            int m = 0;
            for (int i = 0; i < n; ++i) {
                const HomogeneousCorner &a = polygon[i], &b = polygon[(i + 1) % n];
                const float da = distance(a, plane), db = distance(b, plane);
                if (da >= 0.0f)
                    next[m++] = a;
                if ((da >= 0.0f) != (db >= 0.0f))
                    next[m++] = Between(a, b, da / (da - db));
            }
            std::copy(next, next + m, polygon);
            n = m;
        }
        for (int i = 2; i < n; ++i) {
            RasterVertex fan[3] = {FromHomogeneous(polygon[0]), FromHomogeneous(polygon[i - 1]),
                                   FromHomogeneous(polygon[i])};
            if (flat)
                for (RasterVertex& corner : fan)
                    corner.diffuse = v[0]->diffuse, corner.specular = v[0]->specular;
            out.insert(out.end(), fan, fan + 3);
        }
    }
}

} // namespace

HRESULT IDirect3DDevice7::DrawVertices(uint32_t type, uint32_t fvf, const uint8_t* vertices, uint32_t vertexCount,
                                       const uint16_t* indices, uint32_t indexCount)
{
    std::lock_guard<std::recursive_mutex> lock(queueMutex_);
    if (vertices == nullptr && vertexCount > 0)
        return DDERR_INVALIDPARAMS;
    const bool triangles = type == D3DPT_TRIANGLELIST || type == D3DPT_TRIANGLESTRIP || type == D3DPT_TRIANGLEFAN;
    const bool lines = type == D3DPT_POINTLIST || type == D3DPT_LINESTRIP || type == D3DPT_LINELIST;
    if (!IsTransformedFormat(fvf))
        return D3DERR_INVALIDVERTEXFORMAT;
    RasterTarget target;
    if (!MakeTarget(target))
        return DDERR_INVALIDPIXELFORMAT;
    if (indices != nullptr && indexCount > 0) {
        // The largest index, in a loop without an early way out, which the compiler takes several
        // indices a step.
        uint16_t largest = 0;
        for (uint32_t i = 0; i < indexCount; ++i)
            largest = std::max(largest, indices[i]);
        if (largest >= vertexCount)
            return DDERR_INVALIDPARAMS;
    }
    if (!triangles && !lines)
        return DDERR_INVALIDPARAMS;
    const uint32_t coordinateSet = stageStates_[0][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
    // Stages that name a third set read the second one: the game's vertices carry at most two.
    uint32_t secondSet = coordinateSet;
    for (int i = 1; i < kD3DMaxTextureStages && stageStates_[i][D3DTSS_COLOROP] != D3DTOP_DISABLE; ++i)
        if ((stageStates_[i][D3DTSS_TEXCOORDINDEX] & 0xFFFF) != coordinateSet) {
            secondSet = stageStates_[i][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
            break;
        }
    // The state first: refreshing a texture's texels finishes the draws that read the old ones.
    const RasterState state = MakeState();
    Keep();
    target_->Touch();
    const uint32_t count = indices != nullptr ? indexCount : vertexCount;
    if (triangles) {
        const float width = static_cast<float>(target.width), height = static_cast<float>(target.height);
        RasterVertex* fetched = queue_.AddVertices(static_cast<int>(vertexCount));
        // Every vertex inside clears every corner at once (a draw names most vertices several times).
        const bool anyOutside =
            FetchVertices(fvf, vertices, vertexCount, coordinateSet, secondSet, fetched, width, height);
        const uint16_t* corners = indices;
        int cornerCount = static_cast<int>(count);
        if (type != D3DPT_TRIANGLELIST) {
            AssembleTriangles(type, indices, count, t_assembled);
            corners = t_assembled.data();
            cornerCount = static_cast<int>(t_assembled.size());
        }
        if (!anyOutside || !AnyOutsideGuard(fetched, corners, cornerCount, width, height)) {
            queue_.AddTriangles(target, state, corners, cornerCount);
        } else {
            // Rare: the draw's triangles are cut into vertices of their own, three a triangle.
            t_vertices.assign(fetched, fetched + vertexCount);
            t_gathered.clear();
            CutTriangles(t_vertices.data(), corners, cornerCount, width, height, !state.gouraud, t_gathered);
            std::copy(t_gathered.begin(), t_gathered.end(), queue_.AddVertices(static_cast<int>(t_gathered.size())));
            queue_.AddTriangles(target, state, nullptr, static_cast<int>(t_gathered.size()));
        }
    } else {
        // Lines are drawn from a vertex sequence: indexed ones are gathered in index order first, and
        // a point is a line of no length, which lights the pixel it starts on.
        t_vertices.resize(vertexCount);
        FetchVertices(fvf, vertices, vertexCount, coordinateSet, secondSet, t_vertices.data(),
                      static_cast<float>(target.width), static_cast<float>(target.height));
        t_gathered.clear();
        for (uint32_t i = 0; i < count; ++i) {
            const RasterVertex& v = t_vertices[VertexAt(indices, i)];
            t_gathered.push_back(v);
            if (type == D3DPT_POINTLIST)
                t_gathered.push_back(v);
        }
        std::copy(t_gathered.begin(), t_gathered.end(), queue_.AddVertices(static_cast<int>(t_gathered.size())));
        queue_.AddLines(target, state, static_cast<int>(t_gathered.size()), type == D3DPT_LINESTRIP);
    }
    if (queue_.Bytes() > kMaxKeptBytes)
        FinishDraws();
    else
        queue_.Share(Threads());
    return DD_OK;
}

HRESULT IDirect3DDevice7::DrawPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                                        uint32_t)
{
    return DrawVertices(type, fvf, static_cast<const uint8_t*>(vertices), vertexCount, nullptr, 0);
}

HRESULT IDirect3DDevice7::DrawIndexedPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                                               const uint16_t* indices, uint32_t indexCount, uint32_t)
{
    if (indices == nullptr && indexCount > 0)
        return DDERR_INVALIDPARAMS;
    return DrawVertices(type, fvf, static_cast<const uint8_t*>(vertices), vertexCount, indices, indexCount);
}

HRESULT IDirect3DDevice7::Clear(uint32_t rectCount, const RECT* rects, uint32_t flags, uint32_t colour, float z,
                                uint32_t stencil)
{
    std::lock_guard<std::recursive_mutex> lock(queueMutex_);
    RasterTarget target;
    if (!MakeTarget(target))
        return DDERR_INVALIDPIXELFORMAT;
    if ((flags & D3DCLEAR_ZBUFFER) && target.z == nullptr)
        return DDERR_INVALIDPARAMS;
    used_.clear();
    Keep();
    target_->Touch();
    auto clear = [&](const RECT& r) {
        RasterTarget part = target;
        part.clip = {std::max(r.left, target.clip.left), std::max(r.top, target.clip.top),
                     std::min(r.right, target.clip.right), std::min(r.bottom, target.clip.bottom)};
        queue_.AddClear(part, (flags & D3DCLEAR_TARGET) != 0, colour, (flags & D3DCLEAR_ZBUFFER) != 0, z,
                        static_cast<uint8_t>(stencil));
    };
    if (rectCount == 0 || rects == nullptr) {
        clear(target.clip);
    } else {
        for (uint32_t i = 0; i < rectCount; ++i)
            clear(rects[i]);
    }
    return DD_OK;
}
