#pragma once

#include "drivers/meshdrivers/detail/oxLineFunctor.h"

namespace ox::meshdrivers {

// One LINE entity on layer 0 per segment, in page millimetres with y up.
class DxfFunctor : public oxLineFunctor {
public:
    using oxLineFunctor::oxLineFunctor;

protected:
    void writeLine(const oxLine& line, const int* indices, int indexCount) override;
};

} // namespace ox::meshdrivers
