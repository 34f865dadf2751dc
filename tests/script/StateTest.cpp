// The saved state of a script machine: its exact bytes, its version rule for areas, and a state
// that goes on after a load as it would have without the save.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ScriptTestSupport.h"
#include "support/StreamBytes.h"

namespace {

void PutInt(std::vector<uint8_t>& bytes, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& bytes, float value)
{
    int32_t word = 0;
    std::memcpy(&word, &value, 4);
    PutInt(bytes, word);
}

void PutText(std::vector<uint8_t>& bytes, const char* text)
{
    bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
}

std::vector<uint8_t> Saved(const CScript& script)
{
    CMemoryStream stream;
    script.SaveState(stream);
    return StreamBytes(stream);
}

} // namespace

TEST_F(ScriptTest, TheSavedStateIsLaidOutFieldByField)
{
    Compile("GlobalVars( a : float ) WorldScript( AddRoundToArea( 3, 1, 2, 2 ) )");
    Tick();
    std::vector<uint8_t> expected;
    PutInt(expected, 256);
    for (int slot = 0; slot < 256; ++slot) {
        PutInt(expected, -1); // no effect
        for (int i = 0; i < 7; ++i)
            PutInt(expected, 0);
    }
    PutInt(expected, 0); // particle sources
    PutInt(expected, 0); // sound sources
    PutInt(expected, 0); // lightnings
    PutInt(expected, -2);
    PutInt(expected, -2);
    PutInt(expected, 0); // command lists
    PutInt(expected, 1); // world-script lists: one, with one command
    PutInt(expected, static_cast<int32_t>(0x80000001u));
    PutInt(expected, 1);
    PutInt(expected, ScriptWord::AddRoundToArea);
    PutInt(expected, 4);
    for (float v : {3.0f, 1.0f, 2.0f, 2.0f})
        PutFloat(expected, v);
    for (int i = 0; i < 6; ++i)
        PutInt(expected, 0); // strings, object and group slots, bindings, nested calls
    PutInt(expected, -1);    // no body
    PutInt(expected, 0);     // declared scripts
    PutInt(expected, 1);     // globals: one float
    PutFloat(expected, 0.0f);
    PutText(expected, "a");
    for (int i = 0; i < 3; ++i)
        PutInt(expected, 0);
    PutInt(expected, 0); // running scripts
    PutInt(expected, 0); // threads: the world script ended and was dropped
    PutInt(expected, 1); // enabled
    PutInt(expected, 1); // texts
    PutInt(expected, 1); // areas
    PutInt(expected, 3);
    PutInt(expected, 1);
    for (uint8_t b : {0, 0, 0, 0})
        expected.push_back(b);
    for (float v : {1.0f, 2.0f, 4.0f, 0.0f})
        PutFloat(expected, v);
    Tick();
    EXPECT_EQ(Saved(script), expected);

    // A stream of format version 86 ends after the text counter: the areas stay empty.
    std::vector<uint8_t> old(expected.begin(), expected.end() - 32);
    CMemoryStream stream = StreamOf(old);
    stream.SetVersion(86);
    CScript loaded;
    ASSERT_TRUE(loaded.LoadState(stream));
    EXPECT_TRUE(loaded.areas.empty());
    EXPECT_EQ(loaded.globals.floatNames, std::vector<std::string>{"a"});
    EXPECT_EQ(loaded.enabled, 1);
}

TEST_F(ScriptTest, AStateCutShortOrWithImpossibleCountsChangesNothing)
{
    Compile("GlobalVars( a : float ) WorldScript( a = 5 Sleep( 10 ) )");
    Tick();
    const std::vector<uint8_t> bytes = Saved(script);
    CScript other;
    other.SetOutput(&output);
    ASSERT_EQ(other.Load("GlobalVars( keep : float )", 1), 1);
    for (size_t cut : {size_t{3}, size_t{4 + 256 * 32 + 2}, bytes.size() - 1}) {
        CMemoryStream stream = StreamOf(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
        EXPECT_FALSE(other.LoadState(stream)) << cut;
        EXPECT_EQ(other.globals.floatNames, std::vector<std::string>{"keep"});
    }
    std::vector<uint8_t> huge = bytes;
    const size_t particles = 4 + 256 * 32;
    huge[particles + 3] = 0x7F; // two billion particle sources
    CMemoryStream stream = StreamOf(huge);
    EXPECT_FALSE(other.LoadState(stream));
    EXPECT_EQ(other.globals.floatNames, std::vector<std::string>{"keep"});
}

TEST_F(ScriptTest, ALoadedStateGoesOnAsTheUninterruptedRun)
{
    // Scripts, nested calls, a loop, sleeping threads and a count that the save holds mid-way.
    const std::string text =
        "GlobalVars( n : float, g : group, i : object ) DeclareScript Count( step : float ) "
        "Script Count ( if ( IsLess( n, Mul( 10, Add( step, 0 ) ) ) ) then ( n = Add( n, step ) "
        "Sleep( 2 ) ConsoleFloat( n ) ) ) "
        "WorldScript( Count( 1 ) For( i, g ) ( ConsoleFloat( 7 ) ) WaitSegment( 6 ) ConsoleString( \"six\" ) "
        "Sleep( 3 ) ConsoleFloat( Sub( 0, n ) ) )";
    Compile(text);
    std::vector<std::string> first = Ticks(4);
    CMemoryStream stream;
    script.SaveState(stream);
    const std::vector<std::string> uninterrupted = Ticks(10);
    const std::vector<uint8_t> endState = Saved(script);

    CScript loaded;
    loaded.SetOutput(&output);
    stream.Seek(0);
    ASSERT_TRUE(loaded.LoadState(stream));
    std::vector<std::string> resumed;
    for (int i = 0; i < 10; ++i) {
        output.str("");
        loaded.Run();
        resumed.push_back(output.str());
    }
    EXPECT_EQ(resumed, uninterrupted);
    EXPECT_EQ(Saved(loaded), endState);
    // Saving what was loaded gives the saved bytes again.
    CScript again;
    stream.Seek(0);
    ASSERT_TRUE(again.LoadState(stream));
    EXPECT_EQ(Saved(again), std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize()));
}
