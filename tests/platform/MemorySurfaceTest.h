// A fixture for tests of the display layer: a display object of its own and memory surfaces of any
// size, format and kind.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/DDraw.h"

class MemorySurfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(DirectDrawCreateEx(nullptr, &dd_), DD_OK);
        dd_->SetCooperativeLevel(this, DDSCL_NORMAL);
    }
    void TearDown() override { dd_->Release(); }

    static DDPIXELFORMAT Argb() { return MakeRGBFormat(32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF); }

    IDirectDrawSurface7* Surface(int w, int h, const DDPIXELFORMAT& format, uint32_t caps = DDSCAPS_OFFSCREENPLAIN)
    {
        DDSURFACEDESC2 desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = static_cast<uint32_t>(w);
        desc.dwHeight = static_cast<uint32_t>(h);
        desc.ddpfPixelFormat = format;
        desc.ddsCaps.dwCaps = caps;
        IDirectDrawSurface7* s = nullptr;
        EXPECT_EQ(dd_->CreateSurface(&desc, &s), DD_OK);
        return s;
    }

    IDirectDraw7* dd_ = nullptr;
};
