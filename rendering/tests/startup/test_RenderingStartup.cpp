/*
 * Checks that the rendering library starts with the first initialize call, stops with the matching
 * last terminate call, and can be started again. The evidence is what a running library provides:
 * factories in the type registry and builders that create GPU requests for resources. The helpers
 * probe both, and the tests call them between the paired calls while also reading the shared start
 * counter.
 */
#include "rendering/oxRendering.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxRttiInterface.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/requests/oxCoreResourceRequestInterface.h"
#include "scenegraph/textures/oxCubeTexture.h"
#include "scenegraph/textures/oxTexture.h"
#include "system/LibInitCounter.h"
#include "system/testsupport/oxTestFullStart.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using RenderingStartup = ox::test::oxTestFullStart;

// Two types stand as samples for the library's registrations; both must be present.
bool factoriesRegistered()
{
    return ox::oxRttiInterface::GetFactory("oxCore.oxShaderMetadata") != nullptr &&
           ox::oxRttiInterface::GetFactory("oxCore.oxSkinController") != nullptr;
}

// Not the plain opposite of factoriesRegistered: with just one factory removed, both functions
// return false, so a partial shutdown is caught.
bool factoriesGone()
{
    return ox::oxRttiInterface::GetFactory("oxCore.oxShaderMetadata") == nullptr &&
           ox::oxRttiInterface::GetFactory("oxCore.oxSkinController") == nullptr;
}

// A GPU delete request for each of the four uploaded kinds: only the
// rendering library's builders make them.
std::string kindsWithoutGPURequest()
{
    // Collects the names of the kinds that got no request, so a failed comparison with "" says
    // which builder is absent.
    std::string missing;
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    ox::oxPointer<ox::oxVertexBuffer> vertices = new ox::oxVertexBuffer(layout, 1);
    ox::oxPointer<ox::oxIndexBuffer> indices = new ox::oxIndexBuffer(3, ox::oxIndexBuffer::IBT_32);
    ox::oxPointer<ox::oxTexture> texture = new ox::oxTexture();
    ox::oxPointer<ox::oxCubeTexture> cube = new ox::oxCubeTexture();
    // The table holds raw pointers; the oxPointer variables above keep the resources alive while
    // it is used.
    const std::pair<const char*, ox::oxDynamicLoadingResource*> kinds[] = {
        {"vertex buffer ", vertices.get()},
        {"index buffer ", indices.get()},
        {"texture ", texture.get()},
        {"cube texture ", cube.get()},
    };
    for (const auto& [name, resource] : kinds) {
        // The caller owns the created request, which is never executed and is deleted at the end
        // of the pass.
        std::unique_ptr<ox::oxRequestInterfaceForDynamicResource> request(
            ox::oxDynamicLoadingResource::CreateGPUDeleteRequest(resource, nullptr));
        if (!request)
            missing += name;
    }
    return missing;
}

} // namespace

TEST_F(RenderingStartup, OnlyTheLastOfPairedCallsStopsTheLibraryAndItStartsAgain)
{
    // The second round shows that a full stop leaves nothing behind that hinders a new start.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ox::initializeOxRendering();
        EXPECT_TRUE(factoriesRegistered());
        EXPECT_EQ(kindsWithoutGPURequest(), "");
        ox::initializeOxRendering();
        // Exactly 2 means the calls here are the only holders. The first terminate takes the
        // counter to 1, the second to 0.
        EXPECT_EQ(ox::renderingInitCounter().getInitCounter(), 2);

        ox::terminateOxRendering();
        EXPECT_TRUE(factoriesRegistered()) << "one client still holds the library";
        EXPECT_EQ(kindsWithoutGPURequest(), "");

        ox::terminateOxRendering();
        EXPECT_FALSE(ox::renderingInitCounter().isInitialized());
        EXPECT_TRUE(factoriesGone());
    }
}

TEST_F(RenderingStartup, AnUnmatchedTerminateNeitherCountsBelowZeroNorBlocksTheNextStart)
{
    // If this call took the counter to -1, the next initialize would merely bring it back to 0 and
    // start nothing.
    ox::terminateOxRendering();
    EXPECT_EQ(ox::renderingInitCounter().getInitCounter(), 0);
    ox::initializeOxRendering();
    EXPECT_TRUE(factoriesRegistered()) << "the start after a stray terminate is a real one";
    EXPECT_EQ(kindsWithoutGPURequest(), "");
    ox::terminateOxRendering();
    EXPECT_TRUE(factoriesGone());
}

TEST_F(RenderingStartup, FactoriesRegisteredByTheSceneGraphUserStayWhenRenderingStops)
{
    // A scene-graph client started first keeps the registries alive: rendering
    // removes only its own types.
    ox::initializeOxSceneGraph();
    ox::initializeOxRendering();
    ox::terminateOxRendering();
    EXPECT_TRUE(factoriesGone());
    // This type belongs to the scene graph, so it must survive the rendering shutdown while its
    // client is still active.
    EXPECT_NE(ox::oxRttiInterface::GetFactory("oxCore.oxTexture"), nullptr);
    ox::terminateOxSceneGraph();
}
