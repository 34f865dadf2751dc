// The in-game menu pushed over the running game: save, load, resume, exit to the main menu and the
// options. It closes itself when a save/load or options screen opened from it closes.
#pragma once
#include "ui/framework/InterfaceScreen.h"

class CModelView;

class CEscMenuScreen : public CInterfaceScreen {
public:
    explicit CEscMenuScreen(CInterface3D* owner) : CInterfaceScreen(owner) {}

    void Create() override;
    void Destroy() override;
    void OnChildClosed(int code) override;
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnMouseMove(uint32_t keys, int x, int y) override;
    void OnKeyDown(uint32_t key, int repeat, int flags) override;

    int GetHoverIndex() const { return m_Hover; }
    // The stone tablet with its five places; null when the installation has no tablet model and
    // the places are flat plates.
    CModelView* GetTablet() const { return m_Tablet; }
    // The hover animation of a button region.
    static int HoverAnimation(int region);

private:
    int m_Hover = -1;
    CModelView* m_Tablet = nullptr;
};
