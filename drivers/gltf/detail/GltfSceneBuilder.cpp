/*
 * Converts one scene of a loaded tinygltf model into the viewer's scene graph. convertScene checks
 * the nesting depth, then builds the index and vertex buffers of all meshes, fills in missing
 * normals, makes the materials, and at last creates the nodes that refer to them. Buffers are
 * cached in maps so that primitives naming the same accessors share them, and mPrimitives links a
 * mesh and primitive number to its finished buffers. Indices and offsets taken from the file are
 * checked before use; a broken primitive is skipped and counted, and the rest is still loaded.
 * report() tells what was lost.
 */
#include "drivers/gltf/detail/GltfSceneBuilder.h"

#include "drivers/gltf/detail/GltfDracoPrimitive.h"
#include "drivers/gltf/detail/GltfGenerator.h"
#include "drivers/gltf/detail/TinyGltf.h"

#include "platform/wm4/Wm4ColorRGB.h"
#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Matrix4.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxUnfilled.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "system/oxLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ox {

namespace {

// A sparse accessor without a buffer view is made from nothing but a count:
// a few bytes of a file must not ask for gigabytes.
constexpr size_t kMaxSynthesizedBytes = size_t(256) << 20;
// Vertex and index counts of the scene's buffers are 32-bit signed.
constexpr size_t kMaxElements = size_t(std::numeric_limits<int32_t>::max()) / 16;
// A node reached along several paths (invalid glTF: a node has one parent)
// is converted once per path; a small graph of shared children would
// otherwise unfold into billions of nodes, so repeats are bounded.
constexpr size_t kMaxRepeatedNodes = 1024;

void logWarning(const std::string& text)
{
    oxLogObject(oxLogType::WARNING, "gltf", oxLog::msInstance, nullptr) << text;
}

void logCritical(const std::string& text)
{
    oxLogObject(oxLogType::CRITICAL, "gltf", oxLog::msInstance, nullptr) << text;
}

// offset + length within size, without overflow.
bool fits(size_t offset, size_t length, size_t size)
{
    // The subtraction runs only when offset is within size, so it cannot wrap. Adding offset and
    // length could: a huge length from a file might wrap round to a small sum and seem to fit.
    return offset <= size && length <= size - offset;
}

// The bytes of count elements of elementSize, stride apart, starting at
// offset inside a view of viewLength bytes.
bool elementsFit(size_t offset, size_t count, size_t stride, size_t elementSize, size_t viewLength)
{
    // No element is read, so it is enough that the start is not past the end of the view.
    if (count == 0)
        return offset <= viewLength;
    if (!fits(offset, elementSize, viewLength))
        return false;
    // The last element needs only its own size, not a full stride. Three elements of 12 bytes with
    // stride 24 need 60 bytes: room is 48, and 48 / 24 = 2 steps are enough. With 59 bytes only
    // one step fits.
    const size_t room = viewLength - offset - elementSize;
    return stride == 0 ? true : (count - 1) <= room / stride;
}

template <class T>
double readValue(const unsigned char* p)
{
    T value;
    // Copied instead of read through a cast pointer, because an offset in a file need not be
    // aligned for T.
    std::memcpy(&value, p, sizeof(T));
    return double(value);
}

// One component as a double, by glTF component type.
double readComponent(const unsigned char* p, int componentType)
{
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: return readValue<int8_t>(p);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return readValue<uint8_t>(p);
    case TINYGLTF_COMPONENT_TYPE_SHORT: return readValue<int16_t>(p);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return readValue<uint16_t>(p);
    case TINYGLTF_COMPONENT_TYPE_INT: return readValue<int32_t>(p);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return readValue<uint32_t>(p);
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return readValue<float>(p);
    case TINYGLTF_COMPONENT_TYPE_DOUBLE: return readValue<double>(p);
    default: return 0.0;
    }
}

// One source index as a 32-bit entry: signed types sign-extended, so that
// BYTE -1 becomes 4294967295; floating indices truncated toward zero, and
// those no entry can hold become an index no vertex has.
uint32_t readIndex(const unsigned char* p, int componentType)
{
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: return uint32_t(int32_t(int8_t(*p)));
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return *p;
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return uint32_t(int32_t(v));
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case TINYGLTF_COMPONENT_TYPE_INT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
    case TINYGLTF_COMPONENT_TYPE_DOUBLE: {
        // The comparisons are written so that NaN fails them too and takes the largest index. -0.5
        // truncates to 0, -1.7 to -1 and so to 4294967295, which the later range test against the
        // vertex count drops.
        const double v = readComponent(p, componentType);
        if (!(v > -2147483649.0 && v < 4294967296.0))
            return std::numeric_limits<uint32_t>::max();
        const double t = std::trunc(v);
        return t < 0 ? uint32_t(int32_t(t)) : uint32_t(t);
    }
    default: return 0;
    }
}

} // namespace

GltfSceneBuilder::~GltfSceneBuilder() = default;

// Size in bytes of one component. 0 marks an unknown type, and callers use that as their validity
// test before they read any data.
int GltfSceneBuilder::componentSize(int componentType)
{
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_INT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    case TINYGLTF_COMPONENT_TYPE_DOUBLE: return 8;
    default: return 0;
    }
}

// Matrix types give 0 like unknown ones, so readAccessor refuses them: no attribute or index list
// here is made of matrices.
int GltfSceneBuilder::componentCount(int type)
{
    switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    default: return 0;
    }
}

// Describes the elements of an accessor by pointer, stride and count. A dense accessor is not
// copied: data points into the model's buffer, so the model must outlive out. A sparse one is
// expanded into out itself. On false, reason is filled and out may be half set, so it must not be
// used.
bool GltfSceneBuilder::readAccessor(const tinygltf::Model& model, int index, AccessorData& out, std::string& reason)
{
    out = AccessorData();
    if (index < 0 || size_t(index) >= model.accessors.size()) {
        reason = "accessor " + std::to_string(index) + " does not exist";
        return false;
    }
    const tinygltf::Accessor& accessor = model.accessors[size_t(index)];
    const int size = componentSize(accessor.componentType);
    const int components = componentCount(accessor.type);
    if (size == 0 || components == 0) {
        reason = "accessor " + std::to_string(index) + " has an unusable type";
        return false;
    }
    const size_t elementSize = size_t(size) * size_t(components);
    const size_t count = accessor.count;
    // The upper bound, 134217727 elements, keeps the products of counts and sizes small: an
    // element has at most 4 x 8 = 32 bytes.
    if (count == 0 || count > kMaxElements) {
        reason = "accessor " + std::to_string(index) + " has an unusable count";
        return false;
    }
    out.componentType = accessor.componentType;
    out.components = components;
    out.normalized = accessor.normalized;
    out.count = count;

    // The dense part: every element inside the view, the view inside its buffer.
    const unsigned char* dense = nullptr;
    size_t denseStride = elementSize;
    if (accessor.bufferView >= 0) {
        if (size_t(accessor.bufferView) >= model.bufferViews.size()) {
            reason = "accessor " + std::to_string(index) + " names a missing buffer view";
            return false;
        }
        const tinygltf::BufferView& view = model.bufferViews[size_t(accessor.bufferView)];
        if (view.buffer < 0 || size_t(view.buffer) >= model.buffers.size()) {
            reason = "buffer view " + std::to_string(accessor.bufferView) + " names a missing buffer";
            return false;
        }
        const std::vector<unsigned char>& bytes = model.buffers[size_t(view.buffer)].data;
        if (!fits(view.byteOffset, view.byteLength, bytes.size())) {
            reason = "buffer view " + std::to_string(accessor.bufferView) + " lies outside its buffer";
            return false;
        }
        // A stride of 0 means tightly packed elements, so three floats are 12 bytes apart. A given
        // stride shorter than one element is refused just below, since elements would overlap.
        denseStride = view.byteStride != 0 ? view.byteStride : elementSize;
        if (denseStride < elementSize ||
            !elementsFit(accessor.byteOffset, count, denseStride, elementSize, view.byteLength)) {
            reason = "accessor " + std::to_string(index) + " lies outside its buffer view";
            return false;
        }
        // Both offsets are proven to lie inside the buffer by the two checks above; neither check
        // alone would be enough.
        dense = bytes.data() + view.byteOffset + accessor.byteOffset;
    } else if (!accessor.sparse.isSparse) {
        reason = "accessor " + std::to_string(index) + " has no data";
        return false;
    }

    if (!accessor.sparse.isSparse) {
        out.data = dense;
        out.stride = denseStride;
        return true;
    }

    // Sparse: the dense elements (zeros without a view), then the
    // substitutions, each checked to land inside the expanded elements.
    if (!dense && count > kMaxSynthesizedBytes / elementSize) {
        reason = "sparse accessor " + std::to_string(index) + " is too large";
        return false;
    }
    const int sparseCount = accessor.sparse.count;
    if (sparseCount < 1 || size_t(sparseCount) > count) {
        reason = "sparse accessor " + std::to_string(index) + " has an unusable count";
        return false;
    }
    // Sets at only after it has proven that length bytes from offset lie inside the view, and the
    // view inside its buffer. The view's stride is not looked at: sparse indices and values are
    // read as packed.
    const auto sparseBytes = [&](int viewIndex, int offset, size_t length, const unsigned char*& at) {
        if (viewIndex < 0 || size_t(viewIndex) >= model.bufferViews.size() || offset < 0)
            return false;
        const tinygltf::BufferView& view = model.bufferViews[size_t(viewIndex)];
        if (view.buffer < 0 || size_t(view.buffer) >= model.buffers.size())
            return false;
        const std::vector<unsigned char>& bytes = model.buffers[size_t(view.buffer)].data;
        if (!fits(view.byteOffset, view.byteLength, bytes.size()) || !fits(size_t(offset), length, view.byteLength))
            return false;
        at = bytes.data() + view.byteOffset + size_t(offset);
        return true;
    };
    const int indexType = accessor.sparse.indices.componentType;
    // glTF allows just these three unsigned types for sparse indices; the size 0 given to any
    // other makes the test below fail before anything is read.
    const int indexSize = indexType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE    ? 1
                          : indexType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? 2
                          : indexType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT   ? 4
                                                                                : 0;
    const unsigned char* indices = nullptr;
    const unsigned char* values = nullptr;
    if (indexSize == 0 ||
        !sparseBytes(accessor.sparse.indices.bufferView, accessor.sparse.indices.byteOffset,
                     size_t(sparseCount) * size_t(indexSize), indices) ||
        !sparseBytes(accessor.sparse.values.bufferView, accessor.sparse.values.byteOffset,
                     size_t(sparseCount) * elementSize, values)) {
        reason = "sparse accessor " + std::to_string(index) + " has indices or values outside their buffers";
        return false;
    }
    // The expanded copy is packed, whatever the stride of the source, and starts as zeros: those
    // are the values of elements that have neither a view nor a substitution.
    out.expanded.assign(count * elementSize, 0);
    if (dense)
        for (size_t i = 0; i < count; ++i)
            std::memcpy(out.expanded.data() + i * elementSize, dense + i * denseStride, elementSize);
    for (size_t i = 0; i < size_t(sparseCount); ++i) {
        const uint32_t target = readIndex(indices + i * size_t(indexSize), indexType);
        // target comes from the file and is used as a write position, so it must be tested before
        // the copy below.
        if (target >= count) {
            reason = "sparse accessor " + std::to_string(index) + " substitutes element " + std::to_string(target) +
                     " of " + std::to_string(count);
            out.expanded.clear();
            return false;
        }
        std::memcpy(out.expanded.data() + size_t(target) * elementSize, values + i * elementSize, elementSize);
    }
    // data now points into out's own vector, so out must stay alive, and its vector unresized, for
    // as long as data is read.
    out.data = out.expanded.data();
    out.stride = elementSize;
    out.sparse = true;
    return true;
}

// Makes a plain 32-bit triangle list from a list (0), a strip (1) or a fan (2). Left-over indices
// are dropped: a list of 7 gives 2 triangles, a strip or fan of 5 gives 3. Fewer than three
// indices give an empty buffer and not null, which the caller tests separately. The values are not
// checked against any vertex count here; keepUsableTriangles does that.
oxPointer<oxIndexBuffer> GltfSceneBuilder::buildIndexBuffer(const AccessorData& source, int triangleType)
{
    if (triangleType < 0 || triangleType > 2) {
        logCritical("unknown index buffer triangle type");
        return nullptr;
    }
    if (componentSize(source.componentType) == 0) {
        logCritical("unknown index buffer type");
        return nullptr;
    }
    const size_t count = source.count;
    const auto v = [&](size_t i) { return readIndex(source.data + i * source.stride, source.componentType); };
    size_t triangles = 0;
    if (triangleType == 0)
        triangles = count / 3;
    else if (count >= 3)
        triangles = count - 2;
    // Every entry is written below: no zero-fill first.
    oxPointer<oxIndexBuffer> buffer = new oxIndexBuffer(int(triangles * 3), oxIndexBuffer::IBT_32, oxUnfilled);
    auto* out = reinterpret_cast<uint32_t*>(buffer->getData());
    // The common lists of large files: copied without a per-index switch.
    if (triangleType == 0 && source.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT && source.stride == 4) {
        // Copies whole triangles only, so one or two left-over indices at the end are not written
        // past the buffer.
        std::memcpy(out, source.data, triangles * 3 * 4);
        return buffer;
    }
    // Any stride is accepted here, as each entry is widened on its own; the block copy above needs
    // packed entries.
    if (triangleType == 0 && source.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
        for (size_t i = 0; i < triangles * 3; ++i) {
            uint16_t value;
            std::memcpy(&value, source.data + i * source.stride, 2);
            out[i] = value;
        }
        return buffer;
    }
    for (size_t t = 0; t < triangles; ++t) {
        uint32_t* tri = out + 3 * t;
        if (triangleType == 0) {
            tri[0] = v(3 * t);
            tri[1] = v(3 * t + 1);
            tri[2] = v(3 * t + 2);
        } else if (triangleType == 1) {
            // Every other strip triangle turns the other way; swapping its
            // last two corners keeps the winding of the first.
            tri[0] = v(t);
            // For a strip 0, 1, 2, 3 the triangles are (0, 1, 2) and (1, 3, 2).
            tri[1] = v(t % 2 == 0 ? t + 1 : t + 2);
            tri[2] = v(t % 2 == 0 ? t + 2 : t + 1);
        } else {
            // Every fan triangle shares the first index: 0, 1, 2, 3 gives (0, 1, 2) and (0, 2, 3).
            tri[0] = v(0);
            tri[1] = v(t + 1);
            tri[2] = v(t + 2);
        }
    }
    return buffer;
}

// Writes destinationCount float tuples, destinationStride bytes apart, into an interleaved vertex
// buffer. Every component of the attribute is written: missing elements and components become 0,
// because the buffer was created unfilled. Integer sources are converted by value, without the
// scaling of normalized data; prepareMeshBuffers turns such accessors away beforehand.
void GltfSceneBuilder::convertAttribute(const AccessorData& source, char* destination, size_t destinationStride,
                                        size_t destinationCount, int destinationComponents)
{
    if (componentSize(source.componentType) == 0) {
        logCritical("unknown vertex buffer type");
        return;
    }
    const int size = componentSize(source.componentType);
    const int components = std::min(source.components, destinationComponents);
    // Floats with enough components are copied tuple by tuple. A source that has more components
    // than wanted gives its first ones.
    if (source.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT && components == destinationComponents) {
        const size_t bytes = size_t(components) * sizeof(float);
        const size_t copied = std::min(source.count, destinationCount);
        for (size_t i = 0; i < copied; ++i)
            std::memcpy(destination + i * destinationStride, source.data + i * source.stride, bytes);
        // The elements the source does not have must still be written, or they would hold whatever
        // the memory held before.
        for (size_t i = copied; i < destinationCount; ++i)
            std::memset(destination + i * destinationStride, 0, bytes);
        return;
    }
    for (size_t i = 0; i < destinationCount; ++i) {
        auto* out = reinterpret_cast<float*>(destination + i * destinationStride);
        for (int c = 0; c < destinationComponents; ++c) {
            float value = 0.0f;
            if (i < source.count && c < components)
                value = float(
                    readComponent(source.data + i * source.stride + size_t(c) * size_t(size), source.componentType));
            std::memcpy(out + c, &value, sizeof(float));
        }
    }
}

// Returns null with error set only when the nodes nest too deep; all other damage costs single
// nodes or primitives. The steps depend on each other's results, so their order is fixed.
oxPointer<oxScene> GltfSceneBuilder::convertScene(const tinygltf::Model& model, const tinygltf::Scene& scene,
                                                  oxProgressNotifierInterface*, std::string& error)
{
    const size_t levels = nodeLevels(model, scene);
    // Tested before any buffer is built, so a tree that is too deep fails early and as a whole.
    if (levels > oxBaseStream::kMaxNodeNesting) {
        error = "nodes nest " + std::to_string(levels) + " levels deep, more than " +
                std::to_string(oxBaseStream::kMaxNodeNesting);
        return nullptr;
    }
    for (size_t mesh = 0; mesh < model.meshes.size(); ++mesh)
        prepareMeshBuffers(model, int(mesh));
    // Runs after the buffers of every mesh are prepared, because primitives of different meshes
    // can share a vertex buffer and all of their triangles count towards its normals.
    computeNormals();
    convertMaterials(model);

    oxPointer<oxScene> root = new oxScene;
    root->SetName(scene.name);
    // One flag per node of the model; convertNode also takes the number of nodes from its size. It
    // and the two members set below must be ready before the first convertNode call.
    mOnPath.assign(model.nodes.size(), false);
    mConvertedNodes = 0;
    mTurnUp = upAlongY(model);
    for (int nodeIndex : scene.nodes) {
        if (nodeIndex < 0 || size_t(nodeIndex) >= model.nodes.size())
            continue;
        oxPointer<oxNode> node = convertNode(model, nodeIndex, 0);
        if (node)
            (void)root->attachChild(node.get());
    }
    root->UpdateGS_Flags();
    root->Clean_Flags();
    return root;
}

// Counts the levels of the resulting tree, with the scene itself as the first. A scene with node A
// whose child is B gives B height 1 and A height 2, and the result is 3; a scene without nodes
// gives 1. Each node is walked once, however many parents name it, so shared children cost no
// extra time.
size_t GltfSceneBuilder::nodeLevels(const tinygltf::Model& model, const tinygltf::Scene& scene)
{
    // Depth first, the path an explicit stack: the height of a node is
    // known once its last child is done, and a node reached again (shared,
    // invalid glTF) keeps the height it was given.
    enum : uint8_t { kUnseen, kOnPath, kDone };
    const size_t count = model.nodes.size();
    std::vector<uint8_t> state(count, kUnseen);
    std::vector<size_t> height(count, 0);
    // next is the position of the next child to visit, below the greatest height among the
    // children done so far.
    struct Step {
        size_t node;
        size_t next;
        size_t below;
    };
    std::vector<Step> path;
    size_t deepest = 0;
    for (const int top : scene.nodes) {
        if (top < 0 || size_t(top) >= count || state[size_t(top)] != kUnseen)
            continue;
        state[size_t(top)] = kOnPath;
        path.push_back({size_t(top), 0, 0});
        while (!path.empty()) {
            // This reference is good only until path grows: the push at the end of the loop may
            // move the elements. The next child is therefore counted off through it before the
            // push.
            Step& step = path.back();
            const std::vector<int>& children = model.nodes[step.node].children;
            if (step.next == children.size()) {
                state[step.node] = kDone;
                // All children are done here, so the node's height is one more than that of its
                // highest child, and 1 for a leaf. It is then passed up to the parent, or to
                // deepest for a top node.
                height[step.node] = step.below + 1;
                const size_t done = height[step.node];
                path.pop_back();
                if (path.empty())
                    deepest = std::max(deepest, done);
                else
                    path.back().below = std::max(path.back().below, done);
                continue;
            }
            const int child = children[step.next++];
            // A child that is already on the path closes a cycle; it is ignored here just as
            // convertNode refuses to enter it, so the count matches the tree that gets built.
            if (child < 0 || size_t(child) >= count || state[size_t(child)] == kOnPath)
                continue;
            if (state[size_t(child)] == kDone) {
                step.below = std::max(step.below, height[size_t(child)]);
                continue;
            }
            state[size_t(child)] = kOnPath;
            path.push_back({size_t(child), 0, 0});
        }
    }
    for (const int top : scene.nodes)
        if (top >= 0 && size_t(top) < count)
            deepest = std::max(deepest, height[size_t(top)]);
    return deepest + 1;
}

void GltfSceneBuilder::skipPrimitive(const std::string& where, const std::string& reason)
{
    logWarning(where + " skipped: " + reason);
    // The old value of the counter is tested, so only the first skip is kept for report(); later
    // ones go to the log alone.
    if (mSkippedPrimitives++ == 0)
        mFirstSkip = where + ": " + reason;
}

// Prepares the buffers of each triangle primitive of one mesh and enters them in mPrimitives. A
// primitive goes through the same steps each time: find its data, get or build its index buffer,
// get or build its vertex buffer, then drop unusable triangles. Any step may end it early, and
// then it has no entry in mPrimitives, which is how attachMeshes knows to leave it out.
void GltfSceneBuilder::prepareMeshBuffers(const tinygltf::Model& model, int meshIndex)
{
    const tinygltf::Mesh& mesh = model.meshes[size_t(meshIndex)];
    for (size_t p = 0; p < mesh.primitives.size(); ++p) {
        const tinygltf::Primitive& primitive = mesh.primitives[p];
        const std::string where = "mesh " + std::to_string(meshIndex) + " primitive " + std::to_string(p);
        int triangleType = -1;
        switch (primitive.mode) {
        case TINYGLTF_MODE_TRIANGLES: triangleType = 0; break;
        case TINYGLTF_MODE_TRIANGLE_STRIP: triangleType = 1; break;
        case TINYGLTF_MODE_TRIANGLE_FAN: triangleType = 2; break;
        default: break;
        }
        // Points and lines are passed over without a warning and are not counted as skipped
        // primitives.
        if (triangleType < 0)
            continue;
        const bool compressed = gltf::GltfDracoPrimitive::isCompressed(primitive);
        // Without indices the vertices are taken in their order.
        const bool implicit = primitive.indices < 0 && !compressed;

        // The usable POSITION and NORMAL attributes; a NORMAL that cannot
        // be read leaves the primitive with computed normals.
        AccessorData positionData;
        AccessorData normalData;
        AccessorData indexData;
        // These point either to the three locals above or into draco, so the code below need not
        // know where the data came from. All of them live until the end of this pass of the loop.
        const AccessorData* position = nullptr;
        const AccessorData* normal = nullptr;
        const AccessorData* indices = nullptr;
        int positionIndex = -1;
        int normalIndex = -1;
        std::string reason;
        const auto attributeIndex = [&primitive](const char* name) {
            const auto found = primitive.attributes.find(name);
            return found == primitive.attributes.end() ? -1 : found->second;
        };
        gltf::GltfDracoPrimitive draco;
        if (compressed) {
            if (!draco.decode(model, primitive, reason)) {
                skipPrimitive(where, reason);
                continue;
            }
            // The accessor number of a compressed primitive is not used to read data, but the test
            // below needs it: POSITION must be named by the primitive as well as decoded.
            positionIndex = attributeIndex("POSITION");
            position = &draco.position;
            if (draco.normal.count > 0 && attributeIndex("NORMAL") >= 0) {
                normalIndex = attributeIndex("NORMAL");
                normal = &draco.normal;
            }
            indices = &draco.indices;
        } else {
            const auto usable = [&](const char* name, AccessorData& data, int& accessorIndex) {
                const int index = attributeIndex(name);
                if (index < 0)
                    return false;
                if (!readAccessor(model, index, data, reason)) {
                    logWarning(where + ": " + name + " skipped, " + reason);
                    return false;
                }
                // Normalized integers stand for fractions, which convertAttribute does not
                // compute. A POSITION refused here skips the primitive with this reason, a NORMAL
                // only leads to computed normals.
                if (data.normalized) {
                    reason = std::string("normalized ") + name;
                    logWarning(where + ": normalized " + name + " skipped");
                    return false;
                }
                accessorIndex = index;
                return true;
            };
            if (usable("POSITION", positionData, positionIndex))
                position = &positionData;
            if (usable("NORMAL", normalData, normalIndex))
                normal = &normalData;
        }
        if (!position || positionIndex < 0) {
            // Tells an absent attribute from one that was refused; for the latter, reason holds
            // what went wrong.
            skipPrimitive(where, positionIndex < 0 && attributeIndex("POSITION") < 0 ? "no POSITION" : reason);
            continue;
        }
        // The vertices are the accessors' elements, not every element that
        // fits up to the end of the view: a neighbouring accessor's data are
        // no vertices of this one.
        const size_t vertexCount = std::max(position->count, normal ? normal->count : size_t(0));

        // A decoded or implicit primitive's indices are its own: no accessor to share.
        const int indexKey = compressed || implicit ? -2 - mOwnIndexKeys++ : primitive.indices;
        auto indexEntry = mIndexBuffers.find(indexKey);
        if (indexEntry == mIndexBuffers.end()) {
            // The entry is stored before its buffer is built, so a failure is remembered as an
            // empty entry: a later primitive that names the same accessor is skipped without
            // reading it again.
            indexEntry = mIndexBuffers.emplace(indexKey, IndexEntry()).first;
            if (implicit) {
                // Counts up through the vertices: six positions give the indices 0 to 5, which as
                // a triangle list make two triangles. Strips and fans are then unrolled from them
                // like indices out of a file.
                indexData.expanded.resize(position->count * sizeof(uint32_t));
                auto* values = reinterpret_cast<uint32_t*>(indexData.expanded.data());
                for (size_t i = 0; i < position->count; ++i)
                    values[i] = uint32_t(i);
                indexData.data = indexData.expanded.data();
                indexData.stride = sizeof(uint32_t);
                indexData.count = position->count;
                indexData.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
                indexData.components = 1;
                indices = &indexData;
            } else if (!indices && readAccessor(model, primitive.indices, indexData, reason)) {
                indices = &indexData;
            }
            if (!indices) {
                logWarning(where + ": indices skipped, " + reason);
            } else if (indices->components != 1) {
                reason = "indices are not scalars";
                logWarning(where + ": indices are not scalars");
            } else {
                indexEntry->second.buffer = buildIndexBuffer(*indices, triangleType);
                if (indexEntry->second.buffer) {
                    // The largest index is taken from the built triangles, not from the accessor,
                    // so left-over indices that no triangle uses do not matter.
                    // keepUsableTriangles uses it to accept a whole buffer without looking at each
                    // triangle.
                    const auto* values = reinterpret_cast<const uint32_t*>(indexEntry->second.buffer->getData());
                    for (int i = 0; i < indexEntry->second.buffer->GetIndexQuantity(); ++i)
                        indexEntry->second.maxIndex = std::max(indexEntry->second.maxIndex, values[i]);
                }
            }
        }
        const IndexEntry& indexBuffer = indexEntry->second;
        if (!indexBuffer.buffer) {
            // reason is empty when the failure happened for an earlier primitive that named the
            // same accessor.
            skipPrimitive(where, reason.empty() ? "unusable indices" : reason);
            continue;
        }
        // Fewer than three indices make no triangle: there is nothing to show and nothing to
        // report.
        if (indexBuffer.buffer->GetIndexQuantity() == 0)
            continue;

        // A pair of accessors is packed as normal in the high half and position in the low half;
        // normal 5 and position 3 give 0x0000000500000003, and no normal gives a high half of all
        // ones. A compressed primitive uses its negative index key, whose low half starts with a
        // one bit. A position number is never negative, so the two kinds of key cannot meet.
        const uint64_t key = compressed ? uint64_t(indexKey)
                                        : (uint64_t(uint32_t(normalIndex)) << 32) | uint64_t(uint32_t(positionIndex));
        auto vertexEntry = mVertexBuffers.find(key);
        if (vertexEntry == mVertexBuffers.end()) {
            oxAttributes layout;
            layout.SetPositionChannels(position->components);
            // Without a usable NORMAL three channels are still laid out, for computeNormals to
            // fill in later.
            layout.SetNormalChannels(normal ? normal->components : 3);
            VertexEntry entry;
            // Positions and normals are every channel: all written below.
            entry.buffer = new oxVertexBuffer(layout, int(vertexCount), oxUnfilled);
            oxVertexBuffer& vertices = *entry.buffer;
            const size_t stride = size_t(vertices.GetVertexSizeByte());
            // When there are more normals than positions, the surplus vertices get position 0.
            // With 10 positions and 12 normals the buffer has 12 vertices, but fileVertices stays
            // 10, and triangles that use the last two are dropped.
            convertAttribute(*position, vertices.getDataByte() + layout.GetPositionOffsetByte(), stride, vertexCount,
                             position->components);
            if (normal)
                convertAttribute(*normal, vertices.getDataByte() + layout.GetNormalOffsetByte(), stride, vertexCount,
                                 normal->components);
            else
                entry.computedNormals = true;
            // A vertex at infinity or NaN would make the bounds of the whole
            // model unusable: it takes the place of a finite vertex, and the
            // triangles using it are dropped.
            entry.fileVertices = position->count;
            const int channels = layout.GetPositionChannels();
            const float* firstFinite = nullptr;
            for (size_t v = 0; v < vertexCount; ++v) {
                const float* values = vertices.PositionTuple(int(v));
                bool finite = true;
                for (int c = 0; c < channels; ++c)
                    finite = finite && std::isfinite(values[c]);
                if (finite) {
                    // Points into the vertex buffer itself, whose size does not change, and to a
                    // vertex that is never overwritten below, as only non-finite ones are.
                    if (!firstFinite)
                        firstFinite = values;
                    continue;
                }
                // Allocated at the first bad vertex only. An empty list therefore means that all
                // positions are finite, and keepUsableTriangles relies on that meaning.
                if (entry.nonFinite.empty())
                    entry.nonFinite.assign(vertexCount, false);
                entry.nonFinite[v] = true;
            }
            if (!entry.nonFinite.empty())
                for (size_t v = 0; v < vertexCount; ++v)
                    if (entry.nonFinite[v]) {
                        // The flag is kept although the values are now finite: the triangles have
                        // still to be found and dropped. Without any finite vertex the place is 0.
                        float* values = vertices.PositionTuple(int(v));
                        for (int c = 0; c < channels; ++c)
                            values[c] = firstFinite ? firstFinite[c] : 0.0f;
                    }
            vertexEntry = mVertexBuffers.emplace(key, std::move(entry)).first;
        }
        // Done for each primitive, as index and vertex buffers are shared separately: the same
        // indices may fit one vertex buffer and reach past the end of another.
        const oxPointer<oxIndexBuffer> triangles =
            keepUsableTriangles(indexBuffer.buffer, indexBuffer.maxIndex, vertexEntry->second);
        if (!triangles)
            continue;
        // Only a plain pointer is kept. The buffer stays alive until computeNormals because
        // mPrimitives, filled next, holds a counted one.
        if (vertexEntry->second.computedNormals)
            vertexEntry->second.triangles.push_back(triangles.get());
        mPrimitives[{meshIndex, int(p)}] = PrimitiveBuffers{vertexEntry->second.buffer, triangles};
    }
}

// Returns the given buffer when every triangle can stay, a new and shorter one when some are
// dropped, and null when none is left. The given buffer is never changed, because other primitives
// may share it. Needs a triangle list of 32-bit entries, as buildIndexBuffer makes it.
oxPointer<oxIndexBuffer> GltfSceneBuilder::keepUsableTriangles(const oxPointer<oxIndexBuffer>& indices,
                                                               uint32_t maxIndex, const VertexEntry& entry)
{
    // The usual case: no index reaches past the vertices and no position was replaced, so there is
    // nothing to look for.
    if (maxIndex < entry.fileVertices && entry.nonFinite.empty())
        return indices;
    const auto* values = reinterpret_cast<const uint32_t*>(indices->getData());
    const int count = indices->GetIndexQuantity();
    std::vector<uint32_t> kept;
    kept.reserve(size_t(count));
    for (int t = 0; t + 2 < count; t += 3) {
        bool badIndex = false;
        bool nonFinite = false;
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = values[t + k];
            // The range test comes first, as nonFinite must not be read at an index past its end.
            if (v >= entry.fileVertices)
                badIndex = true;
            else if (!entry.nonFinite.empty() && entry.nonFinite[v])
                nonFinite = true;
        }
        // Each triangle is counted once, even with several bad corners, and a bad index takes
        // precedence over a non-finite position.
        if (badIndex)
            ++mDroppedBadIndex;
        else if (nonFinite)
            ++mDroppedNonFinite;
        else
            kept.insert(kept.end(), values + t, values + t + 3);
    }
    // Nothing was dropped, for example when no triangle uses the non-finite vertex; the shared
    // buffer is kept and the copy thrown away.
    if (kept.size() == size_t(count))
        return indices;
    if (kept.empty())
        return nullptr;
    oxPointer<oxIndexBuffer> buffer = new oxIndexBuffer(int(kept.size()), oxIndexBuffer::IBT_32, oxUnfilled);
    std::memcpy(buffer->getData(), kept.data(), kept.size() * sizeof(uint32_t));
    return buffer;
}

// One sentence part for each kind of loss, and an empty list when nothing was lost. The counters
// are not reset by convertScene, so they add up over all scenes converted with the same builder.
std::vector<std::string> GltfSceneBuilder::report() const
{
    std::vector<std::string> out;
    if (mDroppedBadIndex > 0)
        out.push_back(std::to_string(mDroppedBadIndex) +
                      " triangle(s) that use an index past the vertices of their primitive");
    if (mDroppedNonFinite > 0)
        out.push_back(std::to_string(mDroppedNonFinite) +
                      " triangle(s) with a corner at an infinite or undefined position");
    if (mSkippedPrimitives > 0)
        out.push_back(std::to_string(mSkippedPrimitives) + " primitive(s) that could not be read, the first (" +
                      mFirstSkip + ")");
    return out;
}

void GltfSceneBuilder::computeNormals()
{
    // From the triangles of every primitive sharing the buffer: the first
    // primitive alone would leave the vertices only the others use unlit.
    for (auto& [key, entry] : mVertexBuffers) {
        if (!entry.computedNormals)
            continue;
        oxVertexBuffer& vertices = *entry.buffer;
        const int count = vertices.GetVertexQuantity();
        const int positionChannels = vertices.GetAttributes().GetPositionChannels();
        // Fills up to three coordinates, so positions of one or two channels lie in the plane of
        // the missing ones at 0. A fourth channel is ignored.
        const auto position = [&](uint32_t i) {
            const float* p = vertices.PositionTuple(int(i));
            Wm4::Vector3<float> v(0, 0, 0);
            for (int c = 0; c < std::min(positionChannels, 3); ++c)
                v[c] = p[c];
            return v;
        };
        std::vector<Wm4::Vector3<float>> sums(size_t(count), Wm4::Vector3<float>(0, 0, 0));
        for (const oxIndexBuffer* triangles : entry.triangles) {
            const auto* indices = reinterpret_cast<const uint32_t*>(triangles->getData());
            for (int t = 0; t + 2 < triangles->GetIndexQuantity(); t += 3) {
                // These can be used as positions in sums without a test: keepUsableTriangles has
                // removed every triangle with an index past the vertices.
                const uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
                // The cross product is as long as twice the triangle's area, so large triangles
                // weigh more in the shared normal. Corners (0, 0, 0), (1, 0, 0) and (0, 1, 0) add
                // (0, 0, 1) to each of the three.
                const Wm4::Vector3<float> face = (position(b) - position(a)).Cross(position(c) - position(a));
                sums[a] += face;
                sums[b] += face;
                sums[c] += face;
            }
        }
        for (int i = 0; i < count; ++i) {
            Wm4::Vector3<float> n = sums[size_t(i)];
            n.Normalize();
            vertices.Normal3(i) = n;
        }
        // The pointers do not keep the buffers alive, so they are not held beyond their use.
        entry.triangles.clear();
    }
}

// Keeps the numbering of the file: mMaterials[i] belongs to material i and stays null when its
// base colour has fewer than three values, which attachMeshes tests. Only red, green and blue are
// taken over; opacity, metallic and roughness are not read here.
void GltfSceneBuilder::convertMaterials(const tinygltf::Model& model)
{
    mMaterials.assign(model.materials.size(), nullptr);
    for (size_t i = 0; i < model.materials.size(); ++i) {
        const std::vector<double>& factor = model.materials[i].pbrMetallicRoughness.baseColorFactor;
        if (factor.size() < 3)
            continue;
        mMaterials[i] = new oxMaterialState;
        mMaterials[i]->setDiffuse(Wm4::ColorRGB(float(factor[0]), float(factor[1]), float(factor[2])));
    }
}

// Converts a top node with everything below it, and returns null when the top node itself is
// refused. A refused child is left out with its subtree while its siblings go on. mOnPath and
// mConvertedNodes must have been set up by convertScene; the count runs on over all top nodes of
// the scene.
oxPointer<oxNode> GltfSceneBuilder::convertNode(const tinygltf::Model& model, int nodeIndex, int depth)
{
    // Depth first, the path an explicit stack: the tree nests as deep as the
    // bound lets it, and a frame a level of a recursion through the
    // conversion of one node would overflow the stack first. A node is
    // attached to its parent once its children and meshes are.
    struct Step {
        int index;
        oxPointer<oxNode> node;
        size_t next;
    };
    std::vector<Step> path;
    const auto enter = [&](int index) {
        // A node on its own path would be converted without end (invalid glTF).
        if (mOnPath[size_t(index)]) {
            logWarning("node " + std::to_string(index) + " is its own descendant: skipped");
            return;
        }
        // The scene is its top nodes' parent: depth 0 is its second level.
        const size_t levels = size_t(depth) + path.size() + 2;
        // A top node has depth 0 and an empty path, which makes 2 levels. A model of 10 nodes may
        // unfold into 4 x 10 + 1024 = 1064 converted ones before further nodes are refused.
        if (levels > oxBaseStream::kMaxNodeNesting || mConvertedNodes >= 4 * mOnPath.size() + kMaxRepeatedNodes) {
            logWarning("node " + std::to_string(index) + " skipped: the node tree is too large");
            return;
        }
        ++mConvertedNodes;
        mOnPath[size_t(index)] = true;
        // path.size() is read before the push, so the top node gets depth 0 and each child one
        // more. convertOneNode turns only depth 0.
        path.push_back({index, convertOneNode(model, index, depth + int(path.size())), 0});
    };
    enter(nodeIndex);
    while (!path.empty()) {
        Step& step = path.back();
        const std::vector<int>& children = model.nodes[size_t(step.index)].children;
        if (step.next < children.size()) {
            // The position is advanced before enter, which may grow path and leave step pointing
            // to old memory; step is not used again in this pass.
            const int child = children[step.next++];
            if (child >= 0 && size_t(child) < model.nodes.size())
                enter(child);
            continue;
        }
        // Cleared when the node is finished, so that another parent may convert it again. Only a
        // node that is still open counts as its own ancestor.
        mOnPath[size_t(step.index)] = false;
        attachMeshes(model, step.index, *step.node);
        // Copied out before the pop, which destroys the step and its pointer with it.
        const oxPointer<oxNode> done = step.node;
        path.pop_back();
        if (path.empty())
            return done;
        (void)path.back().node->attachChild(done.get());
    }
    return nullptr;
}

// Tells whether the scene's top nodes must be turned. Only a file with the generator name
// kZUpGenerator and without any material of metallic factor 0 is read Z up; such a file without
// materials counts as Z up too.
bool GltfSceneBuilder::upAlongY(const tinygltf::Model& model)
{
    if (model.asset.generator != gltf::kZUpGenerator)
        return true;
    // The writer that turned its scenes +Y up first went on calling itself
    // by the first one's name; it is told by its dielectric materials, as
    // the first writer left every material at glTF's metallic default.
    return std::any_of(model.materials.begin(), model.materials.end(), [](const tinygltf::Material& material) {
        return material.pbrMetallicRoughness.metallicFactor == 0.0;
    });
}

// Creates one node with its name and local transform, without children or meshes. A matrix of 16
// values wins over separate scale, rotation and translation. Parts that amount to the identity are
// not set, so that the transform stays a plain identity where it can.
oxPointer<oxNode> GltfSceneBuilder::convertOneNode(const tinygltf::Model& model, int nodeIndex, int depth)
{
    const tinygltf::Node& source = model.nodes[size_t(nodeIndex)];
    oxPointer<oxNode> node = new oxNode;
    node->SetName(source.name);

    // glTF is +Y up, this viewer Z up: the scene's top nodes are turned,
    // (x, y, z) up Y being (x, -z, y) up Z, in double precision before the
    // identity tests, so that the turn a writer added comes off exactly.
    const bool turned = depth == 0 && mTurnUp;
    // Works in place on the y and z of one vector: (1, 2, 3) becomes (1, -3, 2). y has to be saved
    // first, since it is overwritten before z needs it.
    const auto turn = [](double& y, double& z) {
        const double up = y;
        y = -z;
        z = up;
    };
    oxGenericTransformation<float>& transform = node->editLocalTransform(true);
    if (source.matrix.size() == 16) {
        double matrix[16];
        std::copy(source.matrix.begin(), source.matrix.end(), matrix);
        // The four columns are turned one by one, elements 1 and 2 of each; the last one is the
        // translation, at 13 and 14. This equals putting the turn in front of the whole matrix.
        if (turned)
            for (int c = 0; c < 4; ++c)
                turn(matrix[c * 4 + 1], matrix[c * 4 + 2]);
        float values[16];
        for (int i = 0; i < 16; ++i)
            values[i] = float(matrix[i]);
        // glTF stores columns; false: linear part and translation column as laid out.
        transform.FromHomogeneousMatrix(Wm4::Matrix4<float>(values, false), false);
    } else {
        if (source.scale.size() == 3) {
            const std::vector<double>& s = source.scale;
            // A scale of exactly 1 on all axes sets nothing, and three equal factors are set as a
            // uniform scale.
            if (!(s[0] == s[1] && s[1] == s[2]))
                transform.SetScale(Wm4::Vector3<float>(float(s[0]), float(s[1]), float(s[2])));
            else if (s[0] != 1.0)
                transform.SetUniformScale(float(s[0]));
        }
        // A top node without a rotation still needs the turn, so it starts from the identity
        // quaternion (0, 0, 0, 1).
        if (source.rotation.size() == 4 || turned) {
            const bool given = source.rotation.size() == 4;
            const double x = given ? source.rotation[0] : 0.0, y = given ? source.rotation[1] : 0.0,
                         z = given ? source.rotation[2] : 0.0, w = given ? source.rotation[3] : 1.0;
            double m[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
                           2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                           2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
            // Turns each column of the row-major matrix, which swaps its last two rows and negates
            // one. Scale is not turned, because it acts before the rotation.
            if (turned)
                for (int c = 0; c < 3; ++c)
                    turn(m[3 + c], m[6 + c]);
            bool identity = true;
            // Entries 0, 4 and 8 are the diagonal. A root whose rotation was just the turn from Z
            // up to Y up comes out as the identity here and sets no rotation.
            for (int i = 0; i < 9; ++i)
                identity = identity && std::fabs(m[i] - ((i % 4) == 0 ? 1.0 : 0.0)) < 1e-6;
            if (!identity) {
                float rotation[9];
                for (int i = 0; i < 9; ++i)
                    rotation[i] = float(m[i]);
                transform.SetRotate(Wm4::Matrix3<float>(rotation, true));
            }
        }
        if (source.translation.size() == 3) {
            double t[3] = {source.translation[0], source.translation[1], source.translation[2]};
            // The translation acts after the rotation, so it must be turned by itself to move the
            // node to the right place.
            if (turned)
                turn(t[1], t[2]);
            if (t[0] * t[0] + t[1] * t[1] + t[2] * t[2] > 0)
                transform.SetTranslate(Wm4::Vector3<float>(float(t[0]), float(t[1]), float(t[2])));
        }
    }

    return node;
}

// Adds one geometry for each prepared primitive of the node's mesh. Nodes that name the same mesh
// get geometries of their own over the same buffers, so repeated parts do not repeat their
// vertices.
void GltfSceneBuilder::attachMeshes(const tinygltf::Model& model, int nodeIndex, oxNode& node)
{
    const tinygltf::Node& source = model.nodes[size_t(nodeIndex)];
    if (source.mesh >= 0 && size_t(source.mesh) < model.meshes.size()) {
        const tinygltf::Mesh& mesh = model.meshes[size_t(source.mesh)];
        for (size_t p = 0; p < mesh.primitives.size(); ++p) {
            const auto found = mPrimitives.find({source.mesh, int(p)});
            // The primitive was skipped, is no triangle mode, or lost all its triangles; those
            // that remain are still attached.
            if (found == mPrimitives.end())
                continue;
            oxPointer<oxGeometry> geometry =
                new oxGeometry(found->second.vertices.get(), found->second.indices.get(), false, -2);
            geometry->SetName(mesh.name);
            const int material = mesh.primitives[p].material;
            // -1, a number past the list and a material without a usable colour all leave the
            // geometry without a material state.
            if (material >= 0 && size_t(material) < mMaterials.size() && mMaterials[size_t(material)])
                geometry->setMaterialState(mMaterials[size_t(material)].get(), true);
            (void)node.attachChild(geometry.get());
        }
    } else if (source.mesh >= 0) {
        logWarning("node " + std::to_string(nodeIndex) + ": mesh " + std::to_string(source.mesh) + " does not exist");
    }
}

} // namespace ox
