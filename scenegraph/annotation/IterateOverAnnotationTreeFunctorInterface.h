#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/annotation/oxAnnotationInterface.h"

#include <vector>

namespace ox::annotation {

// Depth-first walk of annotation trees: start, the children in order, end.
// Entries without an annotation are skipped with their (absent) subtree. The
// flag handed to the callbacks is true for a top-level annotation, which is
// given in a record of anchor "abs".
class OX_SCENEGRAPH_API IterateOverAnnotationTreeFunctorInterface {
public:
    IterateOverAnnotationTreeFunctorInterface() = default;
    IterateOverAnnotationTreeFunctorInterface(const IterateOverAnnotationTreeFunctorInterface&) = default;
    IterateOverAnnotationTreeFunctorInterface& operator=(const IterateOverAnnotationTreeFunctorInterface&) = default;
    virtual ~IterateOverAnnotationTreeFunctorInterface() = default;

    void iterateOverAnnotationTree(const std::vector<oxPointer<oxAnnotationInterface>>& annotations);
    void iterateOverAnnotationTree(oxAnnotationInterface* annotation);

protected:
    virtual void startProcessingAnnot(const oxAnnotationInterface::SubAnnot& entry, bool topLevel);
    virtual void endProcessingAnnot(const oxAnnotationInterface::SubAnnot& entry, bool topLevel);

private:
    void iterateOverAnnotationTreeImpl(const oxAnnotationInterface::SubAnnot& entry, bool topLevel);
};

} // namespace ox::annotation
