// The DirectDraw side: the choice of driver, the flipping chain and its present, surfaces holding
// pictures, and pixel formats.
#include <cstring>

#include "core/base/GameException.h"
#include "render/DXDirectDraw.h"
#include "render/DXDirectDrawSurface.h"
#include "render/MMPHeader.h"
#include "render/PixelFormat.h"
#include "DisplayTestSupport.h"

namespace {

TEST_F(DisplayTest, FirstAgpDriverWinsElseTheLastWith3D)
{
    // Driver 2 has 3D but no AGP, and driver 1 has AGP but no 3D, so 3 is the first with both and
    // also comes before 4.
    SetDisplayDrivers({Driver(1, false, true), Driver(2, true, false), Driver(3, true, true), Driver(4, true, true)});
    CDXDirectDraw::EnumerateDrivers();
    ASSERT_EQ(CDXDirectDraw::GetDrivers().size(), 4u);
    EXPECT_EQ(CDXDirectDraw::FindHW3DDriver()->guid.Data1, 3u);

    // Driver 2 lacks 3D, so its AGP does not count. With no driver having both, the last one with
    // 3D is taken, which is 3 and not 1.
    SetDisplayDrivers({Driver(1, true, false), Driver(2, false, true), Driver(3, true, false)});
    CDXDirectDraw::EnumerateDrivers();
    EXPECT_EQ(CDXDirectDraw::FindHW3DDriver()->guid.Data1, 3u);

    SetDisplayDrivers({Driver(1, false, true)});
    CDXDirectDraw::EnumerateDrivers();
    EXPECT_EQ(FatalText([] { CDXDirectDraw::FindHW3DDriver(); }), "Can't find any driver with HW 3D.\n");
}

TEST_F(DisplayTest, DriversByIndex)
{
    SetDisplayDrivers({Driver(1, true, false), Driver(2, true, false)});
    CDXDirectDraw::EnumerateDrivers();
    EXPECT_EQ(CDXDirectDraw::GetDriverByIndex(0)->guid.Data1, 1u);
    EXPECT_EQ(CDXDirectDraw::GetDriverByIndex(1)->guid.Data1, 2u);
    // Negative indexes count back from the end of the list, where an end marker follows the
    // drivers: -1 lands on the marker and fails, -2 is the last driver.
    EXPECT_EQ(CDXDirectDraw::GetDriverByIndex(-2)->guid.Data1, 2u); // back past the end marker
    EXPECT_EQ(FatalText([] { CDXDirectDraw::GetDriverByIndex(2); }), "Can't find driver by index.\n");
    EXPECT_EQ(FatalText([] { CDXDirectDraw::GetDriverByIndex(-1); }), "Can't find driver by index.\n");
}

TEST_F(DisplayTest, FullScreenWithoutBackBufferRendersIntoThePrimary)
{
    auto* dd = new CDXDirectDraw();
    dd->AddRef();
    ASSERT_TRUE(dd->Create(&window_, nullptr, true, 640, 480, 16, 0, 0, false));
    // The value joins DDSCL_EXCLUSIVE, 0x10, and DDSCL_FULLSCREEN, 0x01. The window test below
    // expects DDSCL_NORMAL, 0x08.
    EXPECT_EQ(dd->m_CooperativeFlags, 0x11u);
    EXPECT_EQ(dd->m_RenderTarget->m_Surface, dd->m_Primary->m_Surface);
    EXPECT_EQ(dd->m_RenderTarget->m_BitsPerPixel, 16);
    const uint64_t presents = GetPresentCount();
    // With drawing going straight into the primary there is nothing to flip or copy, so Present
    // succeeds and the count stays the same.
    EXPECT_EQ(dd->Present(), 0);
    EXPECT_EQ(GetPresentCount(), presents);
    dd->Release();
}

TEST_F(DisplayTest, WindowWithBackBufferBlitsItToThePrimaryAtTheClientOrigin)
{
    auto* dd = new CDXDirectDraw();
    dd->AddRef();
    ASSERT_TRUE(dd->Create(&window_, nullptr, false, 40, 30, 32, 0, 1, true));
    EXPECT_EQ(dd->m_CooperativeFlags, 0x08u);
    ASSERT_NE(dd->m_RenderTarget->m_Surface, dd->m_Primary->m_Surface);
    EXPECT_EQ(dd->m_RenderTarget->m_Width, 40);
    EXPECT_EQ(dd->m_RenderTarget->m_Height, 30);
    EXPECT_NE(dd->m_RenderTarget->m_Surface->Caps() & DDSCAPS_VIDEOMEMORY, 0u);
    DDSURFACEDESC2 locked;
    ASSERT_EQ(dd->m_RenderTarget->m_Surface->Lock(nullptr, &locked, DDLOCK_WAIT), DD_OK);
    const uint32_t red = 0x00FF0000;
    // Writes the last pixel, column 39 of row 29, at four bytes a pixel. A row may be longer than
    // its 160 bytes of pixels, so the step between rows is the reported pitch.
    std::memcpy(static_cast<uint8_t*>(locked.lpSurface) + locked.lPitch * 29 + 4 * 39, &red, 4);
    // The surface has to be unlocked before Present, since a locked surface cannot be blitted.
    dd->m_RenderTarget->m_Surface->Unlock(nullptr);
    const uint64_t presents = GetPresentCount();
    EXPECT_EQ(dd->Present(), 0);
    EXPECT_EQ(GetPresentCount(), presents + 1);
    uint32_t shown = 0;
    IDirectDrawSurface7* primary = dd->m_Primary->m_Surface;
    // The primary has its own pitch, so the offset is worked out anew. Finding the last pixel at
    // the same place shows that the whole picture was copied, unshifted.
    std::memcpy(&shown, primary->Bits() + primary->Pitch() * 29 + 4 * 39, 4);
    EXPECT_EQ(shown, red);
    dd->Release();
}

TEST_F(DisplayTest, TooManyBackBuffersIsAProgrammersError)
{
    auto* dd = new CDXDirectDraw();
    dd->AddRef();
    ASSERT_TRUE(dd->Create(&window_, nullptr, false, 40, 30, 32, 0, 1, false));
    // This exception is thrown as a pointer, so FatalText, which catches CFatalReport, would let
    // it through. The handler owns the object and deletes it.
    try {
        dd->CreateSurfaces(11, false);
        ADD_FAILURE() << "no exception";
    } catch (CDXException* e) {
        EXPECT_STREQ(e->message,
                     "Probably, this is a PROGRAMMERS ERROR - too many back buffer surfaces requested (>10).\n");
        delete e;
    }
    // Called on the same object after the refused request, so this also shows that the failure
    // left it usable.
    dd->CreateSurfaces(5, false); // more than three only earns a trace
    EXPECT_NE(dd->m_RenderTarget, nullptr);
    EXPECT_EQ(FatalText([&] {
                  CDXDirectDrawSurface wrapper(dd, nullptr);
              }),
              "Creating DXDDSurface from empty DDSurface!\n");
    dd->Release();
}

TEST_F(DisplayTest, PixelFormatsDescribeTheirChannels)
{
    CPixelFormat f;
    DDPIXELFORMAT rgb565 = MakeRGBFormat(16, 0, 0xF800, 0x07E0, 0x001F);
    ASSERT_EQ(f.FromDDPixelFormat(&rgb565), 1);
    EXPECT_EQ(f.shift[CPixelFormat::RED], 11u);
    EXPECT_EQ(f.bits[CPixelFormat::RED], 5u);
    EXPECT_EQ(f.shift[CPixelFormat::GREEN], 5u);
    EXPECT_EQ(f.bits[CPixelFormat::GREEN], 6u);
    EXPECT_EQ(f.bits[CPixelFormat::BLUE], 5u);
    EXPECT_EQ(f.bits[CPixelFormat::ALPHA], 0u);
    // Each channel is shifted up to eight bits: red and blue 31 << 3 = 0xF8, green 63 << 2 = 0xFC.
    // Alpha is 0 because the format has no bits for it.
    EXPECT_EQ(f.ToARGB(0xFFFF), 0x00F8FCF8u); // the low bits are not filled
    EXPECT_EQ(f.FromARGB(0xFFFFFFFF), 0xFFFFu);

    DDPIXELFORMAT argb = MakeRGBFormat(32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF);
    ASSERT_EQ(f.FromDDPixelFormat(&argb), 1);
    EXPECT_EQ(f.shift[CPixelFormat::ALPHA], 24u);
    EXPECT_EQ(f.shift[CPixelFormat::BLUE], 0u);
    for (uint32_t bits : f.bits)
        EXPECT_EQ(bits, 8u);

    // Ten bits a channel are more than the eight of an ARGB colour, so the format is refused. The
    // red mask then reads 0, so nothing of the format described before is left there.
    DDPIXELFORMAT wide = MakeRGBFormat(32, 0, 0x3FF00000, 0xFFC00, 0x3FF);
    EXPECT_EQ(f.FromDDPixelFormat(&wide), 0);
    EXPECT_EQ(f.mask[CPixelFormat::RED], 0u);
    DDPIXELFORMAT depth = MakeZBufferFormat(16, 16, 0);
    EXPECT_EQ(f.FromDDPixelFormat(&depth), 0);
    EXPECT_EQ(f.FromDDPixelFormat(nullptr), 0);
}

TEST_F(DisplayTest, PicturesLoadInto32And16BitSurfacesOnly)
{
    auto* dd = new CDXDirectDraw();
    dd->AddRef();
    ASSERT_TRUE(dd->Create(&window_, nullptr, false, 40, 30, 32, 0, 1, false));
    const uint32_t pixels[4] = {0xFF102030, 0x80FFFFFF, 0x00000000, 0xFFFF0000};
    // Room for the header and four pixels of four bytes each.
    uint8_t picture[CMMPHeader::kSize + 16];
    ASSERT_EQ(WriteMMP8888(picture, sizeof picture, 2, 2, pixels), sizeof picture);

    auto* surface = new CDXDirectDrawSurface();
    surface->AddRef();
    // The wrapper has no surface yet, so it is given its owner by hand, and LoadPicture then makes
    // a surface of the picture's size.
    surface->m_Owner = dd;
    ASSERT_EQ(surface->LoadPicture(picture, sizeof picture, false), 1);
    EXPECT_EQ(surface->m_Width, 2);
    uint32_t first = 0;
    std::memcpy(&first, surface->m_Surface->Bits(), 4);
    EXPECT_EQ(first, 0xFF102030u);
    // A picture one byte short is refused with the same report as one of the wrong format.
    EXPECT_EQ(FatalText([&] { surface->LoadPicture(picture, sizeof picture - 1, false); }),
              "Can't load picture from non-8888 format.\n");
    surface->Release();

    DDSURFACEDESC2 desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = desc.dwHeight = 2;
    desc.ddpfPixelFormat = MakeRGBFormat(16, 0, 0xF800, 0x07E0, 0x001F);
    auto* wide = new CDXDirectDrawSurface();
    wide->AddRef();
    // This wrapper already has a 16-bit surface when the picture is loaded, so the pixels are
    // converted to its format.
    wide->CreateDDSurfaceFromDesc(dd, desc);
    ASSERT_EQ(wide->LoadPicture(picture, sizeof picture, false), 1);
    uint16_t last = 0;
    // One row down and two bytes in is the last pixel of the 2 by 2 picture. Its 0xFFFF0000 turns
    // into 31 << 11 = 0xF800, with the alpha dropped.
    std::memcpy(&last, wide->m_Surface->Bits() + wide->m_Surface->Pitch() + 2, 2);
    EXPECT_EQ(last, 0xF800);
    wide->Release();

    desc.ddpfPixelFormat = MakeRGBFormat(24, 0, 0xFF0000, 0xFF00, 0xFF);
    auto* deep = new CDXDirectDrawSurface();
    deep->AddRef();
    deep->CreateDDSurfaceFromDesc(dd, desc);
    EXPECT_EQ(FatalText([&] { deep->LoadPicture(picture, sizeof picture, false); }),
              "Can't load picture to 24bit surface! Only 32bit and 16bit supported\n");
    deep->Release();
    dd->Release();
}

} // namespace
