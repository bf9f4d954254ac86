/*
 * Checks two properties of the renderer's per-node metadata: it is dropped when a scene goes
 * through a stream, and its flags decide how an object is drawn. The first test saves a small tree
 * to memory, loads it into a second stream and looks at what came back. The second runs a table of
 * visibility, space and flags through the static ghosting and display rules. Each row feeds the
 * same inputs to the returning and the out-parameter forms, so the two cannot drift apart
 * unnoticed.
 */
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/testsupport/kydTestKernelLibrary.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/stream/oxBaseStream.h"

#include <gtest/gtest.h>

#include <memory>

namespace kyd {
namespace {

using RendererMetaDataStream = test::KernelLibraryTest;

TEST_F(RendererMetaDataStream, ASavedSceneLoadsWithoutRenderState)
{
    ox::oxPointer<ox::oxNode> root = new ox::oxNode;
    auto* md = new RendererMetaData;
    md->setSelected(true);
    md->setInstanceId(oxDMInstanceId(3));
    root->setMetadata(md);
    root->attachChild(new ox::oxNode);

    char* buffer = nullptr;
    uint64_t size = 0;
    {
        ox::oxBaseStream stream;
        stream.InsertTopLevel(root.get());
        ASSERT_TRUE(stream.Save(buffer, size));
    }
    // Save hands the array to the caller. Holding it here frees it with delete[] even when a later
    // ASSERT leaves the test early.
    std::unique_ptr<char[]> owned(buffer);
    ox::oxBaseStream stream;
    ASSERT_TRUE(stream.Load(buffer, size));
    ASSERT_EQ(stream.GetObjectCount(), 1);
    ox::oxPointer<ox::oxNode> back = ox::oxStaticCast<ox::oxNode>(stream.GetObjectAt(0));
    // back already holds its own reference, so the loaded tree survives the stream letting go of
    // its objects.
    stream.RemoveAllToLevel();
    ASSERT_NE(back.get(), nullptr);
    // The child proves that the tree itself was written, so the null metadata below is not just
    // the result of an empty load.
    EXPECT_EQ(back->getNbChildren(), 1);
    EXPECT_EQ(back->findMetadata(RendererMetaData::MetadataTypeId), nullptr);
}

// Every combination the passes meet, in one table: both forms of each rule
// must agree on what they share.
TEST(DisplayRules, GhostedAndDisplayedInEverySpace)
{
    enum MdKind { None, Plain, Ghosted, Selected, XRay, SelectedGhosted };
    struct Row {
        const char* name;
        int space;
        MdKind md;
        bool visible;
        // Passed to the ghosting rules only. The display rules take no such argument, which is why
        // the two x-ray rows share the same displayed and solid values.
        bool ignoreXRay;
        bool ghosted;      // IsObjectGhosted(md, space, ignoreXRay)
        bool ghostedVis;   // IsObjectGhosted(visible, md, space, ignoreXRay)
        bool displayed;    // IsObjectDisplayed(false, visible, md, space)
        bool solid;        // the out form's solid
    };
    // In these rows ghostedVis equals ghosted and displayed together: a ghosted, visible object in
    // space 1 is ghosted but not displayed, so ghostedVis is false. Selection cancels ghosting in
    // space 0, yet the selected ghost is still not solid. An object without metadata is displayed
    // there but not solid either.
    const Row rows[] = {
        {"normal, plain, shown", 0, Plain, true, false, false, false, true, true},
        {"normal, plain, hidden", 0, Plain, false, false, false, false, false, false},
        {"normal, no metadata, shown", 0, None, true, false, false, false, true, false},
        {"normal, ghosted, shown", 0, Ghosted, true, false, true, true, true, false},
        {"normal, ghosted, hidden", 0, Ghosted, false, false, true, false, false, false},
        {"normal, selected ghost", 0, SelectedGhosted, true, false, false, false, true, false},
        {"normal, selected", 0, Selected, true, false, false, false, true, true},
        {"normal, x-ray", 0, XRay, true, false, true, true, true, true},
        {"normal, x-ray ignored", 0, XRay, true, true, false, false, true, true},
        {"hidden space, plain, hidden", 1, Plain, false, false, false, false, true, true},
        {"hidden space, plain, shown", 1, Plain, true, false, false, false, false, false},
        {"hidden space, ghosted, hidden", 1, Ghosted, false, false, true, true, true, false},
        {"hidden space, ghosted, shown", 1, Ghosted, true, false, true, false, false, false},
        {"ghost space, ghosted", 2, Ghosted, true, false, false, false, true, true},
        {"ghost space, ghosted, hidden", 2, Ghosted, false, false, false, false, true, true},
        {"ghost space, plain", 2, Plain, true, false, false, false, false, false},
        {"ghost space, no metadata", 2, None, true, false, false, false, false, false},
        {"ghost space, x-ray only", 2, XRay, true, false, false, false, false, false},
        {"unknown space", 3, Ghosted, true, false, false, false, false, false},
    };
    for (const Row& row : rows) {
        RendererMetaData md;
        md.setGhosted(row.md == Ghosted || row.md == SelectedGhosted);
        md.setSelected(row.md == Selected || row.md == SelectedGhosted);
        md.setXRay(row.md == XRay);
        const RendererMetaData* pointer = row.md == None ? nullptr : &md;
        const auto space = oxDMRenderer::VisibleSpace(row.space);

        EXPECT_EQ(oxDMRenderer::IsObjectGhosted(pointer, space, row.ignoreXRay), row.ghosted) << "case " << row.name;
        EXPECT_EQ(oxDMRenderer::IsObjectGhosted(row.visible, pointer, space, row.ignoreXRay), row.ghostedVis)
            << "case " << row.name;
        EXPECT_EQ(oxDMRenderer::IsObjectDisplayed(false, row.visible, pointer, space), row.displayed)
            << "case " << row.name;
        // Both start as the opposite of the expected result, so a call that leaves an out
        // parameter unwritten fails.
        bool displayed = !row.displayed;
        bool solid = !row.solid;
        oxDMRenderer::IsObjectDisplayed(false, row.visible, pointer, space, displayed, solid);
        EXPECT_EQ(displayed, row.displayed) << "case " << row.name;
        EXPECT_EQ(solid, row.solid) << "case " << row.name;

        // Ignoring the space shows what is visible, never as solid.
        EXPECT_EQ(oxDMRenderer::IsObjectDisplayed(true, row.visible, pointer, space), row.visible)
            << "case " << row.name;
        // The variables still hold the previous call's results. In the first row solid enters as
        // true and must be overwritten with false.
        oxDMRenderer::IsObjectDisplayed(true, row.visible, pointer, space, displayed, solid);
        EXPECT_EQ(displayed, row.visible) << "case " << row.name;
        EXPECT_FALSE(solid) << "case " << row.name;
    }
}

} // namespace
} // namespace kyd
