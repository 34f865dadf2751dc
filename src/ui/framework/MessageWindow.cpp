/*
 * Word-wraps tagged text into lines, paints each line once into its own surface, and edits a
 * single input line. AddMessage splits, trims the oldest lines and paints; after that DrawSurfaces
 * only places and draws the finished pictures, while ExpireLines removes those past their
 * lifetime. The input line lives in the element's first surface, which RedrawInput repaints from
 * m_InputText and m_Caret. OnKeyDown does the editing, sending and closing, OnChar the inserting,
 * and both do nothing while the input is closed.
 */
#include "ui/framework/MessageWindow.h"

#include <algorithm>
#include <vector>

#include "core/base/CodePage.h"
#include "game/server/GameFlow.h"
#include "platform/Time.h"
#include "platform/WinDefs.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"

namespace {
constexpr uint32_t kKeyBack = 0x08, kKeyReturn = 0x0D, kKeyEscape = 0x1B, kKeyEnd = 0x23, kKeyHome = 0x24,
                   kKeyLeft = 0x25, kKeyRight = 0x27, kKeyDelete = 0x2E;
}

CMessageWindow::CMessageWindow(CInterface3D* owner) : CInterfaceElement(owner)
{
    // RedrawInput finds this surface as m_Surfaces[0], so it has to be the first one added. The
    // input starts closed, so the call below hides it.
    AddSurface(new CInterfaceSurface(owner, RECT{10, 573, 790, 590}, SURFACE_SHOWN));
    RedrawInput();
}

CMessageWindow::~CMessageWindow() = default;

void CMessageWindow::Clear() { m_Lines.clear(); }

// A COLORREF keeps red in its low byte, so digit 4 gives 0x0000FF (red), 3 gives 0xFFFF00 (cyan)
// and 7 gives white.
COLORREF CMessageWindow::ColourOfCode(int digit)
{
    // Bit 0 blue, bit 1 green, bit 2 red.
    return ((digit & 1) ? 0xFF0000u : 0u) | ((digit & 2) ? 0x00FF00u : 0u) | ((digit & 4) ? 0x0000FFu : 0u);
}

int CMessageWindow::Width(const std::string& text) const { return m_Owner->GetTextExtent(text.c_str(), 1).cx; }

void CMessageWindow::AddMessage(const char* text)
{
    if (text == nullptr)
        return;
    const std::string all = text;
    // The plain text is what gets measured; the tagged text keeps the colour codes for painting.
    // Both must grow together, or widths and drawn text drift apart.
    struct Piece {
        std::string plain, tagged;
    };
    std::vector<Piece> lines;
    Piece line, word;
    bool afterCaret = false;
    auto finish = [&lines](Piece& piece) {
        lines.push_back(piece);
        piece = {};
    };
    for (size_t i = 0; i < all.size();) {
        const size_t n = CharLengthAt(all, i);
        const std::string c = all.substr(i, n);
        i += n;
        if (afterCaret) {
            afterCaret = false;
            // A caret takes the next character with it, and anything outside 0-7 becomes 7: "^9"
            // is stored as "^7". The painting loop can therefore subtract '0' without a check.
            word.tagged += (c.size() == 1 && c[0] >= '0' && c[0] <= '7') ? c : std::string("7");
            continue;
        }
        if (c == "^") {
            word.tagged += c;
            afterCaret = true;
        } else if (c == " ") {
            // A space commits the pending word to the line. Until then the word can still move
            // whole to the next line.
            word.plain += c;
            word.tagged += c;
            line.plain += word.plain;
            line.tagged += word.tagged;
            word = {};
        } else {
            // If the pending word no longer fits, the line before it is finished and the word
            // starts the next one. The second test splits a word that is too wide by itself; it
            // comes second so that earlier text goes out first.
            if (Width(line.plain + word.plain + c) > kMaxWidth && !line.plain.empty())
                finish(line);
            if (Width(word.plain + c) > kMaxWidth && !word.plain.empty())
                finish(word);
            word.plain += c;
            word.tagged += c;
        }
    }
    if (afterCaret)
        word.tagged += "7";
    line.plain += word.plain;
    line.tagged += word.tagged;
    if (!line.plain.empty() || !line.tagged.empty())
        finish(line);

    // With 11 lines held and 3 new ones, 2 are dropped. The minimum stops the loop from popping an
    // empty list when one message alone has more than 12 lines.
    size_t drop = 0;
    if (m_Lines.size() + lines.size() > static_cast<size_t>(kMaxLines))
        drop = std::min(m_Lines.size(), m_Lines.size() + lines.size() - kMaxLines);
    for (size_t i = 0; i < drop; ++i)
        m_Lines.pop_front();

    for (const Piece& piece : lines) {
        CMessageLine& added = m_Lines.emplace_back();
        added.plain = piece.plain;
        added.tagged = piece.tagged;
        added.time = platform::TimeGetTime();
        added.surface = std::make_unique<CInterfaceSurface>(
            m_Owner, RECT{0, 0, Width(piece.plain) + 3, 17}, SURFACE_COLORKEY | SURFACE_SHOWN);
        CInterfaceSurface* surface = added.surface.get();
        surface->Clear();
        COLORREF colour = 0xFFFFFF;
        int x = 0;
        std::string run;
        auto flush = [&] {
            if (run.empty())
                return;
            surface->DrawText(run.c_str(), RECT{x, 0, 783, 17}, 1, colour, DT_NOPREFIX, true);
            x += Width(run);
            run.clear();
        };
        for (size_t i = 0; i < piece.tagged.size();) {
            const size_t n = CharLengthAt(piece.tagged, i);
            if (piece.tagged[i] == '^' && i + 1 < piece.tagged.size()) {
                // The run collected so far must be painted before the colour changes, or it would
                // take the new colour.
                flush();
                colour = ColourOfCode(piece.tagged[i + 1] - '0');
                i += 2;
                continue;
            }
            run.append(piece.tagged, i, n);
            i += n;
        }
        flush();
    }
}

void CMessageWindow::ExpireLines()
{
    // Unsigned subtraction gives the right age even when the millisecond counter wraps between the
    // two readings.
    const uint32_t now = platform::TimeGetTime();
    m_Lines.remove_if([now](const CMessageLine& line) { return now - line.time > kLifetime; });
}

void CMessageWindow::DrawSurfaces()
{
    // Places are worked out anew on each draw, so the remaining lines move up when older ones go:
    // the first is at y 10, the twelfth at 186.
    int y = 10;
    for (CMessageLine& line : m_Lines) {
        line.surface->MoveTo(10, y);
        line.surface->Draw();
        y += 16;
    }
    CInterfaceElement::DrawSurfaces();
}

void CMessageWindow::OpenInput(bool open)
{
    m_InputOpen = open;
    if (open) {
        m_InputText.clear();
        m_Caret = 0;
    }
    RedrawInput();
}

void CMessageWindow::RedrawInput()
{
    CInterfaceSurface* surface = m_Surfaces.empty() ? nullptr : m_Surfaces[0];
    if (surface == nullptr)
        return;
    if (!m_InputOpen) {
        surface->Show(false, false);
        return;
    }
    surface->Show(true, false);
    // The arrow keys move the caret without a range check and rely on this clamp: left at 0 gives
    // -1, which becomes 0 again here.
    m_Caret = std::clamp(m_Caret, 0, static_cast<int>(m_InputText.size()));
    surface->Clear();
    surface->DrawText(m_InputText.c_str(), RECT{0, 0, 783, 17}, 1, 0xFFFFFF, DT_NOPREFIX, true);
    const int x = Width(m_InputText.substr(0, static_cast<size_t>(m_Caret)));
    if (x < kMaxWidth) {
        if (CTextDC* dc = surface->GetDC()) {
            // The device context is filled in screen pixels, so the layout position is scaled
            // first; the caret stays one screen pixel wide at any resolution.
            const int px = m_Owner->ScaleXToScreen(x);
            dc->FillRect({px, 0, px + 1, m_Owner->ScaleYToScreen(16)}, 0xFFFFFF);
            surface->ReleaseDC();
        }
    }
}

void CMessageWindow::OnKeyDown(uint32_t key, int, int)
{
    if (!m_InputOpen)
        return;
    m_Handled = true;
    const size_t caret = static_cast<size_t>(m_Caret);
    switch (key) {
    case kKeyBack:
        if (m_Caret > 0) {
            m_InputText.erase(caret - 1, 1);
            --m_Caret;
        }
        break;
    case kKeyReturn:
        // The text is sent only in a network game with a host; the input closes either way.
        if (!m_InputText.empty() && g_gameFlow.IsNetworkGame() && m_Owner->GetHost() != nullptr)
            m_Owner->GetHost()->SendChat(m_InputText);
        OpenInput(false);
        return;
    case kKeyEscape: OpenInput(false); return;
    case kKeyEnd: m_Caret = static_cast<int>(m_InputText.size()); break;
    case kKeyHome: m_Caret = 0; break;
    case kKeyLeft: --m_Caret; break;
    case kKeyRight: ++m_Caret; break;
    case kKeyDelete:
        if (caret < m_InputText.size())
            m_InputText.erase(caret, 1);
        break;
    default: return;
    }
    RedrawInput();
}

void CMessageWindow::OnChar(uint32_t key, int, int)
{
    if (!m_InputOpen || key == 8 || key == 9 || key == 13 || key == 27)
        return;
    const size_t caret = static_cast<size_t>(std::clamp(m_Caret, 0, static_cast<int>(m_InputText.size())));
    // The result is built and measured first, so a character that would make the text too wide
    // leaves it unchanged.
    const std::string candidate = m_InputText.substr(0, caret) + static_cast<char>(key) + m_InputText.substr(caret);
    if (!m_Owner->IsCtrl() && m_InputText.size() < static_cast<size_t>(kMaxInput) && Width(candidate) < kMaxWidth) {
        m_InputText = candidate;
        ++m_Caret;
    }
    RedrawInput();
}
