#pragma once

// The viewer with its main window, 3D view, workflows and measurement tool,
// a generated model loaded through the regular loader (a box, a cylinder
// standing on Z with circular rims, one lying along X, a plate), the engine's
// controllers installed so that the measure cache's worker answers on
// frames, and clicks sent to the 3D window at projected world points.

#include "kydIllustrateFixture.h"

#include "viewer/illustrate/IllustrateToolInterface.h"
#include "viewer/illustrate/IllustrateToolType.h"
#include "viewer/mainwindow/Q3DWnd.h"
#include "viewer/measurement/MeasurementsSelector.h"
#include "viewer/measurement/MeasurementsWidget.h"
#include "viewer/shell/KydRegularContentHandler.h"

#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/selection/oxDMSelection.h"
#include "kernel/tools/FeatureManager.h"
#include "kernel/tools/MeasurementObject.h"

#include "measure/cache/oxMeasureCache.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtGui/QMouseEvent>

#include <cmath>
#include <functional>

namespace kyd::test {

// OBJ text of the model; every face carries its own normal so that the
// edges between flat faces are creases.
class MeasureModel {
public:
    static constexpr int kSegments = 96;
    static constexpr float kRadius = 5.0f;

    QByteArray text() const { return mText; }

    MeasureModel()
    {
        // Box [-30, -20] x [0, 10] x [0, 10].
        box("Box", {-30, 0, 0}, {-20, 10, 10});
        // Cylinder radius 5 about Z, z 0 to 10.
        cylinder("Cylinder", [](float a, float r, float z) { return Vec(r * std::cos(a), r * std::sin(a), z); });
        // The same lying along X, centred on (0, 30, 5), x 20 to 30.
        cylinder("Lying", [](float a, float r, float z) {
            return Vec(20.0f + z, 30.0f + r * std::cos(a), 5.0f + r * std::sin(a));
        });
        // Plate [20, 40] x [-10, 10] x [0, 4].
        box("Plate", {20, -10, 0}, {40, 10, 4});
    }

private:
    struct Vec {
        Vec(float x, float y, float z) : x(x), y(y), z(z) {}
        float x, y, z;
    };
    int vertex(const Vec& v)
    {
        mText += "v " + QByteArray::number(v.x) + " " + QByteArray::number(v.y) + " " + QByteArray::number(v.z) + "\n";
        return ++mVertices;
    }
    int normal(const Vec& n)
    {
        mText += "vn " + QByteArray::number(n.x) + " " + QByteArray::number(n.y) + " " + QByteArray::number(n.z) + "\n";
        return ++mNormals;
    }
    void face(std::initializer_list<int> corners, int n)
    {
        mText += "f";
        for (int c : corners)
            mText += " " + QByteArray::number(c) + "//" + QByteArray::number(n);
        mText += "\n";
    }
    void box(const char* name, const Vec& lo, const Vec& hi)
    {
        mText += QByteArray("g ") + name + "\n";
        int v[8];
        for (int k = 0; k < 8; ++k)
            v[k] = vertex(Vec((k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z));
        // Each face counter-clockwise seen from outside.
        const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        const Vec normals[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
        for (int f = 0; f < 6; ++f) {
            const int n = normal(normals[f]);
            face({v[faces[f][0]], v[faces[f][1]], v[faces[f][2]]}, n);
            face({v[faces[f][0]], v[faces[f][2]], v[faces[f][3]]}, n);
        }
    }
    // place(angle, radius, height) maps the standing cylinder's frame.
    void cylinder(const char* name, const std::function<Vec(float, float, float)>& place)
    {
        mText += QByteArray("g ") + name + "\n";
        const float step = 2.0f * float(M_PI) / kSegments;
        const Vec axis0 = place(0, 0, 0), axis1 = place(0, 0, 1);
        const Vec up(axis1.x - axis0.x, axis1.y - axis0.y, axis1.z - axis0.z);
        const int bottomCentre = vertex(place(0, 0, 0));
        const int topCentre = vertex(place(0, 0, 10));
        const int down = normal(Vec(-up.x, -up.y, -up.z));
        const int top = normal(up);
        // The side is smooth (one normal per ring position): only its rims
        // against the flat caps are creases, and they are circles.
        auto radial = [&](float a) {
            const Vec p = place(a, 1.0f, 0);
            return normal(Vec(p.x - axis0.x, p.y - axis0.y, p.z - axis0.z));
        };
        for (int i = 0; i < kSegments; ++i) {
            const float a0 = i * step, a1 = (i + 1) * step;
            const int b0 = vertex(place(a0, kRadius, 0)), b1 = vertex(place(a1, kRadius, 0));
            const int t0 = vertex(place(a0, kRadius, 10)), t1 = vertex(place(a1, kRadius, 10));
            const int n0 = radial(a0), n1 = radial(a1);
            face({bottomCentre, b1, b0}, down);
            face({topCentre, t0, t1}, top);
            mText += "f " + QByteArray::number(b0) + "//" + QByteArray::number(n0) + " " + QByteArray::number(b1) +
                     "//" + QByteArray::number(n1) + " " + QByteArray::number(t1) + "//" + QByteArray::number(n1) +
                     "\n";
            mText += "f " + QByteArray::number(b0) + "//" + QByteArray::number(n0) + " " + QByteArray::number(t1) +
                     "//" + QByteArray::number(n1) + " " + QByteArray::number(t0) + "//" + QByteArray::number(n0) +
                     "\n";
        }
    }

    QByteArray mText;
    int mVertices = 0;
    int mNormals = 0;
};

class MeasurementTest : public IllustrateTest {
protected:
    void SetUp() override
    {
        IllustrateTest::SetUp();
        if (HasFatalFailure())
            return;
        PluginManager& app = application();
        loader = std::make_unique<KydRegularContentHandler>(&app);
        ASSERT_TRUE(app.registerContentHandler(loader.get()));
        controller->installEngineControllers();
        const QString path = mFolders.path("models/measure.obj");
        writeFile(path, MeasureModel().text());
        ASSERT_TRUE(app.loadScenes({path}, true, oxDMComponentId::null));
        ASSERT_TRUE(waitFor([this] { return !loader->isRunning(); }, 60000)) << "the load did not end";
        aim();
        ASSERT_NE(app.getIllustrateData(app.getActiveIllustrateId()), nullptr) << "a load makes the first view";
        for (const char* name : {"Box", "Cylinder", "Lying", "Plate"})
            ASSERT_NE(instance(name).id, 0u) << name;
    }
    void TearDown() override
    {
        if (loader)
            application().unregisterContentHandler(loader.get());
        IllustrateTest::TearDown();
        loader.reset();
    }

    // The whole model from above, in front and to the right, every feature
    // the tests pick in sight.
    void aim()
    {
        using Vec = Wm4::Vector3<float>;
        KydNavigationManager* navigation = application().getNavigationManager();
        ASSERT_NE(navigation, nullptr);
        const Vec target(5.0f, 12.0f, 5.0f);
        navigation->moveToFrame(target + Vec(0.4f, -0.6f, 0.7f) * 110.0f, target, 0);
        // The camera controller moves the camera on the frames; a click is
        // answered frames later, which must see the camera it was aimed with.
        frames(2);
        ASSERT_TRUE(waitFor([navigation] { return !navigation->isMoving(); }, 20000, true)) << "still moving";
    }

    MeasurementsSelector& selector() const { return *controller->getMeasurementsSelector(); }
    MeasurementsWidget& panel() const
    {
        return *static_cast<MeasurementsWidget*>(toolBar().getTool(IllustrateToolMeasurements)->getWidget());
    }
    FeatureManager& features() { return *application().getFeatureManager(); }
    IllustrateData& view() { return *application().editIllustrateData(application().getActiveIllustrateId()); }
    Q3DWnd& window() { return *application().getMainWidget()->get3DWnd(); }

    // One frame of the running viewer: taken-over results, controllers, drawing.
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            controller->onEngineUpdate();
            QCoreApplication::processEvents();
        }
    }
    // What a frame takes over, without drawing it (the software rasteriser
    // takes long for a whole window): the frame updaters and the measure
    // cache's results, as the engine's controller step delivers them.
    void pump()
    {
        application().onFrameUpdate();
        application().getMeasureCache()->updateController(nullptr);
        QCoreApplication::processEvents();
    }
    bool waitFor(const std::function<bool()>& done, int ms = 20000, bool draw = false)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done()) {
            if (waited.elapsed() > ms)
                return false;
            if (draw)
                frames(1);
            else
                pump();
            QThread::msleep(2);
        }
        return true;
    }
    // Until the measure cache has delivered everything asked of it.
    bool settle()
    {
        ox::oxMeasureCache* cache = application().getMeasureCache();
        const bool idle = waitFor([cache] {
            cache->waitForComputation(10);
            return !cache->isComputing();
        });
        pump();
        return idle;
    }

    oxDMInstanceId instance(const char* name)
    {
        const oxDMDatabase& database = application().getDMManager()->getDatabase();
        const uint32_t count = application().getDMManager()->getNbInstances();
        for (uint32_t id = 1; id <= count; ++id) {
            QString found;
            database.getInstanceName(oxDMInstanceId(id), found, QString(), nullptr);
            if (found == QLatin1String(name))
                return oxDMInstanceId(id);
        }
        return oxDMInstanceId();
    }
    void select(const std::vector<oxDMInstanceId>& ids)
    {
        if (ids.empty())
            application().editSelection().clearSelection();
        else
            (void)application().editSelection().setSelectionInstances(ids, Qt::NoModifier, true, false);
    }

    void mouse(QEvent::Type type, QPoint position, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, QPointF(position), QPointF(window().mapToGlobal(position)), button, held,
                          Qt::NoModifier);
        event.setAccepted(false);
        QCoreApplication::sendEvent(static_cast<QObject*>(window().getBackgroundEventHandler()), &event);
    }
    // A left click on the 3D window where the world point shows, answered:
    // the pick that says what is in sight there runs in a frame.
    void clickAt(const Wm4::Vector3<float>& world)
    {
        QPointF at;
        ASSERT_TRUE(application().projectToScreen(world, at)) << "behind the camera";
        const QPoint pixel = at.toPoint();
        ASSERT_TRUE(window().rect().contains(pixel)) << "off the view: " << pixel.x() << ", " << pixel.y();
        mouse(QEvent::MouseButtonPress, pixel, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, pixel, Qt::LeftButton, Qt::NoButton);
        const oxDMRenderer* renderer = application().getDMRenderer();
        ASSERT_TRUE(waitFor([renderer] { return !renderer->isPickPending(); }, 20000, true)) << "pick unanswered";
    }
    // Extracts the instance's features (as selecting it does while the
    // selector is active) and picks the feature under the world point.
    void pickOn(oxDMInstanceId id, const Wm4::Vector3<float>& world)
    {
        // Selecting what is selected already changes nothing.
        select({});
        select({id});
        ASSERT_TRUE(settle());
        ASSERT_EQ(features().getProcessGeometryIds(), std::vector<oxDMInstanceId>{id}) << "not extracted";
        clickAt(world);
        ASSERT_FALSE(features().getSelectedFeatures().empty());
    }

    std::unique_ptr<KydRegularContentHandler> loader;
};

} // namespace kyd::test
