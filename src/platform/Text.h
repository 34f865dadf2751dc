// GDI text in our own terms: point fonts made from free, metric-compatible faces through FreeType at a
// fixed 96 dots per inch (widths decide wrap points, caret positions and limits, so they must not
// depend on the machine), and a device context over a memory surface that draws text, fills and
// frames into it. Texts stay byte strings of the game's code page down to this layer; a font turns
// them into glyphs through its code page.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/DDrawTypes.h"

using COLORREF = uint32_t; // 0x00BBGGRR

constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b)
{
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}

struct SIZE {
    int32_t cx = 0;
    int32_t cy = 0;
};

// DrawText formats.
constexpr uint32_t DT_TOP = 0x0000;
constexpr uint32_t DT_LEFT = 0x0000;
constexpr uint32_t DT_CENTER = 0x0001;
constexpr uint32_t DT_RIGHT = 0x0002;
constexpr uint32_t DT_VCENTER = 0x0004;
constexpr uint32_t DT_BOTTOM = 0x0008;
constexpr uint32_t DT_WORDBREAK = 0x0010;
constexpr uint32_t DT_SINGLELINE = 0x0020;
constexpr uint32_t DT_NOCLIP = 0x0100;
constexpr uint32_t DT_CALCRECT = 0x0400;
constexpr uint32_t DT_NOPREFIX = 0x0800;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// The texts' code pages: 0 is the single-byte Western page (1252); 932, 936, 949 and 950 are the
// double-byte pages.
std::u32string DecodeCodePageText(const char* text, size_t length, int codePage);

class CTextFont {
public:
    // A point font of the given tenths of a point at 96 dots per inch, as the class library makes
    // one: its height is -(tenths x 96 / 720), rounded. The face names of the game map to the free
    // faces with their metrics ("Times New Roman" to Liberation Serif, "Courier New" to Liberation
    // Mono, "Arial" to Liberation Sans). Null when the face cannot be loaded.
    static std::unique_ptr<CTextFont> CreatePointFont(int tenthsOfPoint, const std::string& faceName,
                                                      int codePage = 0);
    ~CTextFont();
    CTextFont(const CTextFont&) = delete;
    CTextFont& operator=(const CTextFont&) = delete;

    // The LOGFONT height: negative, the character height in pixels.
    int GetLogHeight() const { return -emPixels_; }
    // Ascent + descent in pixels (the text metric's height), the height of one line.
    int GetLineHeight() const { return ascent_ + descent_; }
    int GetAscent() const { return ascent_; }
    int GetCodePage() const { return codePage_; }
    // GetTextExtentPoint32A: the advance width of the bytes and the line height.
    SIZE GetTextExtent(const char* text, size_t length) const;

    struct Glyph {
        int advance = 0;
        int left = 0, top = 0;   // bitmap origin from the pen position on the base line
        int width = 0, rows = 0;
        std::vector<uint8_t> bits; // one byte per pixel, 0 or 1
    };
    const Glyph& GetGlyph(char32_t code) const;

private:
    CTextFont() = default;
    struct Face;
    std::unique_ptr<Face> face_;
    int emPixels_ = 0;
    int ascent_ = 0;
    int descent_ = 0;
    int codePage_ = 0;
    mutable std::unordered_map<char32_t, Glyph> glyphs_;
};

// A device context over memory pixels in a DirectDraw pixel format. It does not own the pixels.
class CTextDC {
public:
    CTextDC(uint8_t* pixels, int pitch, int width, int height, const DDPIXELFORMAT& format);

    // Answers the font that was selected before.
    CTextFont* SelectFont(CTextFont* font);
    COLORREF SetTextColor(COLORREF colour);
    int SetBkMode(int mode);
    COLORREF SetBkColor(COLORREF colour);

    // DrawTextA: the bytes (length -1: up to the terminating zero) laid out in the rectangle by the
    // format; answers the height of the text in pixels (with DT_VCENTER or DT_BOTTOM the offset of
    // its bottom from the rectangle's top). With DT_CALCRECT the rectangle gets the text's size and
    // nothing is drawn. A single '&' is dropped unless DT_NOPREFIX ("&&" draws one).
    int DrawText(const char* text, int length, RECT* rect, uint32_t format);
    SIZE GetTextExtent(const char* text, size_t length) const;
    void FillRect(const RECT& rect, COLORREF colour);
    void FrameRect(const RECT& rect, COLORREF colour);
    void SetPixel(int x, int y, COLORREF colour);
    COLORREF GetPixel(int x, int y) const;

    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    uint32_t ToPixel(COLORREF colour) const;
    void Put(int x, int y, uint32_t pixel);
    void DrawLine(const std::u32string& line, int x, int baseline, const RECT& clip, uint32_t pixel);
    int LineWidth(const std::u32string& line) const;

    uint8_t* pixels_;
    int pitch_, width_, height_;
    DDPIXELFORMAT format_;
    int bytes_;
    CTextFont* font_ = nullptr;
    COLORREF textColour_ = 0;
    COLORREF bkColour_ = 0xFFFFFF;
    int bkMode_ = OPAQUE;
};
