// The records and constants of the display layer (DirectDraw 7 and Direct3D 7 as the game calls
// them), written from what the game reads and sets. Values that the game itself names are kept; the
// others are this layer's own.
#pragma once
#include <cstdint>
#include <cstring>

#include "platform/WinDefs.h"

// The members take 4 + 2 + 2 + 8 bytes, 16 in all with no padding, and start at zero.
struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};

    // Compares each member, with Data4 element by element, so two identifiers are equal only when
    // all 128 bits agree.
    bool operator==(const GUID& other) const = default;
};

// Device identifiers of the 3D devices.
inline constexpr GUID IID_IDirect3DRGBDevice{0x42524701, 0, 0, {}};
// The three identifiers differ in Data1 alone, so a comparison limited to the other members could
// not tell the devices apart.
inline constexpr GUID IID_IDirect3DHALDevice{0x42524702, 0, 0, {}};
inline constexpr GUID IID_IDirect3DTnLHalDevice{0x42524703, 0, 0, {}};

// Puts a in the lowest byte, so a little-endian machine stores the letters in reading order: 'D',
// 'X', 'T', '1' gives 0x31545844.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    // Each char passes through uint8_t because a signed char above 0x7F would otherwise
    // sign-extend and set the bits of the letters above it.
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// Result codes.
constexpr HRESULT DD_OK = 0;
// This code and the next three are aliases of general result codes, so a caller cannot tell
// DDERR_GENERIC from a plain E_FAIL.
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
// The top bit marks an HRESULT as a failure and the low 16 bits hold the code, here 0xFF or 255.
// The literal is unsigned, hence the explicit cast.
constexpr HRESULT DDERR_NOTFOUND = static_cast<HRESULT>(0x887600FFu);
constexpr HRESULT DDERR_NOTLOCKED = static_cast<HRESULT>(0x887602A0u);
constexpr HRESULT DDERR_SURFACEBUSY = static_cast<HRESULT>(0x887600AEu);
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = static_cast<HRESULT>(0x88760091u);
constexpr HRESULT DDERR_NOEXCLUSIVEMODE = static_cast<HRESULT>(0x887600E1u);
constexpr HRESULT D3DERR_INVALID_DEVICE = static_cast<HRESULT>(0x88760099u);
constexpr HRESULT D3DERR_TEXTURE_NO_SUPPORT = static_cast<HRESULT>(0x887602D0u);
constexpr HRESULT D3DERR_SCENE_IN_SCENE = static_cast<HRESULT>(0x887602F8u);
constexpr HRESULT D3DERR_SCENE_NOT_IN_SCENE = static_cast<HRESULT>(0x887602F9u);
constexpr HRESULT D3DERR_SCENE_END_FAILED = static_cast<HRESULT>(0x887602FBu);
constexpr HRESULT D3DERR_INBEGINSTATEBLOCK = static_cast<HRESULT>(0x887602FCu);
constexpr HRESULT D3DERR_NOTINBEGINSTATEBLOCK = static_cast<HRESULT>(0x887602FDu);
constexpr HRESULT D3DERR_INVALIDSTATEBLOCK = static_cast<HRESULT>(0x887602FEu);
constexpr HRESULT D3DERR_INVALIDVERTEXFORMAT = static_cast<HRESULT>(0x88760818u);

// Pixel formats.
constexpr uint32_t DDPF_ALPHAPIXELS = 0x00000001;
// The format flags are single bits that combine: RGB with an alpha channel is 0x40 | 0x01 = 0x41.
constexpr uint32_t DDPF_FOURCC = 0x00000004;
constexpr uint32_t DDPF_RGB = 0x00000040;
constexpr uint32_t DDPF_ZBUFFER = 0x00000400;
constexpr uint32_t DDPF_STENCILBUFFER = 0x00004000;

// One 32-byte record serves colour, FourCC and depth formats; dwFlags decides how the fields after
// it are to be read, so test it first.
struct DDPIXELFORMAT {
    uint32_t dwSize = 32;
    uint32_t dwFlags = 0;
    uint32_t dwFourCC = 0;
    uint32_t dwRGBBitCount = 0; // bits per pixel; for depth formats the z bit depth
    uint32_t dwRBitMask = 0;    // for depth formats the stencil bit depth
    uint32_t dwGBitMask = 0;    // for depth formats the z mask
    uint32_t dwBBitMask = 0;    // for depth formats the stencil mask
    uint32_t dwRGBAlphaBitMask = 0;

    uint32_t ZBufferBitDepth() const { return dwRGBBitCount; }
    // Reads the same storage as the red mask, so it means something only for a depth format. On a
    // 5-6-5 colour format it would return 0xF800.
    uint32_t StencilBitDepth() const { return dwRBitMask; }
    uint32_t ZBitMask() const { return dwGBitMask; }
};

// All five arguments are uint32_t, so swapped ones still compile. Here a comes before r, g and b,
// although the record holds its alpha mask last.
DDPIXELFORMAT MakeRGBFormat(uint32_t bits, uint32_t a, uint32_t r, uint32_t g, uint32_t b);
DDPIXELFORMAT MakeFourCCFormat(uint32_t fourCC);
// Depth formats: depth bits stored in the pixel's bits; a stencil takes the low stencil bits.
DDPIXELFORMAT MakeZBufferFormat(uint32_t pixelBits, uint32_t zBits, uint32_t stencilBits);

// Surface capabilities.
constexpr uint32_t DDSCAPS_3DDEVICE = 0x00002000;
// Each capability is one bit of dwCaps: a texture with a mipmap chain carries TEXTURE | MIPMAP |
// COMPLEX, 0x00401008.
constexpr uint32_t DDSCAPS_BACKBUFFER = 0x00000004;
constexpr uint32_t DDSCAPS_COMPLEX = 0x00000008;
constexpr uint32_t DDSCAPS_FLIP = 0x00000010;
constexpr uint32_t DDSCAPS_FRONTBUFFER = 0x00000020;
constexpr uint32_t DDSCAPS_OFFSCREENPLAIN = 0x00000040;
constexpr uint32_t DDSCAPS_OVERLAY = 0x00000080;
constexpr uint32_t DDSCAPS_PRIMARYSURFACE = 0x00000200;
constexpr uint32_t DDSCAPS_SYSTEMMEMORY = 0x00000800;
constexpr uint32_t DDSCAPS_TEXTURE = 0x00001000;
constexpr uint32_t DDSCAPS_VIDEOMEMORY = 0x00004000;
constexpr uint32_t DDSCAPS_LOCALVIDMEM = 0x10000000;
constexpr uint32_t DDSCAPS_ZBUFFER = 0x00020000;
constexpr uint32_t DDSCAPS_MIPMAP = 0x00400000;

// Two words here, where DirectX 7 has four, so this record takes 8 bytes instead of 16.
struct DDSCAPS2 {
    uint32_t dwCaps = 0;
    uint32_t dwCaps2 = 0;
};

// Surface description fields.
constexpr uint32_t DDSD_CAPS = 0x00000001;
// The DDSD bits go into dwFlags and tell which fields of the description count; caps, height and
// width together are 0x7.
constexpr uint32_t DDSD_HEIGHT = 0x00000002;
constexpr uint32_t DDSD_WIDTH = 0x00000004;
constexpr uint32_t DDSD_PITCH = 0x00000008;
constexpr uint32_t DDSD_BACKBUFFERCOUNT = 0x00000020;
constexpr uint32_t DDSD_LPSURFACE = 0x00000800;
constexpr uint32_t DDSD_PIXELFORMAT = 0x00001000;
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x00020000;

// dwSize holds 124, the size of the DirectX 7 record, and not sizeof of this one, which is 80 with
// 64-bit pointers. Don't use it as the length of a copy or a clear.
struct DDSURFACEDESC2 {
    uint32_t dwSize = 124;
    uint32_t dwFlags = 0;
    uint32_t dwHeight = 0;
    uint32_t dwWidth = 0;
    // Bytes from one row to the next, which may exceed width times pixel size: 640 pixels of 16
    // bits need 1280, but row y must be found at y * lPitch.
    int32_t lPitch = 0;
    uint32_t dwBackBufferCount = 0;
    uint32_t dwMipMapCount = 0;
    uint32_t dwRefreshRate = 0;
    void* lpSurface = nullptr;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS2 ddsCaps;
};

// Driver capabilities.
constexpr uint32_t DDCAPS_3D = 0x00000001;
constexpr uint32_t DDCAPS_BLT = 0x00000040;
constexpr uint32_t DDCAPS_BLTFOURCC = 0x00000100;
constexpr uint32_t DDCAPS_OVERLAY = 0x00000800;
constexpr uint32_t DDCAPS_OVERLAYFOURCC = 0x00002000;
constexpr uint32_t DDCAPS_OVERLAYSTRETCH = 0x00004000;
// The DDCAPS2 bits belong to dwCaps2 and mean nothing when tested against dwCaps.
constexpr uint32_t DDCAPS2_NONLOCALVIDMEM = 0x00080000;
constexpr uint32_t DDCAPS2_PRIMARYGAMMA = 0x00020000;
constexpr uint32_t DDCAPS2_CANCALIBRATEGAMMA = 0x00100000;

// As with the surface description, dwSize is the DirectX 7 size (380), while this record takes 28
// bytes.
struct DDCAPS {
    uint32_t dwSize = 380;
    uint32_t dwCaps = 0;
    uint32_t dwCaps2 = 0;
    DDSCAPS2 ddsCaps;
    // Memory amounts are 32-bit byte counts, so a larger amount has to be clamped before it is
    // stored: exactly 4 GiB would wrap to 0.
    uint32_t dwVidMemTotal = 0;
    uint32_t dwVidMemFree = 0;
};

// Cooperative levels.
constexpr uint32_t DDSCL_FULLSCREEN = 0x00000001;
constexpr uint32_t DDSCL_NORMAL = 0x00000008;
// DirectDraw accepts exclusive mode only together with full screen, 0x10 | 0x01 = 0x11.
constexpr uint32_t DDSCL_EXCLUSIVE = 0x00000010;
constexpr uint32_t DDSCL_MULTITHREADED = 0x00000400;
constexpr uint32_t DDSCL_FPUSETUP = 0x00000800;

constexpr uint32_t DDENUM_ATTACHEDSECONDARYDEVICES = 0x00000001;
constexpr uint32_t DDENUM_NONDISPLAYDEVICES = 0x00000004;

constexpr uint32_t DDLOCK_WAIT = 0x00000001;
constexpr uint32_t DDLOCK_READONLY = 0x00000010;
constexpr uint32_t DDLOCK_WRITEONLY = 0x00000020;
constexpr uint32_t DDLOCK_NOSYSLOCK = 0x00000800;
// The same bit as DDLOCK_READONLY. Flags are valid only for their own call, and the three WAIT
// flags all have different values.
constexpr uint32_t DDBLTFAST_WAIT = 0x00000010;
// Blt: a colour fill, or a copy stretched between two rectangles, optionally keyed by a source
// colour range.
constexpr uint32_t DDBLT_ASYNC = 0x00000200;
constexpr uint32_t DDBLT_COLORFILL = 0x00000400;
// Takes the key from DDBLTFX::ddckSrcColorkey instead of the one set on the source surface.
constexpr uint32_t DDBLT_KEYSRCOVERRIDE = 0x00010000;
constexpr uint32_t DDBLT_WAIT = 0x01000000;
// Both ends belong to the range; a single key colour is given by storing the same value twice.
struct DDCOLORKEY {
    uint32_t dwColorSpaceLowValue = 0;
    uint32_t dwColorSpaceHighValue = 0;
};
// Unlike DDPIXELFORMAT, DDSURFACEDESC2 and DDCAPS, this record starts with dwSize at zero.
struct DDBLTFX {
    uint32_t dwSize = 0;
    // A raw pixel in the destination's format: pure red is 0xF800 on a 5-6-5 surface but
    // 0x00FF0000 on an 8-8-8 one.
    uint32_t dwFillColor = 0;
    DDCOLORKEY ddckSrcColorkey;
};
constexpr uint32_t DDSGR_CALIBRATE = 0x00000001;

// Bit depths of the device's render targets and z-buffers.
constexpr uint32_t DDBD_8 = 0x00000800;
// The bits run against the depths, 32 having the lowest, so test them with a mask and never by
// size; 16 and 32 together are 0x500.
constexpr uint32_t DDBD_16 = 0x00000400;
constexpr uint32_t DDBD_24 = 0x00000200;
constexpr uint32_t DDBD_32 = 0x00000100;

// right and bottom lie just outside the area, so the width is right - left: 0 to 640 covers 640
// pixels.
struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// The arrays have no initialisers, so a plain local ramp holds indeterminate values until all 768
// entries are written. An identity ramp stores i * 257, which takes 255 to 65535.
struct DDGAMMARAMP {
    uint16_t red[256];
    uint16_t green[256];
    uint16_t blue[256];
};

// ---- Direct3D ----

// What a device does with one kind of primitive; the game reads the raster word.
struct D3DPRIMCAPS {
    uint32_t dwRasterCaps = 0;
};

struct D3DDEVICEDESC7 {
    uint32_t dwDevCaps = 0;
    D3DPRIMCAPS dpcTriCaps;
    // This mask and the z-buffer one hold DDBD bits, not a number of bits per pixel.
    uint32_t dwDeviceRenderBitDepth = 0;
    uint32_t dwDeviceZBufferBitDepth = 0;
    // One bit per operation, as TextureOpCap gives it: D3DTOP_MODULATE is 4, so its bit is 1 << 3
    // = 0x8. Operations must lie in 1 to 32, since 0 would shift by an undefined amount.
    uint32_t dwTextureOpCaps = 0;
    uint16_t wMaxTextureBlendStages = 0;
    uint16_t wMaxSimultaneousTextures = 0;
    uint32_t dwMaxTextureWidth = 0;
    uint32_t dwMaxTextureHeight = 0;
    GUID deviceGUID;
};

struct D3DVIEWPORT7 {
    uint32_t dwX = 0;
    uint32_t dwY = 0;
    uint32_t dwWidth = 0;
    uint32_t dwHeight = 0;
    float dvMinZ = 0.0f;
    float dvMaxZ = 1.0f;
};

// Render states (this layer's own numbers).
enum D3DRENDERSTATETYPE : uint32_t {
    D3DRENDERSTATE_ANTIALIAS = 2,
    D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4,
    D3DRENDERSTATE_ZENABLE = 7,
    D3DRENDERSTATE_FILLMODE = 8,
    D3DRENDERSTATE_SHADEMODE = 9,
    D3DRENDERSTATE_ZWRITEENABLE = 14,
    D3DRENDERSTATE_ALPHATESTENABLE = 15,
    D3DRENDERSTATE_SRCBLEND = 19,
    D3DRENDERSTATE_DESTBLEND = 20,
    D3DRENDERSTATE_CULLMODE = 22,
    D3DRENDERSTATE_ZFUNC = 23,
    D3DRENDERSTATE_ALPHAREF = 24,
    D3DRENDERSTATE_ALPHAFUNC = 25,
    D3DRENDERSTATE_DITHERENABLE = 26,
    D3DRENDERSTATE_ALPHABLENDENABLE = 27,
    D3DRENDERSTATE_FOGENABLE = 28,
    D3DRENDERSTATE_SPECULARENABLE = 29,
    D3DRENDERSTATE_FOGCOLOR = 34,
    D3DRENDERSTATE_TEXTUREFACTOR = 60,
    D3DRENDERSTATE_EXTENTS = 138,
    D3DRENDERSTATE_CLIPPING = 136,
    D3DRENDERSTATE_LIGHTING = 137,
    D3DRENDERSTATE_AMBIENT = 139,
    D3DRENDERSTATE_FOGVERTEXMODE = 140,
    // An exclusive bound for tables indexed by state; the highest state named here is 140, so such
    // a table has unused slots.
    D3DRENDERSTATE_COUNT = 160,
};

enum D3DTEXTURESTAGESTATETYPE : uint32_t {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_TEXCOORDINDEX = 11,
    // In Direct3D 7 this sets the U and V addressing modes together, so a later ADDRESSU or
    // ADDRESSV overrides half of it.
    D3DTSS_ADDRESS = 12,
    D3DTSS_ADDRESSU = 13,
    D3DTSS_ADDRESSV = 14,
    D3DTSS_MAGFILTER = 16,
    D3DTSS_MINFILTER = 17,
    D3DTSS_MIPFILTER = 18,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    D3DTSS_COUNT = 32,
};

constexpr int kD3DMaxTextureStages = 8;

// Texture-stage operations (the values the game's effect tables use).
enum D3DTEXTUREOP : uint32_t {
    // Ends the cascade: as a colour operation it switches off its own stage and the ones after it.
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    // Computes a + b - 0.5, so an argument of 0.5 changes nothing, while a smaller one darkens.
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_ADDSIGNED2X = 9,
    D3DTOP_SUBTRACT = 10,
    D3DTOP_ADDSMOOTH = 11,
    D3DTOP_BLENDDIFFUSEALPHA = 12,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_BLENDFACTORALPHA = 14,
    // The value 15 is absent above, so a loop over the operations must not assume consecutive
    // numbers.
    D3DTOP_BLENDCURRENTALPHA = 16,
    D3DTOP_BUMPENVMAP = 22,
    D3DTOP_BUMPENVMAPLUMINANCE = 23,
};
// The capability bit of an operation.
constexpr uint32_t TextureOpCap(uint32_t op) { return 1u << (op - 1); }

constexpr uint32_t D3DTA_DIFFUSE = 0x00;
constexpr uint32_t D3DTA_CURRENT = 0x01;
constexpr uint32_t D3DTA_TEXTURE = 0x02;
constexpr uint32_t D3DTA_TFACTOR = 0x03;
constexpr uint32_t D3DTA_SPECULAR = 0x04;
// Separates the source from the modifier bits: an inverted texture argument is 0x12, and 0x12 &
// 0x0F gives D3DTA_TEXTURE again.
constexpr uint32_t D3DTA_SELECTMASK = 0x0F;
constexpr uint32_t D3DTA_COMPLEMENT = 0x10;
constexpr uint32_t D3DTA_ALPHAREPLICATE = 0x20;

// The result is source * SRCBLEND + destination * DESTBLEND. With SRCALPHA and INVSRCALPHA at
// alpha 0.25, 0.8 over 0.4 gives 0.2 + 0.3 = 0.5.
enum D3DBLEND : uint32_t {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
};

// The new value stands on the left of the comparison. Each value less one is a mask of less (1),
// equal (2) and greater (4): LESSEQUAL is 4, and 4 - 1 = 1 | 2.
enum D3DCMPFUNC : uint32_t {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

constexpr uint32_t D3DCULL_NONE = 1;
constexpr uint32_t D3DCULL_CW = 2;
constexpr uint32_t D3DCULL_CCW = 3;
constexpr uint32_t D3DSHADE_FLAT = 1;
constexpr uint32_t D3DSHADE_GOURAUD = 2;
constexpr uint32_t D3DFILL_SOLID = 3;
constexpr uint32_t D3DFOG_NONE = 0;
constexpr uint32_t D3DFOG_LINEAR = 3;
constexpr uint32_t D3DZB_FALSE = 0;
constexpr uint32_t D3DZB_TRUE = 1;
constexpr uint32_t D3DTADDRESS_WRAP = 1;
constexpr uint32_t D3DTADDRESS_MIRROR = 2;
constexpr uint32_t D3DTADDRESS_CLAMP = 3;
constexpr uint32_t D3DTADDRESS_BORDER = 4;
constexpr uint32_t D3DTFG_POINT = 1;
constexpr uint32_t D3DTFG_LINEAR = 2;
constexpr uint32_t D3DTFN_POINT = 1;
constexpr uint32_t D3DTFN_LINEAR = 2;
// Mip filters are numbered one higher than the others because 1 means none here: POINT is 2, where
// the magnifying and minifying filters have 1.
constexpr uint32_t D3DTFP_NONE = 1;
constexpr uint32_t D3DTFP_POINT = 2;
constexpr uint32_t D3DTFP_LINEAR = 3;
constexpr uint32_t D3DTTFF_DISABLE = 0;
constexpr uint32_t D3DTTFF_COUNT2 = 2;

// Six vertices make two triangles as a list but four as a strip or fan (n - 2), so check for at
// least three before an unsigned subtraction.
enum D3DPRIMITIVETYPE : uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

constexpr uint32_t D3DCLEAR_TARGET = 1;
constexpr uint32_t D3DCLEAR_ZBUFFER = 2;
constexpr uint32_t D3DCLEAR_STENCIL = 4;

// Vertex formats: only transformed vertices reach this device.
constexpr uint32_t D3DFVF_XYZRHW = 0x004;
constexpr uint32_t D3DFVF_DIFFUSE = 0x040;
constexpr uint32_t D3DFVF_SPECULAR = 0x080;
constexpr uint32_t D3DFVF_TEX1 = 0x100;
// The texture count is a number in bits 8 to 11, not a set of flags: TEX1 is 1 << 8, and two
// coordinate sets would be 0x200.
constexpr uint32_t D3DFVF_TEXCOUNT_MASK = 0xF00;
constexpr uint32_t D3DFVF_TEXCOUNT_SHIFT = 8;

constexpr uint32_t D3DDEVCAPS_HWRASTERIZATION = 0x00080000;
constexpr uint32_t D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000;

// Raster capabilities of a primitive kind.
constexpr uint32_t D3DPRASTERCAPS_DITHER = 0x00000001;
constexpr uint32_t D3DPRASTERCAPS_ZTEST = 0x00000010;
constexpr uint32_t D3DPRASTERCAPS_FOGVERTEX = 0x00000080;
constexpr uint32_t D3DPRASTERCAPS_ANTIALIASSORTDEPENDENT = 0x00000400;
constexpr uint32_t D3DPRASTERCAPS_ANTIALIASSORTINDEPENDENT = 0x00000800;
