/*
 * Lays out marked-up text as lines of words in a scrolled box. Parse turns the bytes into word and
 * format runs, Relayout cuts the runs into lines and derives the scroll range from their total
 * height, and Redraw paints from the scroll position onto the first surface. A line holds just the
 * index of its first run and ends where the next line begins, so any change to the runs needs a
 * Relayout before the next Redraw.
 */
#include "ui/framework/ScrollText.h"

#include <algorithm>

#include "core/base/CodePage.h"
#include "core/base/ReportError.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"

namespace {
constexpr COLORREF kDefaultTextColour = 0xA7D7E4;
}

ScrollText::ScrollText(CInterface3D* owner, const char* text, int left, int top, int right, int bottom, float depth)
    : CScrollBar(owner, left, top, right, bottom, depth, 0, 20.0f)
{
    AddSurface(new CInterfaceSurface(owner, RECT{left, top, right, bottom}, SURFACE_COLORKEY | SURFACE_SHOWN));
    // SetRect stops after the base layout until this is set, because the rest of it needs
    // m_Surfaces[0].
    m_Ready = true;
    CScrollBar::Layout(RECT{left, top, right, bottom});
    m_Surfaces[0]->MoveTo(left, top);
    // The area is relative to the surface and leaves 14 pixels free at the right, where the scroll
    // bar is: a box 200 wide wraps its words at 186.
    m_TextArea = {0, 0, right - left - 14, bottom - top};
    m_Runs.clear();
    Parse(text);
    Relayout();
    SetPos(0);
    m_Alignment = ALIGN_JUSTIFIED;
}

std::string PlainScrollText(const std::string& text)
{
    std::string plain = text;
    // Without the cast, a signed char from 0x80 up would be negative, compare below 0x20 and be
    // blanked, losing accented letters.
    for (char& c : plain)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    return plain;
}

int ScrollText::LineHeight(int font) const { return m_Owner->GetTextExtent("W", font).cy; }

bool ScrollText::NextToken(const std::string& text, size_t& pos, size_t& start, size_t& length) const
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    if (pos >= text.size())
        return false;
    start = pos;
    // A symbol has a fixed length, so its colour bytes may equal a blank, a line feed or 0x07
    // without ending the token.
    if (text[pos] == '\x07') {
        const char symbol = pos + 1 < text.size() ? text[pos + 1] : '\0';
        if (symbol == 'F')
            length = 3;
        else if (symbol == 'C')
            length = 5;
        else {
            ReportError("ScrollText::Incorrect special symbol '%c'", symbol);
            length = 2;
        }
        // A symbol cut off by the end of the text is shortened, and Parse then ignores it: 0x07
        // "C" with two colour bytes has length 4, not 5.
        length = std::min(length, text.size() - pos);
    } else if (text[pos] == '\n') {
        length = 1;
    } else {
        size_t end = pos;
        // CharLengthAt gives the step, so the later bytes of a longer character are not tested as
        // separators.
        while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\x07' && text[end] != '\n')
            end += CharLengthAt(text, end);
        length = std::min(end, text.size()) - pos;
    }
    pos = start + length;
    return true;
}

void ScrollText::Parse(const char* text)
{
    if (text == nullptr)
        return;
    const std::string all = text;
    int font = 1;
    COLORREF colour = kDefaultTextColour;
    // Marks between two words gather in this one run, which is stored when the next word or the
    // end of the text comes. Several marks in a row, even two line feeds, therefore make one
    // FORMAT run.
    std::unique_ptr<CFormatRun> held;
    size_t pos = 0, start = 0, length = 0;
    auto format = [&]() -> CFormatRun* {
        if (held == nullptr) {
            held = std::make_unique<CFormatRun>();
            held->font = font;
            held->colour = colour;
        }
        return held.get();
    };
    while (NextToken(all, pos, start, length)) {
        const char c = all[start];
        if (c == '\n') {
            format()->lineBreak = true;
        } else if (c == '\x07' && length >= 3 && all[start + 1] == 'F') {
            CFormatRun* run = format();
            // A character outside '0' to '2' is clamped: '7' selects font 2.
            font = std::clamp(all[start + 2] - '0', 0, 2);
            run->font = font;
            // In text added later m_Runs is already filled, so a font mark at its start does break
            // the line.
            if (!m_Runs.empty())
                run->lineBreak = true;
        } else if (c == '\x07' && length >= 5 && all[start + 1] == 'C') {
            CFormatRun* run = format();
            // The casts prevent sign extension. Bytes 0x10, 0x20, 0x30 give 0x302010, with red
            // lowest as COLORREF wants it.
            colour = static_cast<uint8_t>(all[start + 2]) | (static_cast<uint8_t>(all[start + 3]) << 8) |
                     (static_cast<uint8_t>(all[start + 4]) << 16);
            run->colour = colour;
        } else if (c != '\x07') {
            if (held != nullptr)
                m_Runs.push_back(std::move(held));
            auto word = std::make_unique<CWordRun>();
            word->word = all.substr(start, length);
            // Measured once in the font in force, so a later Relayout for another rectangle only
            // adds up stored widths.
            word->width = m_Owner->GetTextExtent(word->word.c_str(), font).cx;
            m_Runs.push_back(std::move(word));
        }
    }
    if (held != nullptr)
        m_Runs.push_back(std::move(held));
}

void ScrollText::Relayout()
{
    m_Lines.clear();
    const int width = m_TextArea.right - m_TextArea.left;
    int font = 1;
    size_t i = 0;
    while (i < m_Runs.size()) {
        Line line;
        line.height = LineHeight(font);
        line.firstRun = static_cast<int>(i);
        int x = 0;
        while (i < m_Runs.size() && x < width) {
            const CTextRun* run = m_Runs[i].get();
            if (run->kind == CTextRun::FORMAT) {
                const auto* f = static_cast<const CFormatRun*>(run);
                ++i;
                // The breaking run belongs to the line it ends, so its font sets the height of the
                // next line.
                if (f->lineBreak) {
                    font = f->font;
                    break;
                }
                continue;
            }
            x += static_cast<const CWordRun*>(run)->width + line.height / 3;
            // A word wider than the box is kept when it is the first run of its line; otherwise
            // the line would take no run and the outer loop would not advance.
            if (x >= width && static_cast<int>(i) != line.firstRun)
                break;
            ++i;
        }
        m_Lines.push_back(line);
    }
    int total = 0;
    for (const Line& line : m_Lines)
        total += line.height;
    // Text 300 pixels high in an area of 100 gets a range of 200; text lower than the area gives a
    // negative one.
    SetRange(total - (m_TextArea.bottom - m_TextArea.top));
}

void ScrollText::SetText(const char* text)
{
    m_Runs.clear();
    Parse(text);
    Relayout();
    SetPos(0);
}

void ScrollText::AddText(const char* text)
{
    SetPos(m_Range);
    Parse(text);
    Relayout();
    // Relayout has just set a new range, so the position is moved again to reach the added text.
    SetPos(m_Range);
}

void ScrollText::SetRect(const RECT& rect)
{
    CScrollBar::Layout(rect);
    if (!m_Ready)
        return;
    m_Surfaces[0]->MoveTo(rect.left, rect.top);
    m_TextArea = {0, 0, rect.right - rect.left - 14, rect.bottom - rect.top};
    Relayout();
}

bool ScrollText::Draw3D(CD3DVisualizator* visualizator)
{
    int position = 0;
    if (GetPos(position))
        Redraw(position);
    return CInterfaceElement::Draw3D(visualizator);
}

void ScrollText::Redraw(int position)
{
    CInterfaceSurface* surface = m_Surfaces.empty() ? nullptr : m_Surfaces[0];
    if (surface == nullptr)
        return;
    surface->Clear();
    if (m_Runs.empty() || m_Lines.empty())
        return;
    size_t first = 0;
    int top = 0;
    // Skips the lines wholly above the position. With lines of 15 and position 40, two are
    // skipped, top is 30 and the offset is -10, so the third starts 10 pixels above the surface.
    while (first + 1 < m_Lines.size() && top + m_Lines[first].height <= position) {
        top += m_Lines[first].height;
        ++first;
    }
    const int offset = top - position;
    int font = 1;
    COLORREF colour = kDefaultTextColour;
    const int firstRun = m_Lines[first].firstRun;
    if (m_Runs[static_cast<size_t>(firstRun)]->kind != CTextRun::FORMAT) {
        for (int r = firstRun - 1; r > 0; --r) {
            if (m_Runs[static_cast<size_t>(r)]->kind == CTextRun::FORMAT) {
                // One run is enough here, since Parse stores both font and colour in each FORMAT
                // run, even when the mark changed only one of them.
                const auto* f = static_cast<const CFormatRun*>(m_Runs[static_cast<size_t>(r)].get());
                font = f->font;
                colour = f->colour;
                break;
            }
        }
    }
    const int width = m_TextArea.right - m_TextArea.left;
    const int areaHeight = m_TextArea.bottom - m_TextArea.top;
    int y = offset;
    int painted = 0;
    for (size_t l = first; l < m_Lines.size(); ++l) {
        const Line& line = m_Lines[l];
        if (painted + line.height >= areaHeight - offset)
            break;
        const size_t begin = static_cast<size_t>(line.firstRun);
        const size_t end = l + 1 < m_Lines.size() ? static_cast<size_t>(m_Lines[l + 1].firstRun) : m_Runs.size();
        int words = 0;
        bool breaks = false;
        for (size_t r = begin; r < end; ++r) {
            if (m_Runs[r]->kind == CTextRun::WORD)
                words += static_cast<const CWordRun*>(m_Runs[r].get())->width;
            else if (r + 1 == end && static_cast<const CFormatRun*>(m_Runs[r].get())->lineBreak)
                breaks = true;
        }
        const int runs = static_cast<int>(end - begin);
        int gap;
        // The last line and a line ended by a break keep the plain gap, as stretching a few words
        // across the box would look torn. Otherwise the spare width is shared out: four words of
        // 150 pixels together in a width of 186 get gaps of 36 / 3 = 12.
        if (m_Alignment == ALIGN_RAGGED || breaks || runs < 2 || l + 1 == m_Lines.size())
            gap = LineHeight(font) / 3;
        else
            gap = (width - words) / (runs - 1);
        RECT rect = {m_TextArea.left, y, m_TextArea.right, y + line.height};
        for (size_t r = begin; r < end; ++r) {
            if (m_Runs[r]->kind == CTextRun::FORMAT) {
                const auto* f = static_cast<const CFormatRun*>(m_Runs[r].get());
                font = f->font;
                colour = f->colour;
                continue;
            }
            const auto* word = static_cast<const CWordRun*>(m_Runs[r].get());
            // A rectangle pushed past the right edge would read as "the whole surface".
            if (rect.left < rect.right)
                surface->DrawText(word->word.c_str(), rect, font, colour, 0, true);
            rect.left += word->width + gap;
        }
        y += line.height;
        painted += line.height;
    }
}
