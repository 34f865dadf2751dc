/*
 * Feeds whole command lines to CCommandLine::Parse and checks the fields and settings it leaves
 * behind, then tests the DirectX version probe and the creation of player objects by class id. The
 * command line tests are tables, and each row is parsed into new CSettings and CCommandLine
 * objects, so rows do not affect one another. The probe test works on a CDirectXSystem whose flags
 * it switches off one at a time. The factory test needs RegisterPlayerFactories to run before it
 * asks the registry for anything.
 */
#include <gtest/gtest.h>

#include "runtime/CommandLine.h"
#include "app/DirectXProbe.h"
#include "runtime/Settings.h"

namespace {

TEST(CommandLine, WordsFollowTheFirstMatchingRule)
{
    // The rows fix the order and looseness of the rules. An extension counts anywhere in a word,
    // so zone.mob.bak is an objects file, and .cam is tried before .mob, so x.cam.mob is a camera
    // script. Of two objects files the later wins. The -moviepath_ switch must be in lower case,
    // and its folder gets a closing backslash if it has none.
    struct Case {
        const char* line;
        const char* map;
        const char* objects;
        const char* script;
        const char* camera;
        const char* capture;
    } cases[] = {
        {"isle.mpr isle.mob start.scr", "isle.mpr", "isle.mob", "start.scr", ".\\camera.cam", ".\\capture\\"},
        {"zone.mob.bak", "", "zone.mob.bak", "", ".\\camera.cam", ".\\capture\\"},
        {"x.cam.mob", "", "", "", "x.cam.mob", ".\\capture\\"},
        {"a.mob b.mob", "", "b.mob", "", ".\\camera.cam", ".\\capture\\"},
        {"-moviepath_frames", "", "", "", ".\\camera.cam", "frames\\"},
        {"-moviepath_frames\\", "", "", "", ".\\camera.cam", "frames\\"},
        {"-MOVIEPATH_frames", "", "", "", ".\\camera.cam", ".\\capture\\"},
        {"-NoCam  a.mpr", "a.mpr", "", "", ".\\camera.cam", ".\\capture\\"},
        {"", "", "", "", ".\\camera.cam", ".\\capture\\"},
    };
    for (const Case& c : cases) {
        CSettings settings;
        CCommandLine line;
        // No row expects this name, so it shows that Parse resets the fields before reading the
        // line.
        line.mapFile = "stale.mpr";
        line.Parse(c.line, settings);
        EXPECT_EQ(c.map, line.mapFile) << c.line;
        EXPECT_EQ(c.objects, line.objectsFile) << c.line;
        EXPECT_EQ(c.script, line.scriptFile) << c.line;
        EXPECT_EQ(c.camera, line.cameraScript) << c.line;
        EXPECT_EQ(c.capture, line.captureFolder) << c.line;
    }
}

TEST(CommandLine, SwitchesSetSettingDefaults)
{
    // The number is read as far as it goes: -5abc gives -5, while an empty or non-numeric rest
    // gives 0. Without -benchmark_ the frame count keeps its default of -1, which is different
    // from the 0 of a bare switch.
    struct Case {
        const char* line;
        int createOutputInfo, numberOfFrames, drawingTarget;
    } cases[] = {
        {"-benchmark_", 1, 0, 0},
        {"-benchmark_250", 1, 250, 0},
        {"-devicetarget_2", 0, -1, 2},
        {"-devicetarget_x", 0, -1, 0},
        {"-benchmark_-5abc", 1, -5, 0},
    };
    for (const Case& c : cases) {
        CSettings settings;
        CCommandLine line;
        line.Parse(c.line, settings);
        EXPECT_EQ(c.createOutputInfo, settings.createOutputInfo) << c.line;
        EXPECT_EQ(c.numberOfFrames, settings.numberOfFrames) << c.line;
        EXPECT_EQ(c.drawingTarget, settings.drawingTarget) << c.line;
    }
}

// "-newgame" starts a new game instead of the main menu; only the word itself does, in any case,
// and a line parsed again without it forgets it.
TEST(CommandLine, NewGameIsTheWholeWordOnly)
{
    struct Case {
        const char* line;
        bool newGame;
        const char* objects;
        const char* picture;
    } cases[] = {
        {"-newgame -frame_out.bmp", true, "", "out.bmp"},
        {"-NewGame", true, "", ""},
        {"-newgames", false, "", ""},
        {"-newgame.mob", false, "-newgame.mob", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        CSettings settings;
        CCommandLine line;
        // Starting from true makes the rows that expect false prove that Parse clears the flag.
        line.newGame = true;
        line.Parse(c.line, settings);
        EXPECT_EQ(c.newGame, line.newGame) << c.line;
        EXPECT_EQ(c.objects, line.objectsFile) << c.line;
        EXPECT_EQ(c.picture, line.framePicture) << c.line;
    }
}

TEST(DirectXProbe, StopsAtTheFirstFailingTest)
{
    EXPECT_EQ(0x700u, GetDirectXVersion());
    // Each row names one flag as a pointer to member, and the loop turns off just that one in an
    // otherwise complete system. The result is not always the last version reached: a missing
    // inputCreateEntry still gives 0x200, but a failed cooperativeLevelSet gives 0.
    struct Case {
        bool CDirectXSystem::*missing;
        uint32_t version;
    } cases[] = {
        {&CDirectXSystem::displayLibrary, 0},
        {&CDirectXSystem::displayInterface2, 0x100},
        {&CDirectXSystem::inputCreateEntry, 0x200},
        {&CDirectXSystem::cooperativeLevelSet, 0},
        {&CDirectXSystem::primarySurfaceCreated, 0},
        {&CDirectXSystem::surfaceInterface3, 0x300},
        {&CDirectXSystem::surfaceInterface4, 0x500},
        {&CDirectXSystem::musicObjectCreated, 0x600},
        {&CDirectXSystem::displayCreateExEntry, 0x601},
    };
    for (const Case& c : cases) {
        CDirectXSystem system;
        system.*c.missing = false;
        EXPECT_EQ(c.version, GetDirectXVersion(system));
    }
    CDirectXSystem eighth;
    eighth.eighthGenerationLibrary = true;
    EXPECT_EQ(0x800u, GetDirectXVersion(eighth));
}

} // namespace

#include "core/objects/FactoryRegistry.h"
#include "game/players/PlayerInfo.h"
#include "game/players/PlayerProfile.h"

namespace {

TEST(PlayerFactories, AreRegisteredUnderTheirClassIds)
{
    RegisterPlayerFactories();
    CSharedObject* info = GetFactoryRegistry().CreateObject(kPlayerInfoClassId);
    ASSERT_NE(nullptr, dynamic_cast<CPlayerInfo*>(info));
    // The registry must hand out a complete object, with the party's services already attached.
    EXPECT_TRUE(static_cast<CPlayerInfo*>(info)->party.HasServices());
    EXPECT_EQ(kPlayerInfoClassId, GetFactoryRegistry().GetClassId(*info));
    // The created object belongs to the caller, who gives it up through Release and not delete.
    info->Release();
    CSharedObject* profile = GetFactoryRegistry().CreateObject(kPlayerProfileClassId);
    EXPECT_EQ(kPlayerProfileClassId, GetFactoryRegistry().GetClassId(*profile));
    profile->Release();
    // An id without a registered factory yields null instead of an object.
    EXPECT_EQ(nullptr, GetFactoryRegistry().CreateObject(3));
}

} // namespace
