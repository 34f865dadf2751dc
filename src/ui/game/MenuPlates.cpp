/*
 * Puts a bevelled, labelled surface over each listed entry of the menu rectangle table and hands
 * it to the screen. A plate is placed by its table rectangle, but everything drawn on it uses
 * coordinates that start at its own corner.
 */
#include "ui/game/MenuPlates.h"

#include <string>

#include "api/AppAPI.h"
#include "core/resources/TextManager.h"
#include "models/manager/MenuRects.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceScreen.h"
#include "ui/framework/InterfaceSurface.h"

void AddMenuPlates(CInterfaceScreen& screen, const int* rows, const char* const* labels, int count)
{
    CInterface3D* owner = screen.CInputHandler::GetOwner();
    for (int i = 0; i < count; ++i) {
        const RECT& r = g_MenuRects[rows[i]];
        // An empty or inverted rectangle gets no plate. Labels stay matched, as rows and labels
        // share the index i.
        if (r.right <= r.left || r.bottom <= r.top)
            continue;
        auto* plate = new CInterfaceSurface(owner, r, SURFACE_SHOWN);
        screen.AddSurface(plate);
        plate->Fill(0x2C4A5C);
        const int w = r.right - r.left, h = r.bottom - r.top;
        // A bevel: light above and left, dark below and right, and a thin inner line.
        plate->FrameRect(RECT{0, 0, w, h}, 0x8FB7C8);
        plate->FrameRect(RECT{1, 1, w - 1, h - 1}, 0x5E8597);
        plate->FrameRect(RECT{3, 3, w - 3, h - 3}, 0x1B2E3A);
        // The key itself is the starting text, so it is drawn when there is no text manager.
        std::string text = labels[i];
        if (CTextManager* texts = CAppAPI::GetTextManager())
            texts->GetText(labels[i], text);
        plate->DrawText(text.c_str(), RECT{0, 0, w, h}, 2, 0xA7D7E4, DT_CENTER | DT_VCENTER | DT_SINGLELINE, true);
    }
}
