/*
 * Walks annotation trees depth first and reports through two virtual callbacks. Both public
 * overloads end in iterateOverAnnotationTreeImpl, which recurses through getSubAnnots.
 */
#include "scenegraph/annotation/IterateOverAnnotationTreeFunctorInterface.h"

namespace ox::annotation {

void IterateOverAnnotationTreeFunctorInterface::iterateOverAnnotationTree(
    const std::vector<oxPointer<oxAnnotationInterface>>& annotations)
{
    for (const oxPointer<oxAnnotationInterface>& annotation : annotations)
        iterateOverAnnotationTree(annotation.get());
}

void IterateOverAnnotationTreeFunctorInterface::iterateOverAnnotationTree(oxAnnotationInterface* annotation)
{
    if (!annotation)
        return;
    oxAnnotationInterface::SubAnnot record;
    // The callbacks take a SubAnnot, so a root, which has no parent entry, is wrapped in a local
    // one that lasts only for this walk.
    record.annotation = annotation;
    record.anchor = oxAnnotationInterface::AL_Abs;
    iterateOverAnnotationTreeImpl(record, true);
}

void IterateOverAnnotationTreeFunctorInterface::iterateOverAnnotationTreeImpl(
    const oxAnnotationInterface::SubAnnot& entry, bool topLevel)
{
    if (!entry.annotation)
        return;
    startProcessingAnnot(entry, topLevel);
    // This iterates the parent's own child list, so a callback must not add or remove entries
    // there.
    for (const oxAnnotationInterface::SubAnnot& child : entry.annotation->getSubAnnots())
        iterateOverAnnotationTreeImpl(child, false);
    endProcessingAnnot(entry, topLevel);
}

// Empty by default, so a subclass overrides only the callback it needs.
void IterateOverAnnotationTreeFunctorInterface::startProcessingAnnot(const oxAnnotationInterface::SubAnnot&, bool)
{}

void IterateOverAnnotationTreeFunctorInterface::endProcessingAnnot(const oxAnnotationInterface::SubAnnot&, bool)
{}

} // namespace ox::annotation
