// The save and load screen: the save folders under "saves\" with their names, dates, places, game
// days and pictures; saving the running game into a new or an existing folder (save mode), loading
// or deleting one. Beside it, quick and automatic saves and loading without the screen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ui/framework/InterfaceScreen.h"
#include "ui/game/SaveGames.h"

class CModelView;
class CScrollBar;

// The screen closes with these; the escape menu closes itself on either.
constexpr int kSaveLoadClosed = 0x100001;
constexpr int kSaveLoadDone = 0x100002;

class CSaveLoadScreen : public CInterfaceScreen {
public:
    static constexpr int kVisibleLines = 16;
    CSaveLoadScreen(CInterface3D* owner, bool saveMode, bool sliding);

    bool Draw3D(CD3DVisualizator* visualizator) override;
    void DrawSurfaces() override;
    void Tick() override;
    void Create() override;
    bool TakesInput() const override { return !m_Sliding; }
    bool IsSaveMode() const { return m_SaveMode; }
    bool IsSliding() const { return m_Sliding; }
    void Destroy() override;
    void OnChildClosed(int code) override;
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnLButtonDblClk(uint32_t keys, int x, int y) override;
    void OnKeyDown(uint32_t key, int repeat, int flags) override;
    void OnChar(uint32_t key, int repeat, int flags) override;

    void Scan();
    void Select(int index);
    void DrawList();

    const std::vector<SSaveEntry>& GetEntries() const { return m_Entries; }
    int GetSelected() const { return m_Selected; }
    int GetScrollTop() const { return m_ScrollTop; }
    const std::string& GetEditName() const { return m_EditName; }
    bool IsEdited() const { return m_Edited; }
    int GetCaret() const { return m_Caret; }
    CScrollBar* GetScrollBar() const { return m_ScrollBar; }
    // The picture of the running game for line 0 in save mode (5-6-5, 256 x 192), or empty.
    const std::vector<uint8_t>& GetCapturedPicture() const { return m_Picture; }
    // Whether the preview shows a picture.
    bool IsPreviewShown() const;
    const class CI3DFigure* GetHighlight() const { return m_Highlight; }
    // The title plate: the tablet's save or load stone; its object is null without the tablet model.
    CModelView* GetTitle() const { return m_Title; }
    // The layout y at which the title plate stands now: sliding up from the escape menu's tablet,
    // or at its resting place.
    float TitleY() const;

private:
    // The selected save's picture (or, on line 0 in save mode, the running game's) in the preview.
    void ShowPreview();
    void Act();
    void SaveSelected();
    void LoadSelected();
    void AskDelete();
    void DeleteSelected();
    void PickLine(int index);
    bool IsOrdinaryLine() const;
    int TextWidth(const std::string& text) const;

    std::vector<SSaveEntry> m_Entries;
    int m_Selected = -1;
    int m_ScrollTop = 0;
    bool m_SaveMode;
    bool m_Sliding;
    float m_Slide = 0.0f;
    CScrollBar* m_ScrollBar = nullptr;
    std::vector<uint8_t> m_Picture;
    std::string m_EditName;
    bool m_Edited = false;
    int m_Caret = 0;
    int m_NextNumber = 1;
    class CInterfaceSurface* m_Text = nullptr;
    // The selection bar (a figure of the screen), hidden without a visible selected line.
    class CI3DFigure* m_Highlight = nullptr;
    class CInterfaceSurface* m_Preview = nullptr;
    CModelView* m_Title = nullptr;
};

// The quick and automatic saves of the in-game screens ("saveq", "savea", "saveb"); false when
// nothing was saved (a network game, too little disc space, or a failed save).
bool SaveGameWithInfo(const std::string& folder, bool renderFirst);
// Orders the load of the folder (nothing in a network game).
void LoadGameWithNotice(const std::string& folder);
