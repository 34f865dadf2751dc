// The rich text of the credits and other texts: our own small reader of the subset we write (font
// table, colour table, font, size, bold, italic, colour, alignment, paragraphs and line breaks) into
// paragraphs of styled runs, and a layout that wraps them into lines of pixels and draws them glyph
// by glyph into a device context. Nesting, sizes and counts are bounded: a damaged document keeps
// what was read up to the damage and never fails.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Text.h"

struct CRichStyle {
    int font = 0;         // index into the font table
    int halfPoints = 24;  // 12 points
    bool bold = false;
    bool italic = false;
    int colour = 0;       // index into the colour table; 0 is the automatic colour
    bool operator==(const CRichStyle&) const = default;
};

struct CRichRun {
    CRichStyle style;
    std::string text; // bytes of the single-byte Western page; '\n' is a line break
};

enum RichAlignment { RICH_LEFT = 0, RICH_CENTER = 1, RICH_RIGHT = 2, RICH_JUSTIFY = 3 };

struct CRichParagraph {
    int alignment = RICH_LEFT;
    std::vector<CRichRun> runs;
};

struct CRichDocument {
    std::map<int, std::string> fonts; // font number to face name
    std::vector<COLORREF> colours;    // the colour table; entry 0 stays the automatic colour
    std::vector<CRichParagraph> paragraphs;

    // Characters of text (line and paragraph breaks count one each), as a text control counts them.
    int CharacterCount() const;
};

// Limits that keep a damaged or hostile document small.
constexpr int kRichMaxDepth = 32;
constexpr size_t kRichMaxText = 1u << 20;
constexpr int kRichMaxColours = 256;
constexpr int kRichMaxFonts = 256;
constexpr int kRichMinHalfPoints = 2;
constexpr int kRichMaxHalfPoints = 288;

// Reads a document; anything it does not know is skipped. Never fails: a broken document gives what
// was read before the break.
CRichDocument ParseRichText(const char* bytes, size_t size);

// The document laid out for one width, in pixels, with the fonts it needs.
class CRichLayout {
public:
    CRichLayout() = default;
    CRichLayout(const CRichDocument& document, int width);

    int GetHeight() const { return m_Height; }
    int GetLineCount() const { return static_cast<int>(m_Lines.size()); }
    // Draws the lines that meet the context, with the document's top at y = top.
    void Draw(CTextDC& dc, int left, int top, COLORREF automatic) const;

private:
    struct Piece {
        std::string text;
        CTextFont* font = nullptr;
        bool bold = false, italic = false;
        COLORREF colour = 0;
        bool automatic = false;
        int x = 0, width = 0;
    };
    struct Line {
        int top = 0, ascent = 0, height = 0;
        std::vector<Piece> pieces;
    };
    CTextFont* Font(const std::string& face, int halfPoints);
    int PieceWidth(CTextFont* font, bool bold, const std::string& text) const;

    std::map<std::pair<std::string, int>, std::unique_ptr<CTextFont>> m_Fonts;
    std::vector<Line> m_Lines;
    int m_Height = 0;
};
