/*
 * Draws four equal cubes, hides three of them, sets a GPU budget of one and a half cubes and goes
 * on drawing until the bytes still resident fit it. Residency is read from the vertex and index
 * buffers themselves after a frame, so the test sees what the deferred engine really let go.
 * Release may be spread over several frames, which is why the wait polls with a time limit.
 */
#include "kydDeferredFrameFixture.h"

#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace kyd {
namespace {

using V3 = Wm4::Vector3<float>;

// Frames until the condition holds or a few seconds have passed.
bool framesUntil(const std::function<void()>& frame, const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < limit) {
        frame();
        if (done())
            return true;
        // The pause gives work on other threads time to advance between frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// The deferred engine's client keeps the GPU budget: cubes seen once lose
// their GPU buffers down to the budget once they are out of sight.
class GLGPUBudget : public test::GLDeferredFrameTest {};

TEST_F(GLGPUBudget, WhatIsOutOfSightIsReleasedDownToTheGPUBudget)
{
    std::vector<ox::oxGeometry*> cubes;
    for (int i = 0; i < 4; ++i)
        cubes.push_back(cube(V3(float(2 * i - 3), 0, 0), 0.5f, Wm4::ColorRGB(1, 0, 0)));
    const auto gpuBytes = [](const ox::oxGeometry* c) {
        return uint64_t(c->getVertexBuffer()->getGPUSize()) + c->getIndexBuffer()->getGPUSize();
    };
    const auto residentBytes = [&] {
        uint64_t sum = 0;
        for (const ox::oxGeometry* c : cubes) {
            if (c->getVertexBuffer()->isGPUResident())
                sum += c->getVertexBuffer()->getGPUSize();
            if (c->getIndexBuffer()->isGPUResident())
                sum += c->getIndexBuffer()->getGPUSize();
        }
        return sum;
    };
    frame();
    const uint64_t all = residentBytes();
    ASSERT_GT(all, 0u);
    // The cubes are built alike, so four times the bytes of the first is the full sum.
    ASSERT_EQ(all, gpuBytes(cubes[0]) * cubes.size()) << "every cube in sight is on the GPU";

    for (std::size_t i = 1; i < cubes.size(); ++i)
        cubes[i]->setCullingMode(1);
    // If a cube takes 100 bytes the budget is 150: the visible cube fits, a second whole one does
    // not.
    const uint64_t budget = gpuBytes(cubes[0]) * 3 / 2;
    renderer().setupResourceController(0, budget);
    EXPECT_TRUE(framesUntil([this] { drawFrame(); }, [&] { return residentBytes() <= budget; }))
        << residentBytes() << " resident bytes for a budget of " << budget;
    EXPECT_TRUE(cubes[0]->getVertexBuffer()->isGPUResident()) << "the cube in sight stays";
}

} // namespace
} // namespace kyd
