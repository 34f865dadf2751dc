#include "app/GameConsoleWindow.h"

#include "platform/Text.h"
#include "ui/framework/InterfaceSurface.h"

namespace {

COLORREF ToColorRef(uint32_t rgb) { return RGB((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255); }

// A console surface: an interface surface with the console's font.
class CInterfaceTextCanvas : public CTextCanvas {
public:
    CInterfaceTextCanvas(CInterface3D* root, const RECT& layoutRect, const char* fontName, int pointSize,
                         CTextCanvas*& owner)
        : m_surface(root, layoutRect, 0), m_font(CTextFont::CreatePointFont(pointSize, fontName)), m_owner(owner)
    {
        m_owner = this;
    }
    ~CInterfaceTextCanvas() override
    {
        if (m_owner == this)
            m_owner = nullptr;
    }
    bool HasFont() const override { return m_font != nullptr; }
    void FillRect(const RECT& rect, uint32_t colour) override
    {
        if (CTextDC* dc = m_surface.GetDC()) {
            dc->FillRect(rect, ToColorRef(colour));
            m_surface.ReleaseDC();
        }
    }
    void DrawText(const std::string& text, const RECT& rect, uint32_t colour, bool alignRight) override
    {
        CTextDC* dc = m_surface.GetDC();
        if (dc == nullptr)
            return;
        CTextFont* previous = dc->SelectFont(m_font.get());
        dc->SetTextColor(ToColorRef(colour));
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
    void DrawLine(int x0, int y0, int x1, int y1, int width, uint32_t colour) override
    {
        // The console draws only its upright caret.
        (void)x1;
        FillRect({x0 - width / 2, y0, x0 - width / 2 + width, y1}, colour);
    }
    void Draw() { m_surface.Draw(); }

private:
    CInterfaceSurface m_surface;
    std::unique_ptr<CTextFont> m_font;
    CTextCanvas*& m_owner;
};

} // namespace

CGameConsoleWindow::CGameConsoleWindow(CInterface3D* root) : m_root(root)
{
    m_console = std::make_unique<CConsoleWindow>(this);
}

CGameConsoleWindow::~CGameConsoleWindow() { m_console.reset(); }

CTextCanvas* CGameConsoleWindow::CreateTextSurface(const RECT& layoutRect, int, const char* fontName, int pointSize)
{
    return new CInterfaceTextCanvas(m_root, layoutRect, fontName, pointSize, m_canvas);
}

void CGameConsoleWindow::Draw()
{
    if (auto* canvas = static_cast<CInterfaceTextCanvas*>(m_canvas))
        canvas->Draw();
}
