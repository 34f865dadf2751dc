// The camera on its own (no world: the ground is at height 0): its distance limits, speeds,
// shakes, stored views, directions, save block and path files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "client/Camera.h"
#include "core/streams/MemoryStream.h"
#include "game/server/AppPaths.h"
#include "runtime/Settings.h"
#include "support/TempDir.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Gives each test an unlocked camera with the default settings, looking at (50, 50, 2). The camera
// writes stored views back into the settings it was set up with, so settings is declared first and
// outlives it.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        camera.InitFromSettings(settings, 1.0f, 200.0f, kPi / 3.5f);
        camera.SetLocked(false);
        camera.lookAt = {50.0f, 50.0f, 2.0f};
    }
    CSettings settings;
    CCamera camera;
};

TEST_F(CameraTest, TheDistanceLimitsStopAtTheHardOnesAndPullBackFromTheSoftOnes)
{
    // Defaults: hard minimum 3, soft minimum 4, soft maximum 100, hard maximum 80.
    struct Case {
        // The hard maximum of 80 lies below the soft one of 100, so 90 drops straight to 80.
        // Between the minimums the camera eases out: at 3.5 it is 0.5 short of the soft 4, and
        // half a tick adds 1.1 * 0.5 * 0.5, giving 3.775.
        float distance, dt, expected;
    } cases[] = {{2.5f, 1.0f, 3.0f}, {3.5f, 0.5f, 3.5f + 1.1f * 0.5f * 0.5f}, {90.0f, 1.0f, 80.0f}, {30.0f, 1.0f, 30.0f}};
    for (const Case& c : cases) {
        camera.distance = c.distance;
        camera.Update(c.dt);
        EXPECT_NEAR(camera.distance, c.expected, 1e-5f) << c.distance;
    }
    // A wanted zoom toward the eye is stopped at the hard minimum.
    camera.distance = 4.0f;
    // Ten ticks at this speed would carry the distance far below zero without the limit. The zoom
    // wins over the pull toward the soft minimum, so the camera rests at 3 and not at 4.
    camera.SetZoomSpeed(-5.0f);
    for (int i = 0; i < 10; ++i)
        camera.Update(1.0f);
    EXPECT_FLOAT_EQ(camera.distance, 3.0f);
}

TEST_F(CameraTest, ATurnSpeedJumpsUpAndDecaysByAThirdUntilItSnapsToZero)
{
    camera.turnSpeed = 0.05f;
    // A faster wanted speed takes effect at once, before any Update. Slowing down needs Update,
    // which is why the wanted 0 below leaves the speed at 0.2 until the next tick.
    camera.SetTurnSpeed(0.2f);
    EXPECT_FLOAT_EQ(camera.turnSpeed, 0.2f);
    camera.SetTurnSpeed(0.0f);
    camera.Update(1.0f);
    EXPECT_NEAR(camera.turnSpeed, 0.2f * 2.0f / 3.0f, 1e-6f);
    // One decay step has already run above. The limit of 100 keeps a decay that never reaches zero
    // from hanging the test.
    int steps = 1;
    while (camera.turnSpeed != 0.0f && steps < 100) {
        const float before = camera.turnSpeed;
        camera.Update(1.0f);
        ++steps;
        // The last speed before the snap must already be tiny. With a third lost per tick, 0.2
        // first falls under 0.003 after 11 steps, at about 0.0023.
        if (camera.turnSpeed == 0.0f) {
            EXPECT_LT(before, 0.003f);
        }
    }
    EXPECT_EQ(camera.turnSpeed, 0.0f);
    EXPECT_LT(steps, 100);
}

TEST_F(CameraTest, ScrollingEndsTheFollowingAndStaysOnTheBoundsCircle)
{
    camera.RebuildView();
    // The camera follows a target at first, so that the cleared key and attached bit below can be
    // put down to the scrolling.
    camera.SetTargetId(77);
    camera.SetState(camera.GetState() | CCamera::kAttached);
    camera.SetBounds({50.0f, 50.0f, 0.0f}, 5.0f);
    camera.SetMoveSpeed(20.0f, 0.0f);
    // The look-at point starts at the circle's centre. Twenty ticks at speed 20 would take it far
    // outside, so it must end exactly on the radius of 5.
    for (int i = 0; i < 20; ++i)
        camera.Update(1.0f);
    EXPECT_EQ(camera.targetKey, -1);
    EXPECT_EQ(camera.GetState() & CCamera::kAttached, 0u);
    EXPECT_NEAR(std::hypot(camera.lookAt.x - 50.0f, camera.lookAt.y - 50.0f), 5.0f, 1e-4f);
}

TEST_F(CameraTest, ThePitchIsClampedOnlyWhileItTilts)
{
    camera.pitch = 1.5f; // beyond the 80 degrees of the defaults
    // With no tilt speed the pitch of 1.5 (about 86 degrees) survives an Update. A pitch set
    // directly is thus kept until the camera tilts.
    camera.Update(1.0f);
    EXPECT_FLOAT_EQ(camera.pitch, 1.5f);
    camera.SetTiltSpeed(0.01f);
    camera.Update(1.0f);
    EXPECT_NEAR(camera.pitch, 80.0f * kPi / 180.0f, 1e-5f);
}

TEST_F(CameraTest, ShakesLiftTheEyeByDistanceFromTheLookAtPointAndEnd)
{
    struct Case {
        // The amplitude is full up to 8 units and falls in a straight line to nothing at 20: at 14
        // it is (20 - 14) / (20 - 8) = 0.5. Height does not count: the shake is at z = 0 and the
        // look-at point at z = 2, yet 8 units away still gives exactly 1.
        float away, amplitude;
    } cases[] = {{0.0f, 1.0f}, {8.0f, 1.0f}, {14.0f, 0.5f}, {20.0f, 0.0f}, {30.0f, 0.0f}};
    for (const Case& c : cases) {
        camera.shakes.clear();
        camera.AddShake({50.0f + c.away, 50.0f, 0.0f}, 1.0f, 1.0f, 0.25f);
        // A shake too far away to be felt is dropped when added, not stored with amplitude 0.
        if (c.amplitude == 0.0f) {
            EXPECT_TRUE(camera.shakes.empty()) << c.away;
            continue;
        }
        ASSERT_EQ(camera.shakes.size(), 1u);
        EXPECT_FLOAT_EQ(camera.shakes[0].amplitude, c.amplitude);
        // The length is given in seconds and kept in ticks, 30 to the second.
        EXPECT_FLOAT_EQ(camera.shakes[0].duration, 30.0f);
    }
    // The first step lifts the eye by the whole amplitude (its time is 0); after its length it is gone.
    camera.shakes.clear();
    // Update places the eye, so the resting height has to be read after one tick without shakes.
    camera.Update(1.0f);
    const float still = camera.m_LocalPosition.z;
    camera.AddShake(camera.lookAt, 0.1f, 2.0f, 0.25f);
    camera.Update(1.0f);
    EXPECT_NEAR(camera.m_LocalPosition.z, still + 2.0f, 1e-4f);
    // Three ticks long: the third step still lifts, and ends it.
    camera.Update(1.0f);
    camera.Update(1.0f);
    EXPECT_TRUE(camera.shakes.empty());
    // The shake is removed during the third step, which has already lifted the eye. It takes one
    // more tick to bring the eye back to its resting height.
    camera.Update(1.0f);
    EXPECT_NEAR(camera.m_LocalPosition.z, still, 1e-4f);
    // A locked camera measures from its eye.
    camera.SetLocked(true);
    camera.AddShake(camera.m_LocalPosition, 1.0f, 1.0f, 0.25f);
    EXPECT_EQ(camera.shakes.size(), 1u);
}

TEST_F(CameraTest, StoredViewsKeepTheHeadingAndMirrorTheShortcutsInTheSettings)
{
    // There are eight slots, 0 to 7, so 8 is the first index refused.
    EXPECT_FALSE(camera.RestoreView(8));
    EXPECT_FALSE(camera.StoreView(8));
    // The settings give the shortcuts' pitch in degrees: the default 45 is a quarter of pi.
    EXPECT_TRUE(camera.RestoreView(0));
    EXPECT_FLOAT_EQ(camera.pitch, kPi / 4.0f);
    camera.SetYaw(1.0f);
    const CQuaternion heading = camera.yaw;
    // Both the current and the wanted speeds are set, because restoring a view has to stop
    // movement under way as well as movement still asked for.
    camera.wantedTurnSpeed = camera.turnSpeed = 0.3f;
    camera.wantedScrollVelocity = {1.0f, 0.0f, 0.0f};
    settings.cameraShortcuts[3] = {12.0f, 0.0f, 0.0f, 1.0f, 0.0f, 30.0f};
    // The camera keeps its own copies of the views, so an edited shortcut has to be loaded before
    // it can be restored. Its pitch of 30 degrees becomes pi / 6.
    camera.LoadShortcuts(settings);
    EXPECT_TRUE(camera.RestoreView(3));
    EXPECT_FLOAT_EQ(camera.distance, 12.0f);
    EXPECT_FLOAT_EQ(camera.pitch, kPi / 6.0f);
    // Shortcut 3 has a heading of its own, but restoring takes distance and pitch from it and
    // leaves the camera's yaw alone.
    EXPECT_FLOAT_EQ(camera.yaw.w, heading.w);
    EXPECT_EQ(camera.turnSpeed, 0.0f);
    EXPECT_EQ(camera.wantedScrollVelocity.x, 0.0f);
    // Storing slot 5 still rewrites the four shortcut records; an identity turn is axis x, angle 0.
    settings.cameraShortcuts[0] = {99.0f, 0.0f, 0.0f, 0.0f, 2.0f, 9.0f};
    camera.yaw.SetIdentity();
    camera.distance = 25.0f;
    EXPECT_TRUE(camera.StoreView(5));
    EXPECT_FLOAT_EQ(camera.GetStoredView(5).distance, 25.0f);
    const CCameraShortcut& first = settings.cameraShortcuts[0];
    // The 99 written into the record above is gone: the records are rewritten from the camera's
    // own views, with the pitch turned back from radians into degrees.
    EXPECT_FLOAT_EQ(first.distance, 30.0f); // the default view 0 of the settings
    EXPECT_NEAR(first.pitch, 45.0f, 1e-4f);
    EXPECT_EQ(first.axisX, 1.0f);
    EXPECT_EQ(first.angle, 0.0f);
    camera.StoreView(2);
    EXPECT_FLOAT_EQ(settings.cameraShortcuts[2].distance, 25.0f);
}

TEST_F(CameraTest, DirectionsSetTheHeadingAndTheGroundPointNeedsADownwardView)
{
    // A zero vector has no direction, so the call refuses it.
    EXPECT_FALSE(camera.SetDirection(0.0f, 0.0f, 0.0f));
    // This is the exact opposite of the identity heading, which looks along +y, so it needs a full
    // half turn.
    ASSERT_TRUE(camera.SetDirection(0.0f, -1.0f, 0.0f));
    CVector axis = camera.GetViewAxis();
    EXPECT_NEAR(axis.x, 0.0f, 1e-6f);
    EXPECT_NEAR(axis.y, -1.0f, 1e-6f);
    ASSERT_TRUE(camera.SetDirection(1.0f, 0.0f, 0.0f));
    // Turning from +y to +x is -90 degrees about z. A quaternion holds half the angle, hence the
    // -pi / 4 in both w and z.
    EXPECT_NEAR(camera.yaw.w, std::cos(-kPi / 4.0f), 1e-6f);
    EXPECT_NEAR(camera.yaw.z, std::sin(-kPi / 4.0f), 1e-6f);
    axis = camera.GetViewAxis();
    EXPECT_NEAR(axis.x, 1.0f, 1e-6f);
    // Looking down at 45 degrees from (10, 10, 10) toward +y meets z = 0 at (10, 20, 0).
    camera.SetFixedView({10.0f, 10.0f, 10.0f}, {10.0f, 20.0f, 0.0f});
    EXPECT_TRUE(camera.IsLocked());
    CVector ground;
    camera.GetGroundPoint(ground);
    EXPECT_NEAR(ground.y, 20.0f, 1e-4f);
    EXPECT_NEAR(ground.z, 0.0f, 1e-4f);
    // The target is now above the eye, so the line of sight does not meet the ground ahead. The
    // answer falls back to the eye's own y of 10.
    camera.SetFixedView({10.0f, 10.0f, 10.0f}, {10.0f, 20.0f, 12.0f});
    camera.GetGroundPoint(ground);
    EXPECT_FLOAT_EQ(ground.y, 10.0f);
}

TEST_F(CameraTest, TheSaveBlockIs208BytesAndTheOlderFormHoldsAllEightViews)
{
    camera.distance = 21.0f;
    // View 6 is not one of the four shortcuts kept in the settings, so it has to travel in the
    // save block.
    camera.StoreView(6);
    camera.targetKey = 5;
    camera.SetState(camera.GetState() | CCamera::kAttached | CCamera::kBounded);
    CMemoryStream block;
    camera.Save(block);
    ASSERT_EQ(block.GetSize(), CCamera::kSaveBytes);

    CCamera loaded;
    // The saved camera was unlocked and this one is locked, so the state check below shows whose
    // locked bit wins. The saved bounded bit must not come across either.
    loaded.SetState(CCamera::kLocked);
    // Saving leaves the stream at its end, so it is rewound before reading.
    block.Seek(0);
    loaded.Load(block);
    EXPECT_FLOAT_EQ(loaded.distance, 21.0f);
    EXPECT_FLOAT_EQ(loaded.GetStoredView(6).distance, 21.0f);
    EXPECT_EQ(loaded.targetKey, 5);
    // The attached bit comes with the target; the locked bit stays the running camera's own.
    EXPECT_EQ(loaded.GetState(), CCamera::kLocked | CCamera::kAttached);

    // Version 110: all eight views. The stored word lacks the attached bit, which therefore stays.
    std::vector<uint8_t> bytes(CCamera::kOldSaveBytes, 0);
    // Views start at 112; view 2 has distance 42.
    const float far = 42.0f;
    // A view takes 24 bytes and begins with its distance, so view 2 starts at 112 + 48 = 160.
    // Eight views end at 304, which is more than the 208 bytes of the newer block.
    std::memcpy(bytes.data() + 112 + 2 * 24, &far, 4);
    const int32_t none = -1;
    // The target key is the 4 bytes before the views, and -1 stands for no target.
    std::memcpy(bytes.data() + 108, &none, 4);
    CMemoryStream older;
    // The version selects the older layout in Load, so it must be set before reading.
    older.SetVersion(110);
    older.Write(bytes.data(), static_cast<int>(bytes.size()));
    older.Seek(0);
    loaded.Load(older);
    EXPECT_FLOAT_EQ(loaded.GetStoredView(2).distance, 42.0f);
    // View 6 held 21 from the first block. The zeros of this one replace it, which shows that
    // views beyond the four shortcuts are read here too.
    EXPECT_FLOAT_EQ(loaded.GetStoredView(6).distance, 0.0f);
    EXPECT_NE(loaded.GetState() & CCamera::kAttached, 0u);
    EXPECT_EQ(loaded.targetKey, -1);
    // A short block changes nothing.
    CMemoryStream shortBlock;
    // 100 bytes are fewer than the block needs. The size has to be checked before anything is
    // stored, or the camera would be left half loaded.
    shortBlock.Write(bytes.data(), 100);
    shortBlock.Seek(0);
    loaded.Load(shortBlock);
    EXPECT_FLOAT_EQ(loaded.GetStoredView(2).distance, 42.0f);
}

// Adds a temporary work folder with a "camera" subfolder, where path files are looked up by name.
// The work path is global, so TearDown puts the old one back for the tests that follow.
class CameraPathTest : public CameraTest {
protected:
    void SetUp() override
    {
        // This override replaces the base SetUp, so the camera has to be prepared by an explicit
        // call.
        CameraTest::SetUp();
        m_OldWork = g_appPaths.workPath;
        g_appPaths.workPath = work.Path() + "/";
        std::filesystem::create_directories(work.Path() + "/camera");
    }
    void TearDown() override { g_appPaths.workPath = m_OldWork; }
    // Records of (time, x): eye (x, 0, 10), identity orientation.
    void WritePath(const char* name, const std::vector<std::pair<float, float>>& records, int extraBytes = 0)
    {
        std::vector<uint8_t> bytes;
        for (auto [time, x] : records) {
            // One record is nine floats, 36 bytes: the time, a value left at 0 here, the position
            // x, y, z and the orientation with w first.
            const float values[9] = {time, 0.0f, x, 0.0f, 10.0f, 1.0f, 0.0f, 0.0f, 0.0f};
            const auto* raw = reinterpret_cast<const uint8_t*>(values);
            bytes.insert(bytes.end(), raw, raw + 36);
        }
        // Extra bytes fewer than 36 leave a partial record at the end of the file.
        bytes.resize(bytes.size() + static_cast<size_t>(extraBytes), 0);
        FILE* file = std::fopen((work.Path() + "/camera/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        // With no records the file is still created, just empty, which is what the empty-path case
        // needs.
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    TempDir work;
    std::string m_OldWork;
};

TEST_F(CameraPathTest, PlaybackInterpolatesBetweenRecordsAndStopsAtTheLast)
{
    WritePath("fly.cam", {{100.0f, 0.0f}, {110.0f, 10.0f}, {110.0f, 20.0f}, {130.0f, 40.0f}, {140.0f, 50.0f}}, 20);
    EXPECT_FALSE(camera.StartPath("missing.cam", 0, 0.0f));
    // Playback starts at clock 1000 and the first record has time 100, so the path time is clock -
    // 900. At 1005 that is 105, halfway between x = 0 and x = 10.
    ASSERT_TRUE(camera.StartPath("fly.cam", 0, 1000.0f));
    ASSERT_EQ(camera.GetPath().size(), 5u); // the partial record is not read
    EXPECT_TRUE(camera.IsPlaying());
    struct Case {
        // The cases run in order on one playback. At 1020 the path time is 120, between the second
        // record of time 110 (x = 20) and the one at 130 (x = 40), which gives 30. The pair of
        // equal times has no length to divide by and must be stepped over.
        float time, x;
        int answer;
    } cases[] = {
        {995.0f, -5.0f, 1},  // before the first record: extrapolated back
        {1005.0f, 5.0f, 1},
        {1020.0f, 30.0f, 1}, // a long frame passes the equal-time pair
        {1035.0f, 45.0f, 1},
        {1041.0f, 50.0f, 0}, // the end: placed on the last record, playing stops
    };
    for (const Case& c : cases) {
        EXPECT_EQ(camera.PlayPath(c.time), c.answer) << c.time;
        EXPECT_NEAR(camera.m_LocalPosition.x, c.x, 1e-4f) << c.time;
    }
    EXPECT_FALSE(camera.IsPlaying());
    EXPECT_EQ(camera.PlayPath(1050.0f), 0);
}

TEST_F(CameraPathTest, OneRecordPlacesTheCameraAndLeavesItPlaying)
{
    WritePath("one.cam", {{5.0f, 7.0f}});
    ASSERT_TRUE(camera.StartPath("one.cam", 0, 0.0f));
    // A single record has nothing to interpolate toward. The camera is placed on it and the answer
    // is 0, but unlike at the end of a longer path, playing stays on.
    EXPECT_EQ(camera.PlayPath(3.0f), 0);
    EXPECT_FLOAT_EQ(camera.m_LocalPosition.x, 7.0f);
    EXPECT_TRUE(camera.IsPlaying());
    WritePath("empty.cam", {});
    // An empty file loads successfully with no records. Going to the start and playing then answer
    // 0, since there is no pose to take.
    EXPECT_EQ(camera.LoadPath("empty.cam", 0), 1);
    EXPECT_EQ(camera.GoToPathStart(), 0);
    EXPECT_EQ(camera.PlayPath(3.0f), 0);
}

TEST_F(CameraPathTest, ALeadingTimeJumpTakesThePoseAfterItWithinTheLimit)
{
    std::vector<std::pair<float, float>> records;
    // Record i has x = i, so the position tells which record was used. The times run 0 to 3 and
    // then jump to 604.
    for (int i = 0; i < 12; ++i)
        records.push_back({static_cast<float>(i) + (i >= 4 ? 600.0f : 0.0f), static_cast<float>(i)});
    WritePath("jump.cam", records);
    struct Case {
        // With limit 10 the jump before record 4 is found and the start pose is x = 4. A limit of
        // 0 turns the search off, and 12 or 20 has no effect either, as the path has just 12
        // records.
        int limit;
        float first;
    } cases[] = {{10, 4.0f}, {0, 0.0f}, {12, 0.0f}, {20, 0.0f}};
    for (const Case& c : cases) {
        ASSERT_EQ(camera.LoadPath("jump.cam", c.limit), 1);
        ASSERT_EQ(camera.GoToPathStart(), 1);
        EXPECT_FLOAT_EQ(camera.m_LocalPosition.x, c.first) << c.limit;
        // Whatever the limit, record 3 before the jump keeps its time and record 5 after it keeps
        // its position.
        EXPECT_FLOAT_EQ(camera.GetPath()[3].time, 3.0f);
        EXPECT_FLOAT_EQ(camera.GetPath()[5].position.x, 5.0f);
    }
}

TEST_F(CameraPathTest, RecordingAppendsToAnExistingFileOnly)
{
    const std::string path = work.Path() + "/camera/rec.cam";
    // Recording takes a full path, while LoadPath below takes a name inside the camera folder.
    camera.SetRecordFile(path);
    EXPECT_EQ(camera.RecordPathPoint(1.0f), 0); // the bit is clear
    camera.SetState(camera.GetState() | CCamera::kRecording);
    EXPECT_EQ(camera.RecordPathPoint(1.0f), 0); // no file yet
    WritePath("rec.cam", {{0.0f, 3.0f}});
    camera.m_LocalPosition = {8.0f, 9.0f, 10.0f};
    // Recording needs both the state bit and an existing file. The point goes behind the record
    // already there, so the file then holds two.
    EXPECT_EQ(camera.RecordPathPoint(2.5f), 1);
    ASSERT_EQ(camera.LoadPath("rec.cam", 0), 1);
    ASSERT_EQ(camera.GetPath().size(), 2u);
    EXPECT_FLOAT_EQ(camera.GetPath()[1].time, 2.5f);
    EXPECT_FLOAT_EQ(camera.GetPath()[1].position.y, 9.0f);
}

} // namespace
