// The interface's 2D sprite: a rectangle of the screen backed by one off-screen surface of the same
// pixel size, into which text, fills and frames are drawn through a device context, and which is
// blitted onto the render surface after the 3D pass. While hidden it can give up its surface and
// keep its pixels in ordinary memory (stored), so screens that are not on top hold no surfaces.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/DDrawTypes.h"
#include "platform/Text.h"

class CInterface3D;
class CDXDirectDrawSurface;

// Surface flags.
constexpr int SURFACE_COLORKEY = 1;    // blit with the source colour key
constexpr int SURFACE_WHOLESOURCE = 2; // the blit source is always the whole surface
constexpr int SURFACE_SHOWN = 4;

// Near black: pure black is the usual colour key.
constexpr COLORREF kTextShadowColour = 0x080808;

class CInterfaceSurface {
public:
    // The rectangle in layout units when scale is true, else in screen pixels.
    CInterfaceSurface(CInterface3D* owner, int left, int top, int right, int bottom, int flags, bool scale);
    CInterfaceSurface(CInterface3D* owner, const RECT& layoutRect, int flags);
    virtual ~CInterfaceSurface();
    CInterfaceSurface(const CInterfaceSurface&) = delete;
    CInterfaceSurface& operator=(const CInterfaceSurface&) = delete;

    virtual void Draw();

    void Show(bool show, bool storeWhenHidden);
    void SetResident(bool resident);
    // From layout units; the surface keeps its pixel size.
    void SetRect(int left, int top, int right, int bottom);
    void MoveTo(int x, int y);

    // The device context keeps the render lock until ReleaseDC; null without a surface.
    CTextDC* GetDC();
    void ReleaseDC();
    void Clear();
    void Fill(COLORREF colour);
    // An empty rectangle frames the whole surface; otherwise it is in layout units.
    void FrameRect(const RECT& rect, COLORREF colour);
    // Answers the drawn text's height in layout units.
    int DrawText(const char* text, const RECT& rect, int font, COLORREF colour, uint32_t format, bool shadow);
    // Answers how many lines the text wraps into, those not drawn included.
    int DrawWrappedText(const char* text, const RECT& firstLine, int maxLines, int font, COLORREF colour,
                        uint32_t format, bool shadow);
    // ARGB; 0 outside the surface or without one.
    uint32_t GetPixel(int x, int y);
    void CaptureScreen();
    // A new buffer of w x h pixels in 5-6-5, owned by the caller; empty without a surface.
    std::unique_ptr<uint16_t[]> ReadPixels16(int w, int h);
    void MakeGray();

    int GetFlags() const { return m_Flags; }
    void SetFlags(int flags) { m_Flags = flags; }
    bool IsShown() const { return (m_Flags & SURFACE_SHOWN) != 0; }
    bool IsResident() const { return m_Surface != nullptr; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    const RECT& GetRect() const { return m_Rect; }
    void SetColorKey(uint32_t key) { m_ColorKey = key; }
    CDXDirectDrawSurface* GetSurface() const { return m_Surface; }

    // Process-wide memory counters: bytes of live surfaces made here and bytes stored.
    static int s_AllocatedBytes;
    static int s_StoredBytes;

protected:
    CInterface3D* m_Owner;

private:
    void CreateSurface();
    static size_t CharLength(const std::string& text, size_t pos);
    int SurfacePitch() const;

    std::unique_ptr<CTextDC> m_DC;
    int m_Flags = 0;
    CDXDirectDrawSurface* m_Surface = nullptr; // counted
    int m_Width = 0, m_Height = 0;
    std::vector<uint8_t> m_Stored;
    int m_StoredSize = 0;
    RECT m_Rect;
    uint32_t m_ColorKey = 0;
    bool m_HoldsLock = false;
};
