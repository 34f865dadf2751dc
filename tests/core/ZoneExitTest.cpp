/*
 * Checks a zone exit, a named rectangle with an angle: its byte layout in a stream, loading from
 * older and cut streams, and its test for points. MakeExit supplies the filled-in exit that the
 * stream tests save, and the stream's version decides which fields Load expects.
 */
#include "core/objects/ZoneExit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/streams/MemoryStream.h"

namespace {

// The values differ from each other and from zero, so swapped or skipped fields show up after
// loading.
CZoneExit MakeExit()
{
    CZoneExit exit;
    for (int i = 0; i < 5; ++i)
        exit.m_Values[i] = 10 + i;
    exit.m_Left = 10.0f;
    exit.m_Top = 20.0f;
    exit.m_Right = 30.0f;
    exit.m_Bottom = 60.0f;
    exit.m_Angle = 0.5f;
    exit.m_Name = "harbour";
    exit.m_Numbers[0] = 3;
    exit.m_Numbers[1] = -4;
    exit.m_Flag = 1;
    exit.m_LastValue = 77;
    return exit;
}

TEST(ZoneExit, SavesInItsStreamOrderAndLoadsBack)
{
    CMemoryStream stream;
    MakeExit().Save(stream);
    // Five integers and four floats, "harbour" with its zero, two numbers, the byte, the last
    // value and the angle: 61 bytes in all.
    ASSERT_EQ(stream.GetSize(), 9 * 4 + 8 + 2 * 4 + 1 + 4 + 4);
    const uint8_t* bytes = stream.GetBuffer();
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 36)), "harbour");
    EXPECT_EQ(bytes[44], 3);    // first number right behind the name's zero
    EXPECT_EQ(bytes[52], 1);    // the byte
    EXPECT_EQ(bytes[53], 77);   // the last value, then the angle
    EXPECT_EQ(bytes[60], 0x3F);  // 0.5f = 00 00 00 3F

    stream.Seek(0);
    CZoneExit loaded;
    ASSERT_TRUE(loaded.Load(stream));
    EXPECT_EQ(loaded.m_Values[4], 14);
    EXPECT_EQ(loaded.m_Bottom, 60.0f);
    EXPECT_EQ(loaded.m_Name, "harbour");
    EXPECT_EQ(loaded.m_Numbers[1], -4);
    EXPECT_EQ(loaded.m_Flag, 1);
    EXPECT_EQ(loaded.m_LastValue, 77);
    EXPECT_EQ(loaded.m_Angle, 0.5f);
}

TEST(ZoneExit, OlderStreamsHaveNoByteLastValueOrAngle)
{
    CMemoryStream stream;
    CZoneExit exit = MakeExit();
    exit.Save(stream);
    // Set after saving, so the newer fields are still in the buffer, but Load has to leave them
    // unread.
    stream.SetVersion(103);
    stream.Seek(0);
    // Starts from a filled exit, so the zeros below prove that Load resets these fields rather
    // than leaving them alone.
    CZoneExit loaded = MakeExit();
    ASSERT_TRUE(loaded.Load(stream));
    EXPECT_EQ(loaded.m_Flag, 0);
    EXPECT_EQ(loaded.m_LastValue, 0);
    EXPECT_EQ(loaded.m_Angle, 0.0f);
    EXPECT_TRUE(loaded.Contains(10.0f, 60.0f));  // axis-aligned: a corner is inside
}

TEST(ZoneExit, ACutStreamFailsWithoutReadingPastIt)
{
    CMemoryStream full;
    MakeExit().Save(full);
    // The cuts fall before the first value, after the five integers, inside the name, inside the
    // second number and one byte before the end.
    for (int size : {0, 20, 40, 50, 60}) {
        CMemoryStream cut;
        cut.Write(full.GetBuffer(), size);
        cut.Seek(0);
        CZoneExit loaded;
        EXPECT_FALSE(loaded.Load(cut)) << size;
    }
}

TEST(ZoneExit, ContainsTestsTheRectangleBordersIncludedAndRotated)
{
    CZoneExit exit;
    exit.m_Left = 0.0f;
    exit.m_Top = 0.0f;
    exit.m_Right = 10.0f;
    exit.m_Bottom = 2.0f;
    struct Case {
        float x, y;
        bool inside;
    };
    for (Case c : {Case{0.0f, 0.0f, true}, Case{10.0f, 2.0f, true}, Case{5.0f, 1.0f, true}, Case{10.01f, 1.0f, false},
                   Case{5.0f, -0.01f, false}, Case{5.0f, 4.0f, false}})
        EXPECT_EQ(exit.Contains(c.x, c.y), c.inside) << c.x << "," << c.y;

    // A quarter turn makes the long side run along y around the centre (5, 1).
    exit.m_Angle = std::numbers::pi_v<float> / 2.0f;
    EXPECT_TRUE(exit.Contains(5.0f, 1.0f));
    // Measured from the centre, the half sides 5 and 1 trade places: x now runs from 4 to 6 and y
    // from -4 to 6. So y = 5 is inside, while x = 9 and y = 7 are not.
    EXPECT_TRUE(exit.Contains(5.0f, 5.0f));
    EXPECT_TRUE(exit.Contains(5.0f, -3.0f));
    EXPECT_FALSE(exit.Contains(9.0f, 1.0f));
    EXPECT_FALSE(exit.Contains(5.0f, 7.0f));
}

} // namespace
