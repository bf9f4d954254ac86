#pragma once

#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "system/oxSystem.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace ox::test {

// The libraries the meshes need, started as an application starts them.
class MeshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        initializeOxSystem(InitType::SystemFull);
        initializeOxSceneGraph();
    }
    void TearDown() override
    {
        terminateOxSceneGraph();
        terminateOxSystem();
    }
};

// A mesh of positions only over the given vertices and indices.
inline oxPointer<oxTriMesh> positionMesh(const std::vector<Wm4::Vector3<float>>& positions,
                                         const std::vector<int>& indices)
{
    oxTestMeshLayout layout;
    layout.normals = false;
    return new oxTriMesh(makeTestVertices(positions, layout).get(), makeTestIndices(indices).get(), false, -2);
}

// n triangles of random size and orientation scattered over a cube of the
// given side, three own vertices each.
inline oxPointer<oxTriMesh> randomTriangleSoup(unsigned n, unsigned seed, float side = 10.0f, float size = 1.0f)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> where(0.0f, side), offset(-size, size);
    std::vector<Wm4::Vector3<float>> positions;
    std::vector<int> indices;
    for (unsigned t = 0; t < n; ++t) {
        const Wm4::Vector3<float> c(where(random), where(random), where(random));
        for (int k = 0; k < 3; ++k) {
            indices.push_back(int(positions.size()));
            positions.push_back(c + Wm4::Vector3<float>(offset(random), offset(random), offset(random)));
        }
    }
    return positionMesh(positions, indices);
}

} // namespace ox::test
