// The sample installation that the data builder makes from data/ at build time.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/resources/IniFile.h"
#include "core/resources/MappedResource.h"
#include "platform/FileSystem.h"

namespace {

const std::string kGame = BRANTOVELLE_GAME_DIR;

// Reads one entry as text. The bytes belong to the archive and are copied before CloseFile gives
// them back, and the length comes from the reported size, not from a closing zero. A marker is
// returned for an absent entry, so that it differs from an empty one.
std::string Entry(CMappedResource& archive, const char* name)
{
    uint32_t size = 0;
    uint8_t* data = archive.GetResource(name, &size);
    if (!data)
        return "<missing>";
    std::string text(reinterpret_cast<const char*>(data), size);
    archive.CloseFile(data);
    return text;
}

TEST(DataBuilder, TextsAreStringEntriesOfTheTextArchive)
{
    CMappedResource texts;
    ASSERT_EQ(texts.OpenResource((kGame + "/res/texts.res").c_str(), false), 1);
    EXPECT_EQ(Entry(texts, "string item_weapon"), "Weapon");
    EXPECT_EQ(Entry(texts, "STRING FORMAT_ITEM2"), "%s: %s (%d)");
    // The word "string" is part of the entry's name, so the bare identifier finds nothing.
    EXPECT_EQ(Entry(texts, "item_weapon"), "<missing>");

    CMappedResource lmp;
    EXPECT_EQ(lmp.OpenResource((kGame + "/res/textsLmp.res").c_str(), false), 1);
}

TEST(DataBuilder, TheInstallationHoldsWhatTheGameReadsAtStartUp)
{
    CMappedResource database;
    EXPECT_EQ(database.OpenResource((kGame + "/res/database.res").c_str(), false), 1);

    CIniFile movies;
    movies.SetFileName(kGame + "/config/movie.ini");
    CStringArray list;
    // The start-up list names the sample intro, which is in the movies folder.
    EXPECT_EQ(movies.GetList("Start", "movies", ',', list), 1);
    // Stops the test before list[0] is read from an empty list.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], "Intro.bik");
    EXPECT_TRUE(platform::FileExists(kGame + "/Movies/" + list[0]));
    EXPECT_TRUE(platform::FileExists(kGame + "/config/movie.ini"));

    std::vector<uint8_t> messages;
    ASSERT_TRUE(platform::ReadWholeFile(kGame + "/res/sysmsg.txt", messages));
    // At least one line break shows that the message file is not empty.
    EXPECT_GE(std::count(messages.begin(), messages.end(), '\n'), 1);
}

} // namespace
