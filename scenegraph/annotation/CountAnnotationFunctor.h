#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/annotation/IterateOverAnnotationTreeFunctorInterface.h"

#include <cstdint>

namespace ox::annotation {

// Adds one to the caller's counter per annotation walked, top-level and
// nested; it never resets the counter.
class OX_SCENEGRAPH_API CountAnnotationFunctor : public IterateOverAnnotationTreeFunctorInterface {
public:
    explicit CountAnnotationFunctor(uint32_t& counter) : mCounter(counter) {}

protected:
    void startProcessingAnnot(const oxAnnotationInterface::SubAnnot&, bool) override { ++mCounter; }

private:
    uint32_t& mCounter;
};

} // namespace ox::annotation
