#pragma once

// Conversions that round doubles through float, the way the stream encodings
// and the vertex conversions do. They live in their own translation unit so
// that the compiler sees only the conversion code, never the values, and
// cannot fold the rounding away at compile time.
namespace Wm4Test {

struct Double3 {
    double x, y, z;
};

Double3 RoundThroughFloat(const Double3& value);
void RoundThroughFloat(const Double3* input, Double3* output, int count);

} // namespace Wm4Test
