// The sample cache over the sound archives: reuse, its size and age limits, images in use, and
// archives that are missing or damaged.
#include <gtest/gtest.h>

#include "SoundFixture.h"

namespace {

class SampleCache : public SoundFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        // Nine waves of 1 MB each (data and a 44-byte header).
        for (int i = 0; i < 9; ++i)
            AddWave("big" + std::to_string(i) + ".wav", ConstantWave((1 << 19) - 22));
    }
    bool Cached(const std::string& name)
    {
        for (const CCachedSample& record : manager.GetCache())
            if (record.name == name)
                return true;
        return false;
    }
    int Uses(const std::string& name)
    {
        for (const CCachedSample& record : manager.GetCache())
            if (record.name == name)
                return record.uses;
        return -100;
    }
};

constexpr uint32_t kBig = 1 << 20;

TEST_F(SampleCache, AWavePlayedTwiceIsCachedOnceWithTwoUses)
{
    Open();
    manager.PlaySound("long.wav", 1, 100, 0, 0, 0, 0, 0);
    manager.PlaySound("long.wav", 1, 100, 0, 0, 0, 0, 0);
    EXPECT_EQ(manager.GetCache().size(), 1u);
    EXPECT_EQ(Uses("long.wav"), 2);
    EXPECT_EQ(manager.GetCacheBytes(), 44u + 88200u);
    EXPECT_FLOAT_EQ(manager.GetChannel(1).duration, 1.0f);
    manager.StopSound(0);
    EXPECT_EQ(Uses("long.wav"), 1);
    manager.StopAllSounds(0);
    EXPECT_EQ(Uses("long.wav"), 0);
    EXPECT_TRUE(Cached("long.wav")); // freed only by an eviction walk or when the output closes
    // The most recently used wave is at the front.
    manager.PlaySound("short.wav", 1, 100, 0, 0, 0, 0, 0);
    EXPECT_EQ(manager.GetCache().front().name, "short.wav");
}

TEST_F(SampleCache, PassingEightMegabytesFreesUnusedRecordsFromTheBack)
{
    Open();
    for (int i = 0; i < 8; ++i) {
        manager.PlaySound(("big" + std::to_string(i) + ".wav").c_str(), 1, 100, 0, 0, 0, 0, 0);
        now += 10;
    }
    EXPECT_EQ(manager.GetCache().size(), 8u);
    manager.StopAllSounds(0);
    // 8 MB held: the ninth frees from the oldest until the total with it stays below 8 MB, so
    // big0 and big1 go (7 MB + 1 MB is not below the limit).
    manager.PlaySound("big8.wav", 1, 100, 0, 0, 0, 0, 0);
    EXPECT_FALSE(Cached("big0.wav"));
    EXPECT_FALSE(Cached("big1.wav"));
    EXPECT_TRUE(Cached("big2.wav"));
    EXPECT_EQ(manager.GetCache().size(), 7u);
    EXPECT_EQ(manager.GetCacheBytes(), 7 * kBig);
}

TEST_F(SampleCache, RecordsInUseAreSkippedAndOldOnesGoWhateverTheSize)
{
    Open();
    manager.PlaySound("big0.wav", 1, 100, 0, 1, 0, 0, 0); // stays in use
    for (int i = 1; i < 8; ++i)
        manager.PlaySound(("big" + std::to_string(i) + ".wav").c_str(), 1, 100, 0, 0, 0, 0, 0);
    for (int i = 1; i < 8; ++i)
        manager.StopSound(i);
    manager.PlaySound("big8.wav", 1, 100, 0, 0, 0, 0, 0);
    // big0 is at the back but in use: skipped; big1 and big2, the next ones, are freed.
    EXPECT_TRUE(Cached("big0.wav"));
    EXPECT_FALSE(Cached("big1.wav"));
    EXPECT_FALSE(Cached("big2.wav"));
    EXPECT_TRUE(Cached("big3.wav"));

    // A minute later everything unused goes, from the back, however small the cache is.
    now += kSampleCacheAge;
    manager.StopSound(8);
    manager.PlaySound("short.wav", 1, 100, 0, 0, 0, 0, 0);
    EXPECT_TRUE(Cached("big0.wav"));
    EXPECT_EQ(manager.GetCache().size(), 2u);
    EXPECT_EQ(manager.GetCacheBytes(), kBig + 44 + 882);
}

TEST_F(SampleCache, TheCacheIsEmptiedWhenTheOutputCloses)
{
    Open();
    manager.PlaySound("long.wav", 1, 100, 0, 1, 0, 0, 0);
    manager.Done();
    EXPECT_TRUE(manager.GetCache().empty());
    EXPECT_EQ(manager.GetCacheBytes(), 0u);
}

TEST_F(SampleCache, ArchivesAreListedAndSearchedInOrder)
{
    CResWriter second;
    second.Add("long.wav", ConstantWave(10));
    second.Add("extra.wav", ConstantWave(10));
    ASSERT_TRUE(second.Write(dir.File("second.res")));
    Open();
    ASSERT_EQ(manager.AddSoundArchive(dir.File("second.res").c_str()), 1);
    CStringArray names;
    manager.ListSounds(names, "*.wav");
    EXPECT_EQ(std::count(names.begin(), names.end(), "long.wav"), 2);
    EXPECT_EQ(std::count(names.begin(), names.end(), "extra.wav"), 1);
    uint32_t size = 0;
    CMappedResource* from = nullptr;
    EXPECT_NE(manager.SampleExists("LONG.WAV", &size, &from), nullptr); // archive names ignore case
    EXPECT_EQ(size, 44u + 88200u); // the first archive's
    EXPECT_NE(manager.SampleExists("extra.wav", nullptr, nullptr), nullptr);
    EXPECT_EQ(manager.SampleExists("none.wav", &size, &from), nullptr);
    manager.RemoveSoundArchives();
    manager.ListSounds(names, "*.wav");
    EXPECT_TRUE(names.empty());
}

TEST_F(SampleCache, MissingOrDamagedArchivesAreRefusedWithoutEndingTheGame)
{
    Open();
    std::string damaged(64, '\0');
    damaged[0] = 0x3C, damaged[1] = static_cast<char>(0xE2), damaged[2] = static_cast<char>(0x9C), damaged[3] = 0x01;
    damaged[4] = 0x10; // sixteen entries that the file does not hold
    dir.Write("damaged.res", damaged);
    dir.Write("text.res", "not an archive at all");
    EXPECT_EQ(manager.AddSoundArchive(dir.File("missing.res").c_str()), 0);
    EXPECT_EQ(manager.AddSoundArchive(dir.File("damaged.res").c_str()), 0);
    EXPECT_EQ(manager.AddSoundArchive(dir.File("text.res").c_str()), 0);
    ASSERT_EQ(debugLines.size(), 3u);
    EXPECT_NE(debugLines[1].find("damaged"), std::string::npos);
    EXPECT_NE(debugLines[2].find("not a resource archive"), std::string::npos);
    // The archive that opened before still plays.
    EXPECT_NE(manager.PlaySound("long.wav", 1, 100, 0, 0, 0, 0, 0), -1);
}

} // namespace
