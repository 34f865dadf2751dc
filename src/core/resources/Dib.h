// A device-independent bitmap in memory, read from and written to ".bmp" files: the file header,
// the info header with its colour table or colour masks, and the pixel rows from the bottom up,
// each padded to a multiple of 4 bytes.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/DDrawTypes.h"

class CDataStream;
class IDirectDrawSurface7;

class CDib {
public:
    static constexpr uint16_t kFileType = 0x4D42;  // "BM"
    static constexpr int kFileHeaderSize = 14;
    static constexpr int kInfoHeaderSize = 40;
    static constexpr uint32_t kRgb = 0;        // BI_RGB
    static constexpr uint32_t kBitFields = 3;  // BI_BITFIELDS

    struct PaletteEntry {
        uint8_t red = 0;
        uint8_t green = 0;
        uint8_t blue = 0;
        uint8_t flags = 0;
    };

    CDib() = default;
    CDib(const CDib&) = delete;
    CDib& operator=(const CDib&) = delete;

    // An empty picture of the size and depth; 16- and 32-bit pictures keep the three colour masks
    // behind the header. The pixels come with AllocatePixels.
    void Create(int32_t width, int32_t height, int bitCount, uint32_t redMask, uint32_t greenMask, uint32_t blueMask);
    void AllocatePixels();
    void Release();

    // 1 on success; otherwise a message box tells what went wrong and the result is 0.
    int Load(CDataStream& file);
    int Save(CDataStream& file);

    // A picture of a rectangle of the surface in the surface's own depth and colour masks, its rows
    // copied from the bottom up (2, 3 or 4 bytes a pixel; other depths leave the pixels zero). The
    // surface is read locked under the display lock, which every draw to it holds. A surface that
    // gives no pixel format or does not lock is a fatal report.
    static std::unique_ptr<CDib> FromSurface(IDirectDrawSurface7* surface, const RECT& rect, std::recursive_mutex& displayLock);
    static std::unique_ptr<CDib> FromSurface(IDirectDrawSurface7* surface, std::recursive_mutex& displayLock);

    // (0, 0) when empty.
    void GetSize(int32_t& width, int32_t& height) const;
    int GetBitCount() const;
    uint32_t GetCompression() const;
    // Bytes of one padded pixel row.
    static int64_t GetRowSize(int64_t width, int bitCount) { return ((bitCount * width - 1) / 32 + 1) * 4; }
    // The bytes of all padded rows; -1 when they do not fit the format's 32-bit image size.
    static int64_t GetPaddedImageSize(int64_t width, int64_t height, int bitCount);

    const std::vector<uint8_t>& GetInfoHeader() const { return m_InfoHeader; }
    // The colour table or masks, inside the info header; null when there is none.
    const uint8_t* GetColorTable() const;
    int GetTableSize() const { return m_TableSize; }
    int GetPaletteCount() const { return m_PaletteCount; }
    const std::vector<PaletteEntry>& GetPalette() const { return m_Palette; }
    uint8_t* GetPixels() { return m_Pixels.empty() ? nullptr : m_Pixels.data(); }
    const uint8_t* GetPixels() const { return m_Pixels.empty() ? nullptr : m_Pixels.data(); }
    uint32_t GetImageSize() const { return m_ImageSize; }

private:
    // Reads the header block and pixels after the file header; false after showing the box.
    bool LoadInfoAndPixels(CDataStream& file, uint32_t pixelOffset);
    bool MakePalette();
    uint32_t HeaderWord(int offset) const;

    std::vector<uint8_t> m_InfoHeader;  // the 40-byte header, then the masks or the colour table
    int m_TableOffset = 0;               // where the table starts inside the header block
    int m_TableSize = 0;                 // table bytes as written
    int m_PaletteCount = 0;
    std::vector<PaletteEntry> m_Palette;
    std::vector<uint8_t> m_Pixels;       // always holds the whole padded image
    uint32_t m_ImageSize = 0;
};
