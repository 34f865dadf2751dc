// A text surface of the interface for the developer panels (console, statistics): an interface surface
// with a font of its own, drawn on the next 2D pass when presented.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/TextPanelHost.h"
#include "ui/framework/InterfaceSurface.h"

class CInterface3D;
class CTextFont;

class CInterfaceTextCanvas : public CTextCanvas {
public:
    // `tracker`, when given, points at this canvas while it lives (the console draws through it).
    CInterfaceTextCanvas(CInterface3D* root, const RECT& layoutRect, int surfaceFlags, const char* fontName,
                         int pointSize, CTextCanvas** tracker = nullptr);
    ~CInterfaceTextCanvas() override;

    bool HasFont() const override { return m_font != nullptr; }
    void FillRect(const RECT& rect, uint32_t colour) override;
    void DrawText(const std::string& text, const RECT& rect, uint32_t colour, bool alignRight) override;
    int MeasureText(const std::string& text) override;
    // The panels draw only upright lines (the caret, the graph's bars).
    void DrawLine(int x0, int y0, int x1, int y1, int width, uint32_t colour) override;
    void Present() override { m_surface.Draw(); }

private:
    CInterfaceSurface m_surface;
    std::unique_ptr<CTextFont> m_font;
    CTextCanvas** m_tracker;
};
