/*
 * Tests straight-line interpolation in a table of points sorted by x, forwards from x to y and
 * back from y to x. Inputs outside the table take the value of the nearest end point, and a null
 * table passes its input through.
 */
#include "fxlib/XYTable.h"

#include <gtest/gtest.h>

namespace
{
const XYPoint kPoints[] = {{0.0f, 10.0f}, {1.0f, 20.0f}, {3.0f, 22.0f}, {4.0f, 30.0f}, {8.0f, 70.0f}};
const XYTable kTable = {kPoints, 5};
} // namespace

TEST(XYTable, LookupBothWays)
{
    struct Case
    {
        float x;
        float y;
    };
    // Points inside the table map the same way in both directions.
    const Case inside[] = {
        {0.0f, 10.0f}, {0.5f, 15.0f}, {1.0f, 20.0f}, {2.0f, 21.0f},  {3.0f, 22.0f},
        {3.5f, 26.0f}, {4.0f, 30.0f}, {6.0f, 50.0f}, {7.5f, 65.0f},  {8.0f, 70.0f},
    };
    // For example, 3.5 lies halfway between (3, 22) and (4, 30), which gives 26.
    for (const Case& c : inside)
    {
        EXPECT_FLOAT_EQ(XYTableLookup(&kTable, c.x), c.y) << c.x;
        EXPECT_FLOAT_EQ(XYTableLookupInverse(&kTable, c.y), c.x) << c.y;
    }
}

TEST(XYTable, EndsClampWithoutExtrapolation)
{
    struct Case
    {
        float in;
        float forward; // XYTableLookup
        float inverse; // XYTableLookupInverse
    };
    // The two directions clamp on different axes: 9 is past the last x of 8 and gives 70, but as a
    // y it is below the first y of 10 and gives 0.
    const Case cases[] = {
        {-1e30f, 10.0f, 0.0f}, {-1.0f, 10.0f, 0.0f}, {9.0f, 70.0f, 0.0f},
        {1e30f, 70.0f, 8.0f},  {71.0f, 70.0f, 8.0f}, {10.0f, 70.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(XYTableLookup(&kTable, c.in), c.forward) << c.in;
        EXPECT_EQ(XYTableLookupInverse(&kTable, c.in), c.inverse) << c.in;
    }
}

TEST(XYTable, SinglePointAndNullTable)
{
    const XYPoint one[] = {{2.0f, 5.0f}};
    const XYTable single = {one, 1};
    const XYTable identity = {nullptr, 0};
    for (float v : {-100.0f, 0.0f, 2.0f, 5.0f, 1234.5f})
    {
        EXPECT_EQ(XYTableLookup(&single, v), 5.0f) << v;
        EXPECT_EQ(XYTableLookupInverse(&single, v), 2.0f) << v;
        EXPECT_EQ(XYTableLookup(&identity, v), v);
        EXPECT_EQ(XYTableLookupInverse(&identity, v), v);
    }
}

TEST(XYTable, TwoPointTableAndDescendingValues)
{
    // Two points: the search loop never runs. Descending y is fine for the
    // forward direction.
    const XYPoint two[] = {{-2.0f, 1.0f}, {2.0f, -1.0f}};
    const XYTable t = {two, 2};
    EXPECT_FLOAT_EQ(XYTableLookup(&t, 0.0f), 0.0f);
    // 1 is three quarters of the way from -2 to 2, so y is 1 - 0.75 * 2 = -0.5.
    EXPECT_FLOAT_EQ(XYTableLookup(&t, 1.0f), -0.5f);
    EXPECT_EQ(XYTableLookup(&t, 2.0f), -1.0f);
}
