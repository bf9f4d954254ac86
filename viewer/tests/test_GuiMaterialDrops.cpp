// Material rows dropped on parts of the running viewer: the pointer is moved
// by xdotool as a user's hand would, so the drag goes through the window
// system's drag and drop, the 3D view picks the part under the drop and the
// material is applied through the undo stack. The viewer runs in a child of
// this program (ShellMaterialDropsChild).

#include "kydChildSteps.h"

#include "viewer/illustrate/IllustrateToolType.h"
#include "viewer/illustrate/ToolBarWidget.h"
#include "viewer/materials/KydMaterialEditorWidget.h"
#include "viewer/materials/KydMaterialWidget.h"
#include "viewer/materials/KydMaterialWidgetModel.h"
#include "viewer/materials/oxFlowLayoutWidgetInfinite.h"
#include "viewer/shell/IllustrateWorkFlow.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/materials/kydMaterialManager.h"
#include "kernel/selection/oxDMSelection.h"

#include <QtCore/QMimeData>
#include <QtCore/QProcess>
#include <QtGui/QDrag>
#include <QtGui/QDropEvent>
#include <QtWidgets/QUndoStack>

#include <map>
#include <memory>

namespace kyd::test {
namespace {

// ---- the child side -------------------------------------------------------

// A window that starts a drag of the bytes it holds as a material id, as a
// row would, whatever they are.
class CraftedMaterialSource : public QWidget {
public:
    // Frameless, so the 60 x 60 pixels are all widget and a press at (30, 30) lands in its middle;
    // staying on top keeps other windows from covering the spot the pointer presses.
    CraftedMaterialSource() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        // Showing the source must not take the activation away from the viewer's window in the
        // middle of the run.
        setAttribute(Qt::WA_ShowWithoutActivating);
        resize(60, 60);
        setStyleSheet(QStringLiteral("background: black;"));
    }
    // Read when the drag begins, so a step sets it before it moves the pointer.
    QByteArray bytes;

protected:
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // There is no minimum distance: the first move with the left button held starts the drag,
        // while moves on the way to the window do nothing.
        if (!(event->buttons() & Qt::LeftButton))
            return;
        // The widget is the drag's source object, so a drop in the viewer can see that it came
        // from the same program.
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        // The bytes go in unchecked under the type the viewer takes for a material id; judging
        // them is left to the receiving side.
        mime->setData(QStringLiteral("application/kydMaterial.MaterialId"), bytes);
        drag->setMimeData(mime);
        (void)drag->exec(Qt::CopyAction);
    }
};

// The viewport pixel of a paint nearest to the middle of all its pixels.
QPoint middleOf(const QImage& image, SampleColour paint)
{
    // 64 bits, because the sums outgrow an int on a large picture: 2560 x 1440 pixels of one paint
    // add up to about 4.7 thousand million for x.
    qint64 sx = 0, sy = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (sampleColour(image.pixel(x, y)) == paint) {
                sx += x;
                sy += y;
                ++n;
            }
    // Without a pixel of the paint there is nothing to divide by; the null point (0, 0) stands for
    // "not found".
    if (!n)
        return {};
    // The mean can lie on another colour, as with a ring or two separate patches, so the second
    // pass looks for the pixel of the paint closest to it.
    const QPoint centre(int(sx / n), int(sy / n));
    QPoint best;
    int bestDistance = INT_MAX;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (sampleColour(image.pixel(x, y)) == paint) {
                const int distance = (QPoint(x, y) - centre).manhattanLength();
                // Strictly less, so the first pixel in reading order wins a tie: with the paint at
                // x = 0 and x = 10 of one row the mean is 5, both are 5 away, and x = 0 is
                // returned.
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = QPoint(x, y);
                }
            }
    return best;
}

// The first view material whose diffuse colour is clearly coloured and has its hue within both
// limits, ends included; null when none fits. A diffuse of (1, 0.5, 0) has hue 30 and so fits 15
// to 45.
MaterialId materialPainted(const kydMaterialManager& materials, int hueLow, int hueHigh)
{
    std::vector<MaterialId> ids;
    materials.getViewMaterialIds(ids);
    for (const MaterialId id : ids) {
        const Wm4::ColorRGB& diffuse = materials.getViewDiffuseColor(id);
        // Clamped because QColor expects each channel between 0 and 1, while a material's colour
        // may go beyond that.
        const QColor colour = QColor::fromRgbF(qBound(0.0f, diffuse.R(), 1.0f), qBound(0.0f, diffuse.G(), 1.0f),
                                               qBound(0.0f, diffuse.B(), 1.0f));
        if (colour.hsvSaturation() >= 90 && colour.hsvHue() >= hueLow && colour.hsvHue() <= hueHigh)
            return id;
    }
    return MaterialId::null;
}

// What the steps hand on to each other. Each check compares the present state with before and
// undoSteps, so both are taken anew before the action that is to be measured.
struct DropSession {
    PluginManager* app = nullptr;
    KydMaterialEditorWidget* editor = nullptr;
    // In the viewport's own coordinates; the drags map it to the screen when they start, the event
    // sent directly uses it as it is.
    QPoint targetPoint;
    MaterialId orange, blue, fresh;
    // Material id by instance id, as materialsNow() gave it at the last snapshot.
    std::map<uint32_t, uint32_t> before;
    int undoSteps = 0;
    oxDMInstanceId target;
    std::unique_ptr<CraftedMaterialSource> source;
    // A lenient number parser would read " 2" and "+2" as 2, and 4294967296 cut to 32 bits becomes
    // 0, so these catch a conversion that is not strict.
    std::vector<QByteArray> crafted{"1a", "4294967296", " 2", "999999", "+2"};
    size_t craftedIndex = 0;
    // Zero until the first crafted drag, which therefore starts without a wait; later also the
    // start of the wait after the directly sent drop.
    qint64 craftedStart = 0;

    std::map<uint32_t, uint32_t> materialsNow() const
    {
        std::map<uint32_t, uint32_t> map;
        const kydMaterialManager* materials = app->getMaterialManager();
        // Instance ids are counted from 1; 0 is left out.
        for (uint32_t id = 1; id < app->getDMManager()->getNbInstances(); ++id)
            map[id] = materials->getViewMaterialIdFromInstance(oxDMInstanceId(id)).id;
        return map;
    }
    // The instances whose material differs from the snapshot, in ascending order of id. The
    // snapshot must know every present instance, since at() throws for a missing one.
    std::vector<uint32_t> changed() const
    {
        std::vector<uint32_t> ids;
        for (const auto& [instance, material] : materialsNow())
            if (before.at(instance) != material)
                ids.push_back(instance);
        return ids;
    }
    QUndoStack* stack() const { return app->getViewerApp()->getUndoStack(); }
    // A screen position for the pointer, or the null point when the row is missing, hidden or
    // hardly in view; the steps take null as "try again later".
    QPoint rowCentre(MaterialId id) const
    {
        // The middle of what the list shows of the row: a short panel may
        // show only part of it.
        QWidget* viewport = editor->getScrollArea()->viewport();
        for (KydMaterialWidget* row : editor->getGrid()->itemWidgets())
            if (row->isVisible() && row->getModel() && row->getModel()->getMaterialId() == id) {
                // A row scrolled partly out has a negative top here. One 30 pixels high at -12 is
                // cut to the 18 that show, and its middle is y = 8.
                const QRect shown =
                    QRect(row->mapTo(viewport, QPoint()), row->size()).intersected(viewport->rect());
                // A sliver is too easily missed by the pointer: the same row at -22 shows 8 pixels
                // and counts as not there.
                if (shown.height() < 10)
                    return {};
                return viewport->mapToGlobal(QPoint(shown.left() + shown.width() / 3, shown.center().y()));
            }
        return {};
    }
};

// Prepares the steps in the startup hooks and then runs the viewer. A step that returns false is
// asked again, one that returns true gives way to the next, so a step must not repeat its action
// while it waits.
TEST(ShellMaterialDropsChild, Run)
{
    // In an ordinary run of the suite no parent has set this variable, and the viewer must not be
    // started.
    if (qEnvironmentVariableIsEmpty("KYD_TEST_RESULT"))
        GTEST_SKIP() << "only run as a child of the material drop test";
    // Static, because the steps run after the hook that adds them has returned, and their lambdas
    // reach both objects without capturing them.
    static std::unique_ptr<ChildSteps> steps;
    static DropSession session;
    KydStartupHooks hooks;
    hooks.applicationCreated = [](PluginManager& app) {
        answerBoxes();
        skipSplashWait(app);
    };
    hooks.beforeEventLoop = [](PluginManager& app, ViewerApp&) {
        steps = std::make_unique<ChildSteps>(app, 90000);
        ChildSteps& s = *steps;
        session.app = &app;
        // The undo count tells whether a drop was applied before the run stalled, the cursor where
        // the last drag left the pointer.
        s.onStuck([] {
            childReport(QStringLiteral("stackAtStuck"), QString::number(session.stack()->count()));
            childReport(QStringLiteral("cursorAtStuck"),
                        QStringLiteral("%1,%2").arg(QCursor::pos().x()).arg(QCursor::pos().y()));
        });
        s.add("loaded", [&app, &s] {
            static QImage picture;
            if (!s.showsTheSample(picture))
                return false;
            // Taken once, from the picture that first shows the sample; every later drop aims at
            // this same spot.
            session.targetPoint = middleOf(picture, SampleColour::Blue);
            app.setActiveTool(IllustrateToolMaterials);
            // The cast gives null for a widget of another type, which is reported as editor 0 and
            // ends the run below.
            session.editor = qobject_cast<KydMaterialEditorWidget*>(
                app.getViewerApp()->getIllustrateWorkFlow()->getToolBar()->getMaterialEditor());
            session.orange = materialPainted(*app.getMaterialManager(), 15, 45);
            session.blue = materialPainted(*app.getMaterialManager(), 200, 235);
            childReport(QStringLiteral("editor"), QString::number(session.editor != nullptr));
            childReport(QStringLiteral("rows"), QString::number(session.editor
                                                                    ? int(session.editor->getGrid()->models().size())
                                                                    : -1));
            // Without the editor or the two paints the later steps have nothing to drag. The exit
            // is posted, so it happens after this step has returned to the event loop.
            if (!session.editor || session.orange == MaterialId::null || session.blue == MaterialId::null) {
                s.stop();
                QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            }
            return true;
        });
        s.add("unselected part", [] {
            if (session.rowCentre(session.orange).isNull())
                return false;
            // The snapshot has to precede the drag, or the change it causes would already be part
            // of it.
            session.before = session.materialsNow();
            session.undoSteps = session.stack()->count();
            childReport(QStringLiteral("from"), QStringLiteral("%1,%2").arg(session.rowCentre(session.orange).x())
                                                     .arg(session.rowCentre(session.orange).y()));
            const QPoint to = steps->viewport()->mapToGlobal(session.targetPoint);
            childReport(QStringLiteral("to"), QStringLiteral("%1,%2").arg(to.x()).arg(to.y()));
            dragWithXdotool(session.rowCentre(session.orange), to);
            return true;
        });
        s.add("applied to the part", [] {
            const std::vector<uint32_t> changed = session.changed();
            if (changed.empty())
                return false;
            // The first change seen need not be the last: after a pause the parts are read again,
            // so a drop that wrongly spreads to more of them is counted.
            QTest::qWait(300);
            const std::vector<uint32_t> settled = session.changed();
            childReport(QStringLiteral("changedParts"), QString::number(settled.size()));
            // Counts the changed parts that now carry the orange row's material, whatever the
            // variable's name suggests.
            int blue = 0;
            for (uint32_t id : settled)
                blue += session.materialsNow().at(id) == session.orange.id ? 1 : 0;
            childReport(QStringLiteral("changedToRowMaterial"), QString::number(blue));
            childReport(QStringLiteral("steps"), QString::number(session.stack()->count() - session.undoSteps));
            // The part the drop hit, remembered for the selection test. Taken before the undo,
            // after which settled could not be found again.
            session.target = oxDMInstanceId(settled.front());
            // One undo must bring every instance back to the snapshot, not just the part that was
            // hit.
            session.stack()->undo();
            childReport(QStringLiteral("undone"), QString::number(session.changed().empty()));
            return true;
        });
        s.add("selected part", [] {
            // A second part, painted orange, joins the selection.
            const std::vector<oxDMInstanceId>& blues =
                session.app->getMaterialManager()->getViewDMInstancesFromMaterial(session.orange);
            if (blues.empty())
                return true;
            (void)session.app->editSelection().setSelectionInstances({session.target, blues.front()},
                                                                      Qt::NoModifier, false, false);
            session.before = session.materialsNow();
            session.undoSteps = session.stack()->count();
            session.editor->onInstanciateMaterialSelected(MaterialId::null, false);
            QTest::mouseClick(session.editor->getNewMaterialButton(), Qt::LeftButton);
            std::vector<MaterialId> ids;
            session.app->getMaterialManager()->getViewMaterialIds(ids);
            // The new material is taken to be the last one listed.
            session.fresh = ids.back();
            // Counted again after the click, so that any undo step from creating the material is
            // not charged to the drop.
            session.undoSteps = session.stack()->count();
            return true;
        });
        s.add("dragged onto the selection", [] {
            // The new row may need a moment to be laid out and to come into view.
            if (session.rowCentre(session.fresh).isNull())
                return false;
            dragWithXdotool(session.rowCentre(session.fresh), steps->viewport()->mapToGlobal(session.targetPoint));
            return true;
        });
        s.add("applied to the selection", [] {
            if (session.changed().empty())
                return false;
            QTest::qWait(300);
            const std::vector<oxDMInstanceId>& selected = session.app->getSelection().getInstances();
            // Counted over the selection and not over the changed parts, so a selected part that
            // the drop left out lowers the number.
            int fresh = 0;
            for (const oxDMInstanceId& id : selected)
                fresh += session.materialsNow().at(id.id) == session.fresh.id ? 1 : 0;
            childReport(QStringLiteral("selected"), QString::number(selected.size()));
            childReport(QStringLiteral("selectedFresh"), QString::number(fresh));
            childReport(QStringLiteral("selectionSteps"),
                        QString::number(session.stack()->count() - session.undoSteps));
            // With the selection gone, a drop concerns only the part under the pointer, which the
            // real id at the end relies on to change exactly one.
            session.app->editSelection().clearSelection();
            session.before = session.materialsNow();
            session.undoSteps = session.stack()->count();
            session.source = std::make_unique<CraftedMaterialSource>();
            const QRect window = steps->window()->frameGeometry();
            // Beside the viewer's frame, so that it hides neither the viewport nor the target.
            session.source->move(window.right() + 40, window.top() + 40);
            session.source->show();
            return true;
        });
        s.add("crafted drops", [] {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            // A refused drop leaves no trace to wait for, so each gets a fixed time to take effect
            // before the next begins.
            if (session.craftedStart && now - session.craftedStart < 2500)
                return false;
            // Reached on the sixth effective pass: five passes drag the five entries, and the last
            // one's wait is over too before anything is counted.
            if (session.craftedIndex == session.crafted.size()) {
                childReport(QStringLiteral("craftedChanged"), QString::number(session.changed().size()));
                childReport(QStringLiteral("craftedSteps"),
                            QString::number(session.stack()->count() - session.undoSteps));
                // The same window's drag of a real id does apply: the drops
                // above were refused for their bytes.
                session.source->bytes = QByteArray::number(session.orange.id);
                dragWithXdotool(session.source->mapToGlobal(QPoint(30, 30)),
                                steps->viewport()->mapToGlobal(session.targetPoint));
                return true;
            }
            // The index moves on with the drag, so the next pass takes the next entry.
            session.source->bytes = session.crafted[session.craftedIndex++];
            session.craftedStart = now;
            dragWithXdotool(session.source->mapToGlobal(QPoint(30, 30)),
                            steps->viewport()->mapToGlobal(session.targetPoint));
            return false;
        });
        s.add("a real id from the same window", [] {
            if (session.changed().empty())
                return false;
            childReport(QStringLiteral("controlChanged"), QString::number(session.changed().size()));
            // Takes the control drop back, so the target no longer has the orange material and a
            // further drop of it would show as a change.
            session.stack()->undo();
            // A drop from another program: Qt gives it no source object.
            session.before = session.materialsNow();
            session.undoSteps = session.stack()->count();
            QMimeData mime;
            // A valid id, so a refusal cannot be put down to the bytes, only to the lacking
            // source.
            mime.setData(QStringLiteral("application/kydMaterial.MaterialId"), QByteArray::number(session.orange.id));
            QDropEvent drop(QPointF(session.targetPoint), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            // sendEvent delivers before it returns, so the mime data and the event can live on the
            // stack.
            QApplication::sendEvent(steps->viewport(), &drop);
            session.craftedStart = QDateTime::currentMSecsSinceEpoch();
            return true;
        });
        s.add("another process", [] {
            // Nothing moves on screen: frames, which answer picks, must be asked for.
            if (QDateTime::currentMSecsSinceEpoch() - session.craftedStart < 1500) {
                steps->viewport()->update();
                return false;
            }
            childReport(QStringLiteral("foreignChanged"), QString::number(session.changed().size()));
            childReport(QStringLiteral("foreignSteps"), QString::number(session.stack()->count() - session.undoSteps));
            // The window goes while the application still exists, not with the static session at
            // the end of the program.
            session.source.reset();
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            return true;
        });
        s.start();
    };
    // The hooks have to be in place before the launch, which calls them.
    setStartupHooks(hooks);
    launchAndExit([] { steps.reset(); });
}

// ---- the parent side ------------------------------------------------------

class ShellLaunchTestMaterialDrops : public ShellLaunchTest {};

TEST_F(ShellLaunchTestMaterialDrops, ARowDroppedOnAPartAppliesItsMaterial)
{
    // The name must match the child test above, as it selects what the child process runs.
    const ChildRun run = runChildOnTheSample(QStringLiteral("ShellMaterialDropsChild.Run"));
    // Checked first, since a stalled run lacks the later values and their failures would hide the
    // cause.
    ASSERT_FALSE(run.values.contains(QStringLiteral("stuck"))) << run.all();
    ASSERT_EQ(run.number("editor"), 1) << run.all();
    EXPECT_GT(run.number("rows"), 0);

    EXPECT_EQ(run.number("changedParts"), 1) << "the part under the drop only";
    EXPECT_EQ(run.number("changedToRowMaterial"), 1);
    EXPECT_EQ(run.number("steps"), 1);
    EXPECT_EQ(run.number("undone"), 1);

    // Two instances were selected, and one drop on either has to reach both in a single undo step.
    EXPECT_EQ(run.number("selected"), 2) << run.all();
    EXPECT_EQ(run.number("selectedFresh"), 2) << "the whole selection";
    EXPECT_EQ(run.number("selectionSteps"), 1);

    EXPECT_EQ(run.number("craftedChanged"), 0) << "letters, 2^32, blanks, signs and unknown ids";
    EXPECT_EQ(run.number("craftedSteps"), 0);
    // Gives the zeros above their meaning: the same window and the same path do change a part once
    // the id is real.
    EXPECT_EQ(run.number("controlChanged"), 1);
    EXPECT_EQ(run.number("foreignChanged"), 0);
    EXPECT_EQ(run.number("foreignSteps"), 0);
    EXPECT_EQ(run.value("exit"), QStringLiteral("0"));
}

} // namespace
} // namespace kyd::test
