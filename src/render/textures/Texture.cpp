/*
 * Creates DirectDraw texture surfaces and fills them with pixels, either from a true-colour bitmap
 * with an optional alpha bitmap or from the stored levels of an MMP picture. Both routes check
 * their input first, build the surface in m_PixelFormat (which must be set beforehand), and hand
 * it to ReplaceSurface. MMP pixels are copied, converted or decoded as the two formats require,
 * and all three ways share one walk down the mip chain. kTextureLoaded is set last and turns later
 * loads into no-ops until Done clears the state word. The render lock is held while a surface is
 * created or its pixels are written.
 */
#include "render/textures/Texture.h"

#include <algorithm>
#include <cstring>

#include "core/base/ReportError.h"
#include "core/resources/Dib.h"
#include "core/streams/FileStream.h"
#include "render/PixelFormat.h"
#include "render/RenderLock.h"
#include "render/pixel/GraphicsProcessor.h"

namespace {

// Second caps words of texture surfaces.
constexpr uint32_t kTextureCaps2HintDynamic = 0x00000004;
constexpr uint32_t kTextureCaps2HintStatic = 0x00000008;
constexpr uint32_t kTextureCaps2TextureManage = 0x00000010;
constexpr uint32_t kTextureCaps2Opaque = 0x00000080;
constexpr uint32_t kTextureCaps2D3DTextureManage = 0x00020000;

// Maps the kind bits of the state word to surface caps; both dynamic bits give the same hint. For
// example 0x140 (opaque and dynamic) gives 0x80 | 0x04 = 0x84.
uint32_t TextureKindCaps2(uint32_t state)
{
    uint32_t caps2 = 0;
    if (state & kTextureKindOpaque)
        caps2 |= kTextureCaps2Opaque;
    if (state & kTextureKindStatic)
        caps2 |= kTextureCaps2HintStatic;
    if (state & (kTextureKindDynamic | kTextureKindDynamic2))
        caps2 |= kTextureCaps2HintDynamic;
    return caps2;
}

// Builds the word byte by byte, lowest byte first, so the pointer needs no alignment: bytes 11 22
// 33 44 give 0x44332211.
uint32_t ReadTextureWord(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool IsDXTTag(uint32_t tag)
{
    return tag == kMMPFormatDXT1 || tag == kMMPFormatDXT2 || tag == kMMPFormatDXT3;
}

// The next smaller level of a chain (counted), or null at its end.
IDirectDrawSurface7* NextMipLevel(IDirectDrawSurface7* surface)
{
    DDSCAPS2 caps;
    caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
    IDirectDrawSurface7* next = nullptr;
    // GetAttachedSurface adds a reference to the surface it returns, so the caller must release
    // it.
    if (surface->GetAttachedSurface(&caps, &next) != DD_OK)
        return nullptr;
    return next;
}

// Walks the levels of a picture from its first level into a surface chain, calling write for each
// locked level; stops early at the end of the chain. Answers the bytes write reported.
template <class Write>
uint32_t WalkMipLevels(IDirectDrawSurface7* surface, const CMMPHeader& header, const uint8_t* picture,
    uint32_t firstLevel, const char* lockText, const char* unlockText, Write write)
{
    uint32_t total = 0;
    // The pixels start behind the header and extra data, and the levels before firstLevel are
    // skipped by their summed size.
    const uint8_t* source = picture + header.PixelOffset() + MMPLevelOffset(header, firstLevel);
    uint32_t w = header.width >> firstLevel, h = header.height >> firstLevel;
    IDirectDrawSurface7* current = surface;
    // The extra reference lets the loop release every level alike, the first included, without
    // taking the caller's own reference.
    current->AddRef();
    for (uint32_t level = firstLevel; level < header.mipLevels && current != nullptr; ++level) {
        CRenderLockGuard lock;
        DDSURFACEDESC2 desc;
        HRESULT hr = current->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY | DDLOCK_NOSYSLOCK);
        // A failed lock ends the walk. The total then covers only the levels already written, and
        // the release after the loop drops the level that failed.
        if (hr != DD_OK) {
            ReportDXError(hr, lockText);
            break;
        }
        total += write(static_cast<uint8_t*>(desc.lpSurface), desc.lPitch, source, std::max(w, 1u), std::max(h, 1u));
        hr = current->Unlock(nullptr);
        if (hr != DD_OK)
            ReportDXError(hr, unlockText);
        // The product is taken in 64 bits before dividing by 8, because a pixel may be less than a
        // byte: 256 x 256 at 4 bits is 32768 bytes.
        source += uint64_t{w} * h * header.bitsPerPixel / 8;
        w >>= 1;
        h >>= 1;
        // The next level is reached through the current one, so it must be fetched before the
        // current one is released.
        IDirectDrawSurface7* next = NextMipLevel(current);
        current->Release();
        current = next;
    }
    if (current != nullptr)
        current->Release();
    return total;
}

} // namespace

// Sums the levels as a geometric series, each a quarter of the one above: size x (1 - 1/4^level) x
// 4/3. For 256 x 256 at 16 bits the first level has 131072 bytes, so level 2 starts at 131072 x 15
// x 4 / 48 = 163840, which is 131072 + 32768.
uint32_t MMPLevelOffset(const CMMPHeader& header, uint32_t level)
{
    if (level == 0)
        return 0;
    uint32_t power = 1;
    for (uint32_t i = 0; i < level; ++i)
        power *= 4;
    const uint32_t levelBytes = header.bitsPerPixel * header.height * header.width / 8;
    return (levelBytes * (power - 1) * 4) / (3 * power);
}

CTexture::~CTexture()
{
    ReplaceSurface(nullptr);
}

// Nothing of the texture itself is copied here: name, sizes, pixel format and surface stay as they
// were.
void CTexture::Copy(const CBaseObject& other)
{
    CBaseObject::Copy(other);
}

// Empties the name, sizes, format, extra data and surface. The state word is not touched here;
// Done is what clears it.
int CTexture::Init()
{
    m_Name.clear();
    ReplaceSurface(nullptr);
    m_Width = m_Height = m_DataSize = 0;
    m_PixelFormat = DDPIXELFORMAT{};
    m_ExtraData.clear();
    m_ExtraData.shrink_to_fit();
    return 1;
}

// Frees the surface and the decoding buffer but keeps the name, sizes, pixel format and extra
// data. Clearing the state drops kTextureLoaded, so a later load does its work again; it also
// drops the kind and system memory bits, which must be set again if the new surface is to have
// them.
void CTexture::Done()
{
    m_Scratch.clear();
    m_Scratch.shrink_to_fit();
    ReplaceSurface(nullptr);
    m_Word = 0;
    SetState(0);
}

// Takes over the caller's reference, so the caller must not release the surface afterwards. Null
// only drops the current surface.
void CTexture::ReplaceSurface(IDirectDrawSurface7* surface)
{
    CDXDirectDrawSurface* wrapper = nullptr;
    if (surface != nullptr) {
        // The wrapper takes its own count of the layer's surface; the caller's goes.
        wrapper = new CDXDirectDrawSurface(nullptr, surface);
        surface->Release();
    }
    SetSurface(wrapper);
}

void CTexture::SetSurface(CDXDirectDrawSurface* surface)
{
    AssignRef(m_Surface, surface);
}

// Returns a surface whose one reference belongs to the caller, or null after reporting the error.
// The format comes from m_PixelFormat, not from the picture.
IDirectDrawSurface7* CTexture::CreateChain(IDirectDraw7* device, uint32_t width, uint32_t height, uint32_t levels,
    bool systemMemory, uint32_t caps2)
{
    // A mipmapped texture is one complex surface: the layer hangs each smaller level from the one
    // above, which is how the levels are found again.
    DDSURFACEDESC2 desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.dwWidth = std::max(width, 1u);
    desc.dwHeight = std::max(height, 1u);
    desc.ddpfPixelFormat = m_PixelFormat;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    if (systemMemory)
        desc.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
    // A single level is made as a plain texture; the mipmap count and the complex caps are given
    // only when there are smaller levels to attach.
    if (levels > 1) {
        desc.dwFlags |= DDSD_MIPMAPCOUNT;
        desc.dwMipMapCount = levels;
        desc.ddsCaps.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    }
    desc.ddsCaps.dwCaps2 = caps2;
    IDirectDrawSurface7* surface = nullptr;
    CRenderLockGuard lock;
    const HRESULT hr = device->CreateSurface(&desc, &surface);
    if (hr != DD_OK) {
        ReportDXError(hr, "Can't create texture surface.\n");
        return nullptr;
    }
    return surface;
}

// Makes the surface without writing pixels and without setting kTextureLoaded. On failure the old
// surface and sizes are kept.
int CTexture::CreateSurface(IDirectDraw7* device, const CMMPHeader& header)
{
    // Empty textures are written by the game itself: those in system memory are dynamic too.
    const bool system = (GetState() & kTextureSystemMemory) != 0;
    // Driver management is asked for only outside system memory. A static texture (0x80) gets 0x10
    // | 0x08 = 0x18, while an opaque one in system memory (0x440) gets 0x80 | 0x04 = 0x84.
    uint32_t caps2 = (system ? 0 : kTextureCaps2TextureManage) | TextureKindCaps2(GetState());
    if (system)
        caps2 |= kTextureCaps2HintDynamic;
    IDirectDrawSurface7* surface =
        CreateChain(device, header.width, header.height, std::max(header.mipLevels, 1u), system, caps2);
    if (surface == nullptr)
        return 0;
    ReplaceSurface(surface);
    m_Width = header.width;
    m_Height = header.height;
    // Counts the largest level only, even when the chain has smaller ones.
    m_DataSize = header.bitsPerPixel * header.width * header.height / 8;
    return 1;
}

// Does not store the path: the name compared here is the one given through SetName.
int CTexture::Load(IDirectDraw7* device, const std::string& path)
{
    if ((GetState() & kTextureLoaded) && m_Name == path)
        return 1;
    // Folders may be written with either separator.
    const size_t slash = path.find_last_of("\\/");
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    // The prefix goes on the file name, not the folder: "maps\rock.bmp" gives "maps\a_rock.bmp".
    // Without a separator start is 0 and the prefix leads the whole path.
    const std::string alphaPath = path.substr(0, start) + "a_" + path.substr(start);
    return FillSurface(device, path, alphaPath);
}

namespace {

// Opens the path with forward slashes in place of backslashes. A file that is missing and one that
// does not parse both answer false.
bool OpenTextureDib(const std::string& path, CDib& dib)
{
    CFileStream file;
    std::string local = path;
    std::replace(local.begin(), local.end(), '\\', '/');
    return file.Open(local, "rb") && dib.Load(file) == 1;
}

} // namespace

// The colour bitmap is required and the alpha bitmap optional. Every failure returns 0 before
// ReplaceSurface, so the texture keeps its previous surface and sizes.
int CTexture::FillSurface(IDirectDraw7* device, const std::string& path, const std::string& alphaPath)
{
    if (GetState() & kTextureLoaded)
        return 1;
    CDib colour;
    if (!OpenTextureDib(path, colour))
        return 0;
    int32_t width = 0, height = 0;
    colour.GetSize(width, height);
    // Only true-colour pictures carry the three bytes a pixel that the texture is filled from.
    if (colour.GetBitCount() != 24 || width <= 0 || height == 0)
        return 0;
    // The sign of a bitmap's height only tells its row order; the size and the loop need the count
    // of rows.
    height = height < 0 ? -height : height;
    CDib alphaDib;
    const uint8_t* alpha = nullptr;
    int32_t aw = 0, ah = 0;
    // An alpha bitmap that is missing, not 8 bits deep or of another size is ignored, and every
    // pixel then gets alpha 255.
    if (OpenTextureDib(alphaPath, alphaDib) && alphaDib.GetBitCount() == 8) {
        alphaDib.GetSize(aw, ah);
        if (aw == width && (ah == height || ah == -height))
            alpha = alphaDib.GetPixels();
    }
    IDirectDrawSurface7* surface = CreateChain(device, uint32_t(width), uint32_t(height), 1, false, kTextureCaps2D3DTextureManage);
    if (surface == nullptr)
        return 0;
    CPixelFormat format;
    format.FromDDPixelFormat(&m_PixelFormat);
    const int bytes = m_PixelFormat.dwRGBBitCount == 32 ? 4 : 2;
    {
        CRenderLockGuard lock;
        DDSURFACEDESC2 desc;
        HRESULT hr = surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY);
        if (hr != DD_OK) {
            ReportDXError(hr, "Can't lock surface.\n");
            // The surface has not been handed to ReplaceSurface yet, so its only reference must be
            // dropped here.
            surface->Release();
            return 0;
        }
        // Rows are taken in stored order, each padded as the file stores it.
        const int64_t rowBytes = CDib::GetRowSize(width, 24);
        const int64_t alphaRowBytes = CDib::GetRowSize(width, 8);
        const uint8_t* pixels = colour.GetPixels();
        for (int32_t r = 0; r < height; ++r) {
            uint8_t* row = static_cast<uint8_t*>(desc.lpSurface) + int64_t{r} * desc.lPitch;
            for (int32_t i = 0; i < width; ++i) {
                const uint8_t* p = pixels + r * rowBytes + 3 * i;
                const uint32_t a = alpha != nullptr ? alpha[r * alphaRowBytes + i] : 255;
                // A bitmap stores blue, green, red. Bytes 10 20 30 (hex) without an alpha picture
                // become 0xFF302010 before conversion to the texture's format.
                const uint32_t value = format.FromARGB((a << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]);
                if (bytes == 4)
                    std::memcpy(row + 4 * i, &value, 4);
                else {
                    const uint16_t v16 = static_cast<uint16_t>(value);
                    std::memcpy(row + 2 * i, &v16, 2);
                }
            }
        }
        hr = surface->Unlock(nullptr);
        if (hr != DD_OK)
            ReportDXError(hr, "Can't unlock surface.\n");
    }
    ReplaceSurface(surface);
    m_Width = uint32_t(width);
    m_Height = uint32_t(height);
    m_DataSize = uint32_t(width) * uint32_t(height) * uint32_t(bytes);
    SetState(GetState() | kTextureLoaded);
    return 1;
}

// All checks on the header, the level range and the pixel formats come before CreateChain, so a
// refused picture leaves the texture as it was.
int CTexture::LoadMmp(IDirectDraw7* device, const uint8_t* picture, size_t size, uint32_t firstLevel,
    const STextureLoadOptions& options)
{
    if (GetState() & kTextureLoaded)
        return 1;
    CMMPHeader header;
    if (!header.Read(picture, size) || header.mipLevels == 0 || header.width == 0 || header.height == 0)
        return 0;
    uint32_t a = firstLevel;
    // Both sides must end at 511 or less, so 512 is halved too. A 2048 x 1024 picture asked for at
    // level 0 goes through 1024 and 512 to level 3, 256 x 128.
    if (options.smallTextures)
        while ((header.width >> a) > 511 || (header.height >> a) > 511)
            ++a;
    // Never skip past the smallest level the picture holds.
    a = std::min(a, header.mipLevels - 1);
    // In a long, narrow picture the shorter side can reach 0 before the last level, and such a
    // first level is refused.
    const uint32_t w = header.width >> a, h = header.height >> a;
    if (w == 0 || h == 0)
        return 0;
    uint32_t levels = options.mipmapping ? header.mipLevels - a : 1;
    // Every level read must lie inside the picture.
    uint64_t end = header.PixelOffset() + uint64_t{MMPLevelOffset(header, a)};
    for (uint32_t k = a; k < a + levels; ++k) {
        const uint64_t lw = header.width >> k, lh = header.height >> k;
        end += lw * lh * header.bitsPerPixel / 8;
    }
    if (end > size)
        return 0;
    // A numeric picture is copied as it is unless it is 8888 going into a 16-bit texture: pixels of
    // another width than the texture's can't be taken, and nothing is loaded.
    const bool fourCCTarget = (m_PixelFormat.dwFlags & DDPF_FOURCC) != 0;
    const bool converted = header.formatTag == kMMPFormat8888 && !fourCCTarget && m_PixelFormat.dwRGBBitCount < 32;
    // DXT pictures pass here because FillFromMmp picks their route. For the others, a 16-bit
    // picture into a 32-bit texture is refused, while 8888 into a 16-bit one is converted.
    if (!IsDXTTag(header.formatTag) && !fourCCTarget && !converted && m_PixelFormat.dwRGBBitCount != header.bitsPerPixel)
        return 0;
    m_Width = w;
    m_Height = h;
    IDirectDrawSurface7* surface = CreateChain(device, w, h, levels, false, kTextureCaps2D3DTextureManage | TextureKindCaps2(GetState()));
    if (surface == nullptr)
        return 0;
    ReplaceSurface(surface);
    m_DataSize = FillFromMmp(GetSurface(), header, picture, a);
    // The old alpha bits are cleared first so that no more than one is set. A depth other than 0,
    // 1, 4 or 8 leaves none of them set.
    uint32_t state = GetState() & ~(kTextureAlpha0 | kTextureAlpha1 | kTextureAlpha4 | kTextureAlpha8);
    switch (header.alpha.bits) {
    case 0: state |= kTextureAlpha0; break;
    case 1: state |= kTextureAlpha1; break;
    case 4: state |= kTextureAlpha4; break;
    case 8: state |= kTextureAlpha8; break;
    default: break;
    }
    SetState(state | kTextureLoaded);
    // Among managed textures, those with a higher priority stay longer in video memory.
    GetSurface()->SetPriority(kTexturePriority);
    // The extra data lies between the header and the pixels; it is copied, so the texture does not
    // depend on the caller's buffer afterwards.
    m_ExtraData.assign(picture + CMMPHeader::kSize, picture + CMMPHeader::kSize + header.extraSize);
    return 1;
}

// Chooses the route from the picture's tag and the texture's format: the same DXT format is
// copied, other DXT pictures are decoded, 8888 into fewer than 32 bits is converted, and the rest
// is copied. Returns the bytes written, or 0 when no decoder fits.
uint32_t CTexture::FillFromMmp(IDirectDrawSurface7* surface, const CMMPHeader& header, const uint8_t* picture,
    uint32_t firstLevel)
{
    const DDPIXELFORMAT& f = m_PixelFormat;
    if (IsDXTTag(header.formatTag)) {
        if ((f.dwFlags & DDPF_FOURCC) && f.dwFourCC == header.formatTag)
            return CopyToSurface(surface, header, picture, firstLevel);
        CPixelFormat target;
        target.FromDDPixelFormat(&f);
        const uint32_t r = target.bits[CPixelFormat::RED], g = target.bits[CPixelFormat::GREEN];
        const uint32_t b = target.bits[CPixelFormat::BLUE], al = target.bits[CPixelFormat::ALPHA];
        auto is = [&](uint32_t rr, uint32_t gg, uint32_t bb, uint32_t aa) { return r == rr && g == gg && b == bb && al == aa; };
        // Formats are told apart by the bit widths of their channels alone. 8888 counts as known,
        // yet no DXT tag has a decode mode for it.
        const bool known = (f.dwFlags & DDPF_FOURCC) == 0 &&
            (is(5, 6, 5, 0) || is(5, 5, 5, 0) || is(5, 5, 5, 1) || is(4, 4, 4, 4) || is(8, 8, 8, 8));
        int mode = -1;
        if (known) {
            if (header.formatTag == kMMPFormatDXT1)
                mode = is(5, 6, 5, 0) ? DXT_DECODE_DXT1_565 : is(5, 5, 5, 0) ? DXT_DECODE_DXT1_555
                     : is(5, 5, 5, 1) ? DXT_DECODE_DXT1_1555 : -1;
            else if (header.formatTag == kMMPFormatDXT2)
                mode = is(4, 4, 4, 4) ? DXT_DECODE_DXT2_4444 : -1;
            else
                mode = is(4, 4, 4, 4) ? DXT_DECODE_DXT3_4444 : -1;
        }
        // A known target that is not one of the listed pairs has no decode mode either: it is as
        // fatal as an unknown target, rather than leaving the texture black.
        if (mode < 0) {
            ReportError("Can't find decode format.\n");
            return 0;
        }
        return UnpackToSurface(surface, header, picture, firstLevel, mode);
    }
    // This is the same test as converted in LoadMmp, which lets such pictures through despite
    // their different pixel size; the two must change together.
    if (header.formatTag == kMMPFormat8888 && (f.dwFlags & DDPF_FOURCC) == 0 && f.dwRGBBitCount < 32)
        return ConvertToSurface(surface, header, picture, firstLevel);
    return CopyToSurface(surface, header, picture, firstLevel);
}

uint32_t CTexture::CopyToSurface(IDirectDrawSurface7* surface, const CMMPHeader& header, const uint8_t* picture,
    uint32_t firstLevel)
{
    const bool fourCC = (m_PixelFormat.dwFlags & DDPF_FOURCC) != 0;
    const uint32_t targetBits = fourCC ? header.bitsPerPixel : m_PixelFormat.dwRGBBitCount;
    return WalkMipLevels(surface, header, picture, firstLevel, "CTexture::CopyToSurface\n Can't lock surface\n",
        "CTexture::CopyToSurface\n Can't unlock surface\n",
        [&](uint8_t* out, int32_t pitch, const uint8_t* source, uint32_t w, uint32_t h) -> uint32_t {
            const uint32_t bytes = uint32_t(uint64_t{w} * h * header.bitsPerPixel / 8);
            if (fourCC) {
                // Compressed data has no pixel rows, so the level goes over as one run of bytes.
                std::memcpy(out, source, bytes);
                return bytes;
            }
            // A picture whose pixels are wider than the surface's cannot be copied as bytes.
            if (targetBits != header.bitsPerPixel)
                return 0;
            const uint32_t rowBytes = w * header.bitsPerPixel / 8;
            // Rows are packed in the picture but pitch bytes apart on the surface, so each is
            // copied on its own: 100 pixels at 16 bits move 200 bytes even if the pitch is 256.
            for (uint32_t y = 0; y < h; ++y)
                std::memcpy(out + int64_t{y} * pitch, source + uint64_t{y} * rowBytes, rowBytes);
            return bytes;
        });
}

// Reads 4 bytes and writes 2 for each pixel, so it fits only 8888 pictures going to a 16-bit
// format.
uint32_t CTexture::ConvertToSurface(IDirectDrawSurface7* surface, const CMMPHeader& header, const uint8_t* picture,
    uint32_t firstLevel)
{
    CPixelFormat target;
    target.FromDDPixelFormat(&m_PixelFormat);
    const uint32_t bits = m_PixelFormat.dwRGBBitCount;
    return WalkMipLevels(surface, header, picture, firstLevel, "CTexture::CopyToSurface\n Can't lock surface\n",
        "CTexture::CopyToSurface\n Can't unlock surface\n",
        [&](uint8_t* out, int32_t pitch, const uint8_t* source, uint32_t w, uint32_t h) -> uint32_t {
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    // The picture's bytes lie in the order blue, green, red, alpha: 00 00 FF FF is
                    // read as 0xFFFF0000, opaque red, which is the layout FromARGB takes.
                    const uint16_t v = static_cast<uint16_t>(target.FromARGB(ReadTextureWord(source + 4 * (uint64_t{y} * w + x))));
                    std::memcpy(out + int64_t{y} * pitch + 2 * x, &v, 2);
                }
            return w * h * bits / 8;
        });
}

// Decodes each level into a packed 16-bit picture and then copies it to the surface by rows, since
// the pitch may be wider than a row. The mode must match both the picture's tag and the surface's
// format.
uint32_t CTexture::UnpackToSurface(IDirectDrawSurface7* surface, const CMMPHeader& header, const uint8_t* picture,
    uint32_t firstLevel, int mode)
{
    IGraphicsProcessor* processor = GetGraphicsProcessor();
    return WalkMipLevels(surface, header, picture, firstLevel, "CTexture::UnpackToSurface\n Can't lock render surface\n",
        "CTexture::UnpackToSurface\n Can't unlock render surface\n",
        [&](uint8_t* out, int32_t pitch, const uint8_t* source, uint32_t w, uint32_t h) -> uint32_t {
            // Levels under 4 pixels store only part of their block; the blocks are read from a copy
            // padded to whole blocks so that the last one never reads past the picture.
            const uint32_t blockBytes = header.formatTag == kMMPFormatDXT1 ? 8 : 16;
            // Sides are rounded up to whole 4 x 4 blocks: 10 x 6 pixels need 3 x 2 = 6 blocks, or
            // 48 bytes in DXT1.
            const uint64_t blocks = uint64_t{(w + 3) / 4} * ((h + 3) / 4);
            // The format's offsets give a 1 x 1 DXT1 level no bytes: it decodes as black.
            const uint64_t stored = uint64_t{w} * h * header.bitsPerPixel / 8;
            // The buffer is shared by all levels, so it is zeroed each time; otherwise a short
            // level would be padded with the bytes of the one before. A 2 x 2 DXT1 level stores 2
            // of its 8 bytes and the rest stay 0.
            m_Scratch.assign(blocks * blockBytes, 0);
            std::memcpy(m_Scratch.data(), source, std::min<uint64_t>(stored, m_Scratch.size()));
            std::vector<uint16_t> decoded(size_t{w} * h);
            processor->DecodeDXT(decoded.data(), m_Scratch.data(), mode, int(w), int(h));
            for (uint32_t y = 0; y < h; ++y)
                std::memcpy(out + int64_t{y} * pitch, decoded.data() + size_t{y} * w, size_t{w} * 2);
            return w * h * 2;
        });
}

// On success the render lock stays held, so each call that returns 1 needs one UnlockSurface on
// the same thread, as the lock is a recursive mutex. On failure nothing stays locked.
int CTexture::LockSurface(DDSURFACEDESC2* desc)
{
    if (GetSurface() == nullptr)
        return 0;
    GetRenderLock().lock();
    const HRESULT hr = GetSurface()->Lock(nullptr, desc, DDLOCK_WAIT | DDLOCK_WRITEONLY | DDLOCK_NOSYSLOCK);
    if (hr != DD_OK) {
        GetRenderLock().unlock();
        ReportDXError(hr, "Can't lock surface.\n");
        return 0;
    }
    // The locked surface is remembered with its own reference, so UnlockSurface reaches the same
    // one even if the texture is given another surface in between.
    m_LockedSurface = GetSurface();
    m_LockedSurface->AddRef();
    return 1;
}

// Does nothing unless LockSurface succeeded before; clearing m_LockedSurface makes a second call
// harmless.
void CTexture::UnlockSurface()
{
    if (m_LockedSurface == nullptr)
        return;
    GetRenderLock().unlock();
    const HRESULT hr = m_LockedSurface->Unlock(nullptr);
    m_LockedSurface->Release();
    m_LockedSurface = nullptr;
    if (hr != DD_OK)
        ReportDXError(hr, "Can't unlock surface.\n");
}
