/*
 * Runs one KydClearMetadataVisitor through oxSceneGraphVisitor, first over a small tree of groups
 * and geometries and then over a lone geometry, and counts the metadata left on each spatial.
 * Groups have to come out with both of their entries and geometries with none, at whatever depth
 * they hang.
 */
#include "kernel/model/KydClearMetadataVisitor.h"
#include "kernel/renderer/RendererMetaData.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/metadata/oxInstanceMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"

#include <gtest/gtest.h>

namespace kyd::test {
namespace {

// The two entries are of different types and sit side by side: the group checks below count 2, so
// the second does not displace the first.
void giveTwoMetadata(ox::oxSpatial* spatial)
{
    spatial->setMetadata(new ox::oxInstanceMetaData);
    spatial->setMetadata(new RendererMetaData);
}

TEST(ClearMetadataVisitor, EveryGeometryOfTheTreeLosesItsMetadataAndGroupsKeepTheirs)
{
    // A geometry under the root and one two levels down, behind a group.
    ox::oxPointer<ox::oxNode> root = new ox::oxNode, inner = new ox::oxNode;
    ox::oxPointer<ox::oxGeometry> shallow = ox::test::makeBoxGeometry({1, 1, 1});
    ox::oxPointer<ox::oxGeometry> deep = ox::test::makeBoxGeometry({1, 1, 1});
    root->attachChild(shallow.get());
    root->attachChild(inner.get());
    inner->attachChild(deep.get());
    for (ox::oxSpatial* spatial : {static_cast<ox::oxSpatial*>(root.get()), static_cast<ox::oxSpatial*>(inner.get()),
                                   static_cast<ox::oxSpatial*>(shallow.get()), static_cast<ox::oxSpatial*>(deep.get())})
        giveTwoMetadata(spatial);

    KydClearMetadataVisitor clear;
    ox::oxSceneGraphVisitor(clear).apply(root.get());

    EXPECT_EQ(shallow->getMetadataQuantity(), 0u);
    EXPECT_EQ(deep->getMetadataQuantity(), 0u);
    EXPECT_EQ(root->getMetadataQuantity(), 2u);
    EXPECT_EQ(inner->getMetadataQuantity(), 2u);

    // A geometry visited on its own, as the simplifier's clones are.
    ox::oxPointer<ox::oxGeometry> alone = ox::test::makeBoxGeometry({1, 1, 1});
    giveTwoMetadata(alone.get());
    // Here the geometry is itself the start of the walk, with no parent, and the visitor object
    // has already been through the tree once.
    ox::oxSceneGraphVisitor(clear).apply(alone.get());
    EXPECT_EQ(alone->getMetadataQuantity(), 0u);
}

} // namespace
} // namespace kyd::test
