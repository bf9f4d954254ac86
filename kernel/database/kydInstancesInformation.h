#pragma once

#include "kernel/database/DMInstanciation.h"
#include "kernel/kydKernelApi.h"

#include "scenegraph/math/oxGenericTransformation.h"
#include "system/oxVariant.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ox {
class oxNode;
class oxSpatial;
} // namespace ox

namespace kyd {

// The placements of the shared sub-scenes of one loaded scene, put into an
// order where every sub-scene is complete before it is placed. Holds plain
// pointers and takes no references: the caller keeps the nodes alive.
// Built once per scene: buildInstanciationList consumes what was added.
class KYD_KERNEL_API kydInstancesInformation {
public:
    kydInstancesInformation();
    kydInstancesInformation(const kydInstancesInformation&) = delete;
    kydInstancesInformation& operator=(const kydInstancesInformation&) = delete;
    virtual ~kydInstancesInformation();

    void addInstance(ox::oxNode* parent, ox::oxSpatial* spatial, const ox::oxGenericTransformation<float>& transformation,
                     const std::string& name, const ox::oxVariantMapImpl& metadata);
    // Every placement of a sub-scene together; placements into nodes inside a
    // sub-scene come before the sub-scene's own. Placements that wait on each
    // other in a cycle are dropped with a WARNING record.
    void buildInstanciationList(std::vector<DMInstanciation>& out);

private:
    struct Placement {
        ox::oxGenericTransformation<float> transformation;
        std::string name;
        ox::oxVariantMapImpl metadata;
    };
    struct Entry {
        std::vector<ox::oxNode*> parents;
        // Nodes inside the sub-scene that still wait for placements of their own.
        std::vector<ox::oxNode*> pending;
        std::vector<Placement> placements;
    };

    void removeChildInstances(ox::oxNode* node);

    std::map<ox::oxSpatial*, Entry> mEntries;
    std::map<ox::oxNode*, int64_t> mCounts;
};

} // namespace kyd
