/*
 * Decides whether a point lies in a rectangle or convex polygon and runs the text box that belongs
 * to such an area. The region owns its tooltip and deletes it when it is replaced or when the
 * region goes. Update carries the tooltip from waiting through appearing to shown, and from
 * leaving to idle; the moves into waiting and leaving come from outside through SetState. The
 * surface is made when the wait ends and removed when leaving ends, and the drawing methods do
 * nothing while the tooltip is idle or waiting.
 */
#include "ui/framework/HotRegion.h"

#include <algorithm>
#include <cstdio>

#include "client/WorldClient.h"
#include "runtime/Settings.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"
#include "ui/framework/InterfaceTexts.h"

CTooltip::CTooltip(CInterface3D* owner, CHotRegion* region, const std::string& text, int highlightedLines, int action)
    : CInterfaceElement(owner), m_HighlightedLines(highlightedLines), m_Action(action), m_Region(region)
{
    // With no lines the waiting state falls straight back to idle, so such a tooltip never
    // appears.
    if (text.empty())
        return;
    SplitString(text, m_Lines, '\n');
    for (size_t i = 0; i < m_Lines.size(); ++i) {
        const bool last = i + 1 == m_Lines.size();
        // An empty line in the middle still takes a line's height.
        const SIZE size = owner->GetTextExtent(m_Lines[i].empty() && !last ? "w" : m_Lines[i].c_str(), 0);
        // The "w" measured in place of an empty line lends only its height; its width must not
        // widen the box.
        if (!m_Lines[i].empty() || last)
            m_Width = std::max(m_Width, static_cast<int>(size.cx));
        if (size.cy > 0) {
            m_LineHeight = size.cy;
            m_Height += size.cy;
        }
    }
    // Room for the margins that Redraw uses: 6 units on the left and right, 4 above and below.
    m_Width += 12;
    m_Height += 8;
}

bool CTooltip::Draw3D(CD3DVisualizator* visualizator)
{
    if (m_State == TOOLTIP_APPEARING || m_State == TOOLTIP_LEAVING || m_State == TOOLTIP_SHOWN)
        return CInterfaceElement::Draw3D(visualizator);
    return true;
}

void CTooltip::DrawSurfaces()
{
    if (m_State == TOOLTIP_APPEARING || m_State == TOOLTIP_LEAVING || m_State == TOOLTIP_SHOWN)
        CInterfaceElement::DrawSurfaces();
}

void CTooltip::SetText(const std::string& text)
{
    if (text.empty())
        return;
    m_Lines.clear();
    SplitString(text, m_Lines, '\n');
    // Before the surface exists there is nothing to repaint; the new lines are drawn when the
    // tooltip appears.
    if (!m_Surfaces.empty())
        Redraw();
}

void CTooltip::Update(int x, int y)
{
    const float elapsed = GetInterfaceTime();
    switch (m_State) {
    case TOOLTIP_WAITING: {
        const float delay = g_settings.toolTipTime;
        if (m_Lines.empty() || delay == 0.0f) {
            m_State = TOOLTIP_IDLE;
            break;
        }
        if (m_Timer < delay) {
            m_Timer += elapsed;
            break;
        }
        m_KeyName.clear();
        m_KeyLineWidth = 0;
        // The key name is looked up each time the tooltip is about to appear, so a key assigned
        // since the last time shows correctly.
        if (m_Action != 0 && m_Owner->GetHost() != nullptr) {
            m_KeyName = m_Owner->GetHost()->FindActionKeyName(m_Action);
            if (!m_KeyName.empty())
                m_KeyLineWidth = m_Owner->GetTextExtent((m_Lines[0] + "  ( " + m_KeyName + " )").c_str(), 0).cx + 12;
        }
        m_State = TOOLTIP_APPEARING;
        m_Timer = 0.0f;
        int ox = 24, oy = 24;
        // The offset is 24 screen pixels at any resolution. On a screen 1600 pixels wide it
        // becomes 24 * 800 / 1600 = 12 layout units.
        m_Owner->ScalePointToLayout(ox, oy);
        RECT box = {0, 0, std::max(m_Width, m_KeyLineWidth), m_Height};
        box.left += ox + x, box.right += ox + x, box.top += oy + y, box.bottom += oy + y;
        // Pushes the box back inside the right edge: a right side of 914 moves it 114 to the left.
        // A box wider than the layout then starts at 0 and keeps its width.
        if (box.right > 800) {
            const int shift = box.right - 800;
            box.left -= shift, box.right -= shift;
            if (box.left < 0)
                box.right -= box.left, box.left = 0;
        }
        if (box.bottom > 600) {
            // The shift is measured from the pointer, not from 600, so the box ends just above it
            // and does not cover it. With y = 590 and a box from 614 to 634 the shift is 44,
            // giving 570 to 590.
            const int shift = box.bottom - y;
            box.top -= shift, box.bottom -= shift;
            if (box.top < 0)
                box.bottom -= box.top, box.top = 0;
        }
        AddSurface(new CInterfaceSurface(m_Owner, box, SURFACE_COLORKEY | SURFACE_SHOWN));
        break;
    }
    case TOOLTIP_APPEARING:
        // The wait ended with the timer at 0, so the next Update goes directly to the shown state
        // and paints the text.
        if (m_Timer < 0.0f) {
            Redraw();
            m_Timer += elapsed;
        } else {
            m_State = TOOLTIP_SHOWN;
            m_Timer = 0.0f;
            Redraw();
        }
        break;
    case TOOLTIP_LEAVING:
        if (m_Timer > 0.0f) {
            Redraw();
            m_Timer -= elapsed;
        } else {
            m_State = TOOLTIP_IDLE;
            ClearFigures();
            ClearSurfaces();
        }
        break;
    default: break;
    }
}

void CTooltip::Redraw()
{
    if (m_Surfaces.empty())
        return;
    CInterfaceSurface* surface = m_Surfaces[0];
    surface->Fill(kBackground);
    surface->FrameRect(RECT{}, kFrame);
    RECT line = {6, 4, std::max(m_Width, m_KeyLineWidth) - 6, m_LineHeight + 4};
    for (size_t i = 0; i < m_Lines.size(); ++i) {
        std::string text = m_Lines[i];
        if (i == 0 && !m_KeyName.empty())
            text += "  ( " + m_KeyName + " )";
        // Lines are counted from the top: with m_HighlightedLines = 1 only the first gets the
        // highlight colour.
        surface->DrawText(text.c_str(), line, 0, static_cast<int>(i) < m_HighlightedLines ? kHighlight : kText, 0, false);
        line.top += m_LineHeight;
        line.bottom += m_LineHeight;
    }
}

CHotRegion::~CHotRegion() { delete m_Tooltip; }

void CHotRegion::SetRect(int left, int top, int right, int bottom)
{
    m_Points.clear();
    m_Rect = {left, top, right, bottom};
    m_Enabled = true;
    m_RectOnly = true;
}

void CHotRegion::AddPoint(int x, int y)
{
    if (m_Points.empty()) {
        m_Rect = {x, y, x, y};
    } else {
        m_Rect.left = std::min(m_Rect.left, x);
        m_Rect.top = std::min(m_Rect.top, y);
        m_Rect.right = std::max(m_Rect.right, x);
        m_Rect.bottom = std::max(m_Rect.bottom, y);
    }
    m_Points.push_back({x, y});
    // Fewer than three corners enclose no area, so the region stays disabled until the third
    // arrives.
    if (m_Points.size() >= 3)
        m_Enabled = true;
}

int CHotRegion::HitTest(int x, int y) const
{
    if (!m_Enabled)
        return 0;
    x -= m_OffsetX;
    y -= m_OffsetY;
    // The right and bottom edges are outside, so two regions that share an edge do not both claim
    // a point on it. For a polygon this is a quick test against its bounding box.
    if (x < m_Rect.left || x >= m_Rect.right || y < m_Rect.top || y >= m_Rect.bottom)
        return 0;
    if (m_RectOnly || m_Points.empty())
        return 1;
    const size_t n = m_Points.size();
    for (size_t i = 0; i < n; ++i) {
        const Point& a = m_Points[i];
        const Point& b = m_Points[(i + 1) % n];
        // With y growing downwards and clockwise corners, a point inside gives no negative product
        // for any edge. In the triangle (0,0), (10,0), (10,10) the point (2,8) gives 20 - 80 = -60
        // on the last edge and is outside. The products are 64-bit so that large coordinates do
        // not overflow.
        const int64_t cross = static_cast<int64_t>(b.x - a.x) * (y - a.y) - static_cast<int64_t>(b.y - a.y) * (x - a.x);
        if (cross < 0)
            return 0;
    }
    return 1;
}

void CHotRegion::SetTooltip(const std::string& text, int highlightedLines, int action)
{
    // Pointers from an earlier GetTooltip are dead after this. The new tooltip starts idle, so one
    // that was on the screen disappears.
    delete m_Tooltip;
    m_Tooltip = new CTooltip(m_Owner, this, text, highlightedLines, action);
}

void CHotRegion::SetTipTooltip(int tipNumber, int highlightedLines, int action)
{
    if (tipNumber == 0) {
        SetTooltip("", 1, 0);
        return;
    }
    char key[32];
    std::snprintf(key, sizeof key, "tip %d", tipNumber);
    SetTooltip(TipText(key), highlightedLines, action);
}

void CHotRegion::SetTooltipText(const std::string& text)
{
    if (m_Tooltip != nullptr)
        m_Tooltip->SetText(text);
}

bool CHotRegion::IsTooltipShown() const
{
    // A leaving tooltip still counts as shown, because it is still drawn.
    return m_Tooltip != nullptr && m_Tooltip->GetState() != TOOLTIP_IDLE && m_Tooltip->GetState() != TOOLTIP_WAITING;
}
