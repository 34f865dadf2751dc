/*
 * Builds a vertical and a horizontal scroll bar, a button that steps through texts, and a one-line
 * edit box. Mouse and key handlers change a control's state, and a setter or Redraw brings its
 * figures or surface in line at once. Owners poll the scroll bars and the button: a read hands
 * over the value and clears the change flag. Arrow presses and the wheel merely fill an
 * accumulator, which Tick turns into whole positions, so without Tick those two move nothing,
 * while a drag sets the position directly.
 */
#include "ui/framework/Controls.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "models/interface/I3DFigure.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"

namespace {
constexpr int kTextureFormat = 3;
constexpr uint32_t kVkBack = 0x08, kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25, kVkRight = 0x27, kVkDelete = 0x2E;
constexpr float kHalfPi = 1.5707964f;
} // namespace

// ---- Scroll bars ----

CScrollBar::CScrollBar(CInterface3D* owner, int left, int top, int right, int bottom, float depth, int range,
                       float step)
    : CInterfaceElement(owner), m_Range(range), m_Step(step), m_Depth(depth)
{
    LoadTexture("Scrollbar", kTextureFormat, nullptr);
    // Figure 0 is the groove, 1 the thumb, 2 and 3 the end pieces. Regions 0 and 1 are the arrows,
    // 2 the area the wheel works over. They must exist before Layout, which indexes the regions
    // unchecked.
    for (int i = 0; i < 4; ++i)
        AddEmptyFigure();
    for (int i = 0; i < 3; ++i)
        AddHotRegion();
    m_Changed = true;
    CScrollBar::Layout(RECT{left, top, right, bottom});
    CScrollBar::SetPos(0);
    m_Accumulator = 0.0f;
}

void CScrollBar::Layout(const RECT& r)
{
    m_Rect = r;
    m_BarLeft = r.right - 10;
    m_BarRight = r.right;
    // The track is where the thumb's centre travels. Its inset of 26 is 12 for the end piece plus
    // 14 for half the thumb, so at either limit the thumb touches the arrow without covering it.
    m_TrackTop = r.top + 26;
    m_TrackBottom = r.bottom - 26;
    const auto fr = [](int v) { return static_cast<float>(v); };
    if (CI3DFigure* f = Figure(0))
        f->BuildQuad(m_Depth, 100, fr(r.right - 8), fr(r.top + 4), fr(r.right - 2), fr(r.bottom - 4), 8, 4, 32, 252);
    if (CI3DFigure* f = Figure(1))
        f->BuildQuad(m_Depth - 0.1f, 100, fr(r.right - 10), fr(r.top), fr(r.right), fr(r.top + 28), 40, 8, 80, 120);
    if (CI3DFigure* f = Figure(2))
        f->BuildQuad(m_Depth, 100, fr(r.right - 10), fr(r.top), fr(r.right), fr(r.top + 12), 40, 176, 80, 128);
    if (CI3DFigure* f = Figure(3))
        f->BuildQuad(m_Depth, 100, fr(r.right - 10), fr(r.bottom - 12), fr(r.right), fr(r.bottom), 40, 128, 80, 176);
    m_HotRegions[0]->SetRect(r.right - 10, r.top, r.right, r.top + 12);
    m_HotRegions[1]->SetRect(r.right - 10, r.bottom - 12, r.right, r.bottom);
    m_HotRegions[2]->SetRect(r.left, r.top, r.right - 10, r.bottom);
    // SetPos returns early on an unchanged position. Setting -1 first makes it place the thumb
    // again on the moved track.
    const int position = m_Position;
    m_Position = -1;
    SetPos(position);
}

void CScrollBar::SetRange(int range)
{
    m_Range = std::max(range, 0);
    m_Changed = true;
    for (CI3DFigure* figure : m_Figures)
        figure->m_Visible = m_Range > 0 ? 1 : 0;
    // The old position goes through SetPos again and is clamped: at 8 in a range of 10, a new
    // range of 4 leaves it at 4.
    const int position = m_Position;
    m_Position = -1;
    SetPos(position);
}

// Reading clears the flag, so a change is reported to one reader; the position itself is valid
// either way.
bool CScrollBar::GetPos(int& position)
{
    position = m_Position;
    const bool changed = m_Changed;
    m_Changed = false;
    return changed;
}

void CScrollBar::SetPos(int p)
{
    p = std::clamp(p, 0, m_Range);
    // Flagged before the comparison, so setting the same position again still reports a change.
    m_Changed = true;
    if (p == m_Position)
        return;
    m_Position = p;
    const int length = m_TrackBottom - m_TrackTop;
    // Position to pixels: with a track of 200, a range of 50 and p = 10 the offset is 40. The
    // product is taken in 64 bits so that a large range can't overflow it.
    const int offset = m_Range != 0 ? static_cast<int>(static_cast<int64_t>(length) * p / m_Range) : 0;
    if (CI3DFigure* thumb = Figure(1))
        thumb->SetScreenPosition(static_cast<float>(m_BarLeft + 5), static_cast<float>(m_TrackTop + offset), m_Depth - 0.1f);
    m_Thumb = {m_BarLeft, m_TrackTop + offset - 14, m_BarLeft + 10, m_TrackTop + offset + 14};
}

void CScrollBar::OnLButtonDown(uint32_t, int x, int y)
{
    // The thumb rectangle is kept in layout units, so the test uses scaled copies; x and y stay as
    // they came for HotRegionAt.
    int lx = x, ly = y;
    m_Owner->ScalePointToLayout(lx, ly);
    if (lx >= m_Thumb.left && lx < m_Thumb.right && ly >= m_Thumb.top && ly < m_Thumb.bottom) {
        m_Owner->SetCaptureHandler(this);
        m_State = SCROLL_DRAG;
        // Distance from the thumb's centre to the press. OnMouseMove subtracts it, so the thumb
        // keeps its place under the pointer instead of jumping to centre on it.
        m_GrabX = lx - (m_Thumb.left + m_Thumb.right) / 2;
        m_GrabY = ly - (m_Thumb.top + m_Thumb.bottom) / 2;
        m_Handled = true;
        return;
    }
    const int region = HotRegionAt(x, y);
    if (region == 0 || region == 1) {
        m_Owner->SetCaptureHandler(this);
        m_State = region == 0 ? SCROLL_UP : SCROLL_DOWN;
        m_Accumulator = 0.0f;
        m_Handled = true;
    }
}

void CScrollBar::OnMouseMove(uint32_t, int x, int y)
{
    if (m_State == SCROLL_DRAG) {
        m_Owner->ScalePointToLayout(x, y);
        const int length = m_TrackBottom - m_TrackTop;
        // The inverse of the sum in SetPos: 43 below the track's top, with a length of 200 and a
        // range of 50, gives 10. A pointer beyond the track gives a value outside the range, which
        // SetPos clamps.
        if (length != 0)
            SetPos(static_cast<int>(static_cast<int64_t>(y - m_GrabY - m_TrackTop) * m_Range / length));
    }
    m_Handled = true;
}

void CScrollBar::OnLButtonUp(uint32_t, int, int)
{
    m_State = SCROLL_IDLE;
    // Capture is released only while this bar holds it, so another element's capture is left
    // alone.
    if (m_Owner->GetCaptureHandler() == this)
        m_Owner->SetCaptureHandler(nullptr);
    m_Accumulator = 0.0f;
    m_Handled = true;
}

void CScrollBar::Cancel()
{
    m_State = SCROLL_IDLE;
    if (m_Owner->GetCaptureHandler() == this)
        m_Owner->SetCaptureHandler(nullptr);
}

int CScrollBar::OnMouseWheel(uint32_t, int delta, int x, int y)
{
    if (HotRegionAt(x, y) != 2)
        return 0;
    // One wheel notch is 120, so it counts for m_Step positions. Turning forward gives a positive
    // delta and moves towards 0. The cast restores the sign of a 16-bit delta that arrived
    // zero-extended: 0xFF88 is -120.
    m_Accumulator -= static_cast<float>(static_cast<int16_t>(delta)) * m_Step / 120.0f;
    m_Handled = true;
    return 1;
}

void CScrollBar::Tick()
{
    // A held arrow runs at 16 * m_Step positions per unit of interface time, whatever the tick
    // rate.
    const float change = GetInterfaceTime() * m_Step * 16.0f;
    if (m_State == SCROLL_UP)
        m_Accumulator -= change;
    else if (m_State == SCROLL_DOWN)
        m_Accumulator += change;
    // Whole positions are taken out and the fraction waits for later ticks: at 0.4 a tick the
    // third reaches 1.2, moves one position and leaves 0.2.
    int count = 0;
    while (m_Accumulator >= 1.0f) {
        m_Accumulator -= 1.0f;
        ++count;
    }
    while (m_Accumulator <= -1.0f) {
        m_Accumulator += 1.0f;
        --count;
    }
    // Skipped at zero because SetPos would raise the change flag even without movement.
    if (count != 0)
        SetPos(m_Position + count);
}

CHorzScrollBar::CHorzScrollBar(CInterface3D* owner, int left, int top, int right, int bottom, float depth, int range,
                               float step)
    : CScrollBar(owner, left, top, right, bottom, depth, range, step)
{
    // The base constructor has already laid out an upright bar; the same figures and regions are
    // now rearranged. Position -1 is clamped to 0 by SetPos at the end of Layout.
    m_Horizontal = true;
    m_Position = -1;
    CHorzScrollBar::Layout(RECT{left, top, right, bottom});
}

// The inherited fields swap roles here: m_BarLeft to m_BarRight is the thumb's run, and m_TrackTop
// to m_TrackBottom is the thickness of the bar.
void CHorzScrollBar::Layout(const RECT& r)
{
    m_Rect = r;
    m_BarLeft = r.left + 26;   // the track's left
    m_TrackTop = r.bottom - 10; // the bar's top
    m_BarRight = r.right - 26;
    m_TrackBottom = r.bottom;
    // Built upright at the origin, then turned a quarter about the screen normal.
    CQuaternion turn;
    CQuaternion::SetAxisAngle(turn, CVector{0, 0, 1}, kHalfPi);
    auto place = [&](int i, float z, float w, float h, int ua, int va, int ub, int vb, float x, float y) {
        if (CI3DFigure* f = Figure(i)) {
            f->BuildQuad(z, 100, 0, 0, w, h, ua, va, ub, vb);
            f->m_LocalOrientation = turn;
            f->SetScreenPosition(x, y, z);
        }
    };
    const float fb = static_cast<float>(r.bottom);
    // Sizes are those before the turn: the 6 ends up as the height and the long side lies across.
    place(0, m_Depth, 6, static_cast<float>(r.right - r.left - 8), 8, 4, 32, 252, (r.left + r.right) / 2.0f, fb - 5);
    place(1, m_Depth - 0.1f, 10, 30, 40, 8, 80, 120, static_cast<float>(m_BarLeft), fb - 5);
    // After the turn the upright bar's top piece, figure 2, belongs at the right end and figure 3
    // at the left. The regions don't swap: 0 is still the end that lowers the position.
    place(2, m_Depth, 10, 12, 40, 176, 80, 128, static_cast<float>(r.right - 6), fb - 5);
    place(3, m_Depth, 10, 12, 40, 128, 80, 176, static_cast<float>(r.left + 6), fb - 5);
    m_HotRegions[0]->SetRect(r.left, r.bottom - 10, r.left + 12, r.bottom);
    m_HotRegions[1]->SetRect(r.right - 12, r.bottom - 10, r.right, r.bottom);
    m_HotRegions[2]->SetRect(r.left, r.top, r.right, r.bottom - 10);
    const int position = m_Position;
    m_Position = -1;
    SetPos(position);
}

void CHorzScrollBar::SetPos(int p)
{
    p = std::clamp(p, 0, m_Range);
    m_Changed = true;
    if (p == m_Position)
        return;
    m_Position = p;
    const int length = m_BarRight - m_BarLeft;
    // For a bar from 0 to 300 the run is 26 to 274, so position 1 of 4 gives an offset of 62 and a
    // thumb centred on x = 88.
    const int offset = m_Range != 0 ? static_cast<int>(static_cast<int64_t>(length) * p / m_Range) : 0;
    if (CI3DFigure* thumb = Figure(1))
        thumb->SetScreenPosition(static_cast<float>(m_BarLeft + offset), static_cast<float>(m_TrackTop + 5), m_Depth - 0.1f);
    m_Thumb = {m_BarLeft + offset - 14, m_TrackTop, m_BarLeft + offset + 14, m_TrackTop + 10};
}

void CHorzScrollBar::OnMouseMove(uint32_t, int x, int y)
{
    if (m_State == SCROLL_DRAG) {
        m_Owner->ScalePointToLayout(x, y);
        const int length = m_BarRight - m_BarLeft;
        if (length != 0)
            SetPos(static_cast<int>(static_cast<int64_t>(x - m_GrabX - m_BarLeft) * m_Range / length));
    }
    m_Handled = true;
}

// ---- Text button ----

CTextButton::CTextButton(CInterface3D* owner, int left, int top, int right, int bottom, const char* firstChoice)
    : CInterfaceElement(owner)
{
    m_Rect = {left, top, right, bottom};
    AddSurface(new CInterfaceSurface(owner, m_Rect, SURFACE_COLORKEY | SURFACE_SHOWN));
    // Must come before SetChoice, which reads the list without testing for an empty one.
    AddChoice(firstChoice);
    // A new button reports its first choice as a change.
    SetChoice(0);
}

// Null becomes an empty text, since a std::string can't be built from null. Adding a choice
// doesn't redraw the button.
void CTextButton::AddChoice(const char* text) { m_Choices.push_back(text != nullptr ? text : ""); }

// An index out of range falls back to choice 0. The change flag is raised even when the choice
// stays the same.
void CTextButton::SetChoice(int index)
{
    m_Choice = index >= 0 && index < static_cast<int>(m_Choices.size()) ? index : 0;
    CInterfaceSurface* surface = m_Surfaces[0];
    surface->Clear();
    const RECT whole = {0, 0, m_Rect.right - m_Rect.left, m_Rect.bottom - m_Rect.top};
    surface->DrawText(m_Choices[static_cast<size_t>(m_Choice)].c_str(), whole, 1, 0xA7D7E4, 0, true);
    m_Changed = true;
}

bool CTextButton::TakeChoiceChanged(int& choice)
{
    choice = m_Choice;
    const bool changed = m_Changed;
    m_Changed = false;
    return changed;
}

void CTextButton::OnLButtonDown(uint32_t, int, int)
{
    m_Owner->PlaySound("buttons\\messbox\\ok.wav", false);
    // Wraps round: with three choices, a press on index 2 returns to 0.
    SetChoice((m_Choice + 1) % static_cast<int>(m_Choices.size()));
}

// ---- Edit box ----

CEditBox::CEditBox(CInterface3D* owner, int left, int top, int right, int bottom) : CInterfaceElement(owner)
{
    m_Box = {left, top, right, bottom};
    m_Rect = m_Box;
    ClearSurfaces();
    AddSurface(new CInterfaceSurface(owner, m_Box, SURFACE_COLORKEY | SURFACE_SHOWN));
    Redraw();
    m_Enabled = true;
}

// The length limit is applied to typing only; text already in the box isn't shortened.
void CEditBox::Configure(int classes, bool centred, int font, int maxLength, COLORREF textColour, COLORREF caretColour)
{
    m_Classes = classes;
    m_Centred = centred;
    m_Font = font;
    m_MaxLength = maxLength;
    m_TextColour = textColour;
    m_CaretColour = caretColour;
    Redraw();
}

void CEditBox::SetText(const std::string& text)
{
    // Marks the text as untouched, so the first accepted character replaces it whole instead of
    // adding to it.
    m_Edited = false;
    m_Text = text;
    m_Changed = true;
    m_Caret = static_cast<int>(m_Text.size());
    Redraw();
}

void CEditBox::Redraw()
{
    // The arrow keys move the caret unchecked and rely on this clamp: Left at 0 gives -1, which
    // becomes 0 again.
    m_Caret = std::clamp(m_Caret, 0, static_cast<int>(m_Text.size()));
    CInterfaceSurface* surface = m_Surfaces.empty() ? nullptr : m_Surfaces[0];
    if (surface == nullptr)
        return;
    surface->Clear();
    const int width = m_Box.right - m_Box.left, height = m_Box.bottom - m_Box.top;
    // One asterisk per byte keeps the caret index valid for the masked text, and the widths below
    // are measured on what is shown.
    const std::string shown = m_Masked ? std::string(m_Text.size(), '*') : m_Text;
    surface->DrawText(shown.c_str(), RECT{0, 0, width, height}, m_Font, m_TextColour,
                      DT_NOPREFIX | (m_Centred ? DT_CENTER : 0), true);
    int x = m_Owner->GetTextExtent(shown.substr(0, static_cast<size_t>(m_Caret)).c_str(), m_Font).cx;
    // Centred text starts half its width left of the middle: in a box of 100, with text 40 wide
    // and 10 of it before the caret, x is 50 + 10 - 20 = 40.
    if (m_Centred)
        x = width / 2 + x - m_Owner->GetTextExtent(shown.c_str(), m_Font).cx / 2;
    if (x >= 0 && x < width) {
        if (CTextDC* dc = surface->GetDC()) {
            // The DC works in screen pixels. Adding 1 after scaling keeps the caret one pixel wide
            // at any resolution.
            const int px = m_Owner->ScaleXToScreen(x);
            dc->FillRect({px, 0, px + 1, m_Owner->ScaleYToScreen(height)}, m_CaretColour);
            surface->ReleaseDC();
        }
    }
}

// Acts on the first key after SetText and does nothing on later ones. Typing and deleting pass
// true and wipe the old text; caret keys pass false and keep it for correction.
void CEditBox::StartEditing(bool empty)
{
    if (m_Edited)
        return;
    m_Edited = true;
    if (empty) {
        m_Text.clear();
        m_Caret = 0;
        m_Changed = true;
    } else {
        m_Caret = static_cast<int>(m_Text.size());
    }
}

void CEditBox::OnKeyDown(uint32_t key, int, int)
{
    if (!m_Enabled)
        return;
    switch (key) {
    case kVkBack:
        // On untouched text this clears everything and puts the caret at 0, so the erase below is
        // skipped.
        StartEditing(true);
        if (m_Caret > 0) {
            m_Text.erase(static_cast<size_t>(m_Caret - 1), 1);
            --m_Caret;
            m_Changed = true;
        }
        break;
    case kVkDelete:
        StartEditing(true);
        if (m_Caret < static_cast<int>(m_Text.size())) {
            m_Text.erase(static_cast<size_t>(m_Caret), 1);
            m_Changed = true;
        }
        break;
    // On untouched text the caret first goes to the end, so Left in "abc" lands on 2, before the
    // last letter.
    case kVkLeft: StartEditing(false); --m_Caret; break;
    case kVkRight: StartEditing(false); ++m_Caret; break;
    case kVkHome: StartEditing(false); m_Caret = 0; break;
    case kVkEnd: StartEditing(false); m_Caret = static_cast<int>(m_Text.size()); break;
    default: return;
    }
    Redraw();
    m_Handled = true;
}

void CEditBox::OnChar(uint32_t key, int, int)
{
    // Backspace, Tab, Enter and Escape also arrive as characters. Backspace is dealt with in
    // OnKeyDown, and none of them may be inserted as text.
    if (!m_Enabled || key == 8 || key == 9 || key == 13 || key == 27 || m_Owner->IsCtrl())
        return;
    const auto c = static_cast<unsigned char>(key);
    int type = EDIT_OTHER;
    if (std::isdigit(c))
        type = EDIT_DIGITS;
    // Letters are the plain Latin ones: bytes of 0x80 and above count as other characters.
    else if ((c < 0x80 && std::isalpha(c)) || c == ' ')
        type = EDIT_LETTERS;
    else if (c == '.' || c == ':')
        type = EDIT_DOTS;
    // A character of a class not allowed leaves before StartEditing, so it can't wipe untouched
    // text.
    if ((m_Classes & type) == 0)
        return;
    StartEditing(true);
    m_Caret = std::clamp(m_Caret, 0, static_cast<int>(m_Text.size()));
    const std::string candidate =
        m_Text.substr(0, static_cast<size_t>(m_Caret)) + static_cast<char>(c) + m_Text.substr(static_cast<size_t>(m_Caret));
    // The size is tested before insertion: with a limit of 8, the eighth character still enters at
    // size 7. The whole candidate must also be narrower than the box, as the text doesn't scroll.
    // A character refused here still counts as handled.
    if (static_cast<int>(m_Text.size()) < m_MaxLength &&
        m_Owner->GetTextExtent(candidate.c_str(), m_Font).cx < m_Box.right - m_Box.left) {
        m_Text = candidate;
        ++m_Caret;
        m_Changed = true;
    }
    Redraw();
    m_Handled = true;
}
