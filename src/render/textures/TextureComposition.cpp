#include "render/textures/TextureComposition.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/base/ReportError.h"
#include "platform/FileSystem.h"
#include "render/AlignedArray.h"
#include "render/RenderLock.h"
#include "render/pixel/GraphicsProcessor.h"
#include "render/textures/Texture.h"

namespace {

void ComposePutWord(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t ComposeWordAt(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The processor's row conversion mode of each 16-bit format a composition can be written in; -1 for
// another format.
int ComposeMode(uint32_t tag)
{
    switch (tag) {
    case kMMPFormat4444: return PIXEL_MODE_4444;
    case kMMPFormat5551: return PIXEL_MODE_1555;
    case kMMPFormat5650: return PIXEL_MODE_565;
    default: return -1;
    }
}

// Opens a composed file and reads only its header and extra data; false when there is no readable
// MMP picture at the path.
bool ReadComposedExtra(const std::string& path, std::vector<uint8_t>& extra)
{
    extra.clear();
    FILE* file = platform::OpenFile(path, "rb");
    if (file == nullptr)
        return false;
    uint8_t header[CMMPHeader::kSize];
    bool ok = std::fread(header, 1, sizeof(header), file) == sizeof(header) && std::memcmp(header, "MMP\0", 4) == 0;
    if (ok) {
        const uint32_t extraSize = ComposeWordAt(header + 72);
        // The size comes from the file: bound it by what the file holds before allocating.
        long fileSize = -1;
        if (std::fseek(file, 0, SEEK_END) == 0)
            fileSize = std::ftell(file);
        ok = fileSize >= 0 && uint64_t{extraSize} <= uint64_t(fileSize) - CMMPHeader::kSize &&
             std::fseek(file, CMMPHeader::kSize, SEEK_SET) == 0;
        if (ok) {
            extra.resize(extraSize);
            ok = extraSize == 0 || std::fread(extra.data(), 1, extraSize, file) == extraSize;
        }
    }
    std::fclose(file);
    if (!ok)
        extra.clear();
    return ok;
}

// True when a composed file exists at the path; equal tells whether its extra data is the key.
bool OpenComposed(const std::string& path, const std::vector<uint8_t>& key, bool& equal)
{
    equal = false;
    if (!platform::FileExists(path))
        return false;
    std::vector<uint8_t> extra;
    equal = ReadComposedExtra(path, extra) && extra == key;
    return true;
}

class CComposeBuffer {
public:
    explicit CComposeBuffer(size_t count) : m_Pixels(static_cast<uint32_t*>(NewAlignedArray4(count))) {}
    ~CComposeBuffer() { CAlignedBuffer::Free(m_Pixels); }
    CComposeBuffer(const CComposeBuffer&) = delete;
    CComposeBuffer& operator=(const CComposeBuffer&) = delete;
    uint32_t* Get() const { return m_Pixels; }

private:
    uint32_t* m_Pixels;
};

// The 32-bit pixels of a layer's largest level: a "PNT2" or "PNT3" layer's own, or the decoded
// pixels of a DXT picture, which is laid with its alpha like a "PNT3" layer (the item pictures are
// also the skin layers of the items worn). False for another format or too few bytes.
bool ComposeLayerPixels(const CMMPHeader& header, const std::vector<uint8_t>& entry, std::vector<uint32_t>& pixels,
                        bool& pnt3)
{
    const size_t count = size_t{header.width} * header.height;
    const size_t available = entry.size() - header.PixelOffset();
    if (header.formatTag == kMMPFormatPNT2 || header.formatTag == kMMPFormatPNT3) {
        if (header.bitsPerPixel != 32 || available / 4 < count)
            return false;
        pixels.resize(count);
        std::memcpy(pixels.data(), entry.data() + header.PixelOffset(), count * 4);
        pnt3 = header.formatTag == kMMPFormatPNT3;
        return true;
    }
    const int mode = header.formatTag == kMMPFormatDXT1   ? DXT_DECODE_DXT1_1555
                     : header.formatTag == kMMPFormatDXT2 ? DXT_DECODE_DXT2_4444
                     : header.formatTag == kMMPFormatDXT3 ? DXT_DECODE_DXT3_4444
                                                          : -1;
    const size_t blocks = size_t{(header.width + 3) / 4} * ((header.height + 3) / 4);
    if (mode < 0 || available / (mode == DXT_DECODE_DXT1_1555 ? 8 : 16) < blocks)
        return false;
    pixels.resize(count);
    DecodeDXTToARGB(pixels.data(), entry.data() + header.PixelOffset(), mode, static_cast<int>(header.width),
                    static_cast<int>(header.height));
    pnt3 = true;
    return true;
}

void AppendConvertedLevel(std::vector<uint8_t>& out, const uint32_t* pixels, uint32_t side, int mode)
{
    IGraphicsProcessor* processor = GetGraphicsProcessor();
    std::vector<uint16_t> row(side);
    for (uint32_t y = 0; y < side; ++y) {
        processor->ConvertRow(row.data(), pixels + size_t{y} * side, mode, static_cast<int>(side));
        for (uint16_t p : row) {
            out.push_back(static_cast<uint8_t>(p));
            out.push_back(static_cast<uint8_t>(p >> 8));
        }
    }
}

} // namespace

std::string ComposedTexturePath(const std::string& workPath, const std::string& name)
{
    return workPath + "textures\\" + name + ".mmp";
}

int ComposeTexture(const STextureCompositionStore& store, STextureComposition& composition)
{
    // Steps 1 and 2: a file whose extra data is the key is reused; s2 is tried only when s has none.
    composition.result = composition.name;
    std::string target = ComposedTexturePath(store.workPath, composition.name);
    bool equal = false;
    if (OpenComposed(target, composition.key, equal)) {
        if (equal)
            return 1;
    } else if (composition.altName != composition.name) {
        const std::string altTarget = ComposedTexturePath(store.workPath, composition.altName);
        if (OpenComposed(altTarget, composition.key, equal)) {
            if (equal) {
                composition.result = composition.altName;
                return 1;
            }
            // A stale file under s2 is left alone; the new composition goes under s.
        } else {
            composition.result = composition.altName;
            target = altTarget;
        }
    }

    if (composition.layers.empty()) {
        platform::DeleteFile(target);
        return 0;
    }
    const uint32_t n = composition.size;
    const int mode = ComposeMode(composition.format);
    const SMMPTagInfo* format = FindMMPTag(composition.format);
    // Not a 16-bit format we can convert to, or no picture at all: nothing to compose.
    if (n == 0 || n > 16384 || mode < 0 || format == nullptr)
        return 0;

    const size_t count = size_t{n} * n;
    CComposeBuffer buffer(count);
    uint32_t* pixels = buffer.Get();
    for (size_t i = 0; i < count; ++i)
        pixels[i] = composition.fillColour;

    IGraphicsProcessor* processor = GetGraphicsProcessor();
    bool applied = false;
    std::vector<uint8_t> entry;
    for (const std::string& layer : composition.layers) {
        entry.clear();
        if (!store.readArchiveEntry || !store.readArchiveEntry(layer, entry))
            continue;
        CMMPHeader header;
        if (!header.Read(entry.data(), entry.size()))
            continue; // broken bytes are treated like a missing layer
        if (header.width != n || header.height != n) {
            ReportError("Texture \"%s\" dimentions are incorrect.\n", layer.c_str());
            return 0;
        }
        std::vector<uint32_t> layerPixels;
        bool pnt3 = false;
        if (!ComposeLayerPixels(header, entry, layerPixels, pnt3))
            continue;
        processor->BlendLayer(pixels, layerPixels.data(), static_cast<int>(count), pnt3);
        applied = true;
    }
    if (!applied)
        return 0;

    // A level needs a whole halving of the one above; an odd side ends the chain there.
    uint32_t levels = composition.levels == 0 ? 1 : composition.levels;
    {
        uint32_t possible = 1;
        for (uint32_t side = n; possible < levels && side % 2 == 0; side /= 2)
            ++possible;
        levels = possible;
    }

    std::vector<uint8_t> out;
    out.reserve(CMMPHeader::kSize + composition.key.size() + count * 2 * 4 / 3 + 16);
    out.insert(out.end(), {'M', 'M', 'P', 0});
    for (uint32_t word : {n, n, levels, composition.format, 16u})
        ComposePutWord(out, word);
    for (uint32_t word : format->table)
        ComposePutWord(out, word);
    ComposePutWord(out, static_cast<uint32_t>(composition.key.size()));
    out.insert(out.end(), composition.key.begin(), composition.key.end());
    AppendConvertedLevel(out, pixels, n, mode);
    std::vector<uint32_t> half;
    std::vector<uint32_t> current(pixels, pixels + count);
    uint32_t side = n;
    for (uint32_t level = 1; level < levels; ++level) {
        side /= 2;
        half.assign(size_t{side} * side, 0);
        processor->HalvePicture(half.data(), current.data(), static_cast<int>(side));
        AppendConvertedLevel(out, half.data(), side, mode);
        current.swap(half);
    }

    // Readers never see a half-written picture: it goes to a temporary file and is renamed into place.
    const std::string folder = store.workPath + "textures";
    if (!platform::DirectoryExists(folder))
        platform::CreateDirectory(folder);
    if (!platform::WriteFileAtomic(target, out.data(), out.size())) {
        ReportError("Can't open file \"%s\" to write result texture.\n", target.c_str());
        return 0;
    }
    return 1;
}

bool ReadTextureExtraData(const STextureCompositionStore& store, const std::string& name, std::vector<uint8_t>& extra)
{
    extra.clear();
    if (ReadComposedExtra(ComposedTexturePath(store.workPath, name), extra))
        return true;
    std::vector<uint8_t> entry;
    CMMPHeader header;
    if (store.readArchiveEntry && store.readArchiveEntry(name + ".mmp", entry) && header.Read(entry.data(), entry.size())) {
        extra.assign(entry.begin() + CMMPHeader::kSize, entry.begin() + static_cast<std::ptrdiff_t>(header.PixelOffset()));
        return true;
    }
    return false;
}

void DeleteCachedTextures(const std::string& workPath)
{
    const std::string folder = workPath + "textures\\";
    for (const std::string& name : platform::FindFiles(folder + "*.mmp"))
        platform::DeleteFile(folder + name);
}

bool CopyTextureRect(CTexture& source, const STextureRect& from, CTexture& target, const STextureRect& to)
{
    IDirectDrawSurface7* src = source.GetSurface();
    IDirectDrawSurface7* level = target.GetSurface();
    const auto inside = [](const STextureRect& r, uint32_t width, uint32_t height) {
        return r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 && uint64_t(r.x) + uint64_t(r.width) <= width &&
               uint64_t(r.y) + uint64_t(r.height) <= height;
    };
    if (src == nullptr || level == nullptr || !inside(from, source.GetWidth(), source.GetHeight()) ||
        !inside(to, target.GetWidth(), target.GetHeight()))
        return false;
    const RECT sourceRect{from.x, from.y, from.x + from.width, from.y + from.height};
    const uint32_t width = target.GetWidth();
    std::lock_guard<std::recursive_mutex> lock(GetRenderLock());
    level->AddRef();
    bool copied = true;
    // Each smaller level takes the rectangle at its own scale, so that the lips show at any distance.
    for (uint32_t levelWidth = width; level != nullptr;) {
        DDSURFACEDESC2 desc{};
        if (level->GetSurfaceDesc(&desc) == DD_OK && desc.dwWidth > 0)
            levelWidth = desc.dwWidth;
        const auto scaled = [&](int32_t v) { return static_cast<int32_t>(int64_t{v} * levelWidth / width); };
        RECT destRect{scaled(to.x), scaled(to.y), scaled(to.x + to.width), scaled(to.y + to.height)};
        if (destRect.right > destRect.left && destRect.bottom > destRect.top)
            copied = level->Blt(&destRect, src, &sourceRect, DDBLT_WAIT, nullptr) == DD_OK && copied;
        const DDSCAPS2 mipCaps{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0};
        IDirectDrawSurface7* next = nullptr;
        if (level->GetAttachedSurface(&mipCaps, &next) != DD_OK)
            next = nullptr;
        level->Release();
        level = next;
    }
    return copied;
}
