/*
 * Gives text panels a drawing target: fills, single-line text and upright lines go into one owned
 * interface surface, with a private font. Each drawing call takes the surface's context and
 * returns it, so the render lock is not kept between calls. Coordinates are passed on unscaled, as
 * surface pixels.
 */
#include "ui/framework/InterfaceTextCanvas.h"

#include "platform/Text.h"

namespace {

// COLORREF keeps red in the low byte, so 0x112233 becomes 0x332211.
COLORREF CanvasColour(uint32_t rgb) { return RGB((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255); }

} // namespace

CInterfaceTextCanvas::CInterfaceTextCanvas(CInterface3D* root, const RECT& layoutRect, int surfaceFlags,
                                           const char* fontName, int pointSize, CTextCanvas** tracker)
    : m_surface(root, layoutRect, surfaceFlags), m_font(CTextFont::CreatePointFont(pointSize, fontName)),
      m_tracker(tracker)
{
    if (m_tracker != nullptr)
        *m_tracker = this;
}

CInterfaceTextCanvas::~CInterfaceTextCanvas()
{
    // Another canvas may have taken over the tracker since; its pointer must stay.
    if (m_tracker != nullptr && *m_tracker == this)
        *m_tracker = nullptr;
}

void CInterfaceTextCanvas::FillRect(const RECT& rect, uint32_t colour)
{
    if (CTextDC* dc = m_surface.GetDC()) {
        dc->FillRect(rect, CanvasColour(colour));
        m_surface.ReleaseDC();
    }
}

void CInterfaceTextCanvas::DrawText(const std::string& text, const RECT& rect, uint32_t colour, bool alignRight)
{
    CTextDC* dc = m_surface.GetDC();
    if (dc == nullptr)
        return;
    CTextFont* previous = dc->SelectFont(m_font.get());
    dc->SetTextColor(CanvasColour(colour));
    dc->SetBkMode(TRANSPARENT);
    RECT r = rect;
    dc->DrawText(text.c_str(), -1, &r, DT_NOPREFIX | DT_SINGLELINE | (alignRight ? DT_RIGHT : DT_LEFT));
    dc->SelectFont(previous);
    m_surface.ReleaseDC();
}

int CInterfaceTextCanvas::MeasureText(const std::string& text)
{
    return m_font != nullptr ? m_font->GetTextExtent(text.data(), text.size()).cx : 0;
}

void CInterfaceTextCanvas::DrawLine(int x0, int y0, int, int y1, int width, uint32_t colour)
{
    // Centred on x0: width 3 at x0 = 10 fills columns 9 to 11.
    FillRect({x0 - width / 2, y0, x0 - width / 2 + width, y1}, colour);
}
