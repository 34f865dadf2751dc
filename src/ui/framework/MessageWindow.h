// The chat and event lines of a network game at the top left of the screen, and the chat input
// line at the bottom. Lines arrive tagged: "^" and a digit 0-7 set the colour of what follows. Each
// line is a small sprite that lives 20 seconds; at most 12 are kept.
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "ui/framework/InterfaceElement.h"

class CInterfaceSurface;

struct CMessageLine {
    std::string plain;
    std::string tagged;
    uint32_t time = 0;
    std::unique_ptr<CInterfaceSurface> surface;
};

class CMessageWindow : public CInterfaceElement {
public:
    static constexpr int kMaxLines = 12;
    static constexpr uint32_t kLifetime = 20000;
    static constexpr int kMaxWidth = 780;
    static constexpr int kMaxInput = 200;

    explicit CMessageWindow(CInterface3D* owner);
    ~CMessageWindow() override;

    void AddMessage(const char* tagged);
    void OpenInput(bool open);
    bool IsInputOpen() const { return m_InputOpen; }
    void ExpireLines();
    void Clear();
    void Tick() override { ExpireLines(); }
    void DrawSurfaces() override;
    void OnKeyDown(uint32_t key, int repeat, int flags) override;
    void OnChar(uint32_t key, int repeat, int flags) override;

    const std::list<CMessageLine>& GetLines() const { return m_Lines; }
    const std::string& GetInputText() const { return m_InputText; }
    int GetCaret() const { return m_Caret; }
    static COLORREF ColourOfCode(int digit);

private:
    void RedrawInput();
    int Width(const std::string& text) const;

    std::list<CMessageLine> m_Lines;
    bool m_InputOpen = false;
    std::string m_InputText;
    int m_Caret = 0;
};
