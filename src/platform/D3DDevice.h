// The display layer's 3D side: the device list and formats of a driver, and the device itself,
// which draws transformed vertices with the software rasterizer into its render target: texture
// stages, alpha test and blending, vertex fog, culling and the z-buffer, with recorded state blocks.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/DDraw.h"
#include "platform/SoftwareRasterizer.h"

class IDirect3DDevice7;

using LPD3DENUMDEVICESCALLBACK7 = HRESULT (*)(const char* description, const char* name,
                                              const D3DDEVICEDESC7* desc, void* context);
using LPD3DENUMPIXELFORMATSCALLBACK = HRESULT (*)(DDPIXELFORMAT* format, void* context);
constexpr HRESULT D3DENUMRET_OK = 1;
constexpr HRESULT D3DENUMRET_CANCEL = 0;

class IDirect3D7 : public DXObject {
public:
    explicit IDirect3D7(IDirectDraw7* owner);
    ~IDirect3D7() override;

    HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, void* context) const;
    HRESULT CreateDevice(const GUID& device, IDirectDrawSurface7* renderTarget, IDirect3DDevice7** out);
    HRESULT EnumZBufferFormats(const GUID& device, LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) const;

private:
    IDirectDraw7* owner_; // counted
};

// Draws and clears are kept in a queue and drawn together by the raster threads, in bands of rows, when
// anything else reaches a surface they use (its pixels, a lock, a blit, a flip, changed texels), at
// the end of a scene, or when the queue grows large: the pixels are the same as drawn one by one.
class IDirect3DDevice7 : public DXObject, public SurfaceUser {
public:
    IDirect3DDevice7(const DisplayDriverInfo& driver, const D3DDEVICEDESC7& desc, IDirectDrawSurface7* renderTarget);
    ~IDirect3DDevice7() override;

    HRESULT GetCaps(D3DDEVICEDESC7* out) const;
    HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) const;
    HRESULT SetRenderTarget(IDirectDrawSurface7* target, uint32_t flags);
    HRESULT GetRenderTarget(IDirectDrawSurface7** out) const;
    HRESULT SetViewport(const D3DVIEWPORT7* viewport);
    HRESULT GetViewport(D3DVIEWPORT7* out) const;

    HRESULT SetRenderState(uint32_t state, uint32_t value);
    HRESULT GetRenderState(uint32_t state, uint32_t* out) const;
    HRESULT SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value);
    HRESULT GetTextureStageState(uint32_t stage, uint32_t state, uint32_t* out) const;
    HRESULT SetTexture(uint32_t stage, IDirectDrawSurface7* texture);

    // While recording, the state calls are kept in the block instead of changing the device.
    HRESULT BeginStateBlock();
    HRESULT EndStateBlock(uint32_t* handle);
    HRESULT ApplyStateBlock(uint32_t handle);
    HRESULT DeleteStateBlock(uint32_t handle);

    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT Clear(uint32_t rectCount, const RECT* rects, uint32_t flags, uint32_t colour, float z, uint32_t stencil);
    HRESULT DrawPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t vertexCount, uint32_t flags);
    HRESULT DrawIndexedPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                                 const uint16_t* indices, uint32_t indexCount, uint32_t flags);

    // How many threads draw the triangles: all cores unless set; 1 draws on the caller alone. The
    // pixels are the same for every count.
    void SetThreadCount(int count);
    int ThreadCount() const { return threadCount_; }

    // Draws everything kept.
    void FinishDraws() override;
    // How many times kept draws were drawn (the fewer a frame, the more the threads share).
    uint64_t FinishCount() const { return finishCount_; }
    // How many batches of kept draws the threads were given to draw while more were being made.
    uint64_t SharedCount() const { return sharedCount_; }

    bool InScene() const { return inScene_; }
    int StateBlockCount() const { return static_cast<int>(blocks_.size()); }

private:
    struct StateChange {
        enum Kind : uint8_t { RENDER, STAGE, TEXTURE } kind;
        uint32_t stage;
        uint32_t state;
        uint32_t value;
        IDirectDrawSurface7* texture; // counted while in a block
    };
    using StateBlock = std::vector<StateChange>;

    void Apply(const StateChange& change);
    static void ReleaseBlock(StateBlock& block);
    bool MakeTarget(RasterTarget& out) const;
    RasterThreads* Threads();
    // The state of a draw; the surfaces whose texels it reads go to used_.
    RasterState MakeState();
    // Marks the target, its depth and used_ as reached by kept draws.
    void Keep();
    HRESULT DrawVertices(uint32_t type, uint32_t fvf, const uint8_t* vertices, uint32_t vertexCount,
                         const uint16_t* indices, uint32_t indexCount);

    DisplayDriverInfo driver_;
    D3DDEVICEDESC7 desc_;
    IDirectDrawSurface7* target_ = nullptr; // counted
    D3DVIEWPORT7 viewport_;
    std::array<uint32_t, D3DRENDERSTATE_COUNT> renderStates_{};
    std::array<std::array<uint32_t, D3DTSS_COUNT>, kD3DMaxTextureStages> stageStates_{};
    std::array<IDirectDrawSurface7*, kD3DMaxTextureStages> textures_{}; // counted
    bool recording_ = false;
    StateBlock recorded_;
    std::map<uint32_t, StateBlock> blocks_;
    uint32_t nextBlock_ = 1;
    bool inScene_ = false;
    int threadCount_;
    std::unique_ptr<RasterThreads> threads_; // made at the first draw that uses them
    RasterQueue queue_;
    std::vector<IDirectDrawSurface7*> kept_; // surfaces marked with this device as their user
    std::vector<IDirectDrawSurface7*> used_;
    // The queue is made by the thread that draws, and finished by whoever reaches a surface first,
    // which may be another thread (the cursor's); a draw made outside the render lock must not meet
    // a finish halfway.
    std::recursive_mutex queueMutex_;
    bool finishing_ = false;
    uint64_t finishCount_ = 0;
    uint64_t sharedCount_ = 0;
};
