/*
 * Appends numbers to a field value's list, first moving the stored ones to a wider list or to
 * floats when the new number does not fit the current mode.
 */
#include "drivers/vrml/detail/VrmlParseTree.h"

namespace ox::vrml {

void tNumericArrayElement::appendInteger(int64_t value)
{
    if (!isInteger) {
        floats.push_back(float(value));
        return;
    }
    // 2147483647 survives the round trip through 32 bits; 2147483648 does not and widens the list.
    if (!isWide && value == int64_t(int32_t(value))) {
        integers.push_back(int32_t(value));
        return;
    }
    if (!isWide) {
        wideIntegers.reserve(integers.size() + 1);
        for (const int32_t integer : integers)
            wideIntegers.push_back(integer);
        integers.clear();
        isWide = true;
    }
    wideIntegers.push_back(value);
}

void tNumericArrayElement::appendReal(float value)
{
    if (isInteger) {
        // size() and asFloat() go by the mode flags, so these change only after the copy.
        const size_t count = size();
        floats.reserve(count + 1);
        for (size_t i = 0; i < count; ++i)
            floats.push_back(asFloat(i));
        integers.clear();
        wideIntegers.clear();
        isInteger = false;
        isWide = false;
    }
    floats.push_back(value);
}

} // namespace ox::vrml
