#pragma once

#include "drivers/meshdrivers/detail/oxLineFunctor.h"

namespace ox::meshdrivers {

// Each line node becomes one group of the node's colour and width; each chain
// of connected segments one path in it.
class SvgFunctor : public oxLineFunctor {
public:
    using oxLineFunctor::oxLineFunctor;

protected:
    void writeLine(const oxLine& line, const int* indices, int indexCount) override;
};

} // namespace ox::meshdrivers
