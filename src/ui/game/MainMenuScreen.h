// The main menu, shown over the live main-menu zone: a version line, six button regions over the
// menu model (which plays an animation for the button under the mouse), rain and lightning at
// night; and the difficulty box that it asks before a new game.
#pragma once
#include <cstdint>

#include "ui/framework/MessageBoxScreen.h"

class CObject3D;

// Result codes of the boxes the menu pushes.
constexpr int kQuitConfirmed = 0x10001;
constexpr int kDifficultyOk = 0x20001;
constexpr int kCreditsClosed = static_cast<int>(0xCCCCCCCCu);

class CMainMenuScreen : public CInterfaceScreen {
public:
    static constexpr int kScreenId = 2;
    explicit CMainMenuScreen(CInterface3D* owner) : CInterfaceScreen(owner) {}

    bool Draw3D(CD3DVisualizator* visualizator) override;
    void Tick() override;
    void Create() override;
    void Destroy() override;
    void OnChildClosed(int code) override;
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnMouseMove(uint32_t keys, int x, int y) override;
    void OnKeyDown(uint32_t key, int repeat, int flags) override;

    void ShowVersion();
    // The animation sub id that a button region plays on the menu model (-1: the idle animation).
    static int HoverAnimation(int region);
    // The strike of a lightning check, from the five random words; false when r mod 41 is not 4.
    static bool LightningFrom(uint32_t r, uint32_t r1, uint32_t r2, uint32_t r3, uint32_t r4, float from[3],
                              float to[3]);

    int GetHoverIndex() const { return m_Hover; }
    bool IsRaining() const { return m_Rain; }
    bool IsDaytime() const { return m_Daytime; }
    float GetSavedEdgeFade() const { return m_SavedEdgeFade; }
    // The model's animation last chosen by a hover change: a sub id, 0 for the idle one, -1 before
    // the first change.
    int GetModelAnimation() const { return m_ModelAnimation; }
    // Tests and the harness start the menu with a known sky.
    static void SetRainDraw(int rain) { s_RainDraw = rain; }
    // The time (ms) after which the next look for lightning may come.
    static uint32_t GetNextLightning() { return s_NextLightning; }

private:
    CObject3D* MenuModel() const;

    // The width of the zone border's fade while the menu is shown.
    static constexpr float kMenuEdgeFade = 6.0f;

    int m_Hover = -1;
    // The border fade in force before the menu, put back by Destroy.
    float m_SavedEdgeFade = 0.0f;
    bool m_Rain = false;
    bool m_Daytime = false;
    float m_LastHour = 0.0f;
    int m_ModelAnimation = -1;
    // -1: drawn from the random generator; 0 or 1: as set.
    static int s_RainDraw;
    static uint32_t s_NextLightning;
};

class CDifficultyScreen : public CMessageBoxScreen {
public:
    explicit CDifficultyScreen(CInterface3D* owner);
    void Create() override;
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnKeyDown(uint32_t key, int repeat, int flags) override;

    // 0 the standard level, 1 the easy one.
    int GetChoice() const { return m_Choice; }

private:
    void Choose(int choice);
    void Accept();
    void Refuse();

    int m_Choice = 0;
    int m_MarkerX = 0;
    int m_RowY = 0;
};
