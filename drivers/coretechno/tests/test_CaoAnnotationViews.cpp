/*
 * Loads a scripted model through the mesh driver and checks which annotation views, groups and
 * metadata end up on the scene tree. The fixture puts one part with a single face into the
 * scripted kernel, and each test adds its views and notes to that part before loading. The
 * annotation metadata is then collected from the loaded objects by a recursive walk, and the
 * expectations are read from it.
 */
#include "test_CaoMeshDriverSupport.h"

#include "scenegraph/annotation/oxAnnotationMetaData.h"
#include "scenegraph/annotation/oxAnnotationText.h"
#include "scenegraph/io/oxMeshManager.h"

namespace ox::test {

namespace {

using ViewId = oxCoreTechnoInterface::Id;

// Every annotation metadata of the loaded tree, depth first.
void viewsCollect(const oxSpatial* spatial, std::vector<const oxAnnotationMetaData*>& found)
{
    // Lets callers pass a cast result or a child straight in without testing it for null first.
    if (!spatial)
        return;
    if (const auto* metadata =
            dynamic_cast<const oxAnnotationMetaData*>(spatial->findMetadata(oxAnnotationMetaData::MetadataTypeId)))
        found.push_back(metadata);
    if (const auto* node = oxStaticCast<oxNode>(spatial))
        for (int i = 0; i < node->getNbChildren(); ++i)
            viewsCollect(node->getChild(i), found);
}

// A note as the kernel keeps it: placement, frame, one line of text (none
// when text is empty) and the entities it refers to.
ViewId viewsNote(oxScriptedCtKernel& kernel, ViewId view, const char* text, std::vector<ViewId> geometry,
                 const char* markup = "MARKUP_TEXT")
{
    const ViewId note = kernel.addAnnotation(view, markup, "Note");
    const ViewId properties = kernel.addBranch(note, "Properties");
    // Identity rotation with the translation (4, 5, 6) in elements 12 to 14.
    const double matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    kernel.addLeaf(properties, "Matrix", "LEAFMATRIX", oxVariant(matrix, 16));
    kernel.addLeaf(kernel.addBranch(properties, "Frame"), "Type", "LEAFINTEGER", oxVariant(int64_t(0)));
    // With an empty text the Text branch is absent altogether, not present with an empty string.
    // The test on dropped views relies on such a note yielding no annotation.
    if (*text) {
        const ViewId item = kernel.addBranch(kernel.addBranch(kernel.addBranch(note, "Text"), "Lines"), "item");
        const ViewId segment = kernel.addBranch(kernel.addBranch(item, "Segments"), "item");
        kernel.addLeaf(kernel.addBranch(segment, "String"), "OriginalText", "LEAFSTRING", oxVariant(text));
    }
    kernel.at(note).geometry = std::move(geometry);
    return note;
}

class CaoAnnotationViews : public CaoDriverTest {
protected:
    void SetUp() override
    {
        CaoDriverTest::SetUp();
        part = kernel.add(529, "Plate");
        kernel.addFace(kernel.addBody(part, "Solid"), oxScriptedCtKernel::Quad(0));
    }

    // With originals set, the load also keeps the raw attribute trees, which a view then carries
    // under "hbranch".
    std::vector<const oxAnnotationMetaData*> loadViews(bool originals = false)
    {
        oxVariantMapImpl options;
        options[oxMeshManager::sOptionLoadAnnotations] = oxVariant(true);
        options[oxMeshManager::sOptionReturnOriginalAnnotationData] = oxVariant(originals);
        // Not an ASSERT, because a fatal assertion needs a function returning void. After a failed
        // load the callers' ASSERT on the number of results stops them.
        EXPECT_TRUE(load(options)) << call.why();
        std::vector<const oxAnnotationMetaData*> found;
        for (const auto& object : objects)
            viewsCollect(oxStaticCast<oxSpatial>(object.get()), found);
        // The pointers are borrowed from the trees in objects and are good only as long as those
        // live.
        return found;
    }

    ViewId part = 0;
};

// A missing entry reads as 0, so 0 means "in no group" to the tests.
int64_t viewsGroup(const oxAnnotationInterface* annotation)
{
    return annotation->getMetadata().getValue("AnnotationGroup", oxVariant(int64_t(0))).toInteger();
}

} // namespace

// "first" and "second" share entity 3, "second" and "third" share 9. So "first" and "third" belong
// to one group although they have no entity in common. "alone" shares 11 with nobody and "none"
// refers to nothing, so both stay at 0.
TEST_F(CaoAnnotationViews, AnnotationsSharingEntitiesAreGroupedThroughChains)
{
    const ViewId view = kernel.addView(part, "Front");
    // Lengths 2 and 3 on purpose: the view must come out with unit vectors.
    kernel.at(view).normal = Wm4::Vector3<float>(0, 0, 2);
    kernel.at(view).axis = Wm4::Vector3<float>(3, 0, 0);
    viewsNote(kernel, view, "first", {7, 3, 7});
    viewsNote(kernel, view, "second", {3, 9});
    viewsNote(kernel, view, "third", {9});
    viewsNote(kernel, view, "alone", {11});
    const ViewId coloured = viewsNote(kernel, view, "none", {});
    kernel.at(coloured).hasColor = true;
    kernel.at(coloured).color[0] = 200;

    const auto found = loadViews();
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0]->getViews().size(), 1u);
    const oxAnnotationView& front = *found[0]->getViews()[0];
    EXPECT_EQ(front.GetName(), "Front");
    EXPECT_EQ(front.normal, Wm4::Vector3<float>(0, 0, 1));
    EXPECT_EQ(front.axis, Wm4::Vector3<float>(1, 0, 0));
    EXPECT_FALSE(front.metadata.contains("hbranch"));
    ASSERT_EQ(front.annotations.size(), 5u);

    const oxVariant& entities = front.annotations[0]->getMetadata().getValue("ReferencedEntities");
    ASSERT_EQ(entities.getType(), oxVariant::LIST);
    std::vector<int64_t> ids;
    for (const oxVariant& id : entities.getList())
        ids.push_back(id.toInteger());
    // The note was given 7, 3, 7; the list comes out ascending and without the duplicate.
    EXPECT_EQ(ids, (std::vector<int64_t>{3, 7}));

    // Needed before the equalities below, which three ungrouped annotations would also satisfy
    // with 0 each.
    EXPECT_NE(viewsGroup(front.annotations[0].get()), 0);
    EXPECT_EQ(viewsGroup(front.annotations[0].get()), viewsGroup(front.annotations[1].get()));
    EXPECT_EQ(viewsGroup(front.annotations[1].get()), viewsGroup(front.annotations[2].get()));
    EXPECT_EQ(viewsGroup(front.annotations[3].get()), 0);
    EXPECT_EQ(viewsGroup(front.annotations[4].get()), 0);
    EXPECT_EQ(front.annotations[4]->getColor()[0], 200);
    EXPECT_EQ(front.annotations[4]->getMetadata().getValue("ReferencedEntities").getList().size(), 0u);
    EXPECT_EQ(kernel.liveLists(), 0);
}

// "Nothing" has no notes and both notes of "Rejected" yield no annotation, so neither view
// survives. "Kept" survives through its one usable note.
TEST_F(CaoAnnotationViews, EmptyViewsAreDroppedAndOriginalsKeptOnRequest)
{
    kernel.addView(part, "Nothing");
    const ViewId rejected = kernel.addView(part, "Rejected");
    viewsNote(kernel, rejected, "bad", {}, "MARKUP_HATCH");
    viewsNote(kernel, rejected, "", {});
    const ViewId kept = kernel.addView(part, "Kept");
    viewsNote(kernel, kept, "", {});
    viewsNote(kernel, kept, "text", {});
    viewsNote(kernel, kept, "unknown", {}, "MARKUP_HATCH");

    const auto found = loadViews(true);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0]->getViews().size(), 1u);
    const oxAnnotationView& view = *found[0]->getViews()[0];
    EXPECT_EQ(view.GetName(), "Kept");
    ASSERT_EQ(view.annotations.size(), 1u);
    const oxVariant& originals = view.metadata.getValue("hbranch");
    ASSERT_EQ(originals.getType(), oxVariant::LIST);
    // All three notes of the view are here in the order they were added, including the two that
    // gave no annotation.
    ASSERT_EQ(originals.getList().size(), 3u);
    EXPECT_EQ(originals.getList()[2].getMap().getValue("_Type").toString(), "MARKUP_HATCH");
}

TEST_F(CaoAnnotationViews, NothingIsReadWithoutTheOption)
{
    viewsNote(kernel, kernel.addView(part, "Front"), "text", {});
    // Fatal, because a failed load would leave nothing to find and the last check would pass for
    // the wrong reason.
    ASSERT_TRUE(load()) << call.why();
    std::vector<const oxAnnotationMetaData*> found;
    for (const auto& object : objects)
        viewsCollect(oxStaticCast<oxSpatial>(object.get()), found);
    EXPECT_TRUE(found.empty());
}

} // namespace ox::test
