// CPU skinning of 100,000 vertices, each with 4 influences among 64 bones,
// with normals: one iteration moves every bone and re-skins the whole buffer
// (positions, normals, the model bound).
#include "scenegraph/animation/oxController.h"
#include "scenegraph/animation/oxSkinControllerBase.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/nodes/oxNode.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kVertices = 100000;
constexpr int kBones = 64;
constexpr int kInfluences = 4;

using V3 = Wm4::Vector3<float>;

// Sets up the mesh, the bones and the controller once, then times only the moving of the bones and
// the forced update.
void BM_CpuSkinning(benchmark::State& state)
{
    ox::oxAttributes attributes;
    attributes.SetPositionChannels(3);
    attributes.SetNormalChannels(3);
    ox::oxPointer<ox::oxVertexBuffer> vertices = new ox::oxVertexBuffer(attributes, kVertices);
    for (int i = 0; i < kVertices; ++i) {
        // Spreads the vertices over a 100 x 100 x 10 grid: vertex 12345 lands at (45, 23, 1).
        vertices->Position3(i) = V3(float(i % 100), float(i / 100 % 100), float(i / 10000));
        vertices->Normal3(i) = V3(0, 0, 1);
    }
    // A single triangle is enough, since the skinning work grows with the vertices and not with
    // the indices.
    ox::oxPointer<ox::oxIndexBuffer> indices = new ox::oxIndexBuffer(3, ox::oxIndexBuffer::IBT_32);
    for (int i = 0; i < 3; ++i)
        (*indices)[i] = i;
    ox::oxPointer<ox::oxGeometry> mesh = new ox::oxGeometry(vertices.get(), indices.get(), false, -2);

    // Holds the references that keep the bones alive; the plain pointers in bones are what the
    // controller takes.
    std::vector<ox::oxPointer<ox::oxNode>> boneNodes;
    std::vector<ox::oxNode*> bones;
    for (int b = 0; b < kBones; ++b) {
        boneNodes.emplace_back(new ox::oxNode);
        bones.push_back(boneNodes.back().get());
    }
    // Full tables with a row of 64 bones per vertex, 6.4 million entries each. Only the four
    // influences of a vertex get a weight and an offset.
    std::vector<float> weights(size_t(kVertices) * kBones, 0.0f);
    std::vector<V3> offsets(size_t(kVertices) * kBones);
    for (int v = 0; v < kVertices; ++v)
        for (int k = 0; k < kInfluences; ++k) {
            // Vertex 10 gets bones 6, 23, 40 and 57.
            const int bone = (v * 7 + k * 17) % kBones; // four distinct bones per vertex
            weights[size_t(v) * kBones + size_t(bone)] = 1.0f / kInfluences;
            // The offset is the vertex position itself, so a bone with an identity transform
            // leaves the vertex in place.
            offsets[size_t(v) * kBones + size_t(bone)] = vertices->Position3(v);
        }
    ox::oxPointer<ox::oxSkinControllerBase> skin =
        new ox::oxSkinControllerBase(kVertices, kBones, bones, std::move(weights), std::move(offsets));
    mesh->AttachController(skin.get());
    skin->Update(ox::oxController::kForceUpdate); // initialisation outside the timed loop

    float angle = 0.0f;
    for (auto _ : state) {
        angle += 0.01f;
        for (int b = 0; b < kBones; ++b) {
            // World transforms are written directly, as the bones have no parent and no scene
            // update runs here.
            ox::oxGenericTransformation<float>& world = boneNodes[size_t(b)]->editWorldTransform(true);
            // Each bone is turned 0.01 radians further than the one before, so the four influences
            // of a vertex really differ.
            world.SetRotate(Wm4::Matrix3<float>(V3(0, 0, 1), angle + float(b) * 0.01f));
            world.SetTranslate(V3(std::sin(angle), 0, float(b) * 0.001f));
        }
        benchmark::DoNotOptimize(skin->Update(ox::oxController::kForceUpdate));
        // Makes the compiler assume the skinned buffer is read, so its writes must be carried out.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

} // namespace

BENCHMARK(BM_CpuSkinning)->Unit(benchmark::kMillisecond);
