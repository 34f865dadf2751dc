/*
 * Builds a modal box and reports how it was answered. Create measures the title and text first,
 * since their heights decide where the surface text, background, frame and buttons go. Hot region
 * 0 means OK and 1 means Cancel, so the order in which regions are added matters. Mouse and
 * keyboard both end in Confirm or in closing with the result base combined with 2.
 */
#include "ui/framework/MessageBoxScreen.h"

#include <cstring>

#include "client/WorldClient.h"
#include "game/server/AppPaths.h"
#include "models/interface/I3DFigure.h"
#include "ui/framework/Controls.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"
#include "sound/Movie.h"

namespace {
std::string LookUpText(const char* key)
{
    // A std::string cannot be built from a null pointer, so a null key becomes an empty text.
    std::string text = key != nullptr ? key : "";
    if (CTextManager* texts = g_worldClient.GetTextManager())
        texts->GetText(text, text);
    return text;
}
} // namespace

// The input flag is removed because a const text cannot take the entered text back.
CMessageBoxScreen::CMessageBoxScreen(CInterface3D* owner, const char* titleKey, const char* textKey, int resultBase,
                                     int flags, int textFormat)
    : CInterfaceScreen(owner), m_Title(LookUpText(titleKey)), m_ResultBase(resultBase), m_Flags(flags & ~MB_BOX_INPUT),
      m_TextFormat(textFormat)
{
    m_Text = LookUpText(textKey);
}

CMessageBoxScreen::CMessageBoxScreen(CInterface3D* owner, const char* titleKey, char* buffer, int resultBase,
                                     int flags, int textFormat)
    : CInterfaceScreen(owner), m_Title(LookUpText(titleKey)), m_ResultBase(resultBase), m_Flags(flags),
      m_TextFormat(textFormat), m_Buffer(buffer)
{
    // In input mode the buffer holds the initial text, not a key, so it is not looked up. A
    // non-const pointer selects this constructor even without the flag, and is then treated as a
    // key.
    if ((m_Flags & MB_BOX_INPUT) == 0)
        m_Text = LookUpText(buffer);
}

void CMessageBoxScreen::Create()
{
    LoadTexture("saveload", 3, nullptr);
    CInterfaceSurface* surface = AddSurface(new CInterfaceSurface(m_Owner, RECT{200, 50, 600, 500}, SURFACE_COLORKEY));
    const bool input = (m_Flags & MB_BOX_INPUT) != 0;
    const int textFont = m_ResultBase == kQuitBoxBase ? 1 : 2;
    // Heights in layout units, measured as the drawing will lay the texts out.
    auto measure = [this](const std::string& text, int font, int width) {
        CTextFont* f = m_Owner->GetFont(font);
        if (f == nullptr)
            return 0;
        // One 32-bit pixel is enough to back this context, as DT_CALCRECT only measures and draws
        // nothing.
        std::vector<uint8_t> none(4);
        DDPIXELFORMAT format;
        format.dwRGBBitCount = 32;
        CTextDC dc(none.data(), 4, 1, 1, format);
        dc.SelectFont(f);
        RECT r = {0, 0, m_Owner->ScaleXToScreen(width), 0};
        const int pixels = dc.DrawText(text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
        return pixels * 600 / m_Owner->GetHeight();
    };
    const int c = measure(m_Title, 2, 370);
    const int t = input ? m_Owner->GetTextExtent("A", textFont).cy : measure(m_Text, textFont, 370);
    const int d = c + t;
    // Centres the box, 60 units taller than its texts, in the 550-unit band. With c = 20 and t =
    // 40, e is (550 - 120) / 2 = 215 and the box runs from 215 to 335.
    const int e = (550 - (d + 60)) / 2;
    m_Top = e;
    // The surface starts at layout (200, 50), so e - 35 here is e + 15 on the screen.
    surface->DrawText(m_Title.c_str(), RECT{15, e - 35, 385, 450}, 2, 0x31B3FF, DT_CENTER | DT_WORDBREAK, true);
    if (input) {
        m_EditBox = new CEditBox(m_Owner, 215, e + c + 30, 585, e + d + 30);
        m_EditBox->Configure(15, false, textFont, 50, 0xA7D7E4, 0x31B3FF);
        m_EditBox->SetText(m_Buffer != nullptr ? m_Buffer : "");
        AddChild(m_EditBox);
    } else {
        // On the screen this top is e + c + 30, the same as the edit box's in the other branch.
        surface->DrawText(m_Text.c_str(), RECT{15, e + c - 20, 385, 450}, textFont, 0xA7D7E4,
                          static_cast<uint32_t>(m_TextFormat) | DT_WORDBREAK, true);
    }
    if (CI3DFigure* back = AddEmptyFigure()) {
        back->BuildQuad(3.0f, 100.0f, 200, static_cast<float>(e), 600, static_cast<float>(e + d + 60), 0, 0, 256, 256);
        back->m_Texture = nullptr;
        back->SetFlatColour(0xA0000000u);
    }
    if (CI3DFigure* frame = AddEmptyFigure())
        frame->BuildBorderedQuad(3.0f, 100.0f, 195, static_cast<float>(e - 5), 605, static_cast<float>(e + d + 65), 5.0f, 2,
                                 254, 180, 249);
    const int b = e + d + 60;
    auto button = [&](int left, int u0, int u1, int tip) {
        if (CI3DFigure* figure = AddEmptyFigure())
            figure->BuildQuad(3.0f, 100.0f, static_cast<float>(left), static_cast<float>(b + 26), static_cast<float>(left + 74),
                              static_cast<float>(b + 74), u0, 2, u1, 50);
        CHotRegion* region = AddHotRegion();
        region->SetRect(left, b + 26, left + 74, b + 74);
        region->SetTipTooltip(tip, 1, 0);
    };
    // A single button is centred on 400, the middle of the box; a pair sits at 300 and 500. With
    // neither flag the last branch applies and the box gets a Cancel button.
    const bool ok = (m_Flags & MB_BOX_OK) != 0, cancel = (m_Flags & MB_BOX_CANCEL) != 0;
    if (ok && !cancel) {
        button(363, 81, 155, 50100);
    } else if (ok && cancel) {
        button(263, 81, 155, 50100);
        button(463, 160, 234, 50101);
    } else {
        AddHotRegion(); // never matches: index 0 always means OK
        button(363, 160, 234, 50101);
    }
}

void CMessageBoxScreen::Destroy()
{
    ClearFigures();
    ClearSurfaces();
}

void CMessageBoxScreen::Confirm()
{
    if (m_ResultBase == kQuitBoxBase) {
        // The quit box says goodbye with the exit movie itself; the program then only quits.
        PlayMovie(g_appPaths.cdromPath + "Movies\\Exit.bik", 0, 1, 0, 1, false, false);
        if (m_Owner->GetHost() != nullptr)
            m_Owner->GetHost()->QuitGame();
        return;
    }
    m_Owner->PlaySound("buttons\\messbox\\ok.wav", false);
    if ((m_Flags & MB_BOX_INPUT) != 0 && m_Buffer != nullptr && m_EditBox != nullptr) {
        const std::string& text = m_EditBox->GetText();
        // At most 50 bytes plus the terminator, which is why the buffer needs 51. It is filled
        // before the close, so whoever receives the result finds the text in place.
        const size_t n = std::min<size_t>(text.size(), 50);
        std::memcpy(m_Buffer, text.data(), n);
        m_Buffer[n] = '\0';
    }
    m_Owner->CloseTopScreen(m_ResultBase | 1);
}

void CMessageBoxScreen::OnLButtonDown(uint32_t keys, int x, int y)
{
    CInterfaceScreen::OnLButtonDown(keys, x, y);
    const int region = HotRegionAt(x, y);
    if (region == 1) {
        m_Owner->PlaySound("buttons\\messbox\\cancel.wav", false);
        m_Owner->CloseTopScreen(m_ResultBase | 2);
    } else if (region == 0) {
        Confirm();
    }
}

void CMessageBoxScreen::OnKeyDown(uint32_t key, int repeat, int flags)
{
    CInterfaceScreen::OnKeyDown(key, repeat, flags);
    // The base class sees the key first; one it has handled must not also close the box.
    if (m_Handled)
        return;
    // Enter (13) and Escape (27) work whatever buttons are shown, so Escape answers Cancel even in
    // a box with only OK.
    if (key == 13) {
        Confirm();
        m_Handled = true;
    } else if (key == 27) {
        m_Owner->PlaySound("buttons\\messbox\\cancel.wav", false);
        m_Owner->CloseTopScreen(m_ResultBase | 2);
        m_Handled = true;
    }
}
