/*
 * Keeps a text overlay on a surface borrowed from the panel host and fills it with the statistics
 * registry's entries. Create stores the host and sets the first rectangle, so it must come before
 * a useful SetRect or Show. Show makes or drops the surface, Tick times the redraws and presents,
 * and Redraw paints; without a surface, painting does nothing.
 */
#include "runtime/StatisticsPanel.h"

#include <algorithm>

#include "core/base/Statistics.h"
#include "platform/Time.h"

namespace {

constexpr int kPanelMinimumWidth = 100;
constexpr int kPanelMinimumHeight = 15;

} // namespace

void CStatisticsPanel::Create(CTextPanelHost* host)
{
    m_host = host;
    SetRect({10, 10, 290, 290});
}

void CStatisticsPanel::SetRect(const RECT& layoutRect)
{
    if (m_host == nullptr)
        return;
    RECT rect = m_host->ScaleRectToScreen(layoutRect);
    // The minimum is applied first and the screen size last, so on a screen narrower than the
    // minimum the screen wins. On a 1600-pixel screen the layout span 10 to 290 becomes 20 to 580,
    // 560 wide.
    const int width = std::min(std::max(rect.right - rect.left, kPanelMinimumWidth), m_host->GetScreenWidth());
    const int height = std::min(std::max(rect.bottom - rect.top, kPanelMinimumHeight), m_host->GetScreenHeight());
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
    m_screenRect = rect;
    m_layoutRect = m_host->ScaleRectToLayout(rect);
    // The surface was made for the old rectangle, so a visible panel drops it and makes a new one.
    if (m_visible) {
        Show(false);
        Show(true);
    }
}

void CStatisticsPanel::Show(bool on)
{
    m_visible = on;
    if (on && m_host != nullptr) {
        m_surface.reset(m_host->CreateTextSurface(m_layoutRect, kSurfaceKind, "Courier New", 90));
        m_lastRedraw = platform::TimeGetTime();
        Redraw();
    } else {
        m_surface.reset();
    }
}

void CStatisticsPanel::Tick(uint32_t now)
{
    // The unsigned difference stays right when the millisecond clock wraps round.
    if (now - m_lastRedraw > kRedrawInterval) {
        m_lastRedraw = now;
        Redraw();
    }
    if (m_visible && m_surface != nullptr)
        m_surface->Present();
}

void CStatisticsPanel::Redraw()
{
    if (m_surface == nullptr)
        return;
    CTextCanvas& canvas = *m_surface;
    const int width = m_screenRect.right - m_screenRect.left;
    const int height = m_screenRect.bottom - m_screenRect.top;
    canvas.FillRect({0, 0, width, height}, 0);
    // Lines 15 pixels apart, each in a 20-pixel rectangle; a line that starts inside the panel is drawn.
    RECT names{0, 0, width / 2, kLineHeight};
    RECT values{width / 2, 0, width, kLineHeight};
    for (const auto& [name, value] : GetStatistics().GetEntries()) {
        // With a height of 280, lines start at 0, 15 and so on to 270, which makes 19.
        if (names.top >= height)
            break;
        const auto shadow = [](RECT r) { return RECT{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1}; };
        canvas.DrawText(name, shadow(names), kShadowColour, false);
        canvas.DrawText(value, shadow(values), kShadowColour, false);
        canvas.DrawText(name, names, kTextColour, false);
        canvas.DrawText(value, values, kTextColour, false);
        for (RECT* r : {&names, &values}) {
            r->top += kLineStep;
            r->bottom += kLineStep;
        }
    }
}
