/*
 * Runs the selection solver on a small scene and checks how each picking mode turns picked
 * instances into a result. The mode and attribute are set on the application's selection,
 * startSolver takes the request, and the results are read once waitForSolver reports the end or
 * cancelSolver has returned. One solver serves many requests in a row, and the boxing mode carries
 * its box from one request to the next. The remaining tests cover cancelling, the union of bounds
 * and the lookup of instances by material.
 */
#include "../selection/kydSelectionFixture.h"

#include "kernel/materials/kydMaterialManager.h"
#include "kernel/search/SelectionSolver.h"
#include "kernel/selection/oxDMSelection.h"

#include "scenegraph/testsupport/oxTestSpatialScenes.h"

#include <QtTest/QSignalSpy>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kyd {
namespace {

using test::SelectionScene;
using test::waitForSolver;
using SolverIds = std::vector<oxDMInstanceId>;

// Builds a map with one string attribute, used for component metadata as well as for instance
// attributes.
ox::oxVariantMapImpl oneAttribute(const char* key, const char* value)
{
    ox::oxVariantMapImpl map;
    map[key] = ox::oxVariant(std::string(value));
    return map;
}
using SolverMode = oxDMSelection::PickingSelectionMode;

class SelectionSolverRuns : public ox::test::oxTestFullStart {};

// An assembly X (instance attribute Zone) holding three bolts of one
// component (the third hidden), a plate and a part without a scene node;
// a second plate at the root is ghosted. Components carry a Material
// attribute; bolts and plates each share one view material.
struct SolverModel {
    // Declared before the material manager, which is built on this scene's application, so that
    // the manager is destroyed first.
    SelectionScene scene;
    std::unique_ptr<kydMaterialManager> materials;
    MaterialId boltMaterial;
    MaterialId plateMaterial;
    // The expected lists name these in creation order. That must also be ascending id order, since
    // the results of failed runs are sorted before the comparison.
    oxDMInstanceId assembly, bolt1, bolt2, bolt3, plate1, plate2, unplaced;

    SolverModel()
    {
        const oxDMComponentId bolts = scene.addComponent(oneAttribute("Material", "steel"));
        const oxDMComponentId plates = scene.addComponent(oneAttribute("Material", "brass"));
        const oxDMComponentId assemblies = scene.addComponent();
        const oxDMComponentId units = scene.addComponent();
        SelectionScene::Placement place;
        // Far larger than the other parts, which keeps the assembly out of the minimum volume
        // result.
        place.halfSide = 40.0f;
        place.attributes = oneAttribute("Zone", "north");
        assembly = scene.addInstance(assemblies, oxDMInstanceId(), place);
        // Placement is reused, so it is reset here and below; otherwise the zone, the hidden flag
        // or the size would carry over to the next part.
        place = {};
        bolt1 = scene.addInstance(bolts, assembly, place);
        place.center = Wm4::Vector3<float>(10.0f, 0.0f, 0.0f);
        bolt2 = scene.addInstance(bolts, assembly, place);
        place.center = Wm4::Vector3<float>(20.0f, 0.0f, 0.0f);
        // Same component and shading as the other two bolts, so being hidden is the only reason
        // for its absence from the results.
        place.hidden = true;
        bolt3 = scene.addInstance(bolts, assembly, place);
        place = {};
        place.center = Wm4::Vector3<float>(0.0f, 10.0f, 0.0f);
        place.halfSide = 3.0f;
        plate1 = scene.addInstance(plates, assembly, place);
        place = {};
        place.center = Wm4::Vector3<float>(0.0f, -10.0f, 0.0f);
        // Shares its component and shading with the first plate, so being ghosted is what keeps it
        // out.
        place.ghosted = true;
        plate2 = scene.addInstance(plates, oxDMInstanceId(), place);
        place = {};
        place.withoutNode = true;
        unplaced = scene.addInstance(units, assembly, place);

        // The view materials come from a collection, as after a load: each
        // placed part gets a box of its shading.
        for (const oxDMInstanceId id : {bolt1, bolt2, bolt3})
            shade(id, 0.2f);
        // The different red value gives the plates a view material apart from that of the bolts.
        for (const oxDMInstanceId id : {plate1, plate2})
            shade(id, 0.6f);
        materials = std::make_unique<kydMaterialManager>(&scene.application(), true);
        // The solver is given only the application, so the material manager has to be reachable
        // through it.
        scene.application().materials = materials.get();
        EXPECT_TRUE(materials->initializeMaterialManager());
        EXPECT_TRUE(materials->collectMaterials(nullptr, scene.modelRoot()));
        // One bolt and one plate are enough to ask, because the parts of each group share a
        // material.
        boltMaterial = materials->getViewMaterialIdFromInstance(bolt1);
        plateMaterial = materials->getViewMaterialIdFromInstance(plate1);
    }
    // Attaches a small box with its own diffuse colour below the instance's node. The node is used
    // without a check, so this is for placed parts only and not for the one without a scene node.
    void shade(oxDMInstanceId id, float red)
    {
        ox::oxPointer<ox::oxGeometry> box = ox::test::makeBoxGeometry({0.5f, 0.5f, 0.5f});
        auto* state = new ox::oxMaterialState;
        state->setDiffuse(Wm4::ColorRGB(red, 0.5f, 0.5f));
        box->setMaterialState(state, false);
        static_cast<ox::oxNode*>(scene.application().manager().getInstanceSpatial(id))->attachChild(box.get());
    }
    // Runs before the members are destroyed, so the application never points to a material manager
    // that is already gone.
    ~SolverModel() { scene.application().materials = nullptr; }

    oxDMIApplication& application() { return scene.application(); }
    oxDMSelection& selection() { return scene.application().editSelection(); }
    // The same world bound radius that the minimum volume mode is expected to report for its
    // largest pick.
    float radiusOf(oxDMInstanceId id)
    {
        return scene.application().manager().getInstanceSpatial(id)->getWorldBound().getRadius();
    }
};

// The rows run in order on one solver, and the order matters: the row that grows the box with
// Control builds on the box left by the row before it.
TEST_F(SelectionSolverRuns, EveryModeConvertsThePickOnASolverModel)
{
    SolverModel model;
    SelectionSolver solver(&model.application());
    solver.start();
    QSignalSpy boxes(&solver, &SelectionSolver::boxComputed);
    const float plateRadius = model.radiusOf(model.plate1);
    const oxDMInstanceId none;
    // One request and all it should leave behind. Material and minimum volume stay at their
    // defaults in modes that do not compute them, and an empty error means the run succeeded.
    struct ModeRow {
        const char* name;
        SolverMode mode;
        const char* attribute;
        SolverIds input;
        Qt::KeyboardModifiers modifiers;
        SolverIds expected;
        MaterialId material;
        float minVolume;
        QString error;
    };
    const QString noComponent = QStringLiteral("Unable to find component from selected item");
    // In the minimum volume row the plate's radius is the limit. Both visible bolts and the plate
    // fit under it, the assembly is too large, and the hidden bolt and the ghosted plate are not
    // displayed. "Zone" is found on the assembly above the bolt, so the assembly is the result.
    // "Material" belongs to components, so asking for it as an instance attribute fails.
    const ModeRow rows[] = {
        {"instance: the input as given", oxDMSelection::PickingInstance, "", {model.bolt2, model.bolt1, model.bolt1},
         Qt::NoModifier, {model.bolt2, model.bolt1, model.bolt1}, MaterialId(), 0.0f, {}},
        {"component: its displayed instances only", oxDMSelection::PickingComponent, "", {model.bolt1}, Qt::NoModifier,
         {model.bolt1, model.bolt2}, MaterialId(), 0.0f, {}},
        {"component: a ghosted instance is not displayed", oxDMSelection::PickingComponent, "", {model.plate1},
         Qt::NoModifier, {model.plate1}, MaterialId(), 0.0f, {}},
        {"component: id 0 fails", oxDMSelection::PickingComponent, "", {model.bolt1, none}, Qt::NoModifier,
         {model.bolt1, model.bolt2}, MaterialId(), 0.0f, noComponent},
        {"component: an unknown id fails", oxDMSelection::PickingComponent, "", {oxDMInstanceId(5000)},
         Qt::NoModifier, {}, MaterialId(), 0.0f, noComponent},
        {"material: the displayed users, the smallest material", oxDMSelection::PickingMaterial, "",
         {model.plate1, model.bolt1}, Qt::NoModifier, {model.bolt1, model.bolt2, model.plate1},
         std::min(model.boltMaterial, model.plateMaterial), 0.0f,
         {}},
        {"material: no view material is material 0", oxDMSelection::PickingMaterial, "", {model.unplaced},
         Qt::NoModifier, {}, MaterialId(), 0.0f, {}},
        {"boxing: no input empties the box", oxDMSelection::PickingBoxing, "", {}, Qt::NoModifier, {}, MaterialId(),
         0.0f, {}},
        {"boxing: the box around the pick", oxDMSelection::PickingBoxing, "", {model.bolt1}, Qt::NoModifier,
         {model.bolt1}, MaterialId(), 0.0f, {}},
        {"boxing: Control grows the previous box", oxDMSelection::PickingBoxing, "", {model.bolt2},
         Qt::ControlModifier, {model.bolt1, model.bolt2}, MaterialId(), 0.0f, {}},
        {"boxing: without Control the box is replaced", oxDMSelection::PickingBoxing, "", {model.bolt2},
         Qt::NoModifier, {model.bolt2}, MaterialId(), 0.0f, {}},
        {"minimum volume: the largest picked radius", oxDMSelection::PickingMinVolume, "", {model.bolt1, model.plate1},
         Qt::NoModifier, {model.bolt1, model.bolt2, model.plate1}, MaterialId(), plateRadius, {}},
        {"component attribute: the components' values", oxDMSelection::PickingComponentAttribute, "Material",
         {model.bolt1}, Qt::NoModifier, {model.bolt1, model.bolt2}, MaterialId(), 0.0f, {}},
        {"component attribute: nobody has it", oxDMSelection::PickingComponentAttribute, "Nope", {model.bolt1},
         Qt::NoModifier, {}, MaterialId(), 0.0f,
         QStringLiteral("No picked objects contains a component metadata called \"Nope\".")},
        {"instance attribute: from the nearest ancestor", oxDMSelection::PickingInstanceAttribute, "Zone",
         {model.bolt1}, Qt::NoModifier, {model.assembly}, MaterialId(), 0.0f, {}},
        {"instance attribute: nobody has it", oxDMSelection::PickingInstanceAttribute, "Material", {model.bolt1},
         Qt::NoModifier, {}, MaterialId(), 0.0f,
         QStringLiteral("No picked objects contains an instance metadata called \"Material\".")},
        {"a mode past 6 does nothing", SolverMode(7), "", {model.bolt1}, Qt::NoModifier, {}, MaterialId(), 0.0f, {}},
    };
    for (const ModeRow& row : rows) {
        // Mode and attribute must be set before the start, because a request works with the values
        // it finds then.
        model.selection().setPickingSelectionMode(row.mode);
        model.selection().setPickingSelectionAttribute(QString::fromUtf8(row.attribute));
        // The spy counts over all rows, so each row compares with the number before its own run.
        const int boxesBefore = boxes.count();
        solver.startSolver(row.input, row.modifiers);
        // Results may be read only after the run has ended; a timeout ends the test, as the later
        // rows would meet a busy solver.
        ASSERT_TRUE(waitForSolver(solver)) << "case " << row.name;
        // True means that no run is in progress, as it also does for a solver that has had no
        // request yet.
        EXPECT_TRUE(solver.checkSolving()) << "case " << row.name;
        SolverIds result = solver.getInstances();
        if (!row.error.isEmpty())
            std::sort(result.begin(), result.end()); // a failed run keeps its ids unsorted
        // Successful runs are compared exactly as delivered, so the instance mode has to keep the
        // input's order and its duplicates.
        EXPECT_EQ(result, row.expected) << "case " << row.name;
        EXPECT_EQ(solver.getMaterial(), row.material) << "case " << row.name;
        EXPECT_FLOAT_EQ(solver.getMinVolume(), row.minVolume) << "case " << row.name;
        EXPECT_EQ(solver.getLastError(), row.error) << "case " << row.name;
        const bool boxing = row.mode == oxDMSelection::PickingBoxing;
        // A boxing run sends one signal even without input, so that listeners learn that the box
        // is now empty.
        EXPECT_EQ(boxes.count(), boxesBefore + (boxing ? 1 : 0)) << "case " << row.name;
        EXPECT_EQ(solver.getBoxingBoundingVolume().isValid(), boxing && !row.input.empty()) << "case " << row.name;
        // Makes sure that the last recorded signal belongs to this row and not to an earlier one.
        if (boxing && !boxes.isEmpty() && boxes.count() > boxesBefore) {
            const QList<QVariant> box = boxes.last();
            const ox::oxBoundingVolume& volume = solver.getBoxingBoundingVolume();
            // The signal carries the centre from index 0, the extent from index 3 and the radius
            // at index 6; the first axis stands for the other two.
            EXPECT_FLOAT_EQ(box[0].toFloat(), volume.getCenter()[0]) << "case " << row.name;
            EXPECT_FLOAT_EQ(box[3].toFloat(), volume.getExtent()[0]) << "case " << row.name;
            EXPECT_FLOAT_EQ(box[6].toFloat(), volume.getRadius()) << "case " << row.name;
            if (row.input.empty()) {
                // A negative radius is how listeners recognise the empty box.
                EXPECT_LT(box[6].toFloat(), 0.0f) << "case " << row.name;
            }
        }
    }
}

// The selection changes right after each start. No part has an attribute "Other", so a run that
// read the selection late would end with an error and without the assembly.
TEST_F(SelectionSolverRuns, TheRequestKeepsTheModeAndAttributeItWasStartedWith)
{
    SolverModel model;
    SelectionSolver solver(&model.application());
    solver.start();
    model.selection().setPickingSelectionMode(oxDMSelection::PickingInstanceAttribute);
    model.selection().setPickingSelectionAttribute(QStringLiteral("Zone"));
    // Repeated because the edit and the run overlap differently each time, and a single round
    // could pass by luck.
    for (int round = 0; round < 50; ++round) {
        solver.startSolver({model.bolt1}, Qt::NoModifier);
        // The GUI edits the selection while the run may be reading.
        model.selection().setPickingSelectionAttribute(QStringLiteral("Other"));
        // Puts the attribute back, since the next round starts its request with it.
        model.selection().setPickingSelectionAttribute(QStringLiteral("Zone"));
        ASSERT_TRUE(waitForSolver(solver));
        EXPECT_EQ(solver.getInstances(), (SolverIds{model.assembly})) << "round " << round;
        EXPECT_TRUE(solver.getLastError().isEmpty()) << "round " << round;
    }
}

TEST_F(SelectionSolverRuns, CancellingReturnsAtOnceWhenIdleAndStopsARun)
{
    SolverModel model;
    SelectionSolver solver(&model.application());
    solver.start();
    const auto started = std::chrono::steady_clock::now();
    // Nothing is running, so this must come back without waiting for the end of a run.
    solver.cancelSolver();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
    EXPECT_TRUE(solver.checkSolving());

    // A long component run that ends on an id that fails: only a run that
    // was stopped early has no error.
    model.selection().setPickingSelectionMode(oxDMSelection::PickingComponent);
    // Two million picks keep the run busy long enough for the cancel to reach it before the
    // failing id at the end.
    SolverIds input(2000000, model.bolt1);
    input.push_back(oxDMInstanceId());
    solver.startSolver(input, Qt::NoModifier);
    solver.cancelSolver();
    // There is no wait in between: when cancelSolver returns, the run must already have stopped.
    EXPECT_TRUE(solver.checkSolving());
    EXPECT_TRUE(solver.getLastError().isEmpty());

    // The flag is cleared by the next request, which runs to its end.
    solver.startSolver({oxDMInstanceId()}, Qt::NoModifier);
    ASSERT_TRUE(waitForSolver(solver));
    // The null id produces its error again, which proves that this request was not cut short by
    // the earlier cancel.
    EXPECT_FALSE(solver.getLastError().isEmpty());
}

// With such short input the cancel may arrive before the run begins, in the middle of it or after
// its end, and none of these may leave the solver waiting.
TEST_F(SelectionSolverRuns, TenThousandStartCancelCyclesNeverHang)
{
    SolverModel model;
    SelectionSolver solver(&model.application());
    solver.start();
    model.selection().setPickingSelectionMode(oxDMSelection::PickingComponent);
    const SolverIds input{model.bolt1, model.plate1};
    for (int cycle = 0; cycle < 10000; ++cycle) {
        solver.startSolver(input, Qt::NoModifier);
        solver.cancelSolver();
        ASSERT_TRUE(solver.checkSolving()) << "cycle " << cycle;
    }
    // After all those cancels an ordinary request must still deliver the full result: both visible
    // bolts and the visible plate.
    solver.startSolver(input, Qt::NoModifier);
    ASSERT_TRUE(waitForSolver(solver));
    EXPECT_EQ(solver.getInstances(), (SolverIds{model.bolt1, model.bolt2, model.plate1}));
}

TEST_F(SelectionSolverRuns, TheUnionOfBoundsSkipsNullNodes)
{
    SolverModel model;
    oxDMManager& manager = model.scene.application().manager();
    Wm4::Vector3<float> minimum, maximum;
    SelectionSolver::ComputeBestAABB({nullptr, manager.getInstanceSpatial(model.bolt1), nullptr,
                                      manager.getInstanceSpatial(model.plate1)},
                                     minimum, maximum);
    // The bolt reaches 1 around the origin and the plate 3 around (0, 10, 0). On the second axis
    // they span -1 to 1 and 7 to 13, which gives -1 and 13; on the other two the plate alone
    // decides, with -3 and 3.
    const float expectedMinimum[3] = {-3.0f, -1.0f, -3.0f};
    const float expectedMaximum[3] = {3.0f, 13.0f, 3.0f};
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(minimum[axis], expectedMinimum[axis], 1e-5f) << "axis " << axis;
        EXPECT_NEAR(maximum[axis], expectedMaximum[axis], 1e-5f) << "axis " << axis;
    }
    // With no usable node the minimum lies above the maximum, so callers can tell an empty result
    // from a box of size zero.
    SelectionSolver::ComputeBestAABB({nullptr}, minimum, maximum);
    EXPECT_GT(minimum[0], maximum[0]) << "nothing gives the empty volume's corners";
}

TEST_F(SelectionSolverRuns, OnlyDisplayedMaterialUsersAreSelected)
{
    SolverModel model;
    const MaterialId hiddenOnly(100);
    // The new material has to exist before the bolt can be moved to it.
    ASSERT_TRUE(model.materials->_duplicateViewMaterial(model.boltMaterial, hiddenOnly));
    // The hidden bolt becomes the only user of this material, so the lookup finds a user but
    // nothing it may select.
    ASSERT_TRUE(model.materials->_changeViewMaterialOfInstance(model.bolt3, hiddenOnly));
    SolverIds out;
    SelectionSolver::GetInstanceFromMaterialId(hiddenOnly, out, &model.application(), nullptr);
    EXPECT_TRUE(out.empty()) << "the hidden bolt is not displayed";
    // The list is still empty from the lookup above, so what it holds afterwards comes from this
    // call alone.
    SelectionSolver::GetInstanceFromMaterialId(model.boltMaterial, out, &model.application(), nullptr);
    EXPECT_EQ(out, (SolverIds{model.bolt1, model.bolt2}));
}

} // namespace
} // namespace kyd
