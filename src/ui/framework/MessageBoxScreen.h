// The modal question and notice box: a title, a text or a one-line input, and an OK button, a
// Cancel button or both. It closes itself with its result base combined with 1 (OK) or 2 (Cancel),
// which the screen below receives.
#pragma once
#include <string>

#include "ui/framework/InterfaceScreen.h"

class CEditBox;

// Box flags.
constexpr int MB_BOX_OK = 1;
constexpr int MB_BOX_CANCEL = 2;
constexpr int MB_BOX_INPUT = 4;
// The result base of the program's quit box.
constexpr int kQuitBoxBase = static_cast<int>(0xFFFF0000u);

class CMessageBoxScreen : public CInterfaceScreen {
public:
    // With MB_BOX_INPUT textKey is the caller's buffer of at least 51 bytes: the initial text, and
    // where OK writes the entered text.
    CMessageBoxScreen(CInterface3D* owner, const char* titleKey, const char* textKey, int resultBase, int flags,
                      int textFormat = 1);
    CMessageBoxScreen(CInterface3D* owner, const char* titleKey, char* buffer, int resultBase, int flags,
                      int textFormat = 1);

    void Create() override;
    void Destroy() override;
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnKeyDown(uint32_t key, int repeat, int flags) override;

    const std::string& GetTitle() const { return m_Title; }
    const std::string& GetText() const { return m_Text; }
    // A text made by the caller (a format filled in) in place of the text key's, before Create.
    void SetText(const std::string& text) { m_Text = text; }
    CEditBox* GetEditBox() const { return m_EditBox; }
    // The layout top of the box (the centring of the 550-unit band).
    int GetTop() const { return m_Top; }

private:
    void Confirm();

    std::string m_Title;
    std::string m_Text;
    int m_ResultBase;
    int m_Flags;
    int m_TextFormat;
    CEditBox* m_EditBox = nullptr;
    char* m_Buffer = nullptr;
    int m_Top = 0;
};
