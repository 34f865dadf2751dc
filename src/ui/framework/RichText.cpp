/*
 * Turns rich-text bytes into paragraphs of styled runs, breaks these into placed pieces and paints
 * them pixel by pixel. The reader makes one pass: braces push and pop a group state, control words
 * change the top state or the document's tables, and characters go where the top state's
 * destination sends them. The layout takes the finished document and a width in pixels, measures
 * words with cached fonts and stacks the lines. Drawing only reads those lines, so a scrolled
 * repaint needs no new parsing or measuring.
 */
#include "ui/framework/RichText.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

enum class RichDestination { Text, FontTable, ColourTable, Skip };

// A nested group starts as a copy of its parent's state, so whatever it changes here ends with its
// closing brace. Anything that must outlast a group belongs in the reader or the document instead.
struct RichGroupState {
    CRichStyle style;
    int alignment = RICH_LEFT;
    RichDestination destination = RichDestination::Text;
};

// Groups we never draw: their text would otherwise show up as words.
bool IsSkippedDestination(const std::string& word)
{
    // Nested groups inherit the skipping. As "field" is listed, the result text inside a field is
    // dropped along with its instruction.
    static const char* const skipped[] = {"stylesheet", "info",     "pict",         "header",      "footer",
                                          "headerl",    "headerr",  "footerl",      "footerr",     "object",
                                          "listtable",  "listoverridetable", "rsidtbl", "xmlnstbl", "themedata",
                                          "colorschememapping", "latentstyles", "datastore", "filetbl", "revtbl",
                                          "generator",  "field",    "fldinst",      "bkmkstart",   "bkmkend"};
    for (const char* name : skipped)
        if (word == name)
            return true;
    return false;
}

// Named characters of the Western page.
int NamedCharacter(const std::string& word)
{
    // The codes are those of Windows-1252, so each fits the one byte a run stores per character. A
    // line break stays inside its paragraph as '\n', which the layout turns into a new line; -1
    // means the word names no character.
    if (word == "emdash") return 0x97;
    if (word == "endash") return 0x96;
    if (word == "bullet") return 0x95;
    if (word == "lquote") return 0x91;
    if (word == "rquote") return 0x92;
    if (word == "ldblquote") return 0x93;
    if (word == "rdblquote") return 0x94;
    if (word == "tab") return ' ';
    if (word == "line") return '\n';
    return -1;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Serves a single Read, which moves the finished document out.
class RichReader {
public:
    RichReader(const char* bytes, size_t size) : m_Bytes(bytes), m_Size(bytes != nullptr ? size : 0) {}

    CRichDocument Read()
    {
        // The bottom state and the first paragraph must exist before any byte is read, because
        // State, Character and EndParagraph take the last element without checking for one.
        m_Stack.push_back({});
        m_Document.colours.push_back(0); // the automatic colour until the table says otherwise
        m_Document.paragraphs.emplace_back();
        while (m_Pos < m_Size) {
            const char c = m_Bytes[m_Pos++];
            if (c == '{') {
                // Groups past the limit are only counted, so that their closing braces do not pop
                // states that belong to outer groups. Two braces too many raise the count to 2,
                // and the next two closing braces bring it back to 0 before the stack shrinks
                // again.
                if (m_Overflow > 0 || static_cast<int>(m_Stack.size()) >= kRichMaxDepth)
                    ++m_Overflow; // too deep: the group is read past but not drawn
                else
                    m_Stack.push_back(m_Stack.back());
            } else if (c == '}') {
                if (m_Overflow > 0)
                    --m_Overflow;
                else
                    CloseGroup();
            } else if (c == '\\') {
                ControlWord();
            } else if (c != '\r' && c != '\n') {
                Character(static_cast<unsigned char>(c));
            }
        }
        // The last paragraph needs no break of its own. If the text ended with one, the empty
        // paragraph opened after it is removed.
        EndParagraph(false);
        return std::move(m_Document);
    }

private:
    RichGroupState& State() { return m_Stack.back(); }

    void CloseGroup()
    {
        // A font entry closed by its brace without a semicolon still keeps its name.
        if (State().destination == RichDestination::FontTable && m_HasFontName)
            EndFontName();
        // The bottom state stays, so surplus closing braces leave State valid.
        if (m_Stack.size() > 1)
            m_Stack.pop_back();
    }

    void ControlWord()
    {
        if (m_Pos >= m_Size)
            return;
        const char c = m_Bytes[m_Pos];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++m_Pos;
            switch (c) {
            case '\\': case '{': case '}': Character(static_cast<unsigned char>(c)); break;
            case '~': Character(' '); break;
            case '*': State().destination = RichDestination::Skip; break;
            // Of a CR LF pair only the first character makes the break; Read passes over the
            // other.
            case '\r': case '\n': Word("par", false, 0); break;
            case '\'': {
                // A cut escape drops the digits it has.
                int value = 0, digits = 0;
                while (digits < 2 && m_Pos < m_Size && HexValue(m_Bytes[m_Pos]) >= 0) {
                    // The digits e9 give 14, then 14 * 16 + 9 = 233.
                    value = value * 16 + HexValue(m_Bytes[m_Pos++]);
                    ++digits;
                }
                if (digits == 2)
                    Character(value);
                break;
            }
            default: break; // optional hyphen and other symbols draw nothing
            }
            return;
        }
        std::string word;
        while (m_Pos < m_Size && std::isalpha(static_cast<unsigned char>(m_Bytes[m_Pos]))) {
            // Longer words are cut but still read to their end, so that their tail does not show
            // up as text.
            if (word.size() < 32)
                word += m_Bytes[m_Pos];
            ++m_Pos;
        }
        bool negative = false, hasValue = false;
        long long value = 0;
        if (m_Pos < m_Size && m_Bytes[m_Pos] == '-') {
            negative = true;
            ++m_Pos;
        }
        while (m_Pos < m_Size && std::isdigit(static_cast<unsigned char>(m_Bytes[m_Pos]))) {
            hasValue = true;
            // The cap keeps a long row of digits from overflowing and lets the result, negated or
            // not, fit an int.
            value = std::min<long long>(value * 10 + (m_Bytes[m_Pos] - '0'), 1000000000LL);
            ++m_Pos;
        }
        // One blank ends a control word and is not text; a second blank would be drawn.
        if (m_Pos < m_Size && m_Bytes[m_Pos] == ' ')
            ++m_Pos;
        Word(word, hasValue, static_cast<int>(negative ? -value : value));
    }

    void Word(const std::string& word, bool hasValue, int value)
    {
        RichGroupState& state = State();
        // Words that open a destination are handled before the Skip test, the others after it.
        // Each destination then takes only the words it knows, so a size or colour word inside the
        // font table cannot alter the text style.
        if (word == "fonttbl") {
            state.destination = RichDestination::FontTable;
            return;
        }
        if (word == "colortbl") {
            state.destination = RichDestination::ColourTable;
            // The placeholder goes, so that the table's own first entry gets index 0. The table
            // "{\colortbl;\red255;}" gives 0 for entry 0 and 0x0000FF for entry 1.
            m_Document.colours.clear();
            m_Colour = 0;
            return;
        }
        if (IsSkippedDestination(word)) {
            state.destination = RichDestination::Skip;
            return;
        }
        if (state.destination == RichDestination::Skip)
            return;
        if (state.destination == RichDestination::FontTable) {
            if (word == "f") {
                m_FontNumber = value;
                m_FontName.clear();
                m_HasFontName = true;
            }
            return;
        }
        if (state.destination == RichDestination::ColourTable) {
            // Red takes the low byte, as in a COLORREF: red 255 with green 128 gives 0x0080FF.
            // Each word replaces just its own byte, so their order does not matter.
            const uint32_t channel = static_cast<uint32_t>(std::clamp(value, 0, 255));
            if (word == "red") m_Colour = (m_Colour & 0xFFFF00u) | channel;
            else if (word == "green") m_Colour = (m_Colour & 0xFF00FFu) | (channel << 8);
            else if (word == "blue") m_Colour = (m_Colour & 0x00FFFFu) | (channel << 16);
            return;
        }
        CRichStyle& style = state.style;
        // A switch without a number turns on: "\b" and "\b1" set bold, "\b0" clears it.
        const bool on = !hasValue || value != 0;
        if (word == "par") {
            EndParagraph(true);
        } else if (word == "pard") {
            // Only the alignment is reset here; the character style is left to "plain".
            state.alignment = RICH_LEFT;
        } else if (word == "plain") {
            style = CRichStyle{};
            style.font = m_DefaultFont;
        } else if (word == "deff") {
            m_DefaultFont = value;
            style.font = value;
        } else if (word == "b") {
            style.bold = on;
        } else if (word == "i") {
            style.italic = on;
        } else if (word == "f") {
            style.font = value;
        } else if (word == "fs") {
            // The size is in half points, so a missing number means 12 points.
            style.halfPoints = std::clamp(hasValue ? value : 24, kRichMinHalfPoints, kRichMaxHalfPoints);
        } else if (word == "cf") {
            // A negative index becomes 0, which the layout treats as the automatic colour.
            style.colour = std::max(value, 0);
        } else if (word == "ql") {
            state.alignment = RICH_LEFT;
        } else if (word == "qc") {
            state.alignment = RICH_CENTER;
        } else if (word == "qr") {
            state.alignment = RICH_RIGHT;
        } else if (word == "qj") {
            state.alignment = RICH_JUSTIFY;
        } else if (word == "u") {
            // Only codes that fit one byte are kept; others, negative ones included, show as a
            // question mark. The position already stands behind the number and its blank, at the
            // fallback character.
            Character(value >= 32 && value < 256 ? value : '?');
            // The fallback character that follows stands for the same one.
            if (m_Pos < m_Size && m_Bytes[m_Pos] != '\\' && m_Bytes[m_Pos] != '{' && m_Bytes[m_Pos] != '}')
                ++m_Pos;
        } else if (const int named = NamedCharacter(word); named >= 0) {
            Character(named);
        }
    }

    void Character(int c)
    {
        RichGroupState& state = State();
        if (m_Overflow > 0)
            return;
        switch (state.destination) {
        case RichDestination::Skip:
            return;
        case RichDestination::FontTable:
            if (c == ';')
                EndFontName();
            else if (m_HasFontName && m_FontName.size() < 64)
                m_FontName += static_cast<char>(c);
            return;
        case RichDestination::ColourTable:
            // The semicolon stores the colour gathered so far, even when no channel was set; other
            // characters in the table mean nothing.
            if (c == ';' && static_cast<int>(m_Document.colours.size()) < kRichMaxColours) {
                m_Document.colours.push_back(m_Colour);
                m_Colour = 0;
            }
            return;
        case RichDestination::Text:
            break;
        }
        // Once the limit is reached, text and paragraph breaks are both dropped, but reading goes
        // on to the end of the bytes.
        if (m_Characters >= kRichMaxText)
            return;
        ++m_Characters;
        std::vector<CRichRun>& runs = m_Document.paragraphs.back().runs;
        // Neighbouring characters of equal style share a run even across group borders. The layout
        // splits at run borders, so a needless new run inside a word could let the line break
        // there.
        if (runs.empty() || !(runs.back().style == state.style))
            runs.push_back({state.style, {}});
        runs.back().text += static_cast<char>(c);
    }

    void EndFontName()
    {
        // A number defined twice takes the later name while the table has room. Clearing the flag
        // afterwards makes stray text be ignored until the next "f" word opens an entry.
        if (m_HasFontName && static_cast<int>(m_Document.fonts.size()) < kRichMaxFonts)
            m_Document.fonts[m_FontNumber] = m_FontName;
        m_HasFontName = false;
        m_FontName.clear();
    }

    // A paragraph takes the alignment in force at its end; an empty one keeps the style of its
    // break so that its height follows the size in force.
    void EndParagraph(bool more)
    {
        CRichParagraph& paragraph = m_Document.paragraphs.back();
        paragraph.alignment = State().alignment;
        if (!more) {
            if (paragraph.runs.empty())
                m_Document.paragraphs.pop_back();
            return;
        }
        if (m_Characters >= kRichMaxText)
            return;
        ++m_Characters;
        // The run without text exists only to carry the style to the layout, which takes the line
        // height from it.
        if (paragraph.runs.empty())
            paragraph.runs.push_back({State().style, {}});
        m_Document.paragraphs.emplace_back();
    }

    const char* m_Bytes;
    size_t m_Size;
    size_t m_Pos = 0;
    std::vector<RichGroupState> m_Stack;
    // Open groups beyond the depth limit, which have no state on the stack.
    int m_Overflow = 0;
    CRichDocument m_Document;
    // Counts paragraph breaks as well as characters, against kRichMaxText.
    size_t m_Characters = 0;
    int m_DefaultFont = 0;
    int m_FontNumber = 0;
    std::string m_FontName;
    bool m_HasFontName = false;
    // The colour table entry being gathered, until its semicolon.
    uint32_t m_Colour = 0;
};

} // namespace

int CRichDocument::CharacterCount() const
{
    size_t count = 0;
    for (const CRichParagraph& paragraph : paragraphs) {
        for (const CRichRun& run : paragraph.runs)
            count += run.text.size();
        // Each paragraph adds one for its break, the last one too: "ab" and "c" count 5.
        ++count;
    }
    return static_cast<int>(count);
}

CRichDocument ParseRichText(const char* bytes, size_t size)
{
    return RichReader(bytes, size).Read();
}

// --- layout ---

CTextFont* CRichLayout::Font(const std::string& face, int halfPoints)
{
    // Half points times 5 are tenths of a point: 24 becomes 120, or 12 points. Pieces keep the raw
    // pointer, so an entry must stay in the map as long as the lines are used.
    auto key = std::make_pair(face, halfPoints);
    auto found = m_Fonts.find(key);
    if (found == m_Fonts.end())
        found = m_Fonts.emplace(key, CTextFont::CreatePointFont(halfPoints * 5, face)).first;
    return found->second.get();
}

int CRichLayout::PieceWidth(CTextFont* font, bool bold, const std::string& text) const
{
    if (font == nullptr || text.empty())
        return 0;
    // Bold is struck twice, one pixel apart, and so is one pixel wider.
    return font->GetTextExtent(text.data(), text.size()).cx + (bold ? 1 : 0);
}

CRichLayout::CRichLayout(const CRichDocument& document, int width)
{
    for (const CRichParagraph& paragraph : document.paragraphs) {
        // Alignment needs finished lines, so the paragraph is broken first and its lines are
        // placed from this index on.
        size_t firstLine = m_Lines.size();
        m_Lines.emplace_back();
        int x = 0;
        auto addPiece = [&](Piece piece) {
            Line& line = m_Lines.back();
            piece.x = x;
            x += piece.width;
            if (piece.font != nullptr) {
                // A line grows to its tallest piece, and the largest ascent sets the base line
                // that pieces of different sizes share.
                line.ascent = std::max(line.ascent, piece.font->GetAscent());
                line.height = std::max(line.height, piece.font->GetLineHeight());
            }
            line.pieces.push_back(std::move(piece));
        };
        for (const CRichRun& run : paragraph.runs) {
            auto face = document.fonts.find(run.style.font);
            CTextFont* font = Font(face != document.fonts.end() ? face->second : std::string(), run.style.halfPoints);
            Piece style;
            style.font = font;
            style.bold = run.style.bold;
            style.italic = run.style.italic;
            // Index 0 and indices outside the table leave the colour open; Draw then uses the
            // colour its caller passes.
            const bool known = run.style.colour > 0 && run.style.colour < static_cast<int>(document.colours.size());
            style.automatic = !known;
            style.colour = known ? document.colours[static_cast<size_t>(run.style.colour)] : 0;
            if (run.text.empty()) {
                addPiece(style);
                continue;
            }
            size_t pos = 0;
            while (pos < run.text.size()) {
                if (run.text[pos] == '\n') {
                    // A line holding nothing but its break still takes the height of the run's
                    // font.
                    if (m_Lines.back().height == 0 && font != nullptr)
                        addPiece(style);
                    m_Lines.emplace_back();
                    x = 0;
                    ++pos;
                    continue;
                }
                // A word with the blanks before it.
                size_t end = pos;
                // The text "one two" becomes the pieces "one" and " two", so the gap is measured
                // with the word that follows it.
                while (end < run.text.size() && run.text[end] == ' ')
                    ++end;
                while (end < run.text.size() && run.text[end] != ' ' && run.text[end] != '\n')
                    ++end;
                Piece piece = style;
                piece.text = run.text.substr(pos, end - pos);
                piece.width = PieceWidth(font, piece.bold, piece.text);
                // With a width of 100 and x at 80, a piece 30 wide moves to a new line and loses
                // its leading blanks there. The test for x above 0 spares a word wider than the
                // line an empty line before it; such a word is not split and runs past the width.
                // Pieces of blanks alone never wrap.
                if (x > 0 && x + piece.width > width && piece.text.find_first_not_of(' ') != std::string::npos) {
                    m_Lines.emplace_back();
                    x = 0;
                    piece.text.erase(0, piece.text.find_first_not_of(' '));
                    piece.width = PieceWidth(font, piece.bold, piece.text);
                }
                addPiece(std::move(piece));
                pos = end;
            }
        }
        // Place the paragraph's lines.
        for (size_t l = firstLine; l < m_Lines.size(); ++l) {
            Line& line = m_Lines[l];
            // No font gave this line a height, for example when a break ended the last run, so 12
            // points of the unnamed face stand in. The fixed numbers serve when that font is
            // missing too.
            if (line.height == 0) {
                CTextFont* fallback = Font(std::string(), 24);
                line.height = fallback != nullptr ? fallback->GetLineHeight() : 16;
                line.ascent = fallback != nullptr ? fallback->GetAscent() : 12;
            }
            line.top = m_Height;
            m_Height += line.height;
            // Pieces stand in order of x, so the last one's right edge is the width used. An
            // overlong line gets a spare of 0 and keeps its left edge.
            const int used = line.pieces.empty() ? 0 : line.pieces.back().x + line.pieces.back().width;
            const int spare = std::max(0, width - used);
            if (paragraph.alignment == RICH_CENTER || paragraph.alignment == RICH_RIGHT) {
                const int shift = paragraph.alignment == RICH_CENTER ? spare / 2 : spare;
                for (Piece& piece : line.pieces)
                    piece.x += shift;
            } else if (paragraph.alignment == RICH_JUSTIFY && l + 1 < m_Lines.size() && line.pieces.size() > 1) {
                // Every line but a paragraph's last is spread to the width between its words.
                const int gaps = static_cast<int>(line.pieces.size()) - 1;
                // Multiplying before dividing spreads the rounding: 10 spare pixels over 3 gaps
                // shift the pieces by 3, 6 and 10, so the last one ends at the full width. Later
                // paragraphs are not laid out yet, so the end of m_Lines is this paragraph's last
                // line.
                for (int i = 1; i <= gaps; ++i)
                    line.pieces[static_cast<size_t>(i)].x += spare * i / gaps;
            }
        }
    }
}

void CRichLayout::Draw(CTextDC& dc, int left, int top, COLORREF automatic) const
{
    for (const Line& line : m_Lines) {
        const int lineTop = top + line.top;
        // Lines wholly above or below the target are passed over; those cut by its edge are
        // clipped pixel by pixel further down.
        if (lineTop >= dc.Height() || lineTop + line.height <= 0)
            continue;
        const int baseline = lineTop + line.ascent;
        for (const Piece& piece : line.pieces) {
            if (piece.font == nullptr)
                continue;
            const COLORREF colour = piece.automatic ? automatic : piece.colour;
            int x = left + piece.x;
            for (char32_t c : DecodeCodePageText(piece.text.data(), piece.text.size(), 0)) {
                const CTextFont::Glyph& glyph = piece.font->GetGlyph(c);
                for (int gy = 0; gy < glyph.rows; ++gy) {
                    // The glyph's top counts upwards from the base line: with the base line at 20
                    // and a top of 12, the first row lands on 8.
                    const int py = baseline - glyph.top + gy;
                    if (py < 0 || py >= dc.Height())
                        continue;
                    // Italic leans a pixel for every four above the base line.
                    const int lean = piece.italic ? (baseline - py) / 4 : 0;
                    for (int gx = 0; gx < glyph.width; ++gx) {
                        if (!glyph.bits[static_cast<size_t>(gy) * glyph.width + gx])
                            continue;
                        // The second strike repeats the pixel one column to the right. The advance
                        // stays that of the plain glyph, so a bold piece gains one pixel in all,
                        // as PieceWidth assumes.
                        for (int strike = 0; strike <= (piece.bold ? 1 : 0); ++strike) {
                            const int px = x + glyph.left + gx + lean + strike;
                            if (px >= 0 && px < dc.Width())
                                dc.SetPixel(px, py, colour);
                        }
                    }
                }
                x += glyph.advance;
            }
        }
    }
}
