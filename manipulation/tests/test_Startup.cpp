/*
 * Checks the manipulation library's start and stop, its analyse callback and its version record.
 * Registration has no query here, so the first test probes it by trying to register and reading
 * the refusal. The second calls the callback directly on a pass of its own, so it needs no prior
 * initialise.
 */
#include "manipulation/detail/ox3DManipulationAnalyse.h"
#include "manipulation/ox3DManipulation.h"
#include "manipulation/ox3DManipulationVersion.h"

#include "rendering/overlay/ox2DPrimitivesPass.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Registering answers false while the function is registered already, and
// changes nothing then; a true answer is undone at once.
bool analyseIsRegistered()
{
    if (!ox::ox2DPrimitivesPass::RegisterAnalyseFunction(&ox::detail::analyse3DManipulators))
        return true;
    ox::ox2DPrimitivesPass::UnregisterAnalyseFunction(&ox::detail::analyse3DManipulators);
    return false;
}

} // namespace

TEST(ManipulationStartup, TheAnalyseFunctionStaysUntilTheLastTerminate)
{
    // Needs a clean start: an initialise left unbalanced elsewhere in the same process would fail
    // here.
    EXPECT_FALSE(analyseIsRegistered());
    ox::initialize3DManipulationLibrary();
    ox::initialize3DManipulationLibrary();
    EXPECT_TRUE(analyseIsRegistered());
    ox::terminate3DManipulationLibrary();
    EXPECT_TRUE(analyseIsRegistered()) << "one initialise is still counted";
    // The second terminate balances the second initialise, so the function goes now and not one
    // call earlier.
    ox::terminate3DManipulationLibrary();
    EXPECT_FALSE(analyseIsRegistered());
    // A terminate too many changes nothing.
    ox::terminate3DManipulationLibrary();
    EXPECT_FALSE(analyseIsRegistered());
}

TEST(ManipulationStartup, TheAnalyseFunctionEmptiesTheGeometryBatch)
{
    ox::ox2DPrimitivesPass pass("Overlay");
    ox::oxPointer<ox::oxGeometry> geometry = new ox::oxGeometry(nullptr, nullptr, false, -2);
    pass.editGeometryRenderBatch().push_back(geometry);
    // A null entry beside the real one makes the callback cope with both.
    pass.editGeometryRenderBatch().push_back(nullptr);
    ox::oxPointer<ox::oxNode> root = new ox::oxNode();
    ox::detail::analyse3DManipulators(&pass, root.get());
    EXPECT_TRUE(pass.getGeometryRenderBatch().empty());
    // The one reference left is the local pointer's own.
    EXPECT_EQ(geometry->GetReferences(), 1) << "the batch's reference is released";
}

TEST(ManipulationStartup, TheVersionRecordLivesInItsOwnNamespace)
{
    EXPECT_EQ(ox3DManipulation::Version::GetMajor(), 3u);
    EXPECT_EQ(ox3DManipulation::Version::GetRevision(), 9799u);
    EXPECT_EQ(std::string(ox3DManipulation::Version::GetDescStringMajorMinorReleaseRevisionDate()),
              "3.0.0.9799 2020-3");
}
