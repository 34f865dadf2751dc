// The common controls: scroll bars (vertical and horizontal) drawn with interface figures from the
// "Scrollbar" texture, the text button that cycles through choices, and the one-line edit box.
// Positions are in the 800 x 600 layout.
#pragma once
#include <string>

#include "core/base/StringHelpers.h"
#include "ui/framework/InterfaceElement.h"

class CInterfaceSurface;

enum ScrollState { SCROLL_IDLE = 0, SCROLL_DRAG = 1, SCROLL_UP = 2, SCROLL_DOWN = 3 };

class CScrollBar : public CInterfaceElement {
public:
    CScrollBar(CInterface3D* owner, int left, int top, int right, int bottom, float depth, int range, float step);

    void Tick() override;
    // Virtual so that shared code reaches the horizontal version. While the CScrollBar constructor
    // itself runs, a call to SetPos or Layout still lands in the vertical one, because the derived
    // part does not exist yet.
    virtual void SetPos(int position);
    virtual void Layout(const RECT& rect);
    void SetRange(int range);
    int GetRange() const { return m_Range; }
    // Answers whether the position changed since the last call.
    bool GetPos(int& position);
    // Reads the position without reporting a change, so it can be called between two GetPos calls.
    int Position() const { return m_Position; }
    int GetScrollState() const { return m_State; }

    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnLButtonUp(uint32_t keys, int x, int y) override;
    void OnMouseMove(uint32_t keys, int x, int y) override;
    int OnMouseWheel(uint32_t keys, int delta, int x, int y) override;
    void Cancel() override;

protected:
    void BuildFigures(bool horizontal);
    // An index past the last figure gives null, so the result has to be tested before use. The
    // index must not be negative, since only the upper end is compared.
    CI3DFigure* Figure(int i) const { return i < static_cast<int>(m_Figures.size()) ? m_Figures[static_cast<size_t>(i)] : nullptr; }

    int m_Range = 0;
    float m_Step = 0.0f;
    // Position() returns -1 as long as no position has been stored here.
    int m_Position = -1;
    int m_BarLeft = 0, m_TrackTop = 0, m_BarRight = 0, m_TrackBottom = 0;
    RECT m_Thumb;
    int m_GrabX = 0, m_GrabY = 0;
    float m_Depth = 0.0f;
    // Starts true, so a change is pending before the thumb has ever moved.
    bool m_Changed = true;
    int m_State = SCROLL_IDLE;
    float m_Accumulator = 0.0f;
    bool m_Horizontal = false;
};

// Replaces only what depends on the direction. Tick, the button handlers, the wheel and Cancel
// come from CScrollBar, so a change to them there affects both kinds of bar.
class CHorzScrollBar : public CScrollBar {
public:
    CHorzScrollBar(CInterface3D* owner, int left, int top, int right, int bottom, float depth, int range, float step);
    void SetPos(int position) override;
    void Layout(const RECT& rect) override;
    void OnMouseMove(uint32_t keys, int x, int y) override;
};

class CTextButton : public CInterfaceElement {
public:
    CTextButton(CInterface3D* owner, int left, int top, int right, int bottom, const char* firstChoice);
    void AddChoice(const char* text);
    void SetChoice(int index);
    int GetChoice() const { return m_Choice; }
    bool TakeChoiceChanged(int& choice);
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    // The input handler's default turns a double click into OnLButtonDown. The empty body swallows
    // it, so the second press of a quick pair does not act as another click.
    void OnLButtonDblClk(uint32_t, int, int) override {}

private:
    CStringArray m_Choices;
    int m_Choice = 0;
    bool m_Changed = false;
};

// Character classes of an edit box.
constexpr int EDIT_DIGITS = 1;
// The classes are single bits and can be added: digits with dots is 1 + 8 = 9.
constexpr int EDIT_LETTERS = 2; // letters and the blank
constexpr int EDIT_OTHER = 4;
constexpr int EDIT_DOTS = 8;    // "." and ":"

class CEditBox : public CInterfaceElement {
public:
    CEditBox(CInterface3D* owner, int left, int top, int right, int bottom);
    void Configure(int classes, bool centred, int font, int maxLength, COLORREF textColour, COLORREF caretColour);
    void SetText(const std::string& text);
    const std::string& GetText() const { return m_Text; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    // A masked box shows a star for every character: passwords are never drawn in the clear.
    void SetMasked(bool masked)
    {
        // Only the drawing changes: GetText still returns the real characters. The redraw follows
        // at once because the picture already drawn shows the old form.
        m_Masked = masked;
        Redraw();
    }
    int GetCaret() const { return m_Caret; }
    bool IsChanged() const { return m_Changed; }
    // IsChanged leaves the flag set, so whoever acts on a change has to call this or it will see
    // the same change again.
    void ClearChanged() { m_Changed = false; }
    void OnKeyDown(uint32_t key, int repeat, int flags) override;
    void OnChar(uint32_t key, int repeat, int flags) override;
    void Redraw();

private:
    void StartEditing(bool empty);

    RECT m_Box;
    // 15 is 1 + 2 + 4 + 8, so every character class is accepted until Configure narrows it.
    int m_Classes = 15;
    bool m_Centred = false;
    int m_Font = 1;
    int m_MaxLength = 50;
    COLORREF m_TextColour = 0xFFFFFF;
    // A COLORREF holds red in its low byte, so this is red and not blue.
    COLORREF m_CaretColour = 0x0000FF;
    std::string m_Text;
    int m_Caret = 0;
    bool m_Edited = false;
    bool m_Enabled = true;
    bool m_Changed = false;
    bool m_Masked = false;
};
