// The ground's ambient sounds on a 3 x 3 sector map of known ground kinds, played through a sound
// manager open on the capture output over an archive of small waves.
#include <gtest/gtest.h>

#include <set>

#include "TerrainFixtures.h"
#include "core/math/IsaacRandom.h"
#include "platform/Time.h"
#include "sound/SoundManager.h"
#include "writers/WavWriter.h"

using namespace terrain_fixtures;

namespace {

constexpr int kGrass = 0, kStone = 2, kWater = 6, kLava = 13;

class CAmbientHost : public ITerrainSoundHost {
public:
    CSoundManager* GetSoundManager() override { return sound; }
    std::string GetTimeOfDayName() const override { return "day"; }
    CSoundManager* sound = nullptr;
};

std::vector<uint8_t> Wave(size_t frames)
{
    std::vector<uint8_t> image;
    std::string error;
    BuildWave(std::vector<int16_t>(frames, 8000), 1, 22050, EWaveEncoding::Pcm16, image, error);
    return image;
}

// Sector (c, r) is all of kinds[r][c].
CZoneMap KindMap(const int (&kinds)[3][3])
{
    return MakeMap(3, 3, [](int, int) { return 0.0f; },
                   [&kinds](int tx, int ty) { return static_cast<uint16_t>(kinds[ty / 16][tx / 16]); });
}

class TerrainAmbient : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetTimeSource([] { return 5000u; });
        CResWriter archive;
        for (const char* name : {"ambient\\Tamsk\\Grass\\circle.wav", "ambient\\Tamsk\\Stone\\circle.wav",
                                 "ambient\\Tamsk\\water\\circle.wav", "ambient\\Tamsk\\lava\\circle.wav"})
            archive.Add(name, Wave(22050));
        for (const char* name : {"ambient\\Tamsk\\Grass\\day\\1.wav", "ambient\\Tamsk\\Grass\\day\\2.wav",
                                 "ambient\\Tamsk\\lava\\day\\1.wav", "ambient\\Tamsk\\Grass\\day\\4.wav"})
            archive.Add(name, Wave(22050));
        ASSERT_TRUE(archive.Write(dir.File("sfx.res")));
        ASSERT_EQ(sound.InitOutput(nullptr, 0, -1, 44100, 16), 1);
        ASSERT_EQ(sound.AddSoundArchive(dir.File("sfx.res").c_str()), 1);
        host.sound = &sound;
        GetIsaacRandom().Init();
    }

    void TearDown() override
    {
        terrain.Done();
        sound.Done();
        platform::SetTimeSource(nullptr);
    }

    void Load(const int (&kinds)[3][3])
    {
        file = std::make_unique<CMapFile>(KindMap(kinds));
        terrain.Init();
        terrain.SetTextureSource(&textures);
        terrain.SetSoundHost(&host);
        ASSERT_EQ(terrain.LoadMap(file->path, "Tamsk", false), 1);
    }

    void Listen(float x, float y, float fx, float fy) { sound.SetListener({x, y, 0}, {fx, fy, 0}); }

    CSoundChannel* LoopOf(int slot) { return sound.FindChannel(terrain.GetAmbientLoops()[slot].soundId); }

    CQuietFatalReports quiet;
    TempDir dir;
    CSoundManager sound;
    CAmbientHost host;
    CRecordingTextures textures;
    std::unique_ptr<CMapFile> file;
    CTerrain terrain;
};

// Grass in the middle, water to the listener's left, stone all around.
const int kMixed[3][3] = {{kStone, kStone, kStone}, {kStone, kGrass, kStone}, {kStone, kWater, kStone}};

TEST_F(TerrainAmbient, ThreeLoudestKindsLoopWithVolumeAndPanFromWhereTheyAre)
{
    Load(kMixed);
    EXPECT_EQ(AmbientKinds()[kGrass].dayCount, 2); // 1 and 2; 4 is not reached
    EXPECT_EQ(AmbientKinds()[kWater].dayCount, 0);
    Listen(48, 48, 1, 0); // the centre of the middle sector, facing +x
    terrain.Segment();
    const struct {
        int kind;
        const char* name;
        int volume;
        int pan;
    } expected[] = {
        {kGrass, "ambient\\Tamsk\\Grass\\circle.wav", 100, 0}, // loudness 100 right here: weight 10000
        {kStone, "ambient\\Tamsk\\Stone\\circle.wav", 99, 30}, // mostly behind-right, limited to 30
        {kWater, "ambient\\Tamsk\\water\\circle.wav", 56, -100}, // one neighbour straight to the side
    };
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(terrain.GetAmbientLoops()[slot].kind, expected[slot].kind) << slot;
        CSoundChannel* channel = LoopOf(slot);
        ASSERT_NE(channel, nullptr) << slot;
        EXPECT_EQ(channel->name, expected[slot].name);
        EXPECT_EQ(channel->volume, expected[slot].volume) << slot;
        EXPECT_EQ(channel->pan, expected[slot].pan) << slot;
        EXPECT_EQ(channel->looped, 1);
        EXPECT_EQ(channel->priority, 1000);
    }
}

TEST_F(TerrainAmbient, KindsKeepTheirLoopsWhenTheListenerMovesAndLoseThemWhenTheyFallOut)
{
    Load(kMixed);
    Listen(48, 48, 1, 0);
    terrain.Segment();
    const int32_t grass = terrain.GetAmbientLoops()[0].soundId;
    const int32_t stone = terrain.GetAmbientLoops()[1].soundId;
    const int32_t water = terrain.GetAmbientLoops()[2].soundId;
    Listen(80, 16, 1, 0); // over the stone corner: stone first, grass second, the water out of range
    terrain.Segment();
    EXPECT_EQ(terrain.GetAmbientLoops()[0].kind, kStone);
    EXPECT_EQ(terrain.GetAmbientLoops()[0].soundId, stone);
    EXPECT_EQ(terrain.GetAmbientLoops()[1].soundId, grass);
    EXPECT_EQ(terrain.GetAmbientLoops()[2].soundId, -1);
    EXPECT_EQ(sound.FindChannel(water), nullptr);
}

TEST_F(TerrainAmbient, MapCornerCountsOnlyTheSectorsThatExist)
{
    const int grass[3][3] = {{kGrass, kGrass, kGrass}, {kGrass, kGrass, kGrass}, {kGrass, kGrass, kGrass}};
    Load(grass);
    Listen(16, 16, 0, 1);
    terrain.Segment();
    // Centre 100, two neighbours at 32 (55.6 each), one diagonal (11.1): sqrt of the squares' sum.
    EXPECT_EQ(LoopOf(0)->volume, 100);
    EXPECT_EQ(terrain.GetAmbientLoops()[1].kind, -1);
    // With the same kind in several cells, the volume is the root of their summed squares.
    // Below the map: -16 / 32 truncates to row 0, whose cells lie at 32 and 32 x sqrt 2 (the next
    // row is out of hearing): sqrt(55.6^2 + 11.1^2) = 56.7.
    Listen(16, -16, 0, 1);
    terrain.Segment();
    EXPECT_EQ(LoopOf(0)->volume, 57);
}

TEST_F(TerrainAmbient, OneShotsOfTheDayNearASectorOfTheirKindButNeverOfLava)
{
    const int kinds[3][3] = {{kLava, kLava, kLava}, {kLava, kGrass, kLava}, {kLava, kLava, kLava}};
    Load(kinds);
    Listen(48, 48, 1, 0);
    terrain.Segment();
    std::set<std::string> names;
    int shots = 0;
    for (int tick = 0; tick < 500; ++tick) {
        const int32_t before = sound.GetNextSoundId();
        terrain.Segment();
        for (int32_t id = before; id < sound.GetNextSoundId(); ++id) {
            CSoundChannel* channel = sound.FindChannel(id);
            ASSERT_NE(channel, nullptr);
            ++shots;
            names.insert(channel->name);
            EXPECT_EQ(channel->looped, 0);
            EXPECT_EQ(channel->priority, 1);
            // Within 16 of the grass sector's centre.
            EXPECT_LE(std::fabs(channel->position.x - 48), 16.0f);
            EXPECT_LE(std::fabs(channel->position.y - 48), 16.0f);
            sound.StopSound(id);
        }
    }
    // About 6 percent of the ticks.
    EXPECT_GT(shots, 10);
    EXPECT_LT(shots, 60);
    EXPECT_EQ(names, (std::set<std::string>{"ambient\\Tamsk\\Grass\\day\\1.wav", "ambient\\Tamsk\\Grass\\day\\2.wav"}));
}

TEST_F(TerrainAmbient, FlagOffStopsTheLoopsAndOnAgainRestartsThem)
{
    Load(kMixed);
    Listen(48, 48, 1, 0);
    terrain.Segment();
    const int32_t grass = terrain.GetAmbientLoops()[0].soundId;
    terrain.StopAmbientSounds();
    EXPECT_EQ(terrain.GetFlags() & CTerrain::kAmbientSounds, 0u);
    EXPECT_EQ(sound.FindChannel(grass), nullptr);
    for (const SAmbientLoop& loop : terrain.GetAmbientLoops())
        EXPECT_EQ(loop.soundId, -1);
    terrain.Segment();
    EXPECT_EQ(terrain.GetAmbientLoops()[0].soundId, -1);
    terrain.SetFlags(terrain.GetFlags() | CTerrain::kAmbientSounds);
    terrain.Segment();
    EXPECT_NE(terrain.GetAmbientLoops()[0].soundId, -1);
    EXPECT_NE(terrain.GetAmbientLoops()[0].soundId, grass);
    terrain.UnloadMap();
    EXPECT_EQ(terrain.GetAmbientLoops()[0].soundId, -1);
}

TEST(TerrainAmbientTime, NamesOfTheHours)
{
    const struct {
        double hour;
        const char* name;
    } cases[] = {{6.0, "day"}, {12.0, "day"}, {18.0, "day"}, {18.5, "evening"}, {21.9, "evening"}, {22.0, "night"},
                 {0.0, "night"}, {2.0, "night"}, {2.5, "morning"}, {5.9, "morning"}};
    for (const auto& c : cases)
        EXPECT_EQ(TimeOfDayName(c.hour), c.name) << c.hour;
}

} // namespace
