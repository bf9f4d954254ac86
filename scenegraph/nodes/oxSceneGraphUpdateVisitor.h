#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

namespace ox {

class oxSpatial;

// Post-order walk (children before the node) that hands the functor a
// reference to the node pointer, so that it can replace the node. Only the
// caller's pointer sees a replacement of the root: a functor that swaps a
// child must set the new child into the parent itself.
class OX_SCENEGRAPH_API oxSceneGraphUpdateVisitor {
public:
    class Functor {
    public:
        Functor() = default;
        Functor(const Functor&) = default;
        Functor& operator=(const Functor&) = default;
        virtual ~Functor() = default;
        virtual void onObject(oxSpatial*& spatial) = 0;
        virtual bool acceptObject(oxSpatial*) { return true; }
    };

    explicit oxSceneGraphUpdateVisitor(Functor& functor) : mFunctor(functor) {}

    void postApply(oxSpatial*& spatial);

private:
    Functor& mFunctor;
};

} // namespace ox
