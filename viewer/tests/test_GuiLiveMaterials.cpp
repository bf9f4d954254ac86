// A material changed while the viewer shows the model, in the running viewer
// with its OpenGL engine: the material descriptions were read through the
// material XML driver the start registered, the engine's frames run the
// material manager (its GPU table exists only then), and a paint
// changed through the application shows in the next frames. The viewer runs
// in a child of this program (ShellLiveMaterialsChild).

#include "kydChildSteps.h"
#include "kydSampleColours.h"

#include "viewer/mainwindow/MainWidget.h"
#include "viewer/shell/ViewerApp.h"

#include "drivers/txtdrivers/oxMaterialDriver.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMaterialManager.h"
#include "scenegraph/states/oxMaterialState.h"

#include <QtGui/QColor>
#include <QtGui/QImage>

#include <memory>

namespace kyd::test {
namespace {

// ---- the child side -------------------------------------------------------

bool isGreen(QRgb pixel)
{
    // Lighting darkens a paint but keeps its hue and saturation roughly constant, so the hue
    // window is narrow and the value floor low. The test's paint (0.1, 0.75, 0.15) has a hue near
    // 125, a saturation near 221 and a value near 191, and still passes at a quarter of that
    // brightness. Greys fail on saturation.
    const QColor colour(pixel);
    return colour.hsvSaturation() >= 90 && colour.value() >= 40 && colour.hsvHue() >= 90 && colour.hsvHue() <= 150;
}

int countGreen(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += isGreen(image.pixel(x, y)) ? 1 : 0;
    return count;
}

// The view material painted orange in the sample.
MaterialId orangeMaterial(const kydMaterialManager& materials)
{
    std::vector<MaterialId> ids;
    materials.getViewMaterialIds(ids);
    for (const MaterialId id : ids) {
        // QColor::fromRgbF takes components from 0 to 1, hence the clamping. No minimum value is
        // asked for here, because this is the stored diffuse colour and not a lit pixel. The first
        // match wins: (1, 0.5, 0), for instance, has hue 30.
        const Wm4::ColorRGB& diffuse = materials.getViewDiffuseColor(id);
        const QColor colour = QColor::fromRgbF(qBound(0.0f, diffuse.R(), 1.0f), qBound(0.0f, diffuse.G(), 1.0f),
                                               qBound(0.0f, diffuse.B(), 1.0f));
        if (colour.hsvSaturation() >= 90 && colour.hsvHue() >= 15 && colour.hsvHue() <= 45)
            return id;
    }
    return MaterialId::null;
}

int materialDrivers()
{
    int count = 0;
    // The cast counts drivers of this one type, so the parent's check for exactly 1 fails on a
    // second registration as well as on a missing one.
    for (ox::oxCoreMaterialDriver* driver : ox::oxIoManager::get().getMaterialManager().getDrivers())
        count += dynamic_cast<ox::oxMaterialDriver*>(driver) ? 1 : 0;
    return count;
}

TEST(ShellLiveMaterialsChild, Run)
{
    // In an ordinary run of the test program the variable is unset, and the viewer must not start
    // inside that process.
    if (qEnvironmentVariableIsEmpty("KYD_TEST_RESULT"))
        GTEST_SKIP() << "only run as a child of the live materials test";
    // Static because the steps run from the event loop, after the hook that creates them has
    // returned; the callback given to launchAndExit releases them.
    static std::unique_ptr<ChildSteps> steps;
    KydStartupHooks hooks;
    hooks.applicationCreated = [](PluginManager& app) {
        answerBoxes();
        skipSplashWait(app);
    };
    hooks.beforeEventLoop = [](PluginManager& app, ViewerApp&) {
        steps = std::make_unique<ChildSteps>(app, 100000);
        ChildSteps& s = *steps;
        // Shared by the two steps, which outlive this hook's scope, so ordinary locals would
        // dangle.
        static QImage before, after;
        static MaterialId orange;
        s.add("loaded", [&app, &s] {
            oxDMManager* manager = app.getDMManager();
            // The picture is asked for last, once an instance exists and the application status is
            // back to its default.
            if (!manager || manager->getNbInstances() == 0 || !(app.getApplicationStatus() == AppStatus()) ||
                !s.settled(before))
                return false;
            const SampleColours counts = countSampleColours(before);
            // One percent of the picture must be orange, 4800 pixels at 800 by 600, so that a
            // frame without the model isn't taken as the starting state.
            if (counts.orange < before.width() * before.height() / 100)
                return false;
            kydMaterialManager* materials = app.getMaterialManager();
            childReport(QStringLiteral("materialDrivers"), QString::number(materialDrivers()));
            childReport(QStringLiteral("gpuTable"), QString::number(materials->getGPUTextureBuffer() != nullptr));
            childReport(QStringLiteral("pixels"), QString::number(before.width() * before.height()));
            childReport(QStringLiteral("orangeBefore"), QString::number(counts.orange));
            childReport(QStringLiteral("greenBefore"), QString::number(countGreen(before)));
            orange = orangeMaterial(*materials);
            childReport(QStringLiteral("orangeMaterial"), QString::number(orange.id));
            // Ending the step here leaves "changed" unreported; the parent's check on
            // "orangeMaterial" tells why.
            if (orange == MaterialId::null)
                return true;
            // The getters return const pointers while the change action takes mutable ones. Only
            // the clone is edited below, so the old state still describes the orange paint when it
            // is passed as such.
            ox::oxMaterialState* old = const_cast<ox::oxMaterialState*>(materials->getViewMaterialState(orange));
            ox::oxTextureState* texture = const_cast<ox::oxTextureState*>(materials->getViewTextureState(orange));
            ox::oxRttiInterface* copy = nullptr;
            if (!old || !old->Clone(copy) || !copy)
                return true;
            ox::oxPointer<ox::oxMaterialState> green = static_cast<ox::oxMaterialState*>(copy);
            green->setDiffuse(Wm4::ColorRGB(0.1f, 0.75f, 0.15f));
            const QString name = materials->getViewMaterialName(orange);
            const int type = materials->getViewMaterialType(orange);
            // Name, texture and type are the same on the old and the new side, which leaves the
            // diffuse colour as the only difference.
            childReport(QStringLiteral("changed"),
                        QString::number(app.actionChangeMaterial(orange, name, old, texture, type, name,
                                                                 green.get(), texture, type)));
            return true;
        });
        s.add("recoloured", [&s] {
            // Half a percent of green is enough to go on, the same share the parent checks
            // against.
            if (!s.settled(after) || countGreen(after) < after.width() * after.height() / 200)
                return false;
            childReport(QStringLiteral("orangeAfter"), QString::number(countSampleColours(after).orange));
            childReport(QStringLiteral("greenAfter"), QString::number(countGreen(after)));
            // Posted to the event loop, so this step returns before the loop is told to quit.
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            return true;
        });
        s.start();
    };
    // The hooks must be in place before the launch, which runs the viewer.
    setStartupHooks(hooks);
    launchAndExit([] { steps.reset(); });
}

// ---- the parent side ------------------------------------------------------

class ShellLaunchTestLiveMaterials : public ShellLaunchTest {};

TEST_F(ShellLaunchTestLiveMaterials, AChangedPaintShowsInTheRunningViewer)
{
    // Called for its effect alone: an OBJ model keeps its materials in a separate MTL file, and
    // only the model's path goes to the child.
    sample("mtl");
    const QString model = sample("obj");
    presetWindowSize(1024, 700);
    // The last argument has to match the child test's suite and name. Keep this time limit above
    // the 100000 given to ChildSteps.
    const ChildRun run = runChild({{"KYD_TEST_ANSWER", "DISCARD"}}, {model}, QString(), 120000 * kChildSlowdown,
                                  QStringLiteral("ShellLiveMaterialsChild.Run"));
    // Checked first, since a child that got stuck may lack the values read below.
    ASSERT_FALSE(run.values.contains(QStringLiteral("stuck"))) << run.all();
    EXPECT_EQ(run.number("materialDrivers"), 1) << "the material descriptions have their reader";
    EXPECT_EQ(run.number("gpuTable"), 1) << "the frames run the material manager";
    ASSERT_GT(run.number("orangeMaterial"), 0) << run.all();
    EXPECT_EQ(run.number("changed"), 1);
    EXPECT_GT(run.number("greenAfter"), run.number("pixels") / 200) << "the new paint shows";
    // Relative to the first picture: 20000 orange pixels before allow fewer than 1000 after, which
    // leaves room for a few stray ones.
    EXPECT_LT(run.number("orangeAfter"), run.number("orangeBefore") * 0.05) << "the old one is gone";
    EXPECT_EQ(run.value("exit"), QStringLiteral("0"));
}

} // namespace
} // namespace kyd::test
