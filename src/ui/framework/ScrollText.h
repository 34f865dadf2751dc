// The multi-line text box with a vertical scroll bar at its right edge. The text carries its own
// formatting: 0x07 "F" d switches to font d (and breaks the line unless it opens the text), 0x07 "C"
// r g b sets the colour, a line feed breaks the line. Words are laid out into lines and justified.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "ui/framework/Controls.h"

struct CTextRun {
    enum Kind { FORMAT = 1, WORD = 2 };
    explicit CTextRun(Kind k) : kind(k) {}
    virtual ~CTextRun() = default;
    Kind kind;
};

struct CFormatRun : CTextRun {
    CFormatRun() : CTextRun(FORMAT) {}
    bool lineBreak = false;
    int font = 1;
    COLORREF colour = 0xA7D7E4;
};

struct CWordRun : CTextRun {
    CWordRun() : CTextRun(WORD) {}
    std::string word;
    int width = 0;
};

// Outside text (a unit's name, which a peer may choose) as it may enter a scrolling text: its
// control bytes, among them the symbol byte 0x07 and line feeds, become blanks.
std::string PlainScrollText(const std::string& text);

enum TextAlignment { ALIGN_RAGGED = 1, ALIGN_JUSTIFIED = 2 };

class ScrollText : public CScrollBar {
public:
    struct Line {
        int height = 0;
        int firstRun = 0;
    };

    ScrollText(CInterface3D* owner, const char* text, int left, int top, int right, int bottom, float depth);

    void SetText(const char* text);
    void AddText(const char* text);
    void Layout(const RECT& rect) override { SetRect(rect); }
    void SetRect(const RECT& rect);
    bool Draw3D(CD3DVisualizator* visualizator) override;
    void Redraw(int position);
    void SetAlignment(int alignment) { m_Alignment = alignment; }

    const std::vector<std::unique_ptr<CTextRun>>& GetRuns() const { return m_Runs; }
    const std::vector<Line>& GetLines() const { return m_Lines; }

private:
    // The next token from a byte position: its start and length, or false at the end.
    bool NextToken(const std::string& text, size_t& pos, size_t& start, size_t& length) const;
    void Parse(const char* text);
    void Relayout();
    int LineHeight(int font) const;

    RECT m_TextArea;
    std::vector<std::unique_ptr<CTextRun>> m_Runs;
    std::vector<Line> m_Lines;
    int m_Alignment = ALIGN_JUSTIFIED;
    bool m_Ready = false;
};
