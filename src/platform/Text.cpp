/*
 * Draws and measures text in code-page encodings on a raw pixel buffer, rasterizing Liberation
 * faces through FreeType into one-bit glyphs. A font is made first and selected into a CTextDC,
 * which keeps a plain pointer to it. Drawing decodes the bytes to UTF-32, splits them into lines,
 * measures those by summing glyph advances, then writes pixels in the buffer's own format. Glyphs
 * are rendered at first use and kept in the font, so measuring a text also prepares it for
 * drawing. FreeType's library and faces are shared state, guarded by one process-wide lock.
 */
#include "platform/Text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/DDraw.h"

namespace {

// Windows-1252 at 0x80..0x9F; the rest of the page is Latin-1. Unassigned bytes map to themselves.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Serializes work on the shared library, since FreeType does not allow faces to be opened or
// closed on one library from several threads at once. The mutex is not recursive: code holding it
// must not destroy a Face, whose destructor takes it again.
std::mutex& FreeTypeLock()
{
    static std::mutex lock;
    return lock;
}

// One FreeType library for the process, made when the first font is.
FT_Library FreeTypeLibrary()
{
    // The initializer runs once, so a failed start leaves null for the rest of the process and
    // later fonts fail as well, without a retry.
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0)
            made = nullptr;
        return made;
    }();
    return library;
}

// Maps a requested face to a Liberation file by substrings of its lowercased name. The order of
// the tests matters: a name such as "DejaVu Sans Mono" holds both "sans" and "mono" and must come
// out fixed-width. Names that match nothing get the serif face. An empty result means that neither
// folder has the file.
std::string FontFileFor(const std::string& faceName)
{
    std::string name = faceName;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const char* file = "LiberationSerif-Regular.ttf";
    if (name.find("courier") != std::string::npos || name.find("mono") != std::string::npos)
        file = "LiberationMono-Regular.ttf";
    else if (name.find("arial") != std::string::npos || name.find("sans") != std::string::npos)
        file = "LiberationSans-Regular.ttf";
    for (const char* folder : {"/usr/share/fonts/truetype/liberation2/", "/usr/share/fonts/truetype/liberation/"}) {
        std::string path = std::string(folder) + file;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            std::fclose(f);
            return path;
        }
    }
    return {};
}

// Null stands for a page without multi-byte characters here; the decoder then reads the text as
// Windows-1252.
const char* IconvName(int codePage)
{
    switch (codePage) {
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    default: return nullptr;
    }
}

} // namespace

// Turns code-page bytes into one char32_t per character. Without a converter, 0x80..0x9F go
// through the table (0x80 becomes U+20AC) and other bytes keep their value. With one, bytes from
// 0x80 up are tried alone, then as a pair.
std::u32string DecodeCodePageText(const char* text, size_t length, int codePage)
{
    std::u32string out;
    out.reserve(length);
    const char* name = IconvName(codePage);
    // UTF-32LE names the byte order outright, so iconv writes no byte order mark and the four
    // bytes land directly in a char32_t on a little-endian machine.
    iconv_t cd = name ? iconv_open("UTF-32LE", name) : reinterpret_cast<iconv_t>(-1);
    size_t i = 0;
    while (i < length) {
        const auto byte = static_cast<uint8_t>(text[i]);
        if (byte < 0x80 || cd == reinterpret_cast<iconv_t>(-1)) {
            out.push_back(byte >= 0x80 && byte < 0xA0 ? char32_t(kCp1252High[byte - 0x80]) : char32_t(byte));
            ++i;
            continue;
        }
        // A lead byte and its trail byte make one character; a byte that does not decode is shown as '?'.
        bool done = false;
        // One byte is tried first because some characters need no trail byte: in CP932, 0xB1 alone
        // is U+FF71, while 0x82 alone is incomplete and succeeds only with the next byte, 0x82
        // 0xA0 giving U+3042. A lead byte at the very end has no second try and becomes '?'.
        for (size_t n = 1; n <= 2 && i + n <= length && !done; ++n) {
            char in[2] = {text[i], n > 1 ? text[i + 1] : '\0'};
            char* inPtr = in;
            size_t inLeft = n;
            char32_t code = 0;
            char* outPtr = reinterpret_cast<char*>(&code);
            size_t outLeft = sizeof(code);
            // Resets the converter, so that a failed one-byte attempt leaves no state behind for
            // the two-byte one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Success also requires all four output bytes to be filled, that is, exactly one code
            // point written.
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && outLeft == 0) {
                out.push_back(code);
                i += n;
                done = true;
            }
        }
        if (!done) {
            out.push_back(U'?');
            // Just one byte is skipped, so decoding picks up again at the following byte.
            ++i;
        }
    }
    if (cd != reinterpret_cast<iconv_t>(-1))
        iconv_close(cd);
    return out;
}

// Owns the FreeType face and closes it under the lock. The handle may still be null when creating
// the font stopped early.
struct CTextFont::Face {
    FT_Face face = nullptr;
    ~Face()
    {
        if (face != nullptr) {
            std::lock_guard<std::mutex> guard(FreeTypeLock());
            FT_Done_Face(face);
        }
    }
};

// Returns null for a size that is not positive, a font file that is not found, or a FreeType
// failure.
std::unique_ptr<CTextFont> CTextFont::CreatePointFont(int tenthsOfPoint, const std::string& faceName, int codePage)
{
    if (tenthsOfPoint <= 0)
        return nullptr;
    const std::string path = FontFileFor(faceName);
    if (path.empty())
        return nullptr;
    std::unique_ptr<CTextFont> font(new CTextFont());
    font->face_ = std::make_unique<Face>();
    font->codePage_ = codePage;
    // Must stay declared after font: on the early returns below, locals go in reverse order, so
    // the lock is released before the font's Face takes it in its destructor. The other way round
    // would deadlock.
    std::lock_guard<std::mutex> guard(FreeTypeLock());
    FT_Library library = FreeTypeLibrary();
    if (library == nullptr || FT_New_Face(library, path.c_str(), 0, &font->face_->face) != 0)
        return nullptr;
    // The class library turns tenths of a point into a character height at the device's 96 dpi.
    font->emPixels_ = std::max(1, (tenthsOfPoint * 96 + 360) / 720);
    FT_Face face = font->face_->face;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(font->emPixels_)) != 0)
        return nullptr;
    // GDI's cell comes from the Windows ascent and descent of the face; the free faces carry the same.
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const double units = face->units_per_EM;
    if (os2 != nullptr && units > 0) {
        // The table's values are in font units; scaling by em pixels over units per em gives
        // pixels. With 2048 units and a 16 pixel em, 1825 becomes 14.
        font->ascent_ = static_cast<int>(std::lround(os2->usWinAscent * font->emPixels_ / units));
        font->descent_ = static_cast<int>(std::lround(os2->usWinDescent * font->emPixels_ / units));
    } else {
        // FreeType's metrics are in 1/64 pixel, hence the shift; its descender is negative below
        // the baseline, so the sign is turned to match the positive usWinDescent.
        font->ascent_ = static_cast<int>(face->size->metrics.ascender >> 6);
        font->descent_ = static_cast<int>(-(face->size->metrics.descender >> 6));
    }
    return font;
}

// Defaulted below the definition of Face, because destroying face_ needs the complete type.
CTextFont::~CTextFont() = default;

// Looks the character up in the cache and renders it on a miss. A glyph that fails to load is
// cached too, with no pixels and no advance, so it is not tried again.
const CTextFont::Glyph& CTextFont::GetGlyph(char32_t code) const
{
    auto found = glyphs_.find(code);
    if (found != glyphs_.end())
        return found->second;
    Glyph glyph;
    std::lock_guard<std::mutex> guard(FreeTypeLock());
    FT_Face face = face_->face;
    // Plain one-bit glyphs, as GDI draws without smoothing: every pixel is the text colour or
    // untouched, so colour-keyed surfaces show no dark fringes.
    FT_UInt index = FT_Get_Char_Index(face, code);
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) == 0) {
        const FT_GlyphSlot slot = face->glyph;
        // The advance is in 1/64 pixel; adding 32 rounds it to a whole one.
        glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = static_cast<int>(slot->bitmap.width);
        glyph.rows = static_cast<int>(slot->bitmap.rows);
        // The slot belongs to the face and is overwritten by the next load, so the pixels are
        // unpacked into the glyph's own storage, one element per pixel. Source rows are packed
        // with the leftmost pixel in the highest bit: x = 10 reads byte 1, shifted right by 5.
        glyph.bits.resize(static_cast<size_t>(glyph.width) * glyph.rows);
        for (int y = 0; y < glyph.rows; ++y) {
            const uint8_t* row = slot->bitmap.buffer + static_cast<ptrdiff_t>(y) * slot->bitmap.pitch;
            for (int x = 0; x < glyph.width; ++x)
                glyph.bits[static_cast<size_t>(y) * glyph.width + x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        }
    }
    return glyphs_.emplace(code, std::move(glyph)).first->second;
}

// Measures the text as a single line: line breaks and '&' get no special treatment, and an empty
// text still has the line height.
SIZE CTextFont::GetTextExtent(const char* text, size_t length) const
{
    SIZE size;
    size.cy = GetLineHeight();
    for (char32_t c : DecodeCodePageText(text, length, codePage_))
        size.cx += GetGlyph(c).advance;
    return size;
}

// Keeps the pixel pointer without copying the buffer, which must outlive the drawing.
CTextDC::CTextDC(uint8_t* pixels, int pitch, int width, int height, const DDPIXELFORMAT& format)
    : pixels_(pixels), pitch_(pitch), width_(width), height_(height), format_(format),
      bytes_(static_cast<int>(format.dwRGBBitCount / 8))
{
}

// Hands back the previous font so that a caller can restore it; ownership stays outside.
CTextFont* CTextDC::SelectFont(CTextFont* font)
{
    CTextFont* old = font_;
    font_ = font;
    return old;
}

COLORREF CTextDC::SetTextColor(COLORREF colour)
{
    // The swap leaves the old value in the parameter, which is then returned.
    std::swap(colour, textColour_);
    return colour;
}

int CTextDC::SetBkMode(int mode)
{
    std::swap(mode, bkMode_);
    return mode;
}

COLORREF CTextDC::SetBkColor(COLORREF colour)
{
    std::swap(colour, bkColour_);
    return colour;
}

uint32_t CTextDC::ToPixel(COLORREF colour) const
{
    // No alpha: colour 0 is the pixel value 0 in every format, the interface's usual colour key.
    const uint32_t argb = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    return PixelLayout(format_).FromArgb(argb);
}

void CTextDC::Put(int x, int y, uint32_t pixel)
{
    // Every pixel write passes this bounds check, so callers may hand in coordinates outside the
    // buffer. Formats under 8 bits per pixel give bytes_ = 0 and draw nothing.
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || bytes_ <= 0)
        return;
    // Copies the low bytes_ bytes of the value, which suits 2, 3 and 4 byte pixels alike and needs
    // no alignment.
    std::memcpy(pixels_ + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x) * bytes_, &pixel,
                static_cast<size_t>(bytes_));
}

void CTextDC::SetPixel(int x, int y, COLORREF colour) { Put(x, y, ToPixel(colour)); }

COLORREF CTextDC::GetPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || bytes_ <= 0)
        return 0xFFFFFFFF; // CLR_INVALID
    uint32_t pixel = 0;
    std::memcpy(&pixel, pixels_ + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x) * bytes_,
                static_cast<size_t>(bytes_));
    const uint32_t argb = PixelLayout(format_).ToArgb(pixel);
    return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
}

// Right and bottom are exclusive. The loops are cut to the buffer first, and an inverted rectangle
// leaves them empty.
void CTextDC::FillRect(const RECT& rect, COLORREF colour)
{
    const uint32_t pixel = ToPixel(colour);
    for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, height_); ++y)
        for (int x = std::max(rect.left, 0); x < std::min(rect.right, width_); ++x)
            Put(x, y, pixel);
}

void CTextDC::FrameRect(const RECT& rect, COLORREF colour)
{
    // Without this test an empty rectangle would still get edges, as each strip below is one pixel
    // thick whatever the size.
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    FillRect({rect.left, rect.top, rect.right, rect.top + 1}, colour);
    FillRect({rect.left, rect.bottom - 1, rect.right, rect.bottom}, colour);
    FillRect({rect.left, rect.top, rect.left + 1, rect.bottom}, colour);
    FillRect({rect.right - 1, rect.top, rect.right, rect.bottom}, colour);
}

SIZE CTextDC::GetTextExtent(const char* text, size_t length) const
{
    return font_ ? font_->GetTextExtent(text, length) : SIZE{};
}

// Needs a selected font; DrawText checks for one before it gets here.
int CTextDC::LineWidth(const std::u32string& line) const
{
    int width = 0;
    for (char32_t c : line)
        width += font_->GetGlyph(c).advance;
    return width;
}

// Draws from pen position x, moving it on by each advance. glyph.top counts rows from the baseline
// up to the bitmap's first row, so a glyph with top 12 on baseline 20 starts at row 8.
void CTextDC::DrawLine(const std::u32string& line, int x, int baseline, const RECT& clip, uint32_t pixel)
{
    for (char32_t c : line) {
        const CTextFont::Glyph& glyph = font_->GetGlyph(c);
        for (int gy = 0; gy < glyph.rows; ++gy) {
            const int py = baseline - glyph.top + gy;
            if (py < clip.top || py >= clip.bottom)
                continue;
            for (int gx = 0; gx < glyph.width; ++gx) {
                const int px = x + glyph.left + gx;
                if (px >= clip.left && px < clip.right && glyph.bits[static_cast<size_t>(gy) * glyph.width + gx])
                    Put(px, py, pixel);
            }
        }
        x += glyph.advance;
    }
}

// Works in stages: decode, strip prefixes, split into lines, then either measure into rect or
// draw. A negative length means the text ends at its null byte.
int CTextDC::DrawText(const char* text, int length, RECT* rect, uint32_t format)
{
    if (font_ == nullptr || text == nullptr || rect == nullptr)
        return 0;
    const size_t bytes = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    std::u32string chars = DecodeCodePageText(text, bytes, font_->GetCodePage());
    if ((format & DT_NOPREFIX) == 0) {
        std::u32string plain;
        for (size_t i = 0; i < chars.size(); ++i) {
            // The '&' is dropped and the character after it kept unexamined, so "&File" gives
            // "File" and "&&" gives one '&'. A lone '&' at the end disappears.
            if (chars[i] == U'&' && i + 1 < chars.size())
                ++i;
            else if (chars[i] == U'&')
                continue;
            plain.push_back(chars[i]);
        }
        chars = std::move(plain);
    }

    // Lines: broken at line ends unless single-line, and at blanks where a word would pass the right
    // edge with DT_WORDBREAK (a word wider than the rectangle stands alone on its line).
    std::vector<std::u32string> lines;
    const int width = rect->right - rect->left;
    // Appends one paragraph to lines, wrapped if asked. An empty paragraph still adds an empty
    // line, which keeps blank lines at full height.
    auto breakLine = [&](const std::u32string& para) {
        if ((format & DT_WORDBREAK) == 0 || (format & DT_SINGLELINE) != 0) {
            lines.push_back(para);
            return;
        }
        std::u32string line;
        size_t i = 0;
        while (i < para.size()) {
            size_t end = i;
            while (end < para.size() && para[end] != U' ')
                ++end;
            std::u32string word = para.substr(i, end - i);
            std::u32string candidate = line.empty() ? word : line + U' ' + word;
            // The width is measured with the blank and the new word included; a line that is still
            // empty takes its word however wide it is.
            if (!line.empty() && LineWidth(candidate) > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            i = end;
            // Runs of blanks are skipped here and one is put back when words are joined, so
            // wrapped text loses repeated, leading and trailing blanks.
            while (i < para.size() && para[i] == U' ')
                ++i;
        }
        lines.push_back(line);
    };
    if (format & DT_SINGLELINE) {
        std::u32string one;
        for (char32_t c : chars)
            one.push_back(c == U'\r' || c == U'\n' ? U' ' : c);
        breakLine(one);
    } else {
        std::u32string para;
        for (size_t i = 0; i < chars.size(); ++i) {
            // The '\r' of a "\r\n" pair is skipped and the '\n' ends the line, so the pair breaks
            // once; either one alone breaks too.
            if (chars[i] == U'\r' && i + 1 < chars.size() && chars[i + 1] == U'\n')
                continue;
            if (chars[i] == U'\n' || chars[i] == U'\r') {
                breakLine(para);
                para.clear();
            } else {
                para.push_back(chars[i]);
            }
        }
        breakLine(para);
    }

    const int lineHeight = font_->GetLineHeight();
    const int textHeight = lineHeight * static_cast<int>(lines.size());
    // Measures without drawing: left and top stay, right and bottom move to fit the widest line
    // and all the lines.
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const auto& line : lines)
            widest = std::max(widest, LineWidth(line));
        rect->right = rect->left + widest;
        rect->bottom = rect->top + textHeight;
        return textHeight;
    }

    // Vertical alignment applies to single-line text alone. A 16 pixel line centred in rows 10 to
    // 50 starts at 10 + (40 - 16) / 2 = 22.
    int top = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            top = rect->bottom - lineHeight;
    }
    // DT_NOCLIP lifts the limit of the rectangle, but the buffer's edges still hold.
    RECT clip = (format & DT_NOCLIP) ? RECT{0, 0, width_, height_} : *rect;
    clip.left = std::max(clip.left, 0);
    clip.top = std::max(clip.top, 0);
    clip.right = std::min(clip.right, width_);
    clip.bottom = std::min(clip.bottom, height_);
    const uint32_t pixel = ToPixel(textColour_);
    const uint32_t background = ToPixel(bkColour_);
    int y = top;
    for (const auto& line : lines) {
        const int lineWidth = LineWidth(line);
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (width - lineWidth) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - lineWidth;
        // The background covers the line's own advance width, not the whole rectangle, and goes
        // down before the glyphs so that it does not cover them.
        if (bkMode_ == OPAQUE) {
            for (int py = std::max(y, clip.top); py < std::min(y + lineHeight, clip.bottom); ++py)
                for (int px = std::max(x, clip.left); px < std::min(x + lineWidth, clip.right); ++px)
                    Put(px, py, background);
        }
        DrawLine(line, x, y + font_->GetAscent(), clip, pixel);
        y += lineHeight;
    }
    // For centred or bottom-aligned text the result runs from the rectangle's top to the end of
    // the text: 12 + 16 = 28 in the example above.
    if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM)))
        return top - rect->top + textHeight;
    return textHeight;
}
