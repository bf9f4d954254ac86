#pragma once

#include "scenegraph/nodes/oxSceneGraphVisitor.h"

#include <string>
#include <utility>
#include <vector>

namespace tinygltf {
class Model;
struct Node;
} // namespace tinygltf

namespace ox {

class oxIndexBuffer;
class oxMaterialState;
class oxProgressNotifierInterface;
class oxSpatial;
class oxTriMesh;
class oxVertexBuffer;
template <class T>
class oxGenericTransformation;

// Collects a subtree for the glTF writer and builds the tinygltf model from
// it. Nodes, geometries with transforms of their own, buffers and material
// states are listed once each; the saved subtree owns them for the save.
// A geometry with an identity transform becomes a primitive of its parent's
// mesh, together with its identity siblings.
class GltfMeshDriverSavePrivate : public oxSceneGraphVisitor::Functor {
public:
    explicit GltfMeshDriverSavePrivate(oxProgressNotifierInterface* notifier) : mNotifier(notifier) {}

    void onObject(oxSpatial* spatial) override;

    // Sorts the collected lists and removes duplicates: glTF indices are
    // positions in them.
    void sortAndUnique();

    void writeMaterials(tinygltf::Model& model) const;
    // false with error filled when a buffer cannot be read or written.
    [[nodiscard]] bool writeBuffers(tinygltf::Model& model, std::string& error) const;
    [[nodiscard]] bool writeMeshes(tinygltf::Model& model);
    // The root's placement is written turned from this viewer's Z up to
    // glTF's +Y up.
    [[nodiscard]] bool writeNodes(tinygltf::Model& model, const oxSpatial* root) const;
    [[nodiscard]] bool writeScene(tinygltf::Model& model, const oxSpatial* root) const;
    static void writeNodeTransform(const oxGenericTransformation<float>& transform, tinygltf::Node& node);
    // The GLB form: every buffer in one, the one its binary chunk holds;
    // the views are moved to their data's new place.
    static void mergeBuffers(tinygltf::Model& model);

    size_t nodeCount() const { return mNodes.size(); }

private:
    // Position of object in a sorted list, -1 when absent.
    template <class T, class U>
    static int positionOf(const std::vector<T*>& list, const U* object);
    bool isCollectedGeometry(const oxSpatial* spatial) const;
    // The geometry's entry in the sorted table, null when absent.
    std::pair<const oxTriMesh*, int>* findGeometry(const oxTriMesh* mesh);
    const std::pair<const oxTriMesh*, int>* findGeometry(const oxTriMesh* mesh) const;

    oxProgressNotifierInterface* mNotifier;
    std::vector<const oxMaterialState*> mMaterials;
    std::vector<oxSpatial*> mNodes;
    std::vector<oxVertexBuffer*> mVertexBuffers;
    std::vector<oxIndexBuffer*> mIndexBuffers;
    // Geometry and its glTF mesh index (-1 until assigned), sorted by
    // geometry once collected: a flat table, as a model of a hundred
    // thousand placements has as many geometries.
    std::vector<std::pair<const oxTriMesh*, int>> mGeometries;
};

} // namespace ox
