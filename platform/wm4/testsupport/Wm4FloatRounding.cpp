/*
 * Narrows each component to float and widens it back, so 0.1 returns as about 0.100000001; a count
 * of zero writes nothing.
 */
#include "platform/wm4/testsupport/Wm4FloatRounding.h"

namespace Wm4Test {

Double3 RoundThroughFloat(const Double3& value)
{
    return {double(float(value.x)), double(float(value.y)), double(float(value.z))};
}

void RoundThroughFloat(const Double3* input, Double3* output, int count)
{
    for (int i = 0; i < count; ++i)
        output[i] = {double(float(input[i].x)), double(float(input[i].y)), double(float(input[i].z))};
}

} // namespace Wm4Test
