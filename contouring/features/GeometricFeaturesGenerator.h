#pragma once

#include "contouring/oxContouringApi.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ox {
class oxProgressNotifierInterface;
class oxTriMesh;
} // namespace ox

namespace ctr {

class BakedTriangles;
class DiscreteProjectionSpace;
class LineSegmentSet;
struct GeometricFeatures;

// The hidden-line computation of one view: crease, silhouette and
// intersection lines of a cluster of meshes, hidden by the cluster itself and
// by optional occluder meshes. Keeps pointers to the meshes, which must stay
// alive and unchanged until the last computation of their cluster.
class OX_CONTOURING_API GeometricFeaturesGenerator {
public:
    GeometricFeaturesGenerator();
    ~GeometricFeaturesGenerator();
    GeometricFeaturesGenerator(const GeometricFeaturesGenerator&) = delete;
    GeometricFeaturesGenerator& operator=(const GeometricFeaturesGenerator&) = delete;

    // Copied; does not rebake: set it before the cluster.
    void setProjectionSpace(const DiscreteProjectionSpace& space);
    void setProgressNotifier(ox::oxProgressNotifierInterface* notifier);
    // One export cluster; a null or empty occluder list means none. Bakes both.
    void setSingleExportCluster(const std::vector<const ox::oxTriMesh*>& meshes,
                                const std::vector<const ox::oxTriMesh*>* occluders);
    const BakedTriangles& getBakedTriangles(uint32_t cluster) const;

    void computeGeometricFeatures(GeometricFeatures& features, uint32_t cluster, bool removeCreasesOnSilhouettes);
    // Fills the set's clip data and merges the intervals hidden by the cluster into its lists.
    void computeOcclusion(LineSegmentSet& set, uint32_t cluster);

private:
    LineSegmentSet* computeCreaseEdges(uint32_t cluster) const;
    LineSegmentSet* computeSilhouetteEdges(uint32_t cluster) const;
    bool cancelled() const;

    struct Data;
    std::unique_ptr<Data> mData;
};

} // namespace ctr
