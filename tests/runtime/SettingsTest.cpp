/*
 * Checks how CSettings moves its fields to and from the registry store: defaults, value types,
 * conversions and precedence over the command line. Tests put raw values into the store through
 * the fixture, close it, and let a CSettings object load them, or let the object save and then
 * read the raw values back. The tests share one key path, and the fixture's ScopedConfigHome
 * member is built anew for each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/CommandLine.h"
#include "runtime/Settings.h"
#include "core/resources/WinRegistry.h"
#include "support/TempDir.h"

namespace {

const char* const kKey = "Software\\Quelm Interactive\\Brantovelle";

class SettingsTest : public ::testing::Test {
protected:
    // Opens the key at each call, so it can be used again after Flush. The reference is to the one
    // member store, so a later call does not give a second, independent handle.
    CWinRegistry& Store()
    {
        m_store.Open(kKey);
        return m_store;
    }
    // Closing comes before a CSettings object loads the key, so that the object finds the values
    // just set through this store.
    void Flush() { m_store.Close(); }
    ScopedConfigHome home;

private:
    CWinRegistry m_store;
};

TEST_F(SettingsTest, AFirstSaveWritesEveryKeyWithItsDefaultAndType)
{
    CSettings settings;
    ASSERT_TRUE(settings.Save(kKey));
    CWinRegistry& store = Store();
    // Each fallback below differs from the expected value, so a key that was not written shows up
    // as a failure instead of passing by way of its fallback.
    EXPECT_EQ(".\\", store.GetStringInt("Path Settings", "Work path", "?"));
    EXPECT_EQ(".\\res\\", store.GetStringInt("Path Settings", "Resources path", "?"));
    EXPECT_EQ("800x600", store.GetStringInt("General Settings", "VideoResolution", "?"));
    EXPECT_EQ(16u, store.GetDWordInt("General Settings", "VideoColorDepthInBits", 0));
    EXPECT_EQ(15u, store.GetDWordInt("General Settings", "MovieCapturingFPS", 0));
    // LightingFreq exists in two sections with different defaults, 10000 here and 1000 for the
    // terrain, so the section is part of what identifies a value.
    EXPECT_EQ(10000u, store.GetDWordInt("Shadow Settings", "LightingFreq", 0));
    EXPECT_EQ(1000u, store.GetDWordInt("Terrain Settings", "LightingFreq", 0));
    EXPECT_EQ(0xFFFFFFFFu, store.GetDWordInt("Statistics Output Settings", "NumberOfFrames", 0));
    EXPECT_EQ(75.0f, store.GetBinInt("Terrain Settings", "LOD2", 0));
    EXPECT_EQ(0u, store.GetDWordInt("Camera Settings", "CameraFlipXAxis", 9));
    EXPECT_EQ(45.0f, store.GetBinInt("Camera Settings", "CameraShortcut 3 Pitch", 0));
    EXPECT_EQ(30.0f, store.GetBinInt("Camera Settings", "CameraShortcut 0 Distance", 0));
    EXPECT_EQ(1.0f, store.GetBinInt("Camera Settings", "CameraShortcut 2 AxisZ", 0));
    EXPECT_EQ(0.4f, store.GetBinInt("Game Specific Settings", "DefaultWindForce", 0));
    EXPECT_EQ("english", store.GetStringInt("Game Specific Settings", "Font CharSet", "?"));
    EXPECT_EQ(236u, store.GetDWordInt("Game Specific Settings", "Hero Light G", 0));
    EXPECT_EQ(10u, store.GetDWordInt("Game Specific Settings", "Quest Light Radius", 0));
    EXPECT_EQ("none", store.GetStringInt("Game Specific Settings", "DefaultMapName", "?"));
    EXPECT_EQ("", store.GetStringInt("Network Settings", "Master Server Name", "?"));
}

TEST_F(SettingsTest, VideoResolutionNeedsTheLetterX)
{
    // Without an x the whole text is ignored and both sizes keep 800 and 600. With one, each side
    // is read as a number and a missing side gives 0, so 640x becomes 640 by 0.
    struct Case {
        const char* stored;
        int width, height;
    } cases[] = {{"1024x768", 1024, 768}, {"1024", 800, 600}, {"x", 0, 0}, {"640x", 640, 0}};
    for (const Case& c : cases) {
        // Each round overwrites the same value and closes the store before the new object loads
        // it.
        Store().SetStringInt("General Settings", "VideoResolution", c.stored);
        Flush();
        CSettings settings;
        settings.Load(kKey);
        EXPECT_EQ(c.width, settings.videoWidth) << c.stored;
        EXPECT_EQ(c.height, settings.videoHeight) << c.stored;
    }
}

TEST_F(SettingsTest, ConversionsAndWrongTypes)
{
    CWinRegistry& store = Store();
    store.SetDWordInt("Terrain Settings", "LOD1", 99); // a float stored as a dword
    store.SetStringInt("General Settings", "Audio", "0");
    store.SetDWordInt("Camera Settings", "CameraFlipYAxis", 5);
    store.SetDWordInt("Game Specific Settings", "Hero Light G", 236);
    store.SetDWordInt("Game Specific Settings", "Difficulty Level", 2);
    store.SetDWordInt("Game Specific Settings", "Hero Light Radius", 12);
    Flush();

    CSettings settings;
    settings.Load(kKey);
    // LOD1 and Audio were stored with the wrong type, so their values 99 and "0" are passed over
    // and the defaults 40 and 1 stay.
    EXPECT_EQ(40.0f, settings.lod1);
    EXPECT_EQ(1, settings.audio);
    // The flag becomes a factor: the stored 5 loads as -1, while the X axis, which has no stored
    // value, has 1.
    EXPECT_EQ(-1.0f, settings.cameraFlipYAxis);
    EXPECT_EQ(1.0f, settings.cameraFlipXAxis);
    // Colour parts are stored as 0 to 255 and held as fractions: 236 / 255 = 0.9254902. The radius
    // is also a dword but is not scaled, so 12 stays 12.
    EXPECT_FLOAT_EQ(0.9254902f, settings.heroLight[1]);
    EXPECT_EQ(12.0f, settings.heroLightRadius);
    EXPECT_EQ(2, settings.difficultyLevel);
    EXPECT_EQ(2, settings.difficulty);

    settings.difficulty = 0; // only the stored difficulty is written
    ASSERT_TRUE(settings.Save(kKey));
    CWinRegistry& again = Store();
    // The fraction has to come back as 236; cutting off a product slightly below it would write
    // 235, and the colour would drift with each save.
    EXPECT_EQ(236u, again.GetDWordInt("Game Specific Settings", "Hero Light G", 0));
    // Saving reduces the factor to a plain flag, so the 5 that was stored comes back as 1.
    EXPECT_EQ(1u, again.GetDWordInt("Camera Settings", "CameraFlipYAxis", 0));
    EXPECT_EQ(2u, again.GetDWordInt("Game Specific Settings", "Difficulty Level", 0));
    EXPECT_EQ(40.0f, again.GetBinInt("Terrain Settings", "LOD1", 0)); // rewritten with its type
}

TEST_F(SettingsTest, StoredValuesReplaceCommandLineOptions)
{
    CSettings first;
    CCommandLine line;
    // Parse writes its options straight into the settings object, here 3 and 200, before the store
    // is consulted.
    line.Parse("-devicetarget_3 -benchmark_200", first);
    EXPECT_EQ(3, first.drawingTarget);
    first.Load(kKey); // nothing stored yet: the options stay
    EXPECT_EQ(3, first.drawingTarget);
    EXPECT_EQ(200, first.numberOfFrames);
    ASSERT_TRUE(first.Save(kKey));

    CSettings second;
    line.Parse("-devicetarget_7", second);
    // The order decides: the option set 7, then Load replaces it with the 3 that the first object
    // saved.
    second.Load(kKey);
    EXPECT_EQ(3, second.drawingTarget);
}

} // namespace
