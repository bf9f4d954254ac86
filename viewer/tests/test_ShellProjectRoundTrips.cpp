// Projects saved and reopened through the viewer's own writer and reader,
// again and again: what a project stores must come back as it was, however
// often, whatever the display unit of the session that saved it.

#include "kydViewerTestApp.h"

#include "viewer/shell/KydRegularContentHandler.h"
#include "viewer/shell/KydTrelkContentHandler.h"

#include "kernel/cutplanes/CutPlaneObject.h"
#include "kernel/document/kydProject.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/tools/MeasurementObject.h"

#include "measure/features/oxPointFeature.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <map>
#include "kernel/renderer/oxDMRenderer.h"
#include "scenegraph/nodes/oxNode.h"
#include <memory>

namespace kyd::test {
namespace roundtrips {
namespace {

using Vec3 = Wm4::Vector3<float>;
using Transform = ox::oxGenericTransformation<float>;

// Sets only the translation on a default-constructed transform. The section, its planes and the
// history move are all built with it, so lengthsOf() can read them back through GetTranslate().
Transform translation(const Vec3& t)
{
    Transform transform;
    transform.SetTranslate(t);
    return transform;
}

// Returns an owning pointer. A caller may pass point(...).get() straight into a call, because the
// temporary lives until the end of that full expression.
ox::oxPointer<ox::oxSingleFeature> point(const Vec3& position)
{
    return ox::oxPointer<ox::oxSingleFeature>(new ox::oxPointFeature(position, Vec3(0, 0, 1), Transform()));
}

// Both tests follow one path: loadModel() builds the scene, fillLengths() puts known values into a
// view, then save() and reopen() alternate. Reading is left to the free functions lengthsOf() and
// namesOf(), which copy values out so that they can be compared after the model has been cleared.
class ShellProjectRoundTrips : public ProjectHandlerTest<TestViewer, KydTrelkContentHandler> {
protected:
    void SetUp() override
    {
        ProjectHandlerTest::SetUp();
        // The folder must exist before save() writes there. mkpath also succeeds when it is
        // already present.
        QDir().mkpath(mFolders.path("projects"));
    }

    // Without a 3D engine the viewer's clear leaves the model root's nodes:
    // they go here, as the engine's clear takes them in the running viewer.
    void clearModel()
    {
        viewer.clearViewerApp();
        if (ox::oxNode* root = viewer.getDMRenderer() ? viewer.getDMRenderer()->getModelRoot() : nullptr)
            root->removeAllChildren();
    }
    QString project(const QString& name) const { return mFolders.path("projects/" + name); }
    // Two cubes of one millimetre, "a" in orange_paint and "b" in
    // blue-anodised of the library type "Allu", through the OBJ reader and
    // its material file.
    void loadModel()
    {
        // The material library is named without a path, so paints.mtl is written into the same
        // folder as cubes.obj.
        QByteArray text = "mtllib paints.mtl\n";
        int offset = 0;
        for (const char* name : {"a", "b"}) {
            // The offset doubles as the first-pass flag: at 0 the group is "a" with orange_paint,
            // at 8 it is "b" with the other material.
            text += QByteArray("g ") + name + "\nusemtl " + (offset == 0 ? "orange_paint" : "blue-anodised-Allu") +
                    "\n" + unitCubeObj(offset);
            // A cube has eight corners and OBJ face indices count through the whole file, not per
            // group. The second cube's faces therefore have to start eight vertices further on.
            offset += 8;
        }
        writeFile(mFolders.path("models/paints.mtl"),
                  "newmtl orange_paint\nKd 1 0.5 0\nnewmtl blue-anodised-Allu\nKd 0 0.2 0.8\n");
        const QString obj = mFolders.path("models/cubes.obj");
        writeFile(obj, text);
        // Each load begins from an empty scene, so cubes from an earlier row or trip are not
        // counted among the instances.
        clearModel();
        // The fatal assertions return from the enclosing function, which is why this helper is
        // void. save() and reopen() report through their return value instead and leave the
        // assertion to the test.
        ASSERT_TRUE(viewer.loadScenes({obj}, true, oxDMComponentId::null));
        // loadScenes() only starts the load. The frames let it proceed before the instances are
        // counted.
        runFrames();
        ASSERT_GE(viewer.getDMManager()->getNbInstances(), 2u);
    }
    bool save(const QString& file)
    {
        const bool started = viewer.saveScene(file);
        runFrames();
        // The handler's error is read after the frames have run, since a started save can still
        // fail while it is being carried out.
        return started && handler->getError() == 0;
    }
    ::testing::AssertionResult reopen(const QString& file)
    {
        clearModel();
        if (!viewer.loadScenes({file}, true, oxDMComponentId::null))
            return ::testing::AssertionFailure() << "the open did not start";
        runFrames();
        if (handler->getError() != 0)
            return ::testing::AssertionFailure() << "error " << handler->getError();
        return ::testing::AssertionSuccess();
    }
    // The view the test filled: the last one.
    IllustrateData* view()
    {
        const auto& views = viewer.getIllustrateDatas();
        // Null when the project came back without a view. The tests fetch the view again after
        // each reopen instead of keeping the earlier pointer.
        return views.empty() ? nullptr : views.back();
    }
};

// A measurement of 60 mm, a section whose planes stand 30 mm either side of
// a point, a move of 60 mm in the history and a camera 100 mm out, in one
// view of the two-cube model.
void fillLengths(PluginManager& viewer, IllustrateData& view, const std::vector<oxDMInstanceId>& ids)
{
    ox::oxPointer<MeasurementObject> measurement(new MeasurementObject(&viewer, 11));
    measurement->setComputation(ids.front(), point(Vec3(0, 0, 0)).get(), ids.back(), point(Vec3(60, 0, 0)).get(),
                                Vec3(0, 0, 0), Vec3(60, 0, 0), 0.0f, ox::oxMeasurementObject::COMPUTATION_MINIMUM);
    view.addMeasurementObject(measurement.get());

    ox::oxPointer<CutPlaneObject> section(new CutPlaneObject(nullptr, CutPlaneId(3), CUTPLANE_SECTION));
    section->setName(QStringLiteral("Section 1"));
    // The place (5, 6, 7) and the planes at x = -30 and x = 30 are stored separately. Distinct
    // values on each axis make a swapped or scaled coordinate visible.
    section->setStoredTransforms(translation(Vec3(5, 6, 7)),
                                 {translation(Vec3(-30, 0, 0)), translation(Vec3(30, 0, 0))});
    view.addCutPlaneObject(section.get());

    (void)view.addTransformation({ids.front()}, translation(Vec3(60, 0, 0)), 0);

    // Works on a copy and hands it back at the end, so camera settings not touched here keep the
    // view's own values.
    CameraData camera(view.getCameraData());
    // A three-quarter view: turned about the up axis, then tilted down.
    ox::oxCameraFrame frame;
    frame.mPosition = Vec3(100, 0, 0);
    frame.mOrientation = Wm4::Quaternion<float>(Vec3(0, 0, 1), 0.7f) * Wm4::Quaternion<float>(Vec3(1, 0, 0), -0.5f);
    camera.setCameraFrame(frame);
    camera.setIsPerspective(false);
    view.setCameraData(camera);
}

// Plain values taken from one view, with no pointers into it. The two flags start at the opposite
// of what the test expects after a reopen.
struct Lengths {
    double sceneUnit = 0;
    std::string measured;
    std::string measurementName;
    float length = 0;
    Vec3 pointB;
    Vec3 sectionPlace;
    Vec3 secondPlane;
    Vec3 moved;
    Vec3 camera;
    Vec3 cameraDirection;
    bool cameraSet = false;
    bool perspective = true;
};

Lengths lengthsOf(PluginManager& viewer, const IllustrateData& view)
{
    Lengths lengths;
    lengths.sceneUnit = viewer.getDMManager()->getSceneUnitsFactor();
    if (!view.getMeasurementObjects().empty()) {
        const MeasurementObject& measurement = *view.getMeasurementObjects().front();
        lengths.length = measurement.getComputedDistanceLength();
        // The text is formatted in the unit the session displays at this moment, unlike the raw
        // length above it. Callers switch the session back to millimetres before reading.
        lengths.measured = viewer.getSceneUnitsString(lengths.length, true).toStdString();
        lengths.measurementName = measurement.getName().toStdString();
        lengths.pointB = measurement.getComputedDistancePoint(1);
    }
    if (!view.getCutPlaneObjects().empty()) {
        const CutPlaneObject& section = *view.getCutPlaneObjects().front();
        lengths.sectionPlace = section.getPositionLocal();
        // Index 1 is the plane put at (30, 0, 0), and it is read only if exactly two planes came
        // back.
        if (section.getLocalPlanesTransforms().size() == 2)
            lengths.secondPlane = section.getLocalPlanesTransforms()[1].GetTranslate();
    }
    if (!view.getTransformations().empty())
        lengths.moved = view.getTransformations().front().transformation.GetTranslate();
    lengths.camera = view.getCameraData().getCameraFrame().mPosition;
    Vec3 up, right;
    // The direction is derived from the stored orientation, so a changed rotation shows up even
    // when the position is intact.
    view.getCameraData().getCameraFrame().getCamVectors(lengths.cameraDirection, up, right);
    lengths.cameraSet = view.getCameraData().isSet();
    lengths.perspective = view.getCameraData().isPerspective();
    return lengths;
}

TEST_F(ShellProjectRoundTrips, StoredLengthsStayInTheModelsUnitWhateverTheDisplayUnitOfTheSave)
{
    struct Row {
        const char* name;
        Unit display;
    };
    const Row rows[] = {
        {"millimetre", UnitMillimeter},
        {"centimetre", UnitCentimeter},
        {"metre", UnitMeter},
        {"inch", UnitInch},
    };
    for (const Row& row : rows) {
        viewer.updateAppUnits(UnitMillimeter, 2);
        loadModel();
        const IllustrateId id = viewer.createIllustrateData(-1, 0);
        IllustrateData* filled = viewer.editIllustrateData(id);
        ASSERT_NE(filled, nullptr) << "case " << row.name;
        fillLengths(viewer, *filled, instances());
        const Lengths before = lengthsOf(viewer, *filled);
        // These checks pin the starting point: without them, a wrong value that stayed equally
        // wrong across the trips would pass the comparisons below.
        ASSERT_EQ(before.sceneUnit, 0.001) << "case " << row.name;
        ASSERT_EQ(before.measured, "60.00 mm") << "case " << row.name;

        // Saved with the row's display unit, reopened in a millimetre session,
        // twice over.
        for (int trip = 1; trip <= 2; ++trip) {
            const QString file = project(QStringLiteral("%1-%2.qor3d").arg(row.name).arg(trip));
            // Both arguments differ from those of the reading session, three against two, so an
            // expected "60.00 mm" also shows that the number format follows the session that
            // reads.
            viewer.updateAppUnits(row.display, 3);
            ASSERT_TRUE(save(file)) << "case " << row.name << ", trip " << trip;
            viewer.updateAppUnits(UnitMillimeter, 2);
            ASSERT_TRUE(reopen(file)) << "case " << row.name << ", trip " << trip;
            ASSERT_NE(view(), nullptr) << "case " << row.name << ", trip " << trip;
            const Lengths after = lengthsOf(viewer, *view());
            EXPECT_EQ(after.sceneUnit, before.sceneUnit) << "case " << row.name << ", trip " << trip;
            EXPECT_EQ(after.measured, "60.00 mm") << "case " << row.name << ", trip " << trip;
            // The name contains the formatted length, so it too depends on the session's unit.
            EXPECT_EQ(after.measurementName, "Point to Point   60.00 mm") << "case " << row.name << ", trip " << trip;
            // The numbers are compared exactly, without a tolerance: the file has to carry each
            // float unchanged.
            EXPECT_EQ(after.length, before.length) << "case " << row.name << ", trip " << trip;
            EXPECT_EQ(after.pointB, before.pointB) << "case " << row.name << ", trip " << trip;
            EXPECT_EQ(after.sectionPlace, before.sectionPlace) << "case " << row.name << ", trip " << trip;
            EXPECT_EQ(after.secondPlane, before.secondPlane) << "case " << row.name << ", trip " << trip;
            EXPECT_EQ(after.moved, before.moved) << "case " << row.name << ", trip " << trip;
            EXPECT_EQ(after.camera, before.camera) << "case " << row.name << ", trip " << trip;
            EXPECT_EQ(after.cameraDirection, before.cameraDirection) << "case " << row.name << ", trip " << trip;
            EXPECT_TRUE(after.cameraSet) << "case " << row.name << ", trip " << trip;
            EXPECT_FALSE(after.perspective) << "case " << row.name << ", trip " << trip;
        }
    }
}

// The names of the materials, views, tags, cut planes of the project, sorted
// by kind, and the project's size once written.
struct Names {
    std::map<QString, QStringList> byKind;
    qint64 bytes = 0;
};

// Call it after the save, because the size is taken from the file on disk. A kind gets an entry
// only once a name of it is found.
Names namesOf(PluginManager& viewer, const QString& file)
{
    Names names;
    if (kydMaterialManager* materials = viewer.getMaterialManager()) {
        std::vector<MaterialId> ids;
        materials->getViewMaterialIds(ids);
        for (const MaterialId id : ids)
            names.byKind["material"] << materials->getViewMaterialName(id);
    }
    for (const IllustrateData* view : viewer.getIllustrateDatas()) {
        names.byKind["view"] << view->getName();
        for (const auto& [tag, ids] : view->getTagMap())
            names.byKind["tag"] << tag;
        for (const auto& section : view->getCutPlaneObjects())
            names.byKind["cut plane"] << section->getName();
    }
    // Sorting makes the comparison independent of the order of reading, while duplicates stay in
    // the list and so remain visible.
    for (auto& [kind, list] : names.byKind)
        list.sort();
    names.bytes = QFileInfo(file).size();
    return names;
}

TEST_F(ShellProjectRoundTrips, NamesAndSizeHoldAcrossAnyNumberOfRoundTrips)
{
    loadModel();
    const std::vector<oxDMInstanceId> ids = instances();
    const IllustrateId id = viewer.createIllustrateData(-1, 0);
    IllustrateData* filled = viewer.editIllustrateData(id);
    ASSERT_NE(filled, nullptr);
    filled->setName(QStringLiteral("three-quarter"));
    // The view and tag names contain hyphens, the same character that separates a material's name
    // from its library type.
    filled->tagInstances(QStringLiteral("front-left"), {ids.front()});
    fillLengths(viewer, *filled, ids);

    const QString first = project(QStringLiteral("trip-0.qor3d"));
    ASSERT_TRUE(save(first));
    const Names saved = namesOf(viewer, first);
    // filter() matches substrings, so a second entry such as a numbered copy of orange_paint would
    // raise the count above 1.
    ASSERT_EQ(saved.byKind.at("material").filter(QStringLiteral("orange_paint")).size(), 1)
        << saved.byKind.at("material").join(QLatin1Char(',')).toStdString();
    // This contains() matches whole entries: blue-anodised-Allu must have lost its last part but
    // kept the hyphen inside the name.
    ASSERT_TRUE(saved.byKind.at("material").contains(QStringLiteral("blue-anodised")))
        << "the library type is not part of the name";
    qint64 firstResave = 0;
    for (int trip = 1; trip <= 3; ++trip) {
        // Each trip opens the file the one before it wrote: trip 1 reads trip-0 and writes trip-1,
        // trip 2 reads trip-1, and so on.
        const QString previous = project(QStringLiteral("trip-%1.qor3d").arg(trip - 1));
        ASSERT_TRUE(reopen(previous)) << "trip " << trip;
        const QString file = project(QStringLiteral("trip-%1.qor3d").arg(trip));
        ASSERT_TRUE(save(file)) << "trip " << trip;
        const Names again = namesOf(viewer, file);
        for (const auto& [kind, list] : saved.byKind)
            EXPECT_EQ((again.byKind.count(kind) ? again.byKind.at(kind) : QStringList()).join('|').toStdString(),
                      list.join('|').toStdString())
                << kind.toStdString() << " names, trip " << trip;
        // The first save of the session may hold less than a reopened
        // project (a view's picture is taken once it is shown); from the
        // first re-save on, nothing may accumulate.
        if (trip == 1)
            firstResave = again.bytes;
        else
            EXPECT_EQ(again.bytes, firstResave) << "trip " << trip << " against the first re-save, of "
                                                << saved.bytes << " bytes at the first save";
    }
}

} // namespace
} // namespace roundtrips
} // namespace kyd::test
