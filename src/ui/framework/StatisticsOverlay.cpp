#include "ui/framework/StatisticsOverlay.h"

#include <memory>

#include "platform/Text.h"
#include "platform/Time.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"

namespace {

COLORREF PanelColour(uint32_t rgb) { return RGB((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255); }

// A text surface of the panel: an interface surface with the panel's own font.
class CStatisticsCanvas : public CTextCanvas {
public:
    CStatisticsCanvas(CInterface3D* root, const RECT& layoutRect, const char* fontName, int pointSize)
        : m_surface(root, layoutRect, SURFACE_COLORKEY), m_font(CTextFont::CreatePointFont(pointSize, fontName))
    {
    }
    bool HasFont() const override { return m_font != nullptr; }
    void FillRect(const RECT& rect, uint32_t colour) override
    {
        if (CTextDC* dc = m_surface.GetDC()) {
            dc->FillRect(rect, PanelColour(colour));
            m_surface.ReleaseDC();
        }
    }
    void DrawText(const std::string& text, const RECT& rect, uint32_t colour, bool alignRight) override
    {
        CTextDC* dc = m_surface.GetDC();
        if (dc == nullptr)
            return;
        CTextFont* previous = dc->SelectFont(m_font.get());
        dc->SetTextColor(PanelColour(colour));
        dc->SetBkMode(TRANSPARENT);
        RECT r = rect;
        dc->DrawText(text.c_str(), -1, &r, DT_NOPREFIX | DT_SINGLELINE | (alignRight ? DT_RIGHT : DT_LEFT));
        dc->SelectFont(previous);
        m_surface.ReleaseDC();
    }
    int MeasureText(const std::string& text) override
    {
        return m_font != nullptr ? m_font->GetTextExtent(text.data(), text.size()).cx : 0;
    }
    void DrawLine(int x0, int y0, int, int y1, int width, uint32_t colour) override
    {
        FillRect({x0 - width / 2, y0, x0 - width / 2 + width, y1}, colour);
    }
    void Present() override { m_surface.Draw(); }

private:
    CInterfaceSurface m_surface;
    std::unique_ptr<CTextFont> m_font;
};

} // namespace

CStatisticsOverlay::CStatisticsOverlay(CInterface3D* root) : m_root(root)
{
    panel.Create(this);
}

int CStatisticsOverlay::GetScreenWidth() const { return m_root->GetWidth(); }
int CStatisticsOverlay::GetScreenHeight() const { return m_root->GetHeight(); }

CTextCanvas* CStatisticsOverlay::CreateTextSurface(const RECT& layoutRect, int, const char* fontName, int pointSize)
{
    return new CStatisticsCanvas(m_root, layoutRect, fontName, pointSize);
}

void CStatisticsOverlay::Draw()
{
    panel.Tick(platform::TimeGetTime());
}
