#include <gtest/gtest.h>

#include "platform/wm4/testsupport/Wm4FloatRounding.h"

using Wm4Test::Double3;

// g++ 12.2 at -O2 lets its basic-block vectoriser merge the conversions of
// adjacent fields and drop the float rounding of all but the last one; the
// build turns that vectoriser off. These fail again if it ever comes back.
TEST(Wm4CompilerGuards, RoundingThroughFloatSurvivesAdjacentFields)
{
    volatile double input = 100000.123456789;
    const double rounded = double(float(input));
    ASSERT_NE(rounded, double(input));

    const Double3 value{input, input, input};
    const Double3 single = Wm4Test::RoundThroughFloat(value);
    EXPECT_EQ(single.x, rounded);
    EXPECT_EQ(single.y, rounded);
    EXPECT_EQ(single.z, rounded);

    Double3 many[8], out[8];
    for (Double3& v : many)
        v = value;
    Wm4Test::RoundThroughFloat(many, out, 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(out[i].x, rounded) << "element " << i;
        EXPECT_EQ(out[i].y, rounded) << "element " << i;
        EXPECT_EQ(out[i].z, rounded) << "element " << i;
    }
}
