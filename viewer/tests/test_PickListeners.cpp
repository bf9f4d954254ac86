/*
 * Hands made-up hit records to the pick listeners and checks what they ask of the selection and
 * the application. The fixture has two boxes, a third placed under the second, and an application
 * that records goto requests and applied materials. A selection request is answered by a solver
 * and applied on a frame update, so select() goes through both before a test looks. Gotos and
 * materials are read straight after the listener returns.
 */
#include "kydGuiFixture.h"

#include "viewer/picking/GotoInstancePickListener.h"
#include "viewer/picking/KydDropMaterialPickListener.h"
#include "viewer/picking/KydDropMaterialUserData.h"
#include "viewer/picking/KydSelectionPickListener.h"
#include "viewer/picking/KydSelectionUserData.h"

#include "kernel/selection/oxDMSelection.h"
#include "kernel/tools/FeatureManager.h"

#include <gtest/gtest.h>

namespace kyd {
namespace {

using Ids = std::vector<oxDMInstanceId>;

class PickListeners : public ox::test::oxTestFullStart {
protected:
    PickListeners()
    {
        a = test::addBox(application, oxDMInstanceId(), {0.0f, 0.0f, 0.0f});
        b = test::addBox(application, oxDMInstanceId(), {5.0f, 0.0f, 0.0f});
        leaf = test::addBox(application, b, {5.0f, 0.0f, 0.0f}, false);
    }

    // Keeps the order and the duplicates of the ids, which the tests rely on. The vectors are the
    // same for every hit.
    static std::vector<KydPickingResult> hits(const Ids& ids)
    {
        std::vector<KydPickingResult> records;
        for (const oxDMInstanceId& id : ids)
            records.push_back({id, {1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 1.0f}});
        return records;
    }
    oxDMSelection& selection() { return application.editSelection(); }
    // The listener's request, converted and applied as on a later frame.
    void select(const Ids& picked, bool pointPick = false)
    {
        KydSelectionUserData data;
        data.pointPick = pointPick;
        // The listener is a temporary, gone before the solver is waited for, so the request cannot
        // depend on it. The features pointer is read at each call, which lets a test switch it.
        KydSelectionPickListener(&application, application.features).onPickingResult(hits(picked), &data);
        ASSERT_TRUE(test::waitForSolver(*selection().getSolver()));
        // The solver's result reaches the selection here; without this call the tests would see
        // the old one.
        application.onFrameUpdate();
    }

    test::RecordingApplication application;
    oxDMInstanceId a;
    oxDMInstanceId b;
    oxDMInstanceId leaf;
};

TEST_F(PickListeners, ARectangleSelectsEachInstanceOnceAndEmptySpaceClears)
{
    // Three hits give two instances, and in the order a, b rather than the order hit.
    select({b, a, b});
    EXPECT_EQ(selection().getInstances(), (Ids{a, b}));

    select({}, true);
    EXPECT_TRUE(selection().isEmpty());
}

TEST_F(PickListeners, NoSelectionChangeWhilePickingIsOffOrWithoutUserData)
{
    select({a});
    selection().setPickingEnabled(false);
    select({b});
    EXPECT_EQ(selection().getInstances(), (Ids{a}));

    // Picking is on again, so the missing user data is the only reason left to ignore the hit.
    selection().setPickingEnabled(true);
    KydSelectionPickListener(&application, nullptr).onPickingResult(hits({b}), nullptr);
    application.onFrameUpdate();
    EXPECT_EQ(selection().getInstances(), (Ids{a}));
}

TEST_F(PickListeners, AClickOnAProcessedInstanceMovesItsFeatureNotTheSelection)
{
    FeatureManager features(&application);
    application.features = &features;
    // Selecting b first gives the click on a something to disturb: had it been treated as a
    // selection, the result would be a.
    select({b});
    features.processGeometry({a});

    select({a});
    EXPECT_EQ(selection().getInstances(), (Ids{b}));
    // The manager ends with this test body while the application lives on in the fixture, so the
    // pointer is dropped first.
    application.features = nullptr;
}

TEST_F(PickListeners, ADoubleClickFramesTheHitsInOrderAndTurnsPickingBackOn)
{
    // Switched off first, so the last check shows that the listener switched it on.
    selection().setPickingEnabled(false);
    KydPickingBasicUserData data;
    GotoInstancePickListener(&application).onPickingResult(hits({b, a}), &data);
    // No hits still make a request, with an empty list.
    GotoInstancePickListener(&application).onPickingResult({}, &data);
    ASSERT_EQ(application.gotos.size(), 2u);
    EXPECT_EQ(application.gotos[0], (Ids{b, a}));
    EXPECT_TRUE(application.gotos[1].empty());
    EXPECT_TRUE(selection().isPickingEnabled());
}

TEST_F(PickListeners, ADroppedMaterialGoesToTheSelectionWhenTheHitBelongsToIt)
{
    select({b});
    const MaterialId material(7);
    struct Case {
        const char* name;
        Ids hit;
        Ids expected; // empty: nothing applied
    };
    // Only b is selected. A hit on the leaf counts as a hit on b, so b gets the material; two hits
    // apply nothing even though b is one of them.
    const Case cases[] = {
        {"selected instance: the whole selection", {b}, {b}},
        {"unselected instance: that one only", {a}, {a}},
        {"unreachable part of a selected one: the whole selection", {leaf}, {b}},
        {"empty space: nothing", {}, {}},
        {"two hits: nothing", {a, b}, {}},
    };
    for (const Case& row : cases) {
        // The record grows with each application, and the check below expects exactly one entry
        // per row.
        application.appliedMaterials.clear();
        KydDropMaterialUserData data;
        data.materialId = material;
        KydDropMaterialPickListener(&application).onPickingResult(hits(row.hit), &data);
        if (row.expected.empty()) {
            EXPECT_TRUE(application.appliedMaterials.empty()) << "case " << row.name;
            continue;
        }
        ASSERT_EQ(application.appliedMaterials.size(), 1u) << "case " << row.name;
        EXPECT_EQ(application.appliedMaterials[0].first, material) << "case " << row.name;
        EXPECT_EQ(application.appliedMaterials[0].second, row.expected) << "case " << row.name;
    }
}

} // namespace
} // namespace kyd
