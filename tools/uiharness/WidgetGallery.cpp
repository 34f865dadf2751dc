/*
 * Builds a fixed sample screen that shows the framework's text styles, a choice button, an edit
 * box, scrolling text and a tooltip region side by side. Create lays everything out in an area of
 * 800 x 600, and Destroy clears the surfaces and hot regions again. Other code gets the screen
 * only through MakeWidgetGallery, which hides the class behind its base type.
 */
#include "uiharness/UiHarness.h"

#include "ui/framework/Controls.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/InterfaceScreen.h"
#include "ui/framework/InterfaceSurface.h"
#include "ui/framework/ScrollText.h"

namespace {

class CWidgetGallery : public CInterfaceScreen {
public:
    using CInterfaceScreen::CInterfaceScreen;

    void Create() override
    {
        m_Rect = {0, 0, 800, 600};
        CInterfaceSurface* title = AddSurface(new CInterfaceSurface(m_Owner, RECT{0, 0, 800, 120}, SURFACE_COLORKEY));
        title->FrameRect(RECT{}, 0x31B3FF);
        title->DrawText("Interface gallery", RECT{0, 10, 800, 40}, 2, 0xFFFFFF, DT_CENTER, true);
        title->DrawText("Normal text and values", RECT{20, 50, 390, 70}, 0, 0xA7D7E4, DT_LEFT, true);
        title->DrawText("Headings and caret", RECT{20, 75, 390, 95}, 1, 0x31B3FF, DT_LEFT, true);
        title->DrawText("Right-aligned 12.5", RECT{410, 50, 780, 70}, 1, 0xA7D7E4, DT_RIGHT, true);
        title->DrawWrappedText("A longer line that wraps at the blank nearest to the edge of its box", RECT{410, 75, 780, 95},
                               2, 0, 0xA7D7E4, DT_LEFT, false);

        auto* button = new CTextButton(m_Owner, 40, 150, 240, 175, "Difficulty: standard");
        // Gives the button a second caption beside the one from its constructor.
        button->AddChoice("Difficulty: easy");
        AddChild(button);
        auto* edit = new CEditBox(m_Owner, 40, 200, 300, 222);
        edit->Configure(15, false, 1, 50, 0xA7D7E4, 0x31B3FF);
        edit->SetText("Hero");
        AddChild(edit);
        // The literals are split because a hex escape takes in every hex digit that follows:
        // joined, "\x07" and "F2" would be read as one escape, and so would "\x40" and the "c" of
        // "coloured".
        auto* text = new ScrollText(m_Owner,
                                    "\x07" "F2Scrolling text\x07" "F1Words are laid out into lines of the box and justified, "
                                    "\x07" "C\xff\x40\x40" "coloured \x07" "C\xe4\xd7\xa7" "where the text asks for it.\n"
                                    "A line feed ends a paragraph; the last line of each stays ragged.",
                                    420, 150, 760, 300, 2.0f);
        AddChild(text);
        CHotRegion* region = AddHotRegion();
        region->SetRect(40, 250, 240, 290);
        region->SetTooltip("Tooltip\nappears after its delay", 1, 0);
        // Covers the same rectangle as the hot region, which makes the spot visible. Drawing on it
        // uses the surface's own coordinates, hence 0, 0, 200, 40.
        CInterfaceSurface* hot = AddSurface(new CInterfaceSurface(m_Owner, RECT{40, 250, 240, 290}, SURFACE_COLORKEY));
        hot->FrameRect(RECT{}, 0xA7D7E4);
        hot->DrawText("Rest the pointer here", RECT{0, 0, 200, 40}, 1, 0xA7D7E4, DT_CENTER | DT_VCENTER | DT_SINGLELINE,
                      true);
    }
    void Destroy() override
    {
        ClearSurfaces();
        ClearHotRegions();
    }
};

} // namespace

CInterfaceScreen* MakeWidgetGallery(CInterface3D* owner) { return new CWidgetGallery(owner); }
