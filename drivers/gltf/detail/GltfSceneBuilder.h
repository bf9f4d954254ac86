#pragma once

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/states/oxMaterialState.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tinygltf {
class Model;
struct Accessor;
struct Mesh;
struct Node;
struct Scene;
} // namespace tinygltf

namespace ox {

class oxNode;
class oxProgressNotifierInterface;
class oxScene;

// Turns one scene of a parsed glTF model into an oxScene: triangle
// primitives, with their indices or the implicit 0 .. n-1 of a primitive
// without them, their positions and normals, base colours, and the node
// tree with names and transforms. Buffers are shared: primitives
// with the same indices accessor share an index buffer, those with the same
// POSITION and NORMAL accessors a vertex buffer, across meshes and nodes.
// Nothing read from the file is trusted: every range is checked against its
// buffer, and what does not fit is skipped with a log record, never read.
// A triangle that names a vertex its primitive does not have, or a vertex
// without a finite position, is dropped alone; the rest of its primitive
// stays. What was dropped is summed up for the user in report().
// One builder serves one conversion.
class GltfSceneBuilder {
public:
    // The data of one accessor, dense or with its sparse substitutions
    // applied, every element inside memory that was checked.
    struct AccessorData {
        const unsigned char* data = nullptr;
        size_t stride = 0; // bytes from one element to the next
        size_t count = 0;
        int componentType = 0;
        int components = 0;
        bool normalized = false;
        bool sparse = false;
        std::vector<unsigned char> expanded; // the storage of a sparse or decoded accessor

        AccessorData() = default;
        // Moves only: data may point into expanded.
        AccessorData(AccessorData&&) = default;
        AccessorData& operator=(AccessorData&&) = default;
        AccessorData(const AccessorData&) = delete;
        AccessorData& operator=(const AccessorData&) = delete;
    };

    GltfSceneBuilder() = default;
    GltfSceneBuilder(const GltfSceneBuilder&) = delete;
    GltfSceneBuilder& operator=(const GltfSceneBuilder&) = delete;
    ~GltfSceneBuilder();

    // The whole conversion of scene; the notifier is not used. Null, with
    // error filled, when the scene's nodes would nest deeper than a scene
    // stream takes (the saved scene could never be read back, and every walk
    // of the scene recurses).
    oxPointer<oxScene> convertScene(const tinygltf::Model& model, const tinygltf::Scene& scene,
                                    oxProgressNotifierInterface* notifier, std::string& error);

    // The levels of nodes a conversion of scene builds, its own root
    // included: found without recursion, a node met again on its own path
    // (a cycle, which the conversion skips) adding none.
    static size_t nodeLevels(const tinygltf::Model& model, const tinygltf::Scene& scene);

    // What the conversion dropped from the file, one phrase a kind, empty
    // when nothing was.
    std::vector<std::string> report() const;

    // Bytes of one component type (0 for an unknown one), components of one
    // accessor type (0 for the matrices and unknown types).
    static int componentSize(int componentType);
    static int componentCount(int type);

    // Reads accessor index of model; false (with reason filled) when any of
    // its ranges lies outside its buffer view, buffer or count.
    static bool readAccessor(const tinygltf::Model& model, int index, AccessorData& out, std::string& reason);

    // The triangle indices of count source indices of a list (0), strip (1)
    // or fan (2), as 32-bit entries; null for an unknown type or component
    // type, and an empty buffer when a strip or fan has fewer than three.
    static oxPointer<oxIndexBuffer> buildIndexBuffer(const AccessorData& source, int triangleType);

    // Copies the first min(count, components) components of each source
    // element into a channel of an interleaved vertex buffer, converted to
    // float (not normalised); destination elements past the source's end
    // are zero-filled.
    static void convertAttribute(const AccessorData& source, char* destination, size_t destinationStride,
                                 size_t destinationCount, int destinationComponents);

private:
    struct PrimitiveBuffers {
        oxPointer<oxVertexBuffer> vertices;
        oxPointer<oxIndexBuffer> indices;
    };
    struct IndexEntry {
        oxPointer<oxIndexBuffer> buffer;
        uint32_t maxIndex = 0;
    };
    struct VertexEntry {
        oxPointer<oxVertexBuffer> buffer;
        bool computedNormals = false;
        size_t fileVertices = 0;               // the vertices whose position the file gives
        std::vector<bool> nonFinite;           // by vertex; empty when every position is finite
        std::vector<oxIndexBuffer*> triangles; // of every primitive using it
    };

    void prepareMeshBuffers(const tinygltf::Model& model, int meshIndex);
    // The triangles of indices whose corners are all vertices of entry with
    // a finite position; indices itself when every triangle is.
    oxPointer<oxIndexBuffer> keepUsableTriangles(const oxPointer<oxIndexBuffer>& indices, uint32_t maxIndex,
                                                 const VertexEntry& entry);
    void skipPrimitive(const std::string& where, const std::string& reason);
    void computeNormals();
    void convertMaterials(const tinygltf::Model& model);
    // Whether the model's scenes stand +Y up, as glTF has them, rather than
    // Z up as the first writer of this viewer left them.
    static bool upAlongY(const tinygltf::Model& model);
    // The node and the tree below it, at depth below the scene's root.
    oxPointer<oxNode> convertNode(const tinygltf::Model& model, int nodeIndex, int depth);
    // The node alone, with its name and transform.
    oxPointer<oxNode> convertOneNode(const tinygltf::Model& model, int nodeIndex, int depth);
    void attachMeshes(const tinygltf::Model& model, int nodeIndex, oxNode& node);

    std::map<int, IndexEntry> mIndexBuffers;
    std::map<uint64_t, VertexEntry> mVertexBuffers;
    std::map<std::pair<int, int>, PrimitiveBuffers> mPrimitives; // by (mesh, primitive)
    std::vector<oxPointer<oxMaterialState>> mMaterials;
    std::vector<bool> mOnPath; // nodes on the path of the node being converted
    size_t mConvertedNodes = 0;
    bool mTurnUp = true;          // the top nodes from +Y up to Z up
    int mOwnIndexKeys = 0;        // index buffers of no accessor: decoded or implicit
    size_t mDroppedBadIndex = 0;  // triangles
    size_t mDroppedNonFinite = 0; // triangles
    size_t mSkippedPrimitives = 0;
    std::string mFirstSkip; // where and why, of the first skipped primitive
};

} // namespace ox
