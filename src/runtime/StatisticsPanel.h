// A small overlay that lists the statistics registry's lines in two columns, names on the left and
// values on the right, redrawn twice a second while the interface shows it.
#pragma once
#include <cstdint>
#include <memory>

#include "runtime/TextPanelHost.h"

class CStatisticsPanel {
public:
    static constexpr int kSurfaceKind = 5;
    static constexpr int kLineStep = 15;
    static constexpr int kLineHeight = 20;
    static constexpr uint32_t kRedrawInterval = 500;
    static constexpr uint32_t kShadowColour = 0x080808;
    static constexpr uint32_t kTextColour = 0xFFFFFF;

    void Create(CTextPanelHost* host);
    void SetRect(const RECT& layoutRect);
    void Show(bool on);
    // Once per interface frame, with the time in milliseconds.
    void Tick(uint32_t now);
    void Redraw();

    bool IsVisible() const { return m_visible; }
    const RECT& GetScreenRect() const { return m_screenRect; }
    const RECT& GetLayoutRect() const { return m_layoutRect; }

private:
    CTextPanelHost* m_host = nullptr;
    std::unique_ptr<CTextCanvas> m_surface;
    RECT m_screenRect{}, m_layoutRect{};
    bool m_visible = false;
    uint32_t m_lastRedraw = 0;
};
