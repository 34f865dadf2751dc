/*
 * Hosts the statistics panel on the interface root: screen size questions are passed on to the
 * root, text surfaces are made colour-keyed for it, and Draw hands the current time to the panel's
 * Tick.
 */
#include "ui/framework/StatisticsOverlay.h"

#include "platform/Time.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceTextCanvas.h"

CStatisticsOverlay::CStatisticsOverlay(CInterface3D* root) : m_root(root)
{
    panel.Create(this);
}

int CStatisticsOverlay::GetScreenWidth() const { return m_root->GetWidth(); }
int CStatisticsOverlay::GetScreenHeight() const { return m_root->GetHeight(); }

CTextCanvas* CStatisticsOverlay::CreateTextSurface(const RECT& layoutRect, int, const char* fontName, int pointSize)
{
    return new CInterfaceTextCanvas(m_root, layoutRect, SURFACE_COLORKEY, fontName, pointSize);
}

void CStatisticsOverlay::Draw()
{
    panel.Tick(platform::TimeGetTime());
}
