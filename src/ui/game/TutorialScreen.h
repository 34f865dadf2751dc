// The tutorial: a modal panel with a heading, a page counter, text blocks with optional pictures,
// highlight frames that pulse over parts of the screen below, and previous, close and next buttons.
// Its script is the text entry "tutorial " + name; the page it was closed on is remembered.
#pragma once
#include <string>
#include <vector>

#include "core/base/StringHelpers.h"
#include "ui/framework/InterfaceScreen.h"

class CTextManager;
class CTexture;

class CTutorialScreen : public CInterfaceScreen {
public:
    static constexpr COLORREF kHeadingColour = 0x82F5FF;
    static constexpr COLORREF kBodyColour = 0xBBF9FF;

    // script: opened from the script queue (the page is kept as the root's script tutorial position),
    // else a screen's own page (kept in the root's page map). Texts come from the given manager.
    CTutorialScreen(CInterface3D* owner, bool script, const std::string& name, int page, CTextManager* texts);

    void Create() override;
    void Destroy() override;
    void Tick() override;
    bool Draw3D(CD3DVisualizator* visualizator) override;
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnKeyDown(uint32_t key, int repeat, int flags) override;

    int GetPage() const { return m_Page; }
    int GetPageCount() const { return static_cast<int>(m_Headings.size()); }
    const std::string& GetTitle() const { return m_Title; }
    const RECT& GetPanel() const { return m_Panel; }
    int GetHighlightCount() const { return m_HighlightCount; }
    const std::vector<CI3DFigure*>& GetHighlights() const { return m_Highlights; }
    const std::vector<CI3DFigure*>& GetPictures() const { return m_Pictures; }
    CTexture* GetPictureTexture() const { return m_PictureTexture; }
    // Text blocks: the y at which each starts, in the text surface (layout units).
    const std::vector<int>& GetBlockTops() const { return m_BlockTops; }

private:
    bool ReadEntry(std::vector<std::string>& lines);
    std::string TutorText(const std::string& key, bool keyWhenMissing);
    void BuildPage();
    // The picture "tutorial_" + name in the index's cell of the picture texture, and its quad
    // centred on the layout point.
    void AddPicture(const std::string& picture, int index, int x, int y);
    void Close();

    bool m_Script;
    std::string m_Name;
    std::string m_Title;
    CStringArray m_Headings;
    int m_Page;
    CTextManager* m_Texts;
    std::vector<CI3DFigure*> m_Highlights;
    std::vector<CI3DFigure*> m_Pictures;
    CTexture* m_PictureTexture = nullptr;
    int m_HighlightCount = 0;
    float m_PulseTime = 0.0f;
    RECT m_Panel;
    std::vector<int> m_BlockTops;
};

// The builder the interface root opens tutorials with.
CInterfaceScreen* MakeTutorialScreen(CInterface3D* owner, bool script, const std::string& name, int page);
