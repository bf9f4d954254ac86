/*
 * Turns a collected scene subtree into the parts of a tinygltf model. onObject gathers raw
 * pointers to nodes, geometries, buffers and materials, and sortAndUnique then orders each list by
 * address, which fixes the glTF index of every entry as its position. The write methods rely on
 * that numbering without passing indices to each other, so the lists must not change once writing
 * has begun. writeMeshes has to run before writeNodes, because it stores in mGeometries the mesh
 * index that the nodes pick up. When a method returns false the model is left partly filled.
 */
#include "drivers/gltf/detail/GltfMeshDriverSavePrivate.h"

#include "drivers/gltf/detail/TinyGltf.h"

#include "platform/wm4/Wm4Matrix4.h"
#include "platform/wm4/Wm4Quaternion.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/textures/oxDataLoader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ox {

namespace {

constexpr int kVertexBytes = 24; // three position floats, three normal floats

// glTF's roughness for a Phong exponent, as a GGX lobe of the same width
// (alpha squared = 2 / (n + 2), roughness = the square root of alpha); no
// highlight at all is fully rough.
double roughnessOf(const oxMaterialState& state)
{
    const Wm4::ColorRGB& specular = state.getSpecular();
    const float level = state.getSpecularLevel() * (specular[0] + specular[1] + specular[2]) / 3.0f;
    const double exponent = state.getShininess();
    // Written as negated comparisons so that a NaN level or exponent also ends up fully rough.
    if (!(level > 0.0f) || !(exponent > 0.0) || !std::isfinite(exponent))
        return 1.0;
    // An exponent of 30 gives 2 / 32 = 0.0625, whose fourth root is a roughness of 0.5; larger
    // exponents give smoother surfaces.
    return std::clamp(std::pow(2.0 / (exponent + 2.0), 0.25), 0.0, 1.0);
}

// Geometries that fail this are never collected, so the write methods can use both buffers without
// null tests. The counts above zero also make sure that the bounds computed in writeBuffers come
// from at least one element and do not stay at their starting limits.
bool hasBuffers(const oxTriMesh* mesh)
{
    return mesh->getVertexBuffer() && mesh->getIndexBuffer() && mesh->getVertexBuffer()->GetVertexQuantity() > 0 &&
           mesh->getIndexBuffer()->GetIndexQuantity() > 0;
}

} // namespace

// Binary search by address, valid only after sortAndUnique. The result doubles as the glTF index
// of the object: in a list of three buffers, the one with the middle address gives 1.
template <class T, class U>
int GltfMeshDriverSavePrivate::positionOf(const std::vector<T*>& list, const U* object)
{
    const auto found = std::lower_bound(list.begin(), list.end(), object);
    return found != list.end() && *found == object ? int(found - list.begin()) : -1;
}

bool GltfMeshDriverSavePrivate::isCollectedGeometry(const oxSpatial* spatial) const
{
    const auto* mesh = oxStaticCast<oxTriMesh>(spatial);
    return mesh && findGeometry(mesh);
}

// Compares only the geometry half of each entry, so the search still works after writeMeshes has
// replaced the -1 values with mesh indices. The returned pointer refers into mGeometries and lasts
// until that list changes.
const std::pair<const oxTriMesh*, int>* GltfMeshDriverSavePrivate::findGeometry(const oxTriMesh* mesh) const
{
    const auto found = std::lower_bound(mGeometries.begin(), mGeometries.end(), mesh,
                                        [](const auto& entry, const oxTriMesh* key) { return entry.first < key; });
    return found != mGeometries.end() && found->first == mesh ? &*found : nullptr;
}

std::pair<const oxTriMesh*, int>* GltfMeshDriverSavePrivate::findGeometry(const oxTriMesh* mesh)
{
    // as_const selects the const overload; without it this method would call itself. Casting the
    // const away is allowed because this object is not const here.
    return const_cast<std::pair<const oxTriMesh*, int>*>(std::as_const(*this).findGeometry(mesh));
}

// Called for each visited object. Nodes go straight into mNodes, and geometries are taken only
// with filled buffers; whatever is neither is left out of the file without an error.
void GltfMeshDriverSavePrivate::onObject(oxSpatial* spatial)
{
    if (!spatial)
        return;
    if (spatial->IsDerived(oxNode::TYPE)) {
        mNodes.push_back(spatial);
        return;
    }
    auto* mesh = oxStaticCast<oxTriMesh>(spatial);
    if (!mesh || !hasBuffers(mesh))
        return;
    // A glTF mesh can be placed only by a node, so a geometry with a transform of its own is
    // listed as one. So is a geometry met before any node, as when it is itself the saved root:
    // writeScene must find the root in mNodes.
    if (!mesh->getLocalTransform().IsIdentity() || mNodes.empty())
        mNodes.push_back(spatial);
    // A geometry met twice adds its buffers and material twice: the lists
    // are made unique before anything reads them.
    mGeometries.emplace_back(mesh, -1);
    if (const oxMaterialState* material = mesh->getMaterialState())
        mMaterials.push_back(material);
    mIndexBuffers.push_back(mesh->getIndexBuffer());
    mVertexBuffers.push_back(mesh->getVertexBuffer());
}

// Must run after the last onObject and before any write method. The order is that of addresses in
// memory, so the entries of the written file do not follow the order of the scene.
void GltfMeshDriverSavePrivate::sortAndUnique()
{
    const auto unique = [](auto& list) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    };
    unique(mIndexBuffers);
    unique(mVertexBuffers);
    unique(mMaterials);
    unique(mNodes);
    // Pairs compare by their first member first, which gives the order by geometry that
    // findGeometry searches in. Duplicates then stand side by side for the unique step.
    std::sort(mGeometries.begin(), mGeometries.end());
    mGeometries.erase(std::unique(mGeometries.begin(), mGeometries.end(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; }),
                      mGeometries.end());
}

// Appends one material per entry of mMaterials in the same order, so that the position writeMeshes
// looks up there is also the index in the file. This holds when model.materials is empty at the
// call.
void GltfMeshDriverSavePrivate::writeMaterials(tinygltf::Model& model) const
{
    for (const oxMaterialState* state : mMaterials) {
        tinygltf::Material material;
        material.name = state->GetName();
        // Without this flag glTF readers cull back faces, and triangles seen from behind would
        // vanish.
        material.doubleSided = true;
        const Wm4::ColorRGB& diffuse = state->getDiffuse();
        material.pbrMetallicRoughness.baseColorFactor = {diffuse[0], diffuse[1], diffuse[2], 1.0};
        // glTF's default is bare metal, which every other viewer draws dark:
        // this viewer's materials are painted, dielectric surfaces.
        material.pbrMetallicRoughness.metallicFactor = 0.0;
        material.pbrMetallicRoughness.roughnessFactor = roughnessOf(*state);
        model.materials.push_back(std::move(material));
    }
}

// Sets the numbering that writeMeshes computes again on its own: index buffers first, then the
// vertex buffers, each with a position and a normal accessor. With two index buffers and one
// vertex buffer, buffers 0 and 1 hold indices and buffer 2 the vertices, while accessors 0 and 1
// are indices, 2 is POSITION and 3 is NORMAL. A change of this order needs the same change there.
bool GltfMeshDriverSavePrivate::writeBuffers(tinygltf::Model& model, std::string& error) const
{
    const size_t m = mIndexBuffers.size();
    const size_t n = mVertexBuffers.size();
    // The layout is fixed at three position and three normal floats: any
    // other buffer would be read at offsets it does not have.
    for (const oxVertexBuffer* vertices : mVertexBuffers) {
        const oxAttributes& layout = vertices->GetAttributes();
        if (layout.GetPositionChannels() != 3 || layout.GetNormalChannels() != 3) {
            error = "gltf write needs vertex buffers with three-float positions and normals";
            return false;
        }
    }
    model.buffers.resize(m + n);
    model.bufferViews.resize(m + 2 * n);
    model.accessors.resize(m + 2 * n);

    for (size_t i = 0; i < m; ++i) {
        oxIndexBuffer* indices = mIndexBuffers[i];
        oxDataLoader loader(indices);
        // The data pointer is read below only once the buffer reports that its data are in main
        // memory; otherwise the whole write fails.
        if (!indices->isCPUResident()) {
            error = "gltf write could not load the indices of a geometry";
            return false;
        }
        const int count = indices->GetIndexQuantity();
        // The width of the source is kept: 16-bit indices are written as two bytes each and are
        // not widened.
        const bool wide = indices->GetIndexType() == oxIndexBuffer::IBT_32;
        const size_t entry = wide ? 4 : 2;
        tinygltf::Buffer& buffer = model.buffers[i];
        buffer.data.resize(size_t(count) * entry);
        double low = std::numeric_limits<double>::max();
        double high = std::numeric_limits<double>::lowest();
        for (int k = 0; k < count; ++k) {
            double value;
            if (wide) {
                // Taken as unsigned to match the component type written below, so the bounds
                // cannot come out negative. A double holds every 32-bit index exactly.
                const auto v = uint32_t(indices->getData()[k]);
                std::memcpy(buffer.data.data() + size_t(k) * 4, &v, 4);
                value = v;
            } else {
                const uint16_t v = indices->GetShortData()[k];
                std::memcpy(buffer.data.data() + size_t(k) * 2, &v, 2);
                value = v;
            }
            low = std::min(low, value);
            high = std::max(high, value);
        }
        tinygltf::BufferView& view = model.bufferViews[i];
        view.buffer = int(i);
        view.byteOffset = 0;
        view.byteLength = buffer.data.size();
        view.target = TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER;
        tinygltf::Accessor& accessor = model.accessors[i];
        accessor.bufferView = int(i);
        accessor.byteOffset = 0;
        accessor.componentType = wide ? TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT : TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
        accessor.count = size_t(count);
        accessor.normalized = false;
        accessor.type = TINYGLTF_TYPE_SCALAR;
        accessor.minValues = {low};
        accessor.maxValues = {high};
    }

    for (size_t j = 0; j < n; ++j) {
        oxVertexBuffer* vertices = mVertexBuffers[j];
        oxDataLoader loader(vertices);
        if (!vertices->isCPUResident()) {
            error = "gltf write could not load the vertices of a geometry";
            return false;
        }
        const int count = vertices->GetVertexQuantity();
        // The source stride and offsets come from the buffer itself, so vertices that carry
        // further attributes or another order are repacked to the fixed 24 bytes.
        const size_t stride = size_t(vertices->GetVertexSizeByte());
        const size_t positionOffset = size_t(vertices->GetAttributes().GetPositionOffsetByte());
        const size_t normalOffset = size_t(vertices->GetAttributes().GetNormalOffsetByte());
        tinygltf::Buffer& buffer = model.buffers[m + j];
        // Interleaved, with the normals' view as long as the positions'
        // (count x stride from its start): readers that check a strided view
        // that way, assimp among them, refuse the shorter exact view. The
        // buffer gets the view's last 12 bytes as padding.
        buffer.data.resize(size_t(count) * kVertexBytes + 12);
        std::vector<double> low(6, std::numeric_limits<double>::max());
        std::vector<double> high(6, std::numeric_limits<double>::lowest());
        const char* source = vertices->getDataByte();
        for (int v = 0; v < count; ++v) {
            float values[6];
            std::memcpy(values, source + size_t(v) * stride + positionOffset, 12);
            std::memcpy(values + 3, source + size_t(v) * stride + normalOffset, 12);
            std::memcpy(buffer.data.data() + size_t(v) * kVertexBytes, values, kVertexBytes);
            // Entries 0 to 2 are the bounds of the position, 3 to 5 those of the normal. A NaN
            // compares false, so it leaves both bounds as they were.
            for (int c = 0; c < 6; ++c) {
                low[size_t(c)] = std::min(low[size_t(c)], double(values[c]));
                high[size_t(c)] = std::max(high[size_t(c)], double(values[c]));
            }
        }
        // half is 0 for positions and 1 for normals. With four vertices the buffer has 4 x 24 + 12
        // = 108 bytes: the position view covers 0 to 96 and the normal view 12 to 108.
        for (size_t half = 0; half < 2; ++half) {
            const size_t k = m + 2 * j + half;
            tinygltf::BufferView& view = model.bufferViews[k];
            view.buffer = int(m + j);
            view.byteOffset = half * 12;
            view.byteLength = size_t(count) * kVertexBytes;
            view.byteStride = kVertexBytes;
            view.target = TINYGLTF_TARGET_ARRAY_BUFFER;
            tinygltf::Accessor& accessor = model.accessors[k];
            accessor.bufferView = int(k);
            accessor.byteOffset = 0;
            accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
            accessor.count = size_t(count);
            accessor.normalized = false;
            accessor.type = TINYGLTF_TYPE_VEC3;
            // glTF requires the bounds of POSITION; readers use them to place the model without
            // going through its vertices.
            accessor.minValues.assign(low.begin() + long(half * 3), low.begin() + long(half * 3 + 3));
            accessor.maxValues.assign(high.begin() + long(half * 3), high.begin() + long(half * 3 + 3));
        }
    }
    return true;
}

// Gives every collected geometry a mesh index and stores it in mGeometries. Geometries are handled
// in table order, and the first one met of a group brings in its siblings. false means that a
// buffer or material was not found in its sorted list.
bool GltfMeshDriverSavePrivate::writeMeshes(tinygltf::Model& model)
{
    const int m = int(mIndexBuffers.size());
    // At most one mesh a geometry: the meshes are built in place, never
    // moved by a growing list.
    model.meshes.reserve(model.meshes.size() + mGeometries.size());
    std::vector<const oxTriMesh*> group;
    for (auto& [geometry, meshIndex] : mGeometries) {
        // Already placed as a sibling in an earlier group; building it again would duplicate its
        // triangles.
        if (meshIndex != -1)
            continue;
        // Identity geometries under a collected node are that node's mesh,
        // one primitive each. A parent outside the saved subtree is not
        // looked at: its other children are not saved.
        group.assign(1, geometry);
        const oxSpatial* parent = geometry->getParent();
        const auto* parentNode = oxStaticCast<oxNode>(parent);
        // All three must hold: no transform of its own, a parent that is collected as a node, and
        // no entry of its own in mNodes. Such a geometry has no glTF node, so its mesh can hang
        // only on the parent.
        const bool grouped = geometry->getLocalTransform().IsIdentity() && parentNode &&
                             positionOf(mNodes, parent) >= 0 &&
                             positionOf(mNodes, static_cast<const oxSpatial*>(geometry)) < 0;
        if (grouped) {
            for (int c = 0; c < parentNode->getNbChildren(); ++c) {
                const auto* sibling = oxStaticCast<oxTriMesh>(parentNode->getChild(c));
                // findGeometry leaves out siblings that were not collected, such as those with
                // empty buffers. A parent with three identity geometries and one that is moved
                // gets a mesh of three primitives; the moved one gets a mesh to itself.
                if (sibling && sibling != geometry && sibling->getLocalTransform().IsIdentity() &&
                    findGeometry(sibling))
                    group.push_back(sibling);
            }
        }
        const int newIndex = int(model.meshes.size());
        tinygltf::Mesh& mesh = model.meshes.emplace_back();
        // parent is read only for a group of several, which exists only when parentNode was found,
        // so it cannot be null there.
        mesh.name = group.size() == 1 ? geometry->GetName() : parent->GetName();
        mesh.primitives.resize(group.size());
        for (size_t g = 0; g < group.size(); ++g) {
            const oxTriMesh* member = group[g];
            auto* entry = findGeometry(member);
            if (!entry)
                return false;
            // Set for each member and not just the first, so that the outer loop skips the
            // siblings and writeNodes finds the same mesh through any of them.
            entry->second = newIndex;
            tinygltf::Primitive& primitive = mesh.primitives[g];
            primitive.mode = TINYGLTF_MODE_TRIANGLES;
            // -1 means no material: readers then use glTF's default one.
            primitive.material = -1;
            if (const oxMaterialState* material = member->getMaterialState()) {
                primitive.material = positionOf(mMaterials, material);
                if (primitive.material < 0)
                    return false;
            }
            primitive.indices = positionOf(mIndexBuffers, member->getIndexBuffer());
            const int vertices = positionOf(mVertexBuffers, member->getVertexBuffer());
            if (primitive.indices < 0 || vertices < 0)
                return false;
            // The accessor numbers follow the layout of writeBuffers: with m = 2 and vertex buffer
            // 1, POSITION is 4 and NORMAL 5.
            primitive.attributes.emplace("POSITION", m + 2 * vertices);
            primitive.attributes.emplace("NORMAL", m + 2 * vertices + 1);
        }
    }
    return true;
}

bool GltfMeshDriverSavePrivate::writeNodes(tinygltf::Model& model, const oxSpatial* root) const
{
    // (x, y, z) up Z is (x, z, -y) up Y; the rows of the turn are exact,
    // so the turned placement loses no bits.
    oxGenericTransformation<float> turn;
    turn.SetRotate(Wm4::Matrix3<float>(1, 0, 0, 0, 0, 1, 0, -1, 0));
    // Node i of the file is mNodes[i], so children can be written as positions in that list before
    // their own nodes are filled in.
    model.nodes.resize(mNodes.size());
    for (size_t i = 0; i < mNodes.size(); ++i) {
        const oxSpatial* spatial = mNodes[i];
        tinygltf::Node& node = model.nodes[i];
        node.name = spatial->GetName();
        node.mesh = -1;
        // Only the root is turned, since the turn carries down to everything below it. Turning a
        // child as well would apply it twice. A point (1, 2, 3) becomes (1, 3, -2).
        if (spatial == root) {
            oxGenericTransformation<float> turned;
            turned.Product(turn, spatial->getLocalTransform());
            writeNodeTransform(turned, node);
        } else {
            writeNodeTransform(spatial->getLocalTransform(), node);
        }
        // A glTF node holds at most one mesh. Taking the same index again is fine, as every
        // identity sibling of a group does so; a second, different index makes the write fail,
        // since one of the two meshes would be lost.
        const auto takeMesh = [&node](int meshIndex) {
            if (node.mesh != -1 && node.mesh != meshIndex)
                return false;
            node.mesh = meshIndex;
            return true;
        };
        if (const auto* group = oxStaticCast<oxNode>(spatial)) {
            for (int c = 0; c < group->getNbChildren(); ++c) {
                const oxSpatial* child = group->getChild(c);
                if (!child)
                    continue;
                const bool isNode = child->IsDerived(oxNode::TYPE);
                const auto* mesh = oxStaticCast<oxTriMesh>(child);
                const auto* entry = mesh ? findGeometry(mesh) : nullptr;
                if (!isNode && !entry)
                    continue; // nothing that was saved
                // Nodes and moved geometries have nodes of their own and become children; what is
                // left is an identity geometry, whose mesh goes onto this node.
                if (isNode || !child->getLocalTransform().IsIdentity()) {
                    const int position = positionOf(mNodes, child);
                    if (position < 0)
                        return false;
                    node.children.push_back(position);
                } else if (!takeMesh(entry->second)) {
                    // Identity children join their node's mesh, also when
                    // the node is the only one saved.
                    return false;
                }
            }
        } else if (const auto* mesh = oxStaticCast<oxTriMesh>(spatial)) {
            // A geometry listed as a node carries its own mesh there, and its transform was
            // written above like that of any node.
            const auto* entry = findGeometry(mesh);
            if (!entry || !takeMesh(entry->second))
                return false;
        }
    }
    return true;
}

// Fails for a null root and for a root that was not collected, for example a geometry without
// buffers. The default scene is set to index 0, so the model should hold no scene before this
// call.
bool GltfMeshDriverSavePrivate::writeScene(tinygltf::Model& model, const oxSpatial* root) const
{
    const int position = root ? positionOf(mNodes, root) : -1;
    if (position < 0)
        return false;
    tinygltf::Scene scene;
    scene.name = root->GetName();
    scene.nodes.push_back(position);
    model.scenes.push_back(std::move(scene));
    model.defaultScene = 0;
    return true;
}

// Needs the buffers and views of writeBuffers and leaves accessors untouched, as their offsets are
// relative to a view and not to the buffer.
void GltfMeshDriverSavePrivate::mergeBuffers(tinygltf::Model& model)
{
    if (model.buffers.size() < 2)
        return;
    std::vector<size_t> offsets;
    size_t total = 0;
    for (const tinygltf::Buffer& buffer : model.buffers) {
        // Buffers of 6 and 48 bytes land at offsets 0 and 8, with two bytes of padding between
        // them, for 56 bytes in total.
        total = (total + 3) / 4 * 4; // views of floats start on four bytes
        offsets.push_back(total);
        total += buffer.data.size();
    }
    tinygltf::Buffer merged;
    merged.data.resize(total);
    for (size_t b = 0; b < model.buffers.size(); ++b)
        std::copy(model.buffers[b].data.begin(), model.buffers[b].data.end(), merged.data.begin() + long(offsets[b]));
    for (tinygltf::BufferView& view : model.bufferViews) {
        if (view.buffer < 0 || size_t(view.buffer) >= offsets.size())
            continue;
        // Added to the offset the view already had, so a normal view that starts 12 bytes into its
        // buffer still does so in the merged one.
        view.byteOffset += offsets[size_t(view.buffer)];
        view.buffer = 0;
    }
    model.buffers.assign(1, std::move(merged));
}

void GltfMeshDriverSavePrivate::writeNodeTransform(const oxGenericTransformation<float>& transform,
                                                   tinygltf::Node& node)
{
    // Leaves every transform field empty, which glTF reads as the identity.
    if (transform.IsIdentity())
        return;
    // A matrix that is not rotation times scale, such as one with shear, cannot be written as
    // separate parts. The branch returns at once because glTF forbids a matrix beside translation,
    // rotation or scale.
    if (!transform.IsRSMatrix()) {
        // The homogeneous matrix is laid out for row vectors: its rows are
        // glTF's columns, so it is written in its own order.
        Wm4::Matrix4<float> homogeneous;
        transform.GetHomogeneous(homogeneous);
        node.matrix.resize(16);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                node.matrix[size_t(r * 4 + c)] = homogeneous[r][c];
        return;
    }
    if (transform.IsUniformScale()) {
        const float s = transform.GetUniformScale();
        if (!(s == 1.0f))
            node.scale = {s, s, s};
    } else {
        const Wm4::Vector3<float>& s = transform.GetScale();
        node.scale = {s[0], s[1], s[2]};
    }
    const Wm4::Matrix3<float>& rotation = transform.GetRotate();
    bool identity = true;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            identity = identity && std::fabs(rotation[r][c] - (r == c ? 1.0f : 0.0f)) < 1e-6f;
    if (!identity) {
        Wm4::Quaternion<float> q(rotation);
        // glTF wants a unit quaternion in the order x, y, z, w, with w last. A length of zero
        // leaves the rotation out and so avoids a division by zero.
        const float length = std::sqrt(q.W() * q.W() + q.X() * q.X() + q.Y() * q.Y() + q.Z() * q.Z());
        if (length > 0)
            node.rotation = {q.X() / length, q.Y() / length, q.Z() / length, q.W() / length};
    }
    const Wm4::Vector3<float>& t = transform.GetTranslate();
    if (t[0] != 0 || t[1] != 0 || t[2] != 0)
        node.translation = {t[0], t[1], t[2]};
}

} // namespace ox
