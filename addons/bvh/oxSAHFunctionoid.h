#pragma once

#include "addons/oxCommonAddOnsApi.h"

#include "addons/box/oxBBox.h"

namespace ox {

// The cost of a hierarchy node with a box and a number of primitives, which
// the binned builder minimises when it chooses a split.
class OX_COMMONADDONS_API oxSAHFunctionoid {
public:
    virtual float f(const oxBBox& box, unsigned count) const = 0;
    virtual ~oxSAHFunctionoid() = 0;
};

// halfArea * (count + 4): the four stands for the cost of visiting the node
// itself, so that small leaves are not split into still smaller ones. An empty
// box costs infinity.
class OX_COMMONADDONS_API oxDefaultSAH : public oxSAHFunctionoid {
public:
    float f(const oxBBox& box, unsigned count) const override { return box.halfArea() * float(count + 4); }
    ~oxDefaultSAH() override;
};

} // namespace ox
