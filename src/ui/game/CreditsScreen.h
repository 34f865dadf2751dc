// The credits: a background video and, over it, the rich-text pages of "outro.res" in the order of
// its script "credits.scr", some standing for a time, some scrolling up under a title. From the main
// menu ("Titles") they close back to it; at the end of the game ("Crdt", screen 8) they leave for
// the main menu through the game flow.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/resources/MappedResource.h"
#include "ui/framework/InterfaceScreen.h"

class CBinkVideo;
class CRichEditWindow;
class CInterfaceSurface;

struct CCreditsPage {
    bool scrolling = false;
    float number = 0.0f; // the scroll speed (twips per tick), or the standing time in client ticks
    std::string title;
    std::string text;    // the rich-text entry of the archive
};

// One page per line: "#scroll" (any case) or anything else, a number, the text entry, the title;
// fields are cut at every single blank and carriage returns are dropped first.
std::vector<CCreditsPage> ParseCreditsScript(const char* bytes, size_t size);

class CCreditsScreen : public CInterfaceScreen {
public:
    static constexpr int kScreenId = 8;
    CCreditsScreen(CInterface3D* owner, bool fromMenu, const char* name);
    ~CCreditsScreen() override;

    bool Draw3D(CD3DVisualizator* visualizator) override;
    void Create() override;
    void Destroy() override;
    void OnChildClosed(int code) override;
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnKeyDown(uint32_t key, int repeat, int flags) override;

    const std::vector<CCreditsPage>& GetPages() const { return m_Pages; }
    // The next page to show; GetPages().size() once all have been shown.
    size_t GetCurrentPage() const { return m_Current; }
    bool IsDone() const { return m_Done; }
    // Whether the background video still runs.
    bool IsVideoPlaying() const { return m_VideoOpen; }
    CRichEditWindow* GetTextWindow() const { return m_Text; }
    CInterfaceSurface* GetTitleSurface() const { return m_Title; }

private:
    void Leave();

    bool m_FromMenu;
    std::string m_Name;
    std::vector<CCreditsPage> m_Pages;
    size_t m_Current = 0;
    float m_EndTime = 0.0f;
    bool m_Done = false;
    bool m_Left = false;
    CMappedResource m_Archive;
    CRichEditWindow* m_Text = nullptr;
    CInterfaceSurface* m_Title = nullptr;
    std::unique_ptr<CBinkVideo> m_Video;
    bool m_VideoOpen = false;
    uint32_t m_SavedClearColour = 0;
};
