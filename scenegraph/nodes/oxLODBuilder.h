#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

namespace ox {

class oxLODNode;
class oxNode;
class oxTriMesh;

// Puts level-of-detail nodes in the place of triangle meshes; the caller's
// functor supplies the levels.
class OX_SCENEGRAPH_API oxLODBuilder {
public:
    class SimplifyFunctor {
    public:
        SimplifyFunctor() = default;
        SimplifyFunctor(const SimplifyFunctor&) = default;
        SimplifyFunctor& operator=(const SimplifyFunctor&) = default;
        virtual ~SimplifyFunctor() = default;
        // Fills node's levels (attachLODChild); mesh is the one it replaces.
        virtual void operator()(oxLODNode* node, oxTriMesh* mesh) const = 0;
    };

    virtual ~oxLODBuilder() = default;

    // Every triangle mesh of the subtree, hidden and forced-ignored ones included.
    static void BuildLOD(oxNode* node, const SimplifyFunctor& functor);
    // A mesh without a group parent, or already under a level-of-detail node,
    // is left alone.
    static void BuildLOD(oxTriMesh* mesh, const SimplifyFunctor& functor);

private:
    oxLODBuilder() = default;
};

} // namespace ox
