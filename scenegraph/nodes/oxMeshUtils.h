#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "scenegraph/nodes/oxSpatial.h"

#include <vector>

namespace ox {

// Scene helpers shared by the mesh algorithms.
class OX_SCENEGRAPH_API oxMeshUtils {
public:
    // Collects the visited nodes derived from T. Forced-ignored nodes and
    // hidden ones (culling mode 1) are skipped with their subtrees unless the
    // matching flag asks for them. Holds no references.
    template <class T>
    class GetNodeFunctor : public oxSceneGraphVisitor::Functor {
    public:
        GetNodeFunctor(std::vector<T*>& nodes, bool visitIgnored, bool visitHidden)
            : mNodes(nodes), mVisitIgnored(visitIgnored), mVisitHidden(visitHidden)
        {}

        bool acceptObject(oxSpatial* spatial) override
        {
            if (!mVisitIgnored && spatial->isIgnored())
                return false;
            if (!mVisitHidden && spatial->getCullingMode() == oxSpatial::CULLING_HIDDEN)
                return false;
            return true;
        }
        void onObject(oxSpatial* spatial) override
        {
            if (T* node = oxStaticCast<T>(spatial))
                mNodes.push_back(node);
        }

    private:
        std::vector<T*>& mNodes;
        bool mVisitIgnored;
        bool mVisitHidden;
    };
};

} // namespace ox
