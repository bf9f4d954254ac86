// Update passes over a scene tree: a frame that refreshes only the marked path
// against the full update, and a culling walk of the whole tree.
#include "scenegraph/bounds/oxCuller.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/nodes/oxNode.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kFanOut = 8;
// Levels below the root: 1 + 8 + 64 + 512 + 4096 + 32768 = 37449.
constexpr int kDepth = 5; // 37449 nodes

// Builds the tree and keeps the deepest nodes for marking.
void fill(ox::oxNode* node, int depth, std::vector<ox::oxNode*>& deepest)
{
    if (depth == 0) {
        deepest.push_back(node);
        return;
    }
    for (int i = 0; i < kFanOut; ++i) {
        ox::oxNode* child = new ox::oxNode;
        // Offsets add up along a path: every deepest node ends at y = 5 + 4 + 3 + 2 + 1 = 15, with
        // x between 0 and 35.
        child->editLocalTransform(false).SetTranslate(Wm4::Vector3<float>(float(i), float(depth), 0.0f));
        child->editWorldBound().setBoxExtent(Wm4::Vector3<float>(1.0f, 1.0f, 1.0f));
        node->attachChild(child);
        fill(child, depth - 1, deepest);
    }
}

struct Tree {
    ox::oxPointer<ox::oxNode> root = new ox::oxNode;
    // Plain pointers into the tree, valid only while root keeps it alive.
    std::vector<ox::oxNode*> deepest;
    Tree()
    {
        fill(root.get(), kDepth, deepest);
        root->UpdateGS(true);
        // Clears what building left marked, so the first measured frame starts from a clean tree.
        root->Clean_Flags();
    }
};

void BM_UpdateMarkedPath(benchmark::State& state)
{
    Tree tree;
    size_t next = 0;
    for (auto _ : state) {
        // Steps through the deepest nodes in turn and wraps at the end, so successive frames
        // refresh different paths. A path is 6 nodes, root included.
        tree.deepest[next++ % tree.deepest.size()]->editLocalTransform(true).SetTranslate(
            Wm4::Vector3<float>(1.0f, 2.0f, 3.0f));
        tree.root->UpdateGS_Flags();
        // Without this the marks would pile up, and later iterations would refresh more than one
        // path.
        tree.root->Clean_Flags();
    }
}
BENCHMARK(BM_UpdateMarkedPath);

void BM_UpdateWholeTree(benchmark::State& state)
{
    Tree tree;
    for (auto _ : state) {
        // Passing through all nodes needs no marks, so nothing has to be changed or cleaned
        // between iterations.
        tree.root->UpdateGS(true);
        benchmark::DoNotOptimize(tree.root->getWorldBound().getRadius());
    }
}
BENCHMARK(BM_UpdateWholeTree);

void BM_CullWholeTree(benchmark::State& state)
{
    Tree tree;
    ox::oxPointer<ox::oxCamera> camera = new ox::oxCamera;
    camera->SetFrame(Wm4::Vector3<float>(0, 0, 20), Wm4::Vector3<float>(0, 0, -1), Wm4::Vector3<float>(0, 1, 0),
                     Wm4::Vector3<float>(1, 0, 0));
    camera->SetFrustum(60.0f, 1.0f, 1.0f, 100.0f);
    ox::oxCuller culler;
    culler.SetCamera(camera.get());
    for (auto _ : state) {
        culler.ComputeVisibleSet(tree.root.get(), nullptr, false);
        benchmark::DoNotOptimize(culler.GetVisibleSet().size());
    }
}
BENCHMARK(BM_CullWholeTree);

} // namespace
