// The headless interface harness over the sample installation (build/.../game), for the tests that
// draw its screens: fatal reports are caught, the frames go into a folder of the test's own, and
// the process's paths and settings are put back when the test ends.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "client/WorldClient.h"
#include "game/server/AppPaths.h"
#include "runtime/Settings.h"
#include "support/QuietFatalReports.h"
#include "support/TempDir.h"
#include "uiharness/UiHarness.h"

class SampleHarnessTest : public ::testing::Test {
protected:
    // The display's bits a pixel; a test that reads colours finely draws in 32.
    virtual int PixelBits() const { return 16; }

    void SetUp() override
    {
        m_KeptPaths = g_appPaths;
        m_KeptSettings = g_settings;
        std::string error;
        ASSERT_TRUE(harness.Start(800, 600, out.Path(), error, PixelBits())) << error;
        ASSERT_TRUE(Run(std::string("installation ") + BRANTOVELLE_GAME_DIR));
    }
    void TearDown() override
    {
        KeepFrames();
        harness.Stop();
        g_worldClient.tick = 0;
        g_appPaths = m_KeptPaths;
        g_settings = m_KeptSettings;
    }

    // Script lines for the harness; the failure names the bad line.
    ::testing::AssertionResult Run(const std::string& script)
    {
        std::istringstream lines(script);
        std::string error;
        if (harness.RunScript(lines, error))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << error;
    }

    // With BRANTOVELLE_FRAME_DIR naming a folder, the test's frames are copied there under the
    // test's name, for a person to look at before a checksum is pinned again.
    void KeepFrames() const
    {
        const char* folder = std::getenv("BRANTOVELLE_FRAME_DIR");
        if (folder == nullptr || *folder == '\0')
            return;
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string prefix = std::string(test->test_suite_name()) + "." + test->name() + "-";
        std::error_code ignored;
        for (const std::string& frame : harness.Frames())
            std::filesystem::copy_file(frame, std::filesystem::path(folder) / (prefix + std::filesystem::path(frame).filename().string()),
                                       std::filesystem::copy_options::overwrite_existing, ignored);
    }

    CQuietFatalReports quiet;
    TempDir out;
    CUiHarness harness;

private:
    CAppPaths m_KeptPaths;
    CSettings m_KeptSettings;
};
