/*
 * Paints a laid-out rich-text document into a surface and scrolls it by the clock. Loading parses
 * and lays out the bytes once; after that Draw moves the offset and repaints only while the speed
 * is not zero. Render also finds the end of the text and stops the scroll there.
 */
#include "ui/framework/RichEditWindow.h"

#include <cmath>

#include "core/resources/MappedResource.h"

namespace {
// The page is formatted this far below the window, as the text control does.
constexpr int kRichFormatMargin = 1000;
constexpr COLORREF kRichKeyColour = 0xFFFFFF;
} // namespace

CRichEditWindow::CRichEditWindow(CInterface3D* owner, const RECT& layoutRect, Clock clock)
    : CInterfaceSurface(owner, layoutRect, SURFACE_COLORKEY | SURFACE_SHOWN), m_Clock(clock)
{
    // The key is a pixel value of the surface's own format.
    if (CTextDC* dc = GetDC()) {
        dc->SetPixel(0, 0, kRichKeyColour);
        SetColorKey(dc->GetPixel(0, 0));
        dc->SetPixel(0, 0, 0);
        ReleaseDC();
    }
    Clear();
}

bool CRichEditWindow::LoadFromArchive(CMappedResource& archive, const char* name)
{
    uint32_t size = 0;
    uint8_t* bytes = archive.GetResource(name, &size);
    if (bytes != nullptr)
        StreamIn(reinterpret_cast<const char*>(bytes), size);
    archive.CloseFile(bytes);
    return bytes != nullptr;
}

void CRichEditWindow::StreamIn(const char* bytes, size_t size)
{
    const CRichDocument document = ParseRichText(bytes, size);
    m_TextLength = document.CharacterCount();
    m_Layout = CRichLayout(document, GetWidth());
    m_ScrollOffset = 0;
    Render();
}

void CRichEditWindow::StartScroll(float speed, bool fromBelow)
{
    m_EndOffset = 0;
    // A window 200 pixels high starts at -3000 twips, which Render turns into a top of +200
    // pixels.
    m_ScrollOffset = fromBelow ? -GetHeight() * kTwipsPerPixel : 0;
    m_Speed = speed;
    m_Carry = 0.0f;
    m_LastTime = m_Clock != nullptr ? m_Clock() : 0.0f;
}

void CRichEditWindow::Draw()
{
    if (m_Speed != 0.0f) {
        const float now = m_Clock != nullptr ? m_Clock() : m_LastTime;
        const float moved = (now - m_LastTime) * m_Speed + m_Carry;
        const float whole = std::trunc(moved);
        // With no carry, 2.5 twips move the text by 2 and leave 0.5 for the next frame.
        m_Carry = moved - whole;
        m_ScrollOffset += static_cast<int>(whole);
        m_LastTime = now;
        Render();
    }
    CInterfaceSurface::Draw();
}

void CRichEditWindow::Render()
{
    Clear();
    if (CTextDC* dc = GetDC()) {
        // Automatic text is black, as on paper.
        m_Layout.Draw(*dc, -m_HorizontalOffset / kTwipsPerPixel, -m_ScrollOffset / kTwipsPerPixel, 0);
        ReleaseDC();
    }
    const int height = GetHeight() * kTwipsPerPixel;
    const bool allFits = m_Layout.GetHeight() * kTwipsPerPixel <= m_ScrollOffset + height + kRichFormatMargin;
    // An end offset of zero or less counts as not yet found. For 6000 twips of text in a 3000-twip
    // window it is found at 2000, and the scroll stops past 2000 + 3000 + 1000 = 6000, the text's
    // height.
    if (m_EndOffset <= 0) {
        if (allFits)
            m_EndOffset = m_ScrollOffset;
    } else if (m_ScrollOffset > m_EndOffset + height + kRichFormatMargin) {
        // The last line has left the top of the window.
        m_Speed = 0.0f;
        m_EndOffset = 0;
    }
}
