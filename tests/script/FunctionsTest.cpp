/*
 * Runs small script texts and compares what script functions, object groups and areas give with
 * expected values. The function cases go through Evaluate, which puts an expression into a
 * one-line world script, runs it once and reads the result back from a global. The group test
 * calls CObjectGroup directly, with no script in between. The last two tests compile a text in the
 * fixture's script and compare the lines it writes in one tick.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ScriptTestSupport.h"

namespace {

// The value of a float expression, with the group g holding the given number of members.
float Evaluate(const std::string& expression, CTestObjectManager& objects, int members = 0)
{
    // A new script per call keeps the globals of one case out of the next. The order in GlobalVars
    // fixes each variable's index within its type: r is floats[0], g is groups[0], and e is
    // groups[1], which stays empty.
    CScript script;
    std::ostringstream output;
    script.SetOutput(&output);
    std::string text = "GlobalVars( r : float, i : object, g : group, e : group )\nWorldScript( r = " + expression + " )";
    EXPECT_EQ(script.Load(text, 1), 1) << expression << ": " << script.GetErrorText();
    // Each Make(-1) has to give an object of its own, since a group keeps an object once:
    // GroupSize( g ) with 4 members expects 4.
    for (int k = 0; k < members; ++k)
        script.globals.groups[0].Insert(objects.Make(-1));
    script.Run();
    return script.globals.floats[0];
}

} // namespace

TEST_F(ScriptTest, ArithmeticAndComparisonFunctions)
{
    const float nan = std::nanf("");
    struct Case {
        const char* expression;
        float value;
    } cases[] = {
        {"Add( 1.5, 2 )", 3.5f},
        {"Sub( 1, 2.5 )", -1.5f},
        {"Mul( -2, 3 )", -6.0f},
        {"Div( 1, 4 )", 0.25f},
        {"Div( 1, 0 )", INFINITY},
        {"IsEqual( 2, 2 )", 1.0f},
        {"IsEqual( 2, 3 )", 0.0f},
        {"IsLess( 2, 3 )", 1.0f},
        {"IsLess( 3, 3 )", 0.0f},
        {"IsGreater( 3, 2 )", 1.0f},
        {"IsEqualString( \"a b\", \"a b\" )", 1.0f},
        {"IsEqualString( \"a\", \"A\" )", 0.0f},
        {"Not( 0 )", 1.0f},
        {"Not( -0.5 )", 0.0f},
        // A value that is not a number is equal to and less than anything, and false.
        {"IsEqual( Div( 0, 0 ), 1 )", 1.0f},
        {"IsLess( Div( 0, 0 ), 1 )", 1.0f},
        {"IsGreater( Div( 0, 0 ), 1 )", 0.0f},
        {"Not( Div( 0, 0 ) )", 1.0f},
        {"IsInSquare( 1, 2, 1, 2, 3, 4 )", 1.0f},
        {"IsInSquare( 3, 4, 1, 2, 3, 4 )", 1.0f},
        {"IsInSquare( 3.5, 4, 1, 2, 3, 4 )", 0.0f},
        {"Random( 0 )", 0.0f},
        {"Add( Mul( 2, Sub( 5, 1 ) ), Div( 9, 3 ) )", 11.0f},
        {"Div( 0, 0 )", nan},
    };
    // NaN is unequal even to itself, so a case that expects it needs isnan; INFINITY compares
    // equal and takes the normal branch.
    for (const Case& c : cases) {
        float value = Evaluate(c.expression, objects);
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(value)) << c.expression;
        else
            EXPECT_EQ(value, c.value) << c.expression;
    }
    for (int i = 0; i < 50; ++i) {
        float value = Evaluate("Random( 10 )", objects);
        EXPECT_TRUE(value >= 0.0f && value <= 10.0f) << value;
    }
    // Fifty draws can hardly reach the ends of the range, so the scaling is called directly with
    // the lowest and highest 32-bit word. The highest gives 10 itself, hence the <= in the loop
    // above.
    EXPECT_EQ(ScaleRandomWord(0xFFFFFFFFu, 10.0f), 10.0f);
    EXPECT_EQ(ScaleRandomWord(0, 10.0f), 0.0f);
    // Halves round to the even neighbour, so 2.5 gives 2 but 3.5 gives 4, while truncation cuts
    // towards zero. NaN and values outside int32_t, such as 1e20, give INT32_MIN.
    EXPECT_EQ(ScriptRound(2.5f), 2);
    EXPECT_EQ(ScriptRound(3.5f), 4);
    EXPECT_EQ(ScriptRound(-2.5f), -2);
    EXPECT_EQ(ScriptTrunc(-2.9f), -2);
    EXPECT_EQ(ScriptTrunc(nan), INT32_MIN);
    EXPECT_EQ(ScriptRound(1e20f), INT32_MIN);
}

TEST_F(ScriptTest, AggregatesAndGroupFunctions)
{
    struct Case {
        const char* expression;
        int members;
        float value;
    } cases[] = {
        {"Every( i, g, GroupHas( g, i ) )", 0, 1.0f},
        {"Any( i, g, GroupHas( g, i ) )", 0, 0.0f},
        {"Sum( i, g, GroupHas( g, i ) )", 0, 0.0f},
        {"Every( i, g, GroupHas( g, i ) )", 3, 1.0f},
        {"Every( i, g, GroupHas( e, i ) )", 3, 0.0f},
        {"Any( i, g, GroupHas( g, i ) )", 3, 1.0f},
        {"Sum( i, g, 2 )", 5, 10.0f},
        {"Sum( i, g, Add( 1, GroupHas( g, i ) ) )", 4, 8.0f},
        {"Every( i, g, 0.5 )", 2, 0.5f},
        {"Any( i, g, 0.5 )", 0, 1.0f},
        {"GroupSize( g )", 4, 4.0f},
        {"GroupSize( GroupAdd( g, g ) )", 4, 4.0f},
        {"GroupSize( GroupSub( g, g ) )", 4, 0.0f},
        {"GroupSize( GroupCross( g, e ) )", 4, 0.0f},
        {"GroupSize( GroupAdd( g, e ) )", 4, 4.0f},
        {"GroupHas( g, i )", 2, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Evaluate(c.expression, objects, c.members), c.value) << c.expression;
}

TEST(ObjectGroup, KeepsMembersOnceInKeyOrderThroughItsOperations)
{
    CTestObjectManager objects;
    CBaseObject* o[6];
    for (int i = 0; i < 6; ++i)
        o[i] = objects.Make(10 * (i + 1));
    // The keys come out in stored order, so comparing them checks the sorting as well as the
    // membership.
    auto keys = [](const CObjectGroup& group) {
        std::vector<int32_t> out;
        for (const auto& member : group.Members())
            out.push_back(member.GetKey());
        return out;
    };
    CObjectGroup a, b, result;
    // The keys are 10 to 60 for o[0] to o[5]: a is given 50, 10, 30 and 10 again, b is given 20,
    // 30 and 60, and only 30 is in both.
    for (int i : {4, 0, 2, 0})
        a.Insert(o[i]);
    for (int i : {1, 2, 5})
        b.Insert(o[i]);
    a.Insert(nullptr);
    EXPECT_EQ(keys(a), (std::vector<int32_t>{10, 30, 50}));
    // The second Insert of o[0] added no count: one is the group's and the other was there before.
    EXPECT_EQ(o[0]->GetRefCount(), 2);
    // Each operation replaces what result held, so the same group can take all three in turn.
    result.Union(a, b);
    EXPECT_EQ(keys(result), (std::vector<int32_t>{10, 20, 30, 50, 60}));
    result.Subtract(a, b);
    EXPECT_EQ(keys(result), (std::vector<int32_t>{10, 50}));
    result.Cross(a, b);
    EXPECT_EQ(keys(result), (std::vector<int32_t>{30}));
    // Find gives the position in key order, here 1 for key 30 among 10, 30 and 50.
    EXPECT_EQ(a.Find(o[2]), 1);
    a.RemoveObject(o[2]);
    EXPECT_EQ(keys(a), (std::vector<int32_t>{10, 50}));
    o[4]->SetState(kObjectRemovedBit);
    a.PurgeRemoved();
    EXPECT_EQ(keys(a), (std::vector<int32_t>{10}));
}

TEST_F(ScriptTest, GroupCommandsChangeTheGroupVariable)
{
    CBaseObject* object = objects.Make(3);
    Compile("GlobalVars( o : object, g : group ) WorldScript( AddObject( g, o ) AddObject( g, o ) "
            "ConsoleFloat( GroupSize( g ) ) RemoveObject( g, o ) ConsoleFloat( GroupSize( g ) ) )");
    // The variable exists only once the text is compiled and must hold the object before the tick.
    // The second AddObject changes nothing, so the size is 1 and a single RemoveObject brings it
    // to 0.
    script.globals.objects[0] = object;
    EXPECT_EQ(Tick(), "1\n0\n");
}

TEST_F(ScriptTest, AreasHoldTheirShapesForIsInArea)
{
    // A rectangle includes its border, so (10, 5) is inside, but a circle excludes its rim: 1.999
    // is within radius 2 and 2 is not. Area 3 joins two circles, and x = 10.5 lies in the second.
    // DeleteArea takes 2.4 as key 2.
    Compile("WorldScript( AddRectToArea( 2, 0, 0, 10, 5 ) AddRoundToArea( 3, 0, 0, 2 ) AddRoundToArea( 3, 10, 0, 1 )\n"
            "  ConsoleFloat( IsInArea( 2, 10, 5 ) ) ConsoleFloat( IsInArea( 2, 10.5, 5 ) )\n"
            "  ConsoleFloat( IsInArea( 3, 0, 1.999 ) ) ConsoleFloat( IsInArea( 3, 0, 2 ) ) ConsoleFloat( IsInArea( 3, 10.5, 0 ) )\n"
            "  ConsoleFloat( IsInArea( 7, 0, 0 ) ) DeleteArea( 2.4 ) ConsoleFloat( IsInArea( 2, 1, 1 ) ) )");
    EXPECT_EQ(Tick(), "1\n0\n1\n0\n1\n0\n0\n");
    // An unknown key leaves an empty area behind; the deleted one was made again by the last test.
    ASSERT_EQ(script.areas.size(), 3u);
    // Areas stand in the order they were made: with the first area 2 deleted, 3 moves to the
    // front, 7 follows and the new 2 comes last.
    EXPECT_EQ(script.areas[0].key, 3);
    EXPECT_EQ(script.areas[1].key, 7);
    EXPECT_TRUE(script.areas[1].shapes.empty());
    // The circle of radius 2 keeps 4 as its third value, not the 2 given in the text.
    EXPECT_EQ(script.areas[0].shapes.at(0).values[2], 4.0f);
}
