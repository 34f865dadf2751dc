// The statistics panel as the interface root shows it: the root makes the panel when it is created,
// gives it surfaces of its own and draws it after the screens in every 2D pass.
#pragma once
#include "runtime/StatisticsPanel.h"
#include "runtime/TextPanelHost.h"

class CInterface3D;

class CStatisticsOverlay : public CTextPanelHost {
public:
    explicit CStatisticsOverlay(CInterface3D* root);
    int GetScreenWidth() const override;
    int GetScreenHeight() const override;
    CTextCanvas* CreateTextSurface(const RECT& layoutRect, int kind, const char* fontName, int pointSize) override;
    // Once per 2D pass: the panel redraws when due and, shown, is put on the screen.
    void Draw();

    CStatisticsPanel panel;

private:
    CInterface3D* m_root;
};
