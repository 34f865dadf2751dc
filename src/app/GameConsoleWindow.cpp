/*
 * Ties the console model to this window, which is its panel host, and presents its canvas when
 * there is one.
 */
#include "app/GameConsoleWindow.h"

#include "ui/framework/InterfaceTextCanvas.h"

CGameConsoleWindow::CGameConsoleWindow(CInterface3D* root) : m_root(root)
{
    m_console = std::make_unique<CConsoleWindow>(this);
}

// The console goes first, while the host it was given is still whole.
CGameConsoleWindow::~CGameConsoleWindow() { m_console.reset(); }

CTextCanvas* CGameConsoleWindow::CreateTextSurface(const RECT& layoutRect, int, const char* fontName, int pointSize)
{
    return new CInterfaceTextCanvas(m_root, layoutRect, 0, fontName, pointSize, &m_canvas);
}

void CGameConsoleWindow::Draw()
{
    if (m_canvas != nullptr)
        m_canvas->Present();
}
