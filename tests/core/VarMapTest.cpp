/*
 * Checks a map from names to floats in which setting zero removes the entry, along with its copy
 * by prefix and its stream form. Saved data is a run of names, each closed by a zero byte and
 * followed by a four-byte float, with an empty name at the end. A stream has one position for
 * writing and reading, so the tests seek to 0 before they load.
 */
#include "core/objects/VarMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/streams/MemoryStream.h"
#include "support/StreamBytes.h"

namespace {

TEST(VarMap, ZeroMeansAbsent)
{
    CVarMap vars;
    vars.Set("gold", 0.0f);
    EXPECT_EQ(vars.GetCount(), 0);
    EXPECT_EQ(vars.Get("gold"), 0.0f);
    vars.Set("gold", 5.0f);
    vars.Set("Gold", -1.5f); // names are case-sensitive
    // An empty name is not stored, so the count of 2 below is "gold" and "Gold".
    vars.Set("", 3.0f);
    EXPECT_EQ(vars.GetCount(), 2);
    EXPECT_EQ(vars.Get("gold"), 5.0f);
    for (float none : {0.0f, -0.0f, std::nanf("")}) {
        vars.Set("gold", 2.0f);
        vars.Set("gold", none);
        EXPECT_EQ(vars.Get("gold"), 0.0f);
        EXPECT_EQ(vars.GetCount(), 1);
    }
    vars.Remove("Gold");
    EXPECT_EQ(vars.GetCount(), 0);
}

TEST(VarMap, CollectByPrefixReplacesTheTarget)
{
    CVarMap vars;
    vars.Set("q_a", 1.0f);
    vars.Set("q_b", 2.0f);
    vars.Set("qx", 3.0f);
    vars.Set("p_q_a", 4.0f);
    CVarMap out;
    out.Set("stale", 9.0f);
    // "qx" lacks the underscore and "p_q_a" has the prefix only in its middle, so two of the four
    // names match.
    vars.CollectByPrefix("q_", out);
    EXPECT_EQ(out.GetCount(), 2);
    EXPECT_EQ(out.Get("q_b"), 2.0f);
    EXPECT_EQ(out.Get("stale"), 0.0f);
    vars.CollectByPrefix("", out);
    EXPECT_EQ(out.GetCount(), 4);
}

TEST(VarMap, SavesNamesValuesAndAnEmptyName)
{
    CMemoryStream stream;
    CVarMap empty;
    empty.Save(stream);
    EXPECT_EQ(StreamBytes(stream), std::vector<uint8_t>{0});

    CVarMap vars;
    vars.Set("ab", 1.0f);
    CMemoryStream one;
    vars.Save(one);
    // 1.0f is 0x3F800000, stored lowest byte first; the last zero is the closing empty name.
    EXPECT_EQ(StreamBytes(one), (std::vector<uint8_t>{'a', 'b', 0, 0x00, 0x00, 0x80, 0x3F, 0}));

    vars.Set("z", -2.5f);
    CMemoryStream saved;
    vars.Save(saved);
    saved.Seek(0);
    CVarMap loaded;
    loaded.Set("old", 1.0f);
    loaded.Load(saved);
    EXPECT_EQ(loaded.GetValues(), vars.GetValues());
    EXPECT_TRUE(saved.IsOk());
}

TEST(VarMap, LoadKeepsStoredZerosAndStopsAtTheEnd)
{
    CMemoryStream stream;
    stream.Write("a\0\0\0\0\0b\0\0\0\x80\x3F", 12); // a = 0, b = 1, no closing empty name
    stream.Write("cd", 2);                          // then a name cut short
    stream.Seek(0);
    CVarMap vars;
    vars.Load(stream);
    EXPECT_EQ(vars.GetCount(), 2);
    // Get returns 0 for a missing name too, so only the values themselves show that the stored
    // zero was kept.
    EXPECT_EQ(vars.GetValues().count("a"), 1u);
    EXPECT_EQ(vars.Get("b"), 1.0f);

    CMemoryStream cut;
    cut.Write("x\0\x01\x02", 4); // the value is cut short
    cut.Seek(0);
    vars.Load(cut);
    // The half-read "x" is dropped, and "a" and "b" from the earlier load are gone as well.
    EXPECT_EQ(vars.GetCount(), 0);
}

} // namespace
