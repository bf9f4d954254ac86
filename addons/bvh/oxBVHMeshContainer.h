#pragma once

#include "addons/oxCommonAddOnsApi.h"

#include "addons/box/oxBBox.h"

#include <vector>

namespace ox {

class oxTriMesh;

// One hierarchy item per mesh of a list: the box of all vertex positions of
// each mesh in its own coordinates (indexed or not), computed once at
// construction. A mesh without vertices gives the empty box.
class OX_COMMONADDONS_API oxBVHMeshContainer {
public:
    explicit oxBVHMeshContainer(const std::vector<oxTriMesh*>& meshes);

    unsigned getQuantity() const { return unsigned(mBoxes.size()); }
    oxBBox getBBox(unsigned i) const { return mBoxes[i]; }

private:
    std::vector<oxBBox> mBoxes;
};

} // namespace ox
