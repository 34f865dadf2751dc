// The text form of objects files that the writer and the dumper use.
#include "writers/MobText.h"

#include <gtest/gtest.h>

#include "support/ZoneText.h"
#include "world/objects/records/MobUnitRecord.h"

namespace {

// The sample goes from text to records, to bytes, back to records, to printed text and through the
// parser once more. Comparing bytes with bytes and print with print shows that neither form loses
// what the other keeps, without listing each field.
TEST(MobText, TextFileAndTextAgree)
{
    CMobFile file;
    std::string error;
    ASSERT_TRUE(ParseMobText(kSampleZoneText, "zone.txt", file, error)) << error;
    ASSERT_EQ(file.records.size(), 3u);
    // The records sit in the list as base pointers, so the cast also checks that the second
    // section became a unit record.
    auto* unit = dynamic_cast<CMobUnitRecord*>(file.records[1].get());
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->routeCount, 1);
    EXPECT_EQ(unit->routes[0].level, 2);
    EXPECT_EQ(unit->routes[0].points[0].entries[0].number, -2);
    EXPECT_EQ(unit->setup.lists[3], (std::vector<std::string>{"sword", "bow"}));
    EXPECT_EQ(*file.scrambledScript, "Worldscript()");
    EXPECT_FALSE(file.AppliesRelations());

    std::vector<uint8_t> bytes = file.WriteBytes();
    CMobFile read;
    ASSERT_TRUE(read.ReadBytes("zone.mob", bytes, error)) << error;
    std::string printed = PrintMobText(read);
    CMobFile again;
    ASSERT_TRUE(ParseMobText(printed, "dump.txt", again, error)) << error << "\n" << printed;
    EXPECT_EQ(again.WriteBytes(), bytes);
    EXPECT_EQ(PrintMobText(again), printed);
}

TEST(MobText, MistakesNameTheLine)
{
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"[object a]\nint kind = 53\nint colour = 2\n", "zone.txt:3: [object a] has no key \"colour\""},
        {"[object a]\nfloat kind = 53\n", "zone.txt:2: kind has the wrong type"},
        {"[route r]\nint type = 1\n", "zone.txt:1: [route r] must follow a unit"},
        {"[tower a]\n", "zone.txt:1: unknown section [tower a]"},
        {"[lever a]\nint state = 300\n", "zone.txt:2: state must lie in 0..255"},
        {"[unit a]\nstring image = \"00\"\n", "zone.txt:2: image needs 344 hexadecimal digits"},
        {"[magictrap a]\nfloat[] circles = 1, 2\n", "zone.txt:2: circles needs groups of 3 values"},
        {"[unit a]\n[route 1]\n[point 1]\nfloat[] entries = 1, 2, 0, 1, 3, -2\n",
         "zone.txt:4: entries' number must be a whole number in -32768..32767 and code one in 0..65535"},
        {"[unit a]\n[route 1]\n[point 1]\nfloat[] entries = 1, 2, 0, 1, 1e9, 2\n",
         "zone.txt:4: entries' number must be a whole number in -32768..32767 and code one in 0..65535"},
        {"[unit a]\n[route 1]\n[route 2]\n[route 3]\n[route 4]\n[route 5]\n[route 6]\n",
         "zone.txt:7: a unit has at most 5 routes"},
    };
    for (const Case& c : cases) {
        CMobFile file;
        std::string error;
        EXPECT_FALSE(ParseMobText(c.text, "zone.txt", file, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
