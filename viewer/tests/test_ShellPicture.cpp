// The picture of the running viewer on the generated sample, in one process
// under the suite's X server with the OpenGL engine: Space fits the whole
// model into the view whatever the view's shape and direction, and a
// ghosted bracket is drawn translucent over what lies behind it while every
// other pixel stays. The viewer runs in a child of this program
// (ShellPictureChild).

#include "kydChildSteps.h"
#include "kydSampleColours.h"
#include "kydViewerLook.h"

#include "controlcenter/panels/KydExportSettingsPanel.h"
#include "viewer/illustrate/IllustrateToolType.h"
#include "viewer/illustrate/ToolBarWidget.h"
#include "viewer/mainwindow/MainWidget.h"
#include "viewer/shell/IllustrateWorkFlow.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/analysis/kydSceneGraphAnalyzer.h"
#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/selection/oxDMSelection.h"
#include "platform/wm4/Wm4Box3.h"
#include "platform/wm4/Wm4Vector4.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/nodes/oxNode.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtGui/QWindow>
#include <QtOpenGL/QGLWidget>
#include <QtTest/QTest>
#include <QtWidgets/QGraphicsView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QUndoStack>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kyd::test {
namespace {

using Vec3 = Wm4::Vector3<float>;

// ---- the child side -------------------------------------------------------

const ox::oxCamera* viewCamera(PluginManager& app)
{
    oxDMRenderer* renderer = app.getDMRenderer();
    ox::oxEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
    return engine ? engine->getCamera() : nullptr;
}

// The largest |x| or |y| of the model's bounding-box corners in the
// camera's normalised device coordinates: at most 1 inside the view.
float widestCornerSeen(PluginManager& app)
{
    const ox::oxCamera* camera = viewCamera(app);
    const ox::oxNode* root = app.getDMRenderer() ? app.getDMRenderer()->getModelRoot() : nullptr;
    Wm4::Box3<float> box;
    if (!camera || !root || !root->getWorldBound().getBBox(box))
        return 1e9f;
    float widest = 0.0f;
    for (int corner = 0; corner < 8; ++corner) {
        Vec3 p = box.Center;
        for (int axis = 0; axis < 3; ++axis)
            p += box.Axis[axis] * (((corner >> axis) & 1) ? box.Extent[axis] : -box.Extent[axis]);
        const Wm4::Vector4<float> clip = Wm4::Vector4<float>(p.X(), p.Y(), p.Z(), 1.0f) * camera->getViewProjection();
        if (!(clip.W() > 0.0f))
            return 1e9f;
        widest = std::max({widest, std::fabs(clip.X() / clip.W()), std::fabs(clip.Y() / clip.W())});
    }
    return widest;
}

bool samePixel(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
           std::abs(qBlue(a) - qBlue(b)) <= 2;
}

// An orange pixel deep inside an orange area: a bracket, not a bolt.
QPoint bracketPixel(const QImage& image)
{
    constexpr int r = 5;
    for (int y = r; y < image.height() - r; ++y)
        for (int x = r; x < image.width() - r; ++x) {
            bool all = true;
            for (int dy = -r; dy <= r && all; ++dy)
                for (int dx = -r; dx <= r && all; ++dx)
                    all = sampleColour(image.pixel(x + dx, y + dy)) == SampleColour::Orange;
            if (all)
                return {x, y};
        }
    return {-1, -1};
}

// The pixels where two pictures differ, grown by `grow` pixels: the outline
// of what changed between them, its anti-aliased edge included.
std::vector<bool> changedOutline(const QImage& a, const QImage& b, int grow)
{
    const int w = a.width(), h = a.height();
    std::vector<bool> area(std::size_t(w) * std::size_t(h), false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!samePixel(a.pixel(x, y), b.pixel(x, y)))
                for (int dy = -grow; dy <= grow; ++dy)
                    for (int dx = -grow; dx <= grow; ++dx)
                        if (x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h)
                            area[std::size_t(y + dy) * std::size_t(w) + std::size_t(x + dx)] = true;
    return area;
}

void addFitSteps(ChildSteps& s, PluginManager& app)
{
    struct Shape {
        const char* name;
        int width;
        int height;
    };
    static const Shape shapes[] = {{"16:9", 1280, 720}, {"4:3", 960, 720}, {"9:16", 720, 1280}};
    struct View {
        const char* name;
        Vec3 direction;
    };
    static const View views[] = {{"front", Vec3(0.0f, 1.0f, 0.0f)},
                                 {"side", Vec3(-1.0f, 0.0f, 0.0f)},
                                 {"top", Vec3(0.0f, 0.0f, -1.0f)},
                                 {"oblique", Vec3(1.0f, 1.0f, -1.0f) / std::sqrt(3.0f)}};
    for (const Shape& shape : shapes) {
        s.add(QStringLiteral("shape %1").arg(QLatin1String(shape.name)), [&s, &shape] {
            // The main window grows by what the 3D view must grow.
            QWidget* view = s.viewport();
            QWidget* window = view->window();
            const QSize wanted(shape.width, shape.height);
            // A window that cannot take the size shows in the shape the
            // parent checks.
            static int tries = 0;
            if (view->size() == wanted || ++tries % 30 == 0)
                return true;
            window->resize(window->size() + wanted - view->size());
            return false;
        });
        for (const View& view : views) {
            const QString name = QStringLiteral("%1 %2").arg(QLatin1String(shape.name), QLatin1String(view.name));
            s.add(name + QStringLiteral(" placed"), [&app, &view] {
                KydNavigationManager* navigation = app.getNavigationManager();
                if (!navigation || navigation->isMoving())
                    return false;
                const ox::oxNode* root = app.getDMRenderer()->getModelRoot();
                const Vec3 centre = root->getWorldBound().getCenter();
                // Far off and looking along the view's direction: Space has
                // to bring the model in.
                navigation->moveToFrame(centre - view.direction * (10.0f * root->getWorldBound().getRadius()), centre,
                                        0);
                return true;
            });
            s.add(name + QStringLiteral(" fit"), [&app, &s] {
                if (app.getNavigationManager()->isMoving())
                    return false;
                s.type(Qt::Key_Space);
                return true;
            });
            s.add(name + QStringLiteral(" fitted"), [&app, &s, &shape, &view, name] {
                QImage picture;
                // The fit is queued, then moves for half a second.
                if (app.getNavigationManager()->isMoving() || !s.settled(picture))
                    return false;
                const ox::oxCamera* camera = viewCamera(app);
                const QSize size = s.viewport()->size();
                childReport(QStringLiteral("fit"), QStringLiteral("%1|%2|%3|%4|%5")
                                                       .arg(name)
                                                       .arg(widestCornerSeen(app))
                                                       .arg(double(size.width()) / double(size.height()))
                                                       .arg(double(shape.width) / double(shape.height))
                                                       .arg(camera ? camera->GetRMax() / camera->GetUMax() : 0.0f));
                if (!childEnv("KYD_PICTURE_DUMP").isEmpty())
                    picture.save(childEnv("KYD_PICTURE_DUMP") +
                                 QStringLiteral("/fit-%1-%2.png").arg(shape.width).arg(QLatin1String(view.name)));
                return true;
            });
        }
    }
}

void addGhostSteps(ChildSteps& s, PluginManager& app)
{
    static QImage before, behind, ghosted;
    static QPoint at;
    s.add(QStringLiteral("front view"), [&app, &s] {
        KydNavigationManager* navigation = app.getNavigationManager();
        if (!navigation || navigation->isMoving())
            return false;
        const Vec3 centre = app.getDMRenderer()->getModelRoot()->getWorldBound().getCenter();
        navigation->moveToFrame(centre - Vec3(0.0f, 400.0f, 0.0f), centre, 0);
        // The highlight pulses; frozen, two grabs of it agree.
        if (kydMaterialManager* materials = app.getMaterialManager())
            materials->setPulseEnabled(false);
        return true;
    });
    s.add(QStringLiteral("front fit"), [&app, &s] {
        if (app.getNavigationManager()->isMoving())
            return false;
        s.type(Qt::Key_Space);
        return true;
    });
    s.add(QStringLiteral("before"), [&app, &s] {
        if (app.getNavigationManager()->isMoving() || !s.settled(before))
            return false;
        at = bracketPixel(before);
        childReport(QStringLiteral("clickAt"), QStringLiteral("%1,%2").arg(at.x()).arg(at.y()));
        if (at.x() < 0)
            return true;
        QTest::mouseClick(s.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        return true;
    });
    s.add(QStringLiteral("selected, hidden"), [&app] {
        if (app.getSelection().isEmpty())
            return false;
        // What lies behind the bracket: the same view with the bracket hidden.
        if (kydAction* hide = app.getActionManager()->getActionByName(QStringLiteral("QuickHideAction")))
            hide->trigger();
        return true;
    });
    s.add(QStringLiteral("behind"), [&app, &s] {
        QImage picture;
        if (!s.settled(picture) || picture == before)
            return false;
        behind = picture;
        app.getUndoStack()->undo();
        return true;
    });
    s.add(QStringLiteral("shown again"), [&app, &s] {
        QImage picture;
        if (!s.settled(picture) || picture == behind)
            return false;
        if (app.getSelection().isEmpty())
            QTest::mouseClick(s.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        return true;
    });
    s.add(QStringLiteral("selected again"), [&app, &s] {
        if (app.getSelection().isEmpty())
            return false;
        s.type(Qt::Key_G);
        return true;
    });
    s.add(QStringLiteral("unselected"), [&app] {
        // A selected instance is drawn highlighted, never as a ghost.
        app.editSelection().clearSelection();
        return true;
    });
    s.add(QStringLiteral("ghosted"), [&app, &s] {
        QImage picture;
        const oxDMRenderer* renderer = app.getDMRenderer();
        if (!app.getSelection().isEmpty() || !renderer ||
            renderer->getSceneGraphAnalyzer().getStatistics().selectedInstanceCount != 0 || !s.settled(picture) ||
            picture == before)
            return false;
        ghosted = picture;
        if (!childEnv("KYD_PICTURE_DUMP").isEmpty())
            for (const auto& [name, image] :
                 {std::pair{"before", &before}, std::pair{"behind", &behind}, std::pair{"ghosted", &ghosted}})
                image->save(childEnv("KYD_PICTURE_DUMP") + QStringLiteral("/%1.png").arg(QLatin1String(name)));
        // The bracket's outline: where hiding it changed the picture.
        const std::vector<bool> bracket = changedOutline(before, behind, 2);
        qint64 outside = 0, changedOutside = 0, inside = 0, asBefore = 0, asBehind = 0;
        // Translucency: on one face of the bracket (one lit colour before),
        // what lies behind shows through as a difference in the ghost.
        QMap<QRgb, QMap<QRgb, std::pair<qint64, double>>> faces;
        for (int y = 0; y < ghosted.height(); ++y)
            for (int x = 0; x < ghosted.width(); ++x) {
                const QRgb g = ghosted.pixel(x, y), b = before.pixel(x, y), h = behind.pixel(x, y);
                if (!bracket[std::size_t(y) * std::size_t(ghosted.width()) + std::size_t(x)]) {
                    ++outside;
                    changedOutside += samePixel(g, b) ? 0 : 1;
                    continue;
                }
                if (samePixel(b, h))
                    continue;
                ++inside;
                asBefore += samePixel(g, b) ? 1 : 0;
                asBehind += samePixel(g, h) ? 1 : 0;
                auto& entry = faces[b][h];
                ++entry.first;
                entry.second += qBlue(g) - qRed(g);
            }
        childReport(QStringLiteral("outsidePixels"), QString::number(outside));
        childReport(QStringLiteral("changedOutside"), QString::number(changedOutside));
        childReport(QStringLiteral("insidePixels"), QString::number(inside));
        childReport(QStringLiteral("insideAsBefore"), QString::number(asBefore));
        childReport(QStringLiteral("insideAsBehind"), QString::number(asBehind));
        // The largest face seen over the two most frequent backgrounds: the
        // ghost's hue over each follows what lies behind.
        qint64 largest = 0;
        QMap<QRgb, std::pair<qint64, double>> face;
        for (auto it = faces.begin(); it != faces.end(); ++it) {
            qint64 count = 0;
            for (const auto& entry : it.value())
                count += entry.first;
            if (count > largest) {
                largest = count;
                face = it.value();
            }
        }
        std::vector<std::pair<qint64, QRgb>> backgrounds;
        for (auto it = face.begin(); it != face.end(); ++it)
            backgrounds.emplace_back(it.value().first, it.key());
        std::sort(backgrounds.rbegin(), backgrounds.rend());
        if (backgrounds.size() >= 2) {
            const QRgb first = backgrounds[0].second, second = backgrounds[1].second;
            const double ghostDifference =
                face[first].second / double(face[first].first) - face[second].second / double(face[second].first);
            const double behindDifference = double(qBlue(first) - qRed(first)) - double(qBlue(second) - qRed(second));
            childReport(QStringLiteral("throughGhost"), QString::number(ghostDifference));
            childReport(QStringLiteral("throughBehind"), QString::number(behindDifference));
        }
        if (kydAction* quit = app.getActionManager()->getActionByName(QStringLiteral("Quit")))
            QTimer::singleShot(0, quit, &QAction::trigger);
        return true;
    });
}

// The vector tab's preview as the user opens it: the Export tool, the VEC
// tab, PREVIEW; the drawing the engine then shows, framed to the page.
void addVectorPreviewSteps(ChildSteps& s, PluginManager& app, ViewerApp& controller)
{
    s.add(QStringLiteral("front view"), [&app] {
        KydNavigationManager* navigation = app.getNavigationManager();
        if (!navigation || navigation->isMoving())
            return false;
        const Vec3 centre = app.getDMRenderer()->getModelRoot()->getWorldBound().getCenter();
        navigation->moveToFrame(centre - Vec3(0.0f, 400.0f, 0.0f), centre, 0);
        return true;
    });
    s.add(QStringLiteral("front fit"), [&app, &s] {
        if (app.getNavigationManager()->isMoving())
            return false;
        s.type(Qt::Key_Space);
        return true;
    });
    s.add(QStringLiteral("preview asked"), [&app, &controller] {
        if (app.getNavigationManager()->isMoving() || !controller.getIllustrateWorkFlow())
            return false;
        ToolBarWidget* bar = controller.getIllustrateWorkFlow()->getToolBar();
        bar->setActiveTool(IllustrateToolExport);
        KydExportSettingsPanel* panel = bar->getExportSettingsPanel();
        auto* tab = panel ? panel->findChild<QPushButton*>(QStringLiteral("mSettingVecPushButton")) : nullptr;
        auto* preview = panel ? panel->findChild<QPushButton*>(QStringLiteral("previewVECButton")) : nullptr;
        if (!tab || !preview)
            return false;
        tab->click();
        preview->click();
        // The centre-of-interest marker the fit showed goes at a timer's
        // whim: the picture is taken without it.
        app.getNavigationManager()->hideTargetCOI();
        return true;
    });
    s.add(QStringLiteral("preview drawn"), [&app, &s] {
        static int stable = 0;
        QImage picture;
        const AppStatus status = app.getApplicationStatus();
        // The drawing comes from the worker thread: until it is shown the
        // view still paints the shaded model, whose blue and orange the
        // drawing has none of; then several settled looks.
        if (!s.settled(picture))
            return false;
        // Above the banner and the axes, which have blue of their own.
        const SampleColours shaded = countSampleColours(picture.copy(0, 0, picture.width(), picture.height() * 4 / 5));
        if (shaded.blue + shaded.orange > 0) {
            stable = 0;
            return false;
        }
        if (++stable < 5)
            return false;
        childReport(QStringLiteral("status"),
                    QStringLiteral("%1 %2").arg(int(status.type)).arg(QString::fromStdString(status.message)));
        childReport(QStringLiteral("aspect"), QString::number(double(picture.width()) / double(picture.height())));
        // The drawing's own strokes, above the banner: the reference's
        // tolerance alone would let thin lines go missing.
        int dark = 0;
        for (int y = 0; y < picture.height() * 4 / 5; ++y)
            for (int x = 0; x < picture.width(); ++x)
                dark += qGray(picture.pixel(x, y)) < 96 ? 1 : 0;
        childReport(QStringLiteral("dark"), QString::number(dark));
        const ::testing::AssertionResult looks = LooksAsReviewed(picture, "vector_preview_sample.png");
        childReport(QStringLiteral("looks"),
                    looks ? QStringLiteral("reviewed") : QString::fromStdString(looks.message()));
        if (!childEnv("KYD_PICTURE_DUMP").isEmpty())
            picture.save(childEnv("KYD_PICTURE_DUMP") + QStringLiteral("/vector-preview.png"));
        return true;
    });
    s.add(QStringLiteral("quit"), [&app] {
        if (kydAction* quit = app.getActionManager()->getActionByName(QStringLiteral("Quit")))
            QTimer::singleShot(0, quit, &QAction::trigger);
        return true;
    });
}

TEST(ShellPictureChild, Run)
{
    if (qEnvironmentVariableIsEmpty("KYD_TEST_RESULT"))
        GTEST_SKIP() << "only run as a child of the picture test";
    static std::unique_ptr<ChildSteps> steps;
    KydStartupHooks hooks;
    hooks.applicationCreated = [](PluginManager& app) {
        answerBoxes();
        skipSplashWait(app);
    };
    hooks.beforeEventLoop = [](PluginManager& app, ViewerApp& controller) {
        steps = std::make_unique<ChildSteps>(app, 200000);
        ChildSteps& s = *steps;
        s.add(QStringLiteral("loaded"), [&s] {
            QImage picture;
            return s.showsTheSample(picture);
        });
        if (childEnv("KYD_PICTURE_PART") == QLatin1String("framing")) {
            addFitSteps(s, app);
            s.add(QStringLiteral("quit"), [&app] {
                if (kydAction* quit = app.getActionManager()->getActionByName(QStringLiteral("Quit")))
                    QTimer::singleShot(0, quit, &QAction::trigger);
                return true;
            });
        } else if (childEnv("KYD_PICTURE_PART") == QLatin1String("vector")) {
            addVectorPreviewSteps(s, app, controller);
        } else {
            addGhostSteps(s, app);
        }
        s.start();
    };
    setStartupHooks(hooks);
    launchAndExit([] { steps.reset(); });
}

// ---- the parent side ------------------------------------------------------

class ShellLaunchTestPicture : public ShellLaunchTest {
protected:
    ChildRun run(const char* part)
    {
        sample("mtl");
        const QString model = sample("obj");
        presetWindowSize(1280, 800);
        return runChild({{"KYD_PICTURE_PART", QString::fromLatin1(part)}, {"KYD_TEST_ANSWER", "DISCARD"}}, {model},
                        QString(), 240000 * kChildSlowdown, QStringLiteral("ShellPictureChild.Run"));
    }
};

// Straight-on views once fitted the box's faces exactly to the view's
// edges, so that the plate and the parts on it ran off both sides.
// KYD_PICTURE_DUMP names a folder for the pictures.
TEST_F(ShellLaunchTestPicture, SpaceFitsTheWholeModelInEveryViewAndShape)
{
    const ChildRun result = run("framing");
    ASSERT_FALSE(result.values.contains(QStringLiteral("stuck"))) << result.all();
    const QStringList fits = result.values.values(QStringLiteral("fit"));
    EXPECT_EQ(fits.size(), 12) << result.all();
    for (const QString& fit : fits) {
        const QStringList field = fit.split(QLatin1Char('|'));
        ASSERT_EQ(field.size(), 5) << fit.toStdString();
        const std::string name = field[0].toStdString();
        EXPECT_NEAR(field[2].toDouble(), field[3].toDouble(), 0.02) << name << ": the view has the shape asked for";
        EXPECT_NEAR(field[4].toDouble(), field[2].toDouble(), 0.02) << name << ": the camera has the view's shape";
        EXPECT_LE(field[1].toDouble(), 0.95) << name << ": every corner inside the view, with a margin";
        EXPECT_GE(field[1].toDouble(), 0.6) << name << ": and the model not lost in it";
    }
    EXPECT_EQ(result.exitCode, 0);
}

// The ghost layer once washed out and showed through everything above a
// line across the view, and streaked the plate.
TEST_F(ShellLaunchTestPicture, AGhostedBracketIsTranslucentAndNothingElseChanges)
{
    const ChildRun result = run("ghost");
    ASSERT_FALSE(result.values.contains(QStringLiteral("stuck"))) << result.all();
    ASSERT_GT(result.number("insidePixels"), 500) << result.all();
    EXPECT_LE(result.number("changedOutside"), result.number("outsidePixels") * 0.0005)
        << "pixels outside the ghosted bracket changed";
    EXPECT_LE(result.number("insideAsBefore"), result.number("insidePixels") * 0.05)
        << "the bracket is no longer opaque";
    // Its thin edges may blend to what lies behind within a level.
    EXPECT_LE(result.number("insideAsBehind"), result.number("insidePixels") * 0.1) << "but it still shows";
    // Over two backgrounds of different hue the same face of the ghost
    // differs the same way: what lies behind shows through.
    ASSERT_TRUE(result.values.contains(QStringLiteral("throughGhost"))) << result.all();
    const double ghost = result.number("throughGhost");
    EXPECT_GT(std::fabs(result.number("throughBehind")), 20.0) << result.all();
    EXPECT_GT(ghost * result.number("throughBehind"), 0.0) << result.all();
    EXPECT_GT(std::fabs(ghost), std::fabs(result.number("throughBehind")) * 0.2) << result.all();
    EXPECT_EQ(result.exitCode, 0);
}

// The vector preview: the hidden-line drawing of the sample the engine
// shows in a view framed to the A4 landscape page, under the preview status.
TEST_F(ShellLaunchTestPicture, TheVectorPreviewShowsTheDrawingFramedToThePage)
{
    const ChildRun result = run("vector");
    ASSERT_FALSE(result.values.contains(QStringLiteral("stuck"))) << result.all();
    EXPECT_EQ(result.values.value(QStringLiteral("status")), QStringLiteral("5 VEC")) << result.all();
    EXPECT_NEAR(result.number("aspect"), 297.0 / 210.0, 0.01) << result.all();
    EXPECT_GT(result.number("dark"), 2000) << result.all();
    EXPECT_EQ(result.values.value(QStringLiteral("looks")), QStringLiteral("reviewed")) << result.all();
    EXPECT_EQ(result.exitCode, 0);
}

} // namespace
} // namespace kyd::test
