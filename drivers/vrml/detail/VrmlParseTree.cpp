#include "drivers/vrml/detail/VrmlParseTree.h"

namespace ox::vrml {

void tNumericArrayElement::appendInteger(int64_t value)
{
    if (isInteger)
        integers.push_back(value);
    else
        floats.push_back(float(value));
}

void tNumericArrayElement::appendReal(float value)
{
    if (isInteger) {
        floats.reserve(integers.size() + 1);
        for (const int64_t integer : integers)
            floats.push_back(float(integer));
        integers.clear();
        isInteger = false;
    }
    floats.push_back(value);
}

} // namespace ox::vrml
