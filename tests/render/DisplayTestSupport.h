// Shared set-up of the display tests: fatal reports throw, boxes are answered silently, and the
// display drivers are put back to the software display afterwards.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/base/ReportError.h"
#include "platform/DDraw.h"
#include "platform/MessageBox.h"

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFatalReportsThrow(true);
        platform::SetMessageBoxHook([](const std::string&, const std::string&, uint32_t) { return IDOK; });
    }
    void TearDown() override
    {
        SetDisplayDrivers({});
        SetFatalReportsThrow(false);
        platform::SetMessageBoxHook(nullptr);
    }

    static DisplayDriverInfo Driver(uint32_t id, bool threeD, bool agp)
    {
        DisplayDriverInfo d = MakeSoftwareDriverInfo();
        d.primaryDisplay = false;
        d.guid = GUID{id, 0, 0, {}};
        d.description = "driver " + std::to_string(id);
        d.caps.dwCaps = threeD ? DDCAPS_3D : 0;
        d.caps.dwCaps2 = agp ? DDCAPS2_NONLOCALVIDMEM : 0;
        return d;
    }

    // The text of the fatal report that the call raises, or "" when none.
    template <class Fn>
    static std::string FatalText(Fn fn)
    {
        try {
            fn();
        } catch (const CFatalReport& report) {
            return report.what();
        }
        return "";
    }

    int window_ = 0;
};

// The number of levels of a texture surface's mip chain.
inline uint32_t TextureLevelCount(IDirectDrawSurface7* s)
{
    uint32_t n = 0;
    s->AddRef();
    while (s != nullptr) {
        ++n;
        DDSCAPS2 caps;
        caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
        IDirectDrawSurface7* next = nullptr;
        if (s->GetAttachedSurface(&caps, &next) != DD_OK)
            next = nullptr;
        s->Release();
        s = next;
    }
    return n;
}
