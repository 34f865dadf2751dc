// Clickable areas of an element, a rectangle or a convex polygon (corners clockwise on the screen)
// in layout units, each with an optional tooltip: a framed text box that appears near the pointer
// after it rested on the region for the "ToolTip Time" and goes when it leaves.
#pragma once
#include <string>
#include <vector>

#include "core/base/StringHelpers.h"
#include "ui/framework/InterfaceElement.h"

class CHotRegion;

enum TooltipState { TOOLTIP_IDLE = 0, TOOLTIP_WAITING = 1, TOOLTIP_APPEARING = 2, TOOLTIP_LEAVING = 3, TOOLTIP_SHOWN = 4 };

class CTooltip : public CInterfaceElement {
public:
    static constexpr COLORREF kBackground = 0x001C2B;
    static constexpr COLORREF kFrame = 0x31B3FF;
    static constexpr COLORREF kHighlight = 0x31B3FF;
    static constexpr COLORREF kText = 0xA7D7E4;

    CTooltip(CInterface3D* owner, CHotRegion* region, const std::string& text, int highlightedLines, int action);

    bool Draw3D(CD3DVisualizator* visualizator) override;
    void DrawSurfaces() override;
    void SetText(const std::string& text);
    // The state machine, with the pointer in layout units.
    void Update(int x, int y);
    void Redraw();

    int GetState() const { return m_State; }
    void SetState(int state) { m_State = state; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    const CStringArray& GetLines() const { return m_Lines; }

private:
    CStringArray m_Lines;
    int m_LineHeight = 0;
    int m_KeyLineWidth = 0;
    int m_HighlightedLines = 0;
    int m_Action = 0;
    std::string m_KeyName;
    // The region that owns the tooltip; nothing of the tooltip's own reads it back.
    [[maybe_unused]] CHotRegion* m_Region;
    int m_Width = 0;
    int m_Height = 0;
    float m_Timer = 0.0f;
    int m_State = TOOLTIP_IDLE;
};

class CHotRegion {
public:
    explicit CHotRegion(CInterface3D* owner) : m_Owner(owner) {}
    ~CHotRegion();
    CHotRegion(const CHotRegion&) = delete;
    CHotRegion& operator=(const CHotRegion&) = delete;

    void SetRect(int left, int top, int right, int bottom);
    void AddPoint(int x, int y);
    // Layout units; 1 inside.
    int HitTest(int x, int y) const;
    void SetTooltip(const std::string& text, int highlightedLines, int action);
    // Text from the entry "tip %d"; number 0 gives a tooltip that never appears.
    void SetTipTooltip(int tipNumber, int highlightedLines, int action);
    void SetTooltipText(const std::string& text);
    bool IsTooltipShown() const;
    CTooltip* GetTooltip() const { return m_Tooltip; }
    void SetOffset(int x, int y) { m_OffsetX = x, m_OffsetY = y; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    const RECT& GetRect() const { return m_Rect; }

private:
    CInterface3D* m_Owner;
    struct Point {
        int x, y;
    };
    std::vector<Point> m_Points;
    RECT m_Rect;
    bool m_RectOnly = false;
    bool m_Enabled = false;
    int m_OffsetX = 0, m_OffsetY = 0;
    CTooltip* m_Tooltip = nullptr;
};
