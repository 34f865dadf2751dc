// The options screen: eleven groups of up to 14 rows, each an option bound to settings (a slider or
// an on/off button) or an action of the key bindings with its key. Volumes and the gamma ramp change
// while the screen is open; the rest, and the key map, reach the settings only by OK.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/KeyBindings.h"
#include "ui/framework/InterfaceScreen.h"

class CSettings;
class CHorzScrollBar;
class CTextButton;

constexpr int kOptionCount = 26;
constexpr int kOptionGroupCount = 11;
constexpr int kOptionRows = 14;
constexpr int kOptionsClosed = 0x110001;

struct SOptionInfo {
    const char* name;
    bool slider;
    int range; // sliders 0..range; buttons have two choices
    int group;
    int row;
};
extern const SOptionInfo g_options[kOptionCount];
extern const char* const g_optionGroups[kOptionGroupCount];

// The values the screen edits: one per option as the controls show it, and a copy of the key map.
struct COptionValues {
    std::array<int, kOptionCount> values{};
    int8_t keyMap[kKeyMapSize] = {};

    // Every option from its settings, the key map from the settings' map.
    void Load(const CSettings& settings);
    // Every option to its settings; the difficulty only outside network games.
    void Apply(CSettings& settings, bool networkGame) const;
    // The key bound to the action (the lowest code), or -1.
    int KeyOf(int action) const;
    // The action another than the given one that holds the key, or 0.
    int ConflictOf(int key, int action) const;
    // The action's old key is released, the key leaves the action that had it and joins this one.
    void Bind(int key, int action);
    // "<key name>  |   |" for a bound action, " |" for one without a key.
    std::string KeyText(int action) const;
};

class COptionsScreen : public CInterfaceScreen {
public:
    COptionsScreen(CInterface3D* owner, bool sliding);

    bool Draw3D(CD3DVisualizator* visualizator) override;
    void DrawSurfaces() override;
    void Tick() override;
    void Create() override;
    bool TakesInput() const override { return !m_Sliding; }
    void Destroy() override {}
    void OnChildClosed(int code) override;
    const char* GetTutorialName() override { return m_WaitingForKey ? nullptr : "options"; }
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnLButtonDblClk(uint32_t keys, int x, int y) override;
    void OnKeyDown(uint32_t key, int repeat, int flags) override;

    void SelectGroup(int group);
    void SelectRow(int row);
    // The selected action row's key: bound at once, or asked about first when another action has it.
    void BindKey(int key);
    void Apply();
    void Revert();

    COptionValues& Values() { return m_Values; }
    int GetGroup() const { return m_Group; }
    int GetRow() const { return m_Row; }
    bool IsWaitingForKey() const { return m_WaitingForKey; }
    // The action in the row of the shown group, or 0.
    int ActionInRow(int row) const { return m_Rows[static_cast<size_t>(row)].action; }
    // The title plate: the tablet's options stone; its object is null without the tablet model.
    class CModelView* GetTitle() const { return m_Title; }
    // The layout y of the title plate: sliding up from the escape menu's tablet, or at rest.
    float TitleY() const;
    int OptionInRow(int row) const { return m_Rows[static_cast<size_t>(row)].option; }
    CTextButton* GetButton(int option) const { return m_Buttons[static_cast<size_t>(option)]; }

private:
    struct SRow {
        int option = -1;
        int action = 0;
        bool Empty() const { return option < 0 && action == 0; }
    };
    void Draw();
    void ShowControls();
    void StepRow(int direction);
    void ApplyLive(int option);
    void AdvanceButton(int option);

    COptionValues m_Values;
    std::array<SRow, kOptionRows> m_Rows{};
    std::array<CHorzScrollBar*, kOptionCount> m_Sliders{};
    std::array<CTextButton*, kOptionCount> m_Buttons{};
    std::array<class CI3DFigure*, kOptionGroupCount> m_GroupButtons{};
    int m_Group = 0;
    int m_Row = 0;
    bool m_WaitingForKey = false;
    bool m_Sliding;
    float m_Slide = 0.0f;
    int m_PendingKey = -1;
    bool m_ShadowsChanged = false;
    class CInterfaceSurface* m_Text = nullptr;
    class CI3DFigure* m_Highlight = nullptr;
    class CModelView* m_Title = nullptr;
};
