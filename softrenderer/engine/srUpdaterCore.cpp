/*
 * Turns scene data into the records and hierarchies that the software renderer reads: placements
 * become hashes, material states become two packed words, and triangle buffers and instances
 * become bounding hierarchies. The functions keep no state of their own. The instance hierarchy is
 * made from the root boxes of the model hierarchies, so the models must be built and entered in
 * the scene hierarchy's records before it.
 */
#include "softrenderer/engine/srUpdaterCore.h"

#include "addons/box/oxBBox.h"
#include "addons/bvh/oxGenericBVH.h"
#include "addons/bvh/oxLinearGenericBVHBuilder.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/math/oxGenericTransformation.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace sr {

std::uint32_t srTransformationHash(const ox::oxGenericTransformation<float>& placement)
{
    Wm4::Matrix4<float> h;
    placement.GetHomogeneous(h);
    std::uint32_t hash = 0;
    for (int k = 0; k < 12; ++k) {
        std::uint32_t bits;
        // Entry k is row k / 3, column k % 3, so k = 11 is row 3, column 2, the last translation
        // entry. Since raw bits are hashed, 0.0 and -0.0 give different hashes although they
        // compare equal.
        const float value = h[k / 3][k % 3];
        std::memcpy(&bits, &value, sizeof bits);
        hash = k == 0 ? bits : (hash * 1103515245u + 12345u) ^ bits;
    }
    return hash * 1103515245u + 12345u;
}

namespace {

// NaN counts as 0 and never reaches the conversion.
std::uint32_t toByte(float value)
{
    return value > 0.0f ? std::uint32_t(value < 255.0f ? value : 255.0f) : 0u;
}

} // namespace

srSceneHierarchy::tMaterialData srPackMaterial(const ox::oxMaterialState* state)
{
    if (!state)
        return srSceneHierarchy::kDefaultMaterial;
    const Wm4::ColorRGB& diffuse = state->getDiffuse();
    const Wm4::ColorRGB& specular = state->getSpecular();
    // A shininess of 3 gives 0.75 and truncates to 0, which also turns the specular intensity off;
    // 128 gives 32.
    const std::uint32_t shininess = toByte(state->getShininess() * 0.25f);
    const float mean = (specular.R() + specular.G() + specular.B()) / 3.0f;
    const std::uint32_t intensity = shininess ? toByte(mean * state->getSpecularLevel() * 255.0f) : 0u;
    srSceneHierarchy::tMaterialData packed;
    packed.word0 = toByte(diffuse.B() * 255.0f) | toByte(diffuse.G() * 255.0f) << 8 |
                   toByte(diffuse.R() * 255.0f) << 16 | intensity << 24;
    packed.word1 = shininess << 24;
    return packed;
}

ox::oxBBox srInstanceWorldBox(const ox::oxBBox& box, const ox::oxGenericTransformation<float>& placement)
{
    Wm4::Matrix4<float> h;
    placement.GetHomogeneous(h);
    const Wm4::Vector3<float>& lo = box.getMinPoint();
    const Wm4::Vector3<float>& hi = box.getMaxPoint();
    Wm4::Vector3<float> outMin, outMax;
    for (int j = 0; j < 3; ++j) {
        // Row 3 is the translation. Each axis adds the smaller and the larger product of every row
        // on its own, which gives the bounds without visiting eight corners. With h[0][0] = -2 as
        // the only factor, x from 1 to 3 and a translation of 10, the box runs from 4 to 8.
        float mn = h[3][j], mx = h[3][j];
        for (int i = 0; i < 3; ++i) {
            const float a = h[i][j] * lo[i];
            const float b = h[i][j] * hi[i];
            mn += std::min(a, b);
            mx += std::max(a, b);
        }
        outMin[j] = mn;
        outMax[j] = mx;
    }
    return ox::oxBBox::Make(outMin, outMax);
}

namespace {

struct tInstanceBoxes {
    const std::vector<ox::oxBBox>* boxes;
    unsigned getQuantity() const { return unsigned(boxes->size()); }
    ox::oxBBox getBBox(unsigned i) const { return (*boxes)[i]; }
};

} // namespace

ox::oxPointer<ox::oxGenericBVHWrapper> srBuildModelHierarchy(ox::oxVertexBuffer& vertices, ox::oxIndexBuffer& indices,
                                                             ox::oxLinearGenericBVHBuilder& builder, unsigned leafSize,
                                                             unsigned levels)
{
    ox::oxPointer<ox::oxGenericBVHWrapper> wrapper = new ox::oxGenericBVHWrapper();
    const bool loadVertices = !vertices.hasToLoad();
    const bool loadIndices = !indices.hasToLoad();
    if (loadVertices)
        (void)ox::oxRendererInterface::LoadCPUData(&vertices);
    if (loadIndices)
        (void)ox::oxRendererInterface::LoadCPUData(&indices);
    wrapper->buildTriangles(vertices, indices, builder, leafSize, levels);
    // Only index data that this call loaded is released; vertex data loaded above stays in memory.
    if (loadIndices)
        (void)ox::oxRendererInterface::DeleteCPUData(&indices, false);
    return wrapper;
}

void srBuildInstanceHierarchy(const srSceneHierarchy& hierarchy, ox::oxLinearGenericBVHBuilder& builder,
                              unsigned leafSize, unsigned levels, ox::oxGenericBVH& out)
{
    std::vector<ox::oxBBox> boxes;
    boxes.reserve(hierarchy.getNoInstances());
    for (const srSceneHierarchy::tInstanceData& instance : hierarchy.getInstances()) {
        const ox::oxGenericBVH* modelBVH = hierarchy.getSrcModel(instance.srcModel).bvh;
        // An instance without a usable model hierarchy still gets a box: item i of the builder
        // must be instance i, and skipping one would shift those that follow.
        if (modelBVH && modelBVH->getNoNodes() > 0)
            boxes.push_back(srInstanceWorldBox(modelBVH->getNode(0).getBBox(), *instance.transformation));
        else
            boxes.emplace_back();
    }
    builder.init(tInstanceBoxes{&boxes});
    builder.setMaxPrimitivesPerLeaf(leafSize);
    (void)builder.build(out, nullptr, levels);
}

} // namespace sr
