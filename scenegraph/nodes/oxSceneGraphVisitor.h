#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

namespace ox {

class oxSpatial;

// Pre-order walk (a node before its children). The functor may change the
// children of the node it is given: the child count is read again at every
// step. Takes no references; the functor must outlive the visitor.
class OX_SCENEGRAPH_API oxSceneGraphVisitor {
public:
    class Functor {
    public:
        Functor() = default;
        Functor(const Functor&) = default;
        Functor& operator=(const Functor&) = default;
        virtual ~Functor() = default;
        virtual void onObject(oxSpatial* spatial) = 0;
        // False skips the node with its subtree.
        virtual bool acceptObject(oxSpatial*) { return true; }
    };

    explicit oxSceneGraphVisitor(Functor& functor) : mFunctor(functor) {}

    void apply(oxSpatial* spatial) { preApply(spatial); }
    void preApply(oxSpatial* spatial);

private:
    Functor& mFunctor;
};

} // namespace ox
