// A surface that shows a rich-text document (see RichText.h), moved up by a scroll offset in twips
// (1440 to the inch, 15 to a pixel at our fixed 96 dots per inch). The credits scroll their pages
// through it: the text can start just below the window and scrolls until its last line has left
// the top. The surface's colour key is white, so the text shows without a background.
#pragma once
#include <cstdint>

#include "ui/framework/InterfaceSurface.h"
#include "ui/framework/RichText.h"

class CMappedResource;

class CRichEditWindow : public CInterfaceSurface {
public:
    // The clock answers the client time in ticks.
    using Clock = float (*)();
    CRichEditWindow(CInterface3D* owner, const RECT& layoutRect, Clock clock);

    void Draw() override;

    // Answers whether the archive had the entry.
    bool LoadFromArchive(CMappedResource& archive, const char* name);
    void StreamIn(const char* bytes, size_t size);
    // Speed in twips per client tick (0: standing); from below starts the text under the window.
    void StartScroll(float speed, bool fromBelow);

    bool IsScrolling() const { return m_Speed != 0.0f; }
    int GetScrollOffset() const { return m_ScrollOffset; }
    int GetEndOffset() const { return m_EndOffset; }
    int GetTextLength() const { return m_TextLength; }
    const CRichLayout& GetLayout() const { return m_Layout; }

    static constexpr int kTwipsPerPixel = 1440 / 96;

private:
    void Render();

    Clock m_Clock;
    float m_LastTime = 0.0f;
    int m_HorizontalOffset = 0;
    int m_ScrollOffset = 0;
    float m_Speed = 0.0f;
    // The part of a twip moved but not yet shown, so that slow scrolling at many frames a tick
    // still moves.
    float m_Carry = 0.0f;
    int m_TextLength = 0;
    int m_EndOffset = 0;
    CRichLayout m_Layout;
};
