/*
 * Holds a bitmap as a raw info header block, a palette and pixel rows, and fills it from a file, a
 * surface or plain dimensions. The header block is kept byte for byte as in the file, so the
 * getters decode their fields from it on demand and Save writes it back unchanged. Create sets
 * only the header and the image size; AllocatePixels has to follow before pixels are copied or
 * saved. Load releases everything on failure, so no half-read bitmap remains.
 */
#include "core/resources/Dib.h"

#include <algorithm>
#include <cstring>

#include "core/base/ReportError.h"
#include "core/streams/DataStream.h"
#include "platform/DDraw.h"
#include "platform/MessageBox.h"
#include "platform/WinDefs.h"

namespace {

// Offsets inside the info header.
constexpr int kSizeField = 0;
constexpr int kWidthField = 4;
constexpr int kHeightField = 8;
constexpr int kPlanesField = 12;
constexpr int kBitCountField = 14;
constexpr int kCompressionField = 16;
constexpr int kImageSizeField = 20;
constexpr int kColorsUsedField = 32;
constexpr int kColorsImportantField = 36;

// Three colour masks of 4 bytes each.
constexpr int kMaskTableSize = 12;
constexpr int kMaxPaletteCount = 256;
// The largest header block accepted: the biggest info header in use, three masks and a full table.
constexpr uint32_t kMaxInfoBlock = 124 + kMaskTableSize + 4 * kMaxPaletteCount;

void ShowBox(const char* text)
{
    platform::MessageBox(text, "Brantovelle", MB_OK);
}

// Stores the lowest byte first, as the file format demands on every platform: 0x0102 becomes 02 01
// 00 00.
void PutWord(std::vector<uint8_t>& block, int offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        block[static_cast<size_t>(offset + i)] = static_cast<uint8_t>(value >> (8 * i));
}

void PutHalf(std::vector<uint8_t>& block, int offset, uint16_t value)
{
    block[static_cast<size_t>(offset)] = static_cast<uint8_t>(value);
    block[static_cast<size_t>(offset + 1)] = static_cast<uint8_t>(value >> 8);
}

uint32_t GetWord(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

bool IsKnownBitCount(int bitCount)
{
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
}

} // namespace

void CDib::Release()
{
    m_InfoHeader.clear();
    m_TableOffset = 0;
    m_TableSize = 0;
    m_PaletteCount = 0;
    m_Palette.clear();
    m_Pixels.clear();
    m_ImageSize = 0;
}

void CDib::Create(int32_t width, int32_t height, int bitCount, uint32_t redMask, uint32_t greenMask, uint32_t blueMask)
{
    Release();
    // 16 and 32 bits per pixel can be laid out in several ways, so these depths carry masks behind
    // the header. For other depths the mask arguments are ignored.
    bool masks = bitCount == 16 || bitCount == 32;
    m_TableSize = masks ? kMaskTableSize : 0;
    m_TableOffset = kInfoHeaderSize;
    m_InfoHeader.assign(static_cast<size_t>(kInfoHeaderSize + m_TableSize), 0);
    PutWord(m_InfoHeader, kSizeField, kInfoHeaderSize);
    PutWord(m_InfoHeader, kWidthField, static_cast<uint32_t>(width));
    PutWord(m_InfoHeader, kHeightField, static_cast<uint32_t>(height));
    PutHalf(m_InfoHeader, kPlanesField, 1);
    PutHalf(m_InfoHeader, kBitCountField, static_cast<uint16_t>(bitCount));
    PutWord(m_InfoHeader, kCompressionField, masks ? kBitFields : kRgb);
    // Release has just set the count to 0, so both fields announce no colours. The image size
    // field also stays 0, which Load reads as the padded size.
    PutWord(m_InfoHeader, kColorsUsedField, static_cast<uint32_t>(m_PaletteCount));
    PutWord(m_InfoHeader, kColorsImportantField, static_cast<uint32_t>(m_PaletteCount));
    if (masks) {
        PutWord(m_InfoHeader, kInfoHeaderSize, redMask);
        PutWord(m_InfoHeader, kInfoHeaderSize + 4, greenMask);
        PutWord(m_InfoHeader, kInfoHeaderSize + 8, blueMask);
    }
    int64_t size = width > 0 && height > 0 ? GetPaddedImageSize(width, height, bitCount) : 0;
    // A size that does not fit comes back as -1 and is stored as 0. AllocatePixels then makes an
    // empty buffer, and FromSurface copies nothing.
    m_ImageSize = static_cast<uint32_t>(std::max<int64_t>(size, 0));
}

std::unique_ptr<CDib> CDib::FromSurface(IDirectDrawSurface7* surface, std::recursive_mutex& displayLock)
{
    return FromSurface(surface, RECT{0, 0, surface->Width(), surface->Height()}, displayLock);
}

std::unique_ptr<CDib> CDib::FromSurface(IDirectDrawSurface7* surface, const RECT& rect, std::recursive_mutex& displayLock)
{
    DDPIXELFORMAT format;
    HRESULT result = surface->GetPixelFormat(&format);
    if (FAILED(result))
        ReportDXError(result, "Can't get pixel format from surface.\n");
    auto dib = std::make_unique<CDib>();
    const int32_t width = rect.right - rect.left;
    const int32_t height = rect.bottom - rect.top;
    const int bitCount = static_cast<int>(format.dwRGBBitCount);
    {
        // Held from Lock to Unlock. The mutex is recursive, so a caller that already owns it can
        // still come in here.
        std::lock_guard<std::recursive_mutex> lock(displayLock);
        DDSURFACEDESC2 desc;
        result = surface->Lock(&rect, &desc, DDLOCK_WAIT | DDLOCK_READONLY);
        if (FAILED(result))
            ReportDXError(result, "Can't lock surface.\n");
        dib->Create(width, height, bitCount, format.dwRBitMask, format.dwGBitMask, format.dwBBitMask);
        dib->AllocatePixels();
        // Bytes per pixel; 0 marks a depth that is not copied, which leaves the pixels zero.
        const int bytes = bitCount == 16 ? 2 : bitCount == 24 ? 3 : bitCount == 32 ? 4 : 0;
        // The surface has its own pitch, which can differ from this stride, so rows are copied
        // singly and without their padding. With a height of 3, surface row 0 goes to row 2 of the
        // bitmap.
        const int64_t stride = GetRowSize(width, bitCount);
        // The file keeps the bottom row first; each row at its padded stride.
        if (bytes != 0 && width > 0 && height > 0 && !dib->m_Pixels.empty()) {
            const auto* source = static_cast<const uint8_t*>(desc.lpSurface);
            for (int32_t y = 0; y < height; ++y)
                std::memcpy(dib->m_Pixels.data() + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(stride),
                            source + static_cast<size_t>(y) * static_cast<size_t>(desc.lPitch),
                            static_cast<size_t>(width) * static_cast<size_t>(bytes));
        }
        // Unlocked while the display lock is still held, as every surface call is.
        result = surface->Unlock(&rect);
    }
    if (FAILED(result))
        ReportDXError(result, "Can't unlock surface.\n");
    return dib;
}

// Returns -1 for empty dimensions or a product beyond 32 bits. Dividing the limit avoids forming a
// product that is too large: for 65536 rows the limit is 65535 bytes each, so rows of 65536 bytes
// are refused.
int64_t CDib::GetPaddedImageSize(int64_t width, int64_t height, int bitCount)
{
    int64_t row = GetRowSize(width, bitCount);
    if (width <= 0 || height <= 0 || row <= 0 || row > static_cast<int64_t>(UINT32_MAX) / height)
        return -1;
    return row * height;
}

void CDib::AllocatePixels()
{
    m_Pixels.assign(m_ImageSize, 0);
}

// The four bytes at the offset must lie inside the header block; the public getters test for an
// empty block first.
uint32_t CDib::HeaderWord(int offset) const
{
    return GetWord(m_InfoHeader.data() + offset);
}

void CDib::GetSize(int32_t& width, int32_t& height) const
{
    if (m_InfoHeader.empty()) {
        width = height = 0;
        return;
    }
    width = static_cast<int32_t>(HeaderWord(kWidthField));
    height = static_cast<int32_t>(HeaderWord(kHeightField));
}

int CDib::GetBitCount() const
{
    // The word read here also covers the first half of the compression field, so only its low 16
    // bits count.
    return m_InfoHeader.empty() ? 0 : static_cast<int>(HeaderWord(kBitCountField) & 0xFFFF);
}

uint32_t CDib::GetCompression() const
{
    return m_InfoHeader.empty() ? 0 : HeaderWord(kCompressionField);
}

const uint8_t* CDib::GetColorTable() const
{
    // An offset equal to the block's size means that nothing follows the header, so there is no
    // table.
    if (m_InfoHeader.size() <= static_cast<size_t>(m_TableOffset))
        return nullptr;
    return m_InfoHeader.data() + m_TableOffset;
}

int CDib::Load(CDataStream& file)
{
    Release();
    uint8_t header[kFileHeaderSize];
    if (file.Read(header, kFileHeaderSize) < kFileHeaderSize) {
        ShowBox("read error 1");
        return 0;
    }
    if ((header[0] | header[1] << 8) != kFileType) {
        ShowBox("Invalid bitmap file");
        return 0;
    }
    // Bytes 10 to 13 of the file header hold the distance from the start of the file to the
    // pixels.
    if (!LoadInfoAndPixels(file, GetWord(header + 10))) {
        Release();
        return 0;
    }
    return 1;
}

bool CDib::LoadInfoAndPixels(CDataStream& file, uint32_t pixelOffset)
{
    // Sizes come from the file: each is checked against the format's limits and against the bytes
    // the file still holds before anything is allocated.
    if (pixelOffset < kFileHeaderSize + kInfoHeaderSize || pixelOffset - kFileHeaderSize > kMaxInfoBlock) {
        ShowBox("Invalid bitmap file");
        return false;
    }
    // The limits above guarantee at least a basic header, so the fixed fields read below are
    // present.
    int infoSize = static_cast<int>(pixelOffset - kFileHeaderSize);
    if (infoSize > file.GetRemaining()) {
        ShowBox("Read error 1");
        return false;
    }
    m_InfoHeader.resize(static_cast<size_t>(infoSize));
    if (file.Read(m_InfoHeader.data(), infoSize) < infoSize) {
        ShowBox("Read error 1");
        return false;
    }
    uint32_t headerSize = HeaderWord(kSizeField);
    int32_t width = static_cast<int32_t>(HeaderWord(kWidthField));
    int32_t height = static_cast<int32_t>(HeaderWord(kHeightField));
    int bitCount = GetBitCount();
    // The header may not claim more than the block holds, because the table offset is taken from
    // it. A negative height, the format's mark for top-down rows, is refused as well.
    if (headerSize < kInfoHeaderSize || headerSize > static_cast<uint32_t>(infoSize) || width <= 0 || height <= 0 ||
        !IsKnownBitCount(bitCount)) {
        ShowBox("Invalid bitmap file");
        return false;
    }
    m_TableOffset = static_cast<int>(headerSize);
    // Counts everything after the basic header, including the extra fields of a longer one, so
    // that Save arrives at the same block size again.
    m_TableSize = infoSize - kInfoHeaderSize;

    int64_t paddedSize = GetPaddedImageSize(width, height, bitCount);
    if (paddedSize < 0) {
        ShowBox("Invalid bitmap file");
        return false;
    }
    // A size of 0 in the header stands for the padded size.
    int64_t imageSize = HeaderWord(kImageSizeField) != 0 ? int64_t(HeaderWord(kImageSizeField)) : paddedSize;
    // Compressed rows have no fixed length, so the minimum size below applies only to the other
    // two forms.
    bool packed = GetCompression() != kRgb && GetCompression() != kBitFields;
    // Unpacked pixels must fill every padded row, so that whoever walks the rows stays inside.
    if (!packed && imageSize < paddedSize) {
        ShowBox("Invalid bitmap file");
        return false;
    }
    // Checked before the allocation, so a false size in the header cannot demand more memory than
    // the file has bytes left.
    if (imageSize > file.GetRemaining()) {
        ShowBox("Read error 1");
        return false;
    }
    m_ImageSize = static_cast<uint32_t>(imageSize);
    m_Pixels.assign(m_ImageSize, 0);
    if (file.Read(m_Pixels.data(), static_cast<int>(m_ImageSize)) < static_cast<int>(m_ImageSize)) {
        ShowBox("Read error 1");
        return false;
    }
    if (!MakePalette()) {
        ShowBox("Invalid bitmap file");
        return false;
    }
    return true;
}

bool CDib::MakePalette()
{
    // 0 means the full table for the depth, such as 16 entries for 4 bits, and none above 8 bits.
    // Larger counts are capped at 257 before the cast, so a huge value cannot turn negative and
    // still fails the test below.
    uint32_t colorsUsed = HeaderWord(kColorsUsedField);
    int bitCount = GetBitCount();
    if (colorsUsed != 0)
        m_PaletteCount = static_cast<int>(std::min<uint32_t>(colorsUsed, kMaxPaletteCount + 1));
    else
        m_PaletteCount = bitCount <= 8 ? 1 << bitCount : 0;
    // The table must hold every entry the palette takes.
    int available = static_cast<int>(m_InfoHeader.size()) - m_TableOffset;
    if (m_PaletteCount > kMaxPaletteCount || m_PaletteCount * 4 > available) {
        m_PaletteCount = 0;
        return false;
    }
    m_Palette.resize(static_cast<size_t>(m_PaletteCount));
    const uint8_t* table = m_InfoHeader.data() + m_TableOffset;
    for (int i = 0; i < m_PaletteCount; ++i) {
        // Table entries are blue, green, red, reserved.
        m_Palette[static_cast<size_t>(i)].red = table[4 * i + 2];
        m_Palette[static_cast<size_t>(i)].green = table[4 * i + 1];
        m_Palette[static_cast<size_t>(i)].blue = table[4 * i];
    }
    return true;
}

int CDib::Save(CDataStream& file)
{
    int infoSize = kInfoHeaderSize + m_TableSize;
    // Also refuses an empty bitmap, and one whose Create was not followed by AllocatePixels while
    // its image size is above 0.
    if (m_InfoHeader.size() < static_cast<size_t>(infoSize) || m_Pixels.size() < m_ImageSize) {
        ShowBox("write error");
        return 0;
    }
    uint32_t pixelOffset = static_cast<uint32_t>(kFileHeaderSize + infoSize);
    file.WriteUInt16(kFileType);
    // The total file size: both headers, the table and the pixels.
    file.WriteUInt32(pixelOffset + m_ImageSize);
    // The format reserves these two fields and wants them 0.
    file.WriteUInt16(0);
    file.WriteUInt16(0);
    file.WriteUInt32(pixelOffset);
    file.Write(m_InfoHeader.data(), infoSize);
    file.Write(m_Pixels.data(), static_cast<int>(m_ImageSize));
    if (!file.IsOk()) {
        ShowBox("write error");
        return 0;
    }
    return 1;
}
