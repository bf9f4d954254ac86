// The renderer-independent half of the annotation renderer: annotation ids,
// their reuse and the table's compaction, states, bounding nodes, rasters and
// the highlight colour.
#include "scenegraph/annotation/oxAnnotationRendererInterface.h"
#include "scenegraph/annotation/oxAnnotationText.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/nodes/oxNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace ox;
using Vec3 = Wm4::Vector3<float>;

namespace {

// Stands in for a drawing subclass: its three hooks record calls or return preset answers. The
// using declarations open the base class's tables to the tests, which compare them directly.
class AnnotationRendererDouble : public oxAnnotationRendererInterface {
public:
    using oxAnnotationRendererInterface::oxAnnotationRendererInterface;
    using oxAnnotationRendererInterface::getAnnotationInstanceVector;
    using oxAnnotationRendererInterface::getRasterData;
    using oxAnnotationRendererInterface::getViewInstanceMap;
    using oxAnnotationRendererInterface::updateCumulatedStates;

    // Holds the ids passed to the release hook in call order. The first instance created gets 100,
    // the next 101, so a test can tell whose data was released.
    std::vector<uint32_t> released;
    int created = 0;
    // This is the answer of the position hook. A test sets it to false to see whether the failure
    // reaches the caller.
    bool positionsResult = true;
    // Whether the map entry had a value while the subclass data was made.
    bool valueDuringCreate = true;

protected:
    uint32_t createSubClassData(const ViewInstance& instance) override
    {
        // The lookup happens while the base class is still adding the instance. A missing entry
        // and an entry with a null value both count as having no value.
        const auto it = getViewInstanceMap().find(instance.id);
        valueDuringCreate = it != getViewInstanceMap().end() && it->second != nullptr;
        return 100 + uint32_t(created++);
    }
    bool updateSubClassDataPositions(uint32_t, const ViewInstance&) override { return positionsResult; }
    void releaseSubClassData(uint32_t id) override { released.push_back(id); }
};

// Text number i is placed at (i, 0, 0). A count of 0 gives a view without annotations.
oxPointer<oxAnnotationView> rendererView(int annotations)
{
    oxPointer<oxAnnotationView> view(new oxAnnotationView);
    for (int i = 0; i < annotations; ++i) {
        oxPointer<oxAnnotationText> text(new oxAnnotationText);
        text->setPosition(Vec3(float(i), 0, 0));
        view->annotations.emplace_back(text.get());
    }
    return view;
}

} // namespace

TEST(AnnotationRenderer, IdsStartAtOneAndAreReusedAfterRemoval)
{
    // Without a root node there is nowhere to hang bounding nodes, and the id handling has to work
    // all the same.
    AnnotationRendererDouble renderer(nullptr);
    const oxGenericTransformation<float> identity;
    ASSERT_TRUE(renderer.addViewInstance(rendererView(3), identity, 7, 0x10));
    // The map has no value for the instance while the subclass data is made, so a subclass must
    // use the instance passed to it and not look it up by id.
    EXPECT_FALSE(renderer.valueDuringCreate);
    EXPECT_EQ(*renderer.getAnnotationIdsOfView(7), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_FALSE(renderer.addViewInstance(rendererView(1), identity, 7, 0)) << "id in use";
    // Slot 0 is not given to an annotation, so three ids need four slots. The refused second call
    // has not made the table grow.
    EXPECT_EQ(renderer.getAnnotationInstanceVector().size(), 4u);

    ASSERT_TRUE(renderer.addViewInstance(rendererView(1), identity, 8, 0));
    EXPECT_EQ(*renderer.getAnnotationIdsOfView(8), std::vector<uint32_t>{4});

    std::vector<uint32_t> removed;
    EXPECT_TRUE(renderer.removeViewInstance(7, &removed));
    EXPECT_EQ(removed, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(renderer.released, std::vector<uint32_t>{100});
    EXPECT_EQ(renderer.getAnnotationIdsOfView(7), nullptr);
    EXPECT_FALSE(renderer.removeViewInstance(7, nullptr));

    ASSERT_TRUE(renderer.addViewInstance(rendererView(2), identity, 9, 0));
    EXPECT_EQ(*renderer.getAnnotationIdsOfView(9), (std::vector<uint32_t>{1, 2}));
    // After view 7 is gone, ids 1 to 3 are free and view 9 takes 1 and 2. This view gets 3 and
    // then 5, because 4 still belongs to view 8, so the ids of one view need not be consecutive.
    ASSERT_TRUE(renderer.addViewInstance(rendererView(2), identity, 10, 0));
    EXPECT_EQ(*renderer.getAnnotationIdsOfView(10), (std::vector<uint32_t>{3, 5}));

    oxPointer<oxAnnotationView> view;
    // The outputs start at 99, so the values read below must have been written by the call. Id 5
    // is the second in view 10's list {3, 5}, hence index 1.
    uint32_t instance = 99;
    uint64_t index = 99;
    oxGenericTransformation<float> placement;
    EXPECT_TRUE(renderer.getViewInstanceFromAnnotationId(5, view, instance, index, placement));
    EXPECT_EQ(instance, 10u);
    EXPECT_EQ(index, 1u);
    // The table has six slots, 0 to 5. Id 0 names no annotation, 6 is the first past the end, and
    // 1000 is far beyond. A failed lookup also resets the view and the instance, so no earlier
    // result stays behind.
    for (uint32_t id : {0u, 6u, 1000u}) {
        EXPECT_FALSE(renderer.getViewInstanceFromAnnotationId(id, view, instance, index, placement)) << id;
        EXPECT_EQ(view.get(), nullptr);
        EXPECT_EQ(instance, 0u);
    }

    EXPECT_TRUE(renderer.removeAllInstanceOfAllViews(nullptr));
    EXPECT_FALSE(renderer.removeAllInstanceOfAllViews(nullptr)) << "nothing left";
}

TEST(AnnotationRenderer, TableGivesBackItsFreeTailAboveTwentyThousand)
{
    AnnotationRendererDouble renderer(nullptr);
    const oxGenericTransformation<float> identity;
    // With slot 0 this view fills slots 0 to 14999, and the next view takes 15000 to 29999, which
    // makes 30000.
    ASSERT_TRUE(renderer.addViewInstance(rendererView(14999), identity, 1, 0));
    ASSERT_TRUE(renderer.addViewInstance(rendererView(15000), identity, 2, 0));
    EXPECT_EQ(renderer.getAnnotationInstanceVector().size(), 30000u);
    ASSERT_TRUE(renderer.removeViewInstance(2, nullptr));
    // Everything from slot 15000 on is free now, but the table is cut to 20000 and not down to the
    // last slot in use.
    EXPECT_EQ(renderer.getAnnotationInstanceVector().size(), 20000u);
    EXPECT_EQ(*renderer.getAnnotationIdsOfView(1), [] {
        std::vector<uint32_t> ids(14999);
        for (uint32_t i = 0; i < ids.size(); ++i)
            ids[i] = i + 1;
        return ids;
    }()) << "ids before the kept end do not move";

    ASSERT_TRUE(renderer.removeViewInstance(1, nullptr));
    EXPECT_EQ(renderer.getAnnotationInstanceVector().size(), 20000u) << "never below twenty thousand";
}

TEST(AnnotationRenderer, StatesChangeUnderTheirMaskAndBadIdsAreRefused)
{
    oxPointer<oxNode> root(new oxNode);
    AnnotationRendererDouble renderer(root);
    const oxGenericTransformation<float> identity;
    // All three annotations start with state 0x11: bit 0x10 and priority 1 in the low bits.
    ASSERT_TRUE(renderer.addViewInstance(rendererView(3), identity, 1, 0x10 | 1));
    const auto position = renderer.getViewInstanceMap().find(1);
    bool changed = false;
    renderer.updateCumulatedStates(position, changed);
    EXPECT_TRUE(changed);
    // An annotation with bit 0x10 set adds the bit at its priority's position. Here all three have
    // priority 1, so the result is 1 << 1.
    EXPECT_EQ(position->second->cumulatedState, 0b10);
    renderer.updateCumulatedStates(position, changed);
    EXPECT_FALSE(changed) << "nothing changed since";

    // The mask 0x03 covers the priority bits alone, so annotation 3 goes from 0x11 to 0x13. With
    // priorities 1 and 3 present, the cumulated state becomes 0b1010.
    EXPECT_TRUE(renderer.setAnnotationInstanceState({3}, 0x03, 3));
    std::vector<std::pair<uint32_t, uint8_t>> seen;
    // The callback captures nothing, so the vector reaches it through the user pointer. It is
    // called for all three annotations, not just for the one whose state changed.
    renderer.updateCumulatedStates(
        position, changed,
        [](uint32_t id, uint8_t state, void* user) {
            static_cast<std::vector<std::pair<uint32_t, uint8_t>>*>(user)->emplace_back(id, state);
        },
        &seen);
    EXPECT_EQ(position->second->cumulatedState, 0b1010);
    EXPECT_EQ(seen.size(), 3u);

    // The flags are cleared first, so that bit 0, if set afterwards, can only come from the next
    // state call.
    root->Clean_Flags();
    EXPECT_TRUE(renderer.setAnnotationInstanceState({1, 2, 3}, 0x10, 0));
    EXPECT_NE(root->getDirtinessFlags() & 1u, 0u);
    EXPECT_EQ(renderer.getAnnotationInstanceVector()[3].state, 3) << "priority bits kept";
    renderer.updateCumulatedStates(position, changed);
    // Without bit 0x10 an annotation adds nothing, whatever its priority, so the sum falls to 0.
    EXPECT_EQ(position->second->cumulatedState, 0);

    root->Clean_Flags();
    EXPECT_TRUE(renderer.setAnnotationInstanceState({1, 2, 3}, 0x10, 0));
    EXPECT_EQ(root->getDirtinessFlags() & 1u, 0u) << "an identical call marks nothing";
    renderer.updateCumulatedStates(position, changed);
    EXPECT_FALSE(changed);

    // The first id is valid and the second lies far outside the table. Annotation 1 keeps its
    // state, so all ids must be checked before the first one is written.
    EXPECT_FALSE(renderer.setAnnotationInstanceState({1, 4000000000u}, 0xFF, 0x13));
    EXPECT_EQ(renderer.getAnnotationInstanceVector()[1].state, 1) << "a refused call changes nothing";
    // The call covers every annotation of the view: annotation 2 had 0x01 left and gets bit 0x10
    // back. For an unknown view, such as 42 below, it does nothing.
    renderer.setViewInstanceState(1, 0x10, 0x10);
    EXPECT_EQ(renderer.getAnnotationInstanceVector()[2].state, 0x11);
    renderer.setViewInstanceState(42, 0xFF, 0xFF);
    EXPECT_EQ(oxAnnotationRendererInterface::ComputePriorityLevelBitPos(6), 4u);
}

TEST(AnnotationRenderer, BoundingNodesFollowTheInstances)
{
    oxPointer<oxNode> root(new oxNode);
    AnnotationRendererDouble renderer(root);
    oxPointer<oxAnnotationView> view = rendererView(2);
    view->annotations[1]->setPosition(Vec3(4, 2, 0));
    oxGenericTransformation<float> placement;
    placement.SetTranslate(Vec3(100, 0, 0));
    ASSERT_TRUE(renderer.addViewInstance(view, placement, 1, 0));
    ASSERT_EQ(root->getNbChildren(), 1);
    const oxSpatial* bounds = root->getChild(0);
    // The texts lie at (0, 0, 0) and (4, 2, 0), so their middle is (2, 1, 0) and both are sqrt(5),
    // about 2.236, away from it. The placement moves the centre by 100 along x and leaves the
    // radius alone.
    const float half = std::sqrt(2.0f * 2.0f + 1.0f * 1.0f);
    EXPECT_EQ(bounds->getWorldBound().getCenter(), Vec3(102, 1, 0));
    EXPECT_FLOAT_EQ(bounds->getWorldBound().getExtent()[0], half);

    placement.SetTranslate(Vec3(0, 0, 0));
    EXPECT_TRUE(renderer.updateViewInstanceXForm(1, placement));
    // The child is fetched from the root again, so the check holds whether the update moved the
    // old node or put a new one in its place.
    EXPECT_EQ(root->getChild(0)->getWorldBound().getCenter(), Vec3(2, 1, 0));
    EXPECT_FALSE(renderer.updateViewInstanceXForm(2, placement));
    renderer.positionsResult = false;
    EXPECT_FALSE(renderer.recomputeViewPosition(view));
    // The position hook would still answer false here. The result is true because this new view
    // has no instance for which the hook could be asked.
    EXPECT_TRUE(renderer.recomputeViewPosition(rendererView(1))) << "no instance matched";

    ASSERT_TRUE(renderer.addViewInstance(rendererView(0), placement, 2, 0));
    EXPECT_EQ(root->getNbChildren(), 1) << "a view without annotations has no bounding node";
    EXPECT_TRUE(renderer.removeAllInstanceOfView(view, nullptr));
    // Removing an instance can leave an empty slot among the root's children, so such slots are
    // dropped before counting.
    root->removeNullChildren(false, true);
    EXPECT_EQ(root->getNbChildren(), 0);
}

TEST(AnnotationRenderer, RastersAndHighlightColour)
{
    AnnotationRendererDouble renderer(nullptr);
    const oxPointer<oxImage> fallback = renderer.getRasterData("anything");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->GetName(), "DefaultRaster");
    EXPECT_EQ(fallback->GetBound(0), 32);
    EXPECT_EQ(fallback->GetBound(1), 32);
    // At three bytes to a pixel, this is the first channel of pixel 31, the last one in the first
    // row: 255 here and 0 in the second channel.
    EXPECT_EQ(fallback->GetData()[3 * 31 + 0], 255);
    EXPECT_EQ(fallback->GetData()[3 * 31 + 1], 0);

    // The callback has no captures and gets null as its user pointer, so it can reach this image
    // only because the variable is static.
    static oxPointer<oxImage> sOwn;
    sOwn = new oxImage(oxImage::IT_RGB888, 1, 1, new unsigned char[3 + 4](), "own");
    renderer.setRasterAccessCallback(
        [](const std::string& name, void*) { return name == "own" ? sOwn : oxPointer<oxImage>(); }, nullptr);
    EXPECT_EQ(renderer.getRasterData("own").get(), sOwn.get());
    // A null result from the callback leads back to the same fallback object that was returned
    // before a callback was set.
    EXPECT_EQ(renderer.getRasterData("other").get(), fallback.get());
    // A static would otherwise hold on to its image until the program ends, long after this test.
    sOwn = nullptr;

    auto& settings = renderer.editRendererSettings();
    Wm4::ColorRGB color = settings.computePulsedHighlightColor(0.0);
    EXPECT_FLOAT_EQ(color.R(), 1.0f);
    EXPECT_FLOAT_EQ(color.G(), 1.0f);
    EXPECT_FLOAT_EQ(color.B(), 0.0f);
    // The time is about 1570.8, a thousand times pi / 2. By then red has gone from 1 to 0.5 and
    // green from 1 to 0.3. The tolerance allows for rounding in the trigonometry.
    color = settings.computePulsedHighlightColor(1000.0 * std::numbers::pi / 2.0);
    EXPECT_NEAR(color.R(), 0.5f, 1e-6f);
    EXPECT_NEAR(color.G(), 0.3f, 1e-6f);
    // With pulsing off, the configured colour comes back unchanged, whatever time is passed.
    settings.pulsedHighlight = false;
    settings.highlightColor = Wm4::ColorRGB(0.1f, 0.2f, 0.3f);
    EXPECT_FLOAT_EQ(settings.computePulsedHighlightColor(5.0).G(), 0.2f);
}
