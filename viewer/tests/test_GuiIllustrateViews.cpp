// The list of illustrate views on a viewer started as the program starts
// it: the strip's items, reordering by drag and drop, the active-view panel,
// scrolling, and the operations of the buttons and the context menu.

#include "kydBoxAnswerer.h"
#include "kydIllustrateFixture.h"
#include "kydViewerLook.h"

#include "viewer/illustrate/IllustrateToolType.h"
#include "viewer/illustrate/IllustrateViewItem.h"
#include "viewer/illustrate/detail/IllustrateViewPayload.h"
#include "viewer/mainwindow/KydPanel.h"

#include "kernel/application/AppStatus.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/nodes/oxNode.h"

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSpinBox>

#include <functional>

namespace kyd::test {
namespace {

// Plays user gestures against the strip of views and checks that the application's order, the
// strip's layout, the active view and the undo stack agree afterwards. A test first calls
// setViews, whose ids come back in the order of the names given, so that tables can speak of views
// by index. Drags and menu entries go through dragOnto and menuEntry, which send real Qt events or
// open the real menu. Results are read back through order and names on the application's side and
// through strip on the widget's side. Layout work is queued by Qt, so sizes and scroll positions
// are read after settle.
class GuiIllustrateViews : public IllustrateTest {
public:
    // Finds a widget of the list by its object name and class. The names are a contract with the
    // list's own code: the result is null when either one does not match, and the callers use it
    // straight away.
    template <class Widget>
    Widget* child(const char* name) const
    {
        return list().findChild<Widget*>(QLatin1String(name));
    }
    // Walks the list's items and compares ids. An id without an item gives null, which the
    // scrolling test checks before it goes on.
    IllustrateViewItem* item(const IllustrateId& id) const
    {
        for (IllustrateViewItem* candidate : list().getItems())
            if (candidate->getIllustrateId() == id)
                return candidate;
        return nullptr;
    }
    // Dereferences what the application finds, so the id must name an existing view. The table of
    // deletes asserts that the active view exists before it calls this.
    IllustrateData& view(const IllustrateId& id) { return *application().editIllustrateData(id); }
    IllustrateId active() { return application().getActiveIllustrateId(); }
    std::vector<QString> names()
    {
        // The names come in the application's order, not the strip's. Unnamed views and equal
        // names keep their own entries, so the size is the number of views.
        std::vector<QString> result;
        for (const IllustrateData* each : application().getIllustrateDatas())
            result.push_back(each->getName());
        return result;
    }
    // The item ids in the order the strip shows them; the spacer must be last.
    std::vector<IllustrateId> strip() const
    {
        auto* layout = child<QHBoxLayout>("viewsLayout");
        std::vector<IllustrateId> ids;
        // The spacer's layout item has no widget, and qobject_cast turns that null into null
        // again, so it adds no id.
        for (int i = 0; i < layout->count(); ++i)
            if (auto* shown = qobject_cast<IllustrateViewItem*>(layout->itemAt(i)->widget()))
                ids.push_back(shown->getIllustrateId());
        // An EXPECT, because a function that returns a value cannot use the ASSERT macros, which
        // return nothing.
        EXPECT_NE(layout->itemAt(layout->count() - 1)->spacerItem(), nullptr);
        return ids;
    }
    // Layout requests post further ones up the parents: a few rounds.
    void settle() const
    {
        // activate lays out at once, sendPostedEvents delivers the requests this queued, and
        // processEvents runs what else is waiting. The number of rounds is fixed, so the loop ends
        // even when handlers keep posting events.
        for (int round = 0; round < 4; ++round) {
            list().layout()->activate();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    // A drag of `dragged` entering and dropped on the left or right half of `target`.
    void dragOnto(const IllustrateId& dragged, IllustrateViewItem* target, bool rightHalf)
    {
        // The drop position is worked out from the target's width and height, which are right only
        // after the layout has run.
        settle();
        QMimeData mime;
        mime.setData(kyd::detail::viewMimeType(), kyd::detail::writeViewIdPayload(dragged));
        // The quarter points keep well clear of the middle, where left and right meet. An item 40
        // wide is hit at 10 for the left half and at 30 for the right half.
        const QPoint position(rightHalf ? target->width() * 3 / 4 : target->width() / 4, target->height() / 2);
        // A drop follows an enter in Qt, so the target gets both in that order. The events hold a
        // bare pointer to the mime data; sendEvent delivers at once, so the data on the stack
        // outlives them.
        QDragEnterEvent enter(position, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent drop(position, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
    }
    // Opens the context menu for a view and runs the entry of that text
    // (in a submenu too), or closes it when the text is empty.
    void menuEntry(const IllustrateId& id, const QString& text)
    {
        // The menu closes before the entry runs, as a click closes it: a
        // question the entry asks must not find the menu still open.
        const bool shown = answerPopupWith([&] { list().showViewContextMenu(QPoint(300, 300), id); },
                                           [&](QMenu& menu) -> QAction* {
                                               // The entry is looked up while the menu is still
                                               // open. A text that matches nothing behaves like the
                                               // empty text: the menu closes and nothing runs, so a
                                               // caller notices a misspelt entry only by its own
                                               // checks.
                                               QAction* entry = find(menu, text);
                                               menu.close();
                                               if (entry)
                                                   entry->trigger();
                                               // Null, since the entry was already triggered here.
                                               return nullptr;
                                           });
        EXPECT_TRUE(shown);
    }
    // Searches depth first and compares the whole text. An entry's own text is tried before its
    // submenu, so "Projection" finds the submenu's entry and "Orthographic" one inside it.
    static QAction* find(QMenu& menu, const QString& text)
    {
        // Separators have an empty text too and would otherwise match.
        if (text.isEmpty())
            return nullptr;
        for (QAction* entry : menu.actions()) {
            if (entry->text() == text)
                return entry;
            if (entry->menu())
                if (QAction* inner = find(*entry->menu(), text))
                    return inner;
        }
        return nullptr;
    }
    // Makes camera data with a given field of view. The camera turns the angle into the six
    // frustum values that the data stores, so a test that reads degrees back also covers the way
    // from frustum to angle.
    static CameraData perspectiveCamera(float degrees)
    {
        ox::oxCamera camera;
        camera.SetFrustum(degrees, 1.5f, 1.0f, 100.0f);
        CameraData data;
        float* f = data.editFrustum();
        camera.GetFrustum(f[0], f[1], f[2], f[3], f[4], f[5]);
        data.setIsPerspective(true);
        // Without this the data counts as unset; the thumbnail test shows that an item then keeps
        // the empty picture.
        data._setIsSet(true);
        return data;
    }
};

// ---- items -----------------------------------------------------------------

TEST_F(GuiIllustrateViews, DropsReorderAsTheTableSays)
{
    // The indexes refer to the order before the drop, and result lists those same indexes in the
    // order expected after it.
    struct Row {
        const char* name;
        int dragged;
        int target;
        bool rightHalf;
        std::vector<int> result;
    };
    // The left half puts the dragged view before the target and the right half behind it. V0 on
    // the left half of V2 leaves 1, 2, 3 once taken out and goes in before 2, which gives 1, 0, 2,
    // 3. V0 on the left half of V1 already stands there. V2 on the left half of its left neighbour
    // V1 is expected to stay, while V3 dropped at the same place moves.
    const Row rows[] = {
        {"V0 on the left half of V2", 0, 2, false, {1, 0, 2, 3}},
        {"V0 on the right half of V1", 0, 1, true, {1, 0, 2, 3}},
        {"V0 on the left half of V1", 0, 1, false, {0, 1, 2, 3}},
        {"V2 on the left half of V1", 2, 1, false, {0, 1, 2, 3}},
        {"V3 on the left half of V1", 3, 1, false, {0, 3, 1, 2}},
        {"V1 on the right half of V2", 1, 2, true, {0, 2, 1, 3}},
        {"V0 on the right half of V3", 0, 3, true, {1, 2, 3, 0}},
        {"V2 on itself", 2, 2, false, {0, 1, 2, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // New views for each row, so a row starts from V0 to V3 in order whatever the row before
        // it did.
        const std::vector<IllustrateId> ids = setViews({"V0", "V1", "V2", "V3"});
        // The spy must listen before the drag starts, since the enter event already counts.
        QSignalSpy frames(item(ids[size_t(row.target)]), &IllustrateViewItem::showDropFrame);
        dragOnto(ids[size_t(row.dragged)], item(ids[size_t(row.target)]), row.rightHalf);
        std::vector<IllustrateId> expected;
        for (int index : row.result)
            expected.push_back(ids[size_t(index)]);
        EXPECT_EQ(order(), expected);
        EXPECT_EQ(strip(), expected);
        // One enter and one drop make two signals, also when the order stays the same. The last
        // must carry -1. ASSERT stops the test here because last() needs an entry in the list.
        ASSERT_EQ(frames.count(), 2);
        EXPECT_EQ(frames.last().at(0).toInt(), -1);
        EXPECT_EQ(stack().count(), 0) << "reordering is no undo step";
    }
}

TEST_F(GuiIllustrateViews, ADropOfAnotherFormatChangesNothing)
{
    const std::vector<IllustrateId> ids = setViews({"V0", "V1", "V2"});
    QMimeData mime;
    // The bytes are a valid view id, so the format's name is the one thing that can make the item
    // refuse them.
    mime.setData(QStringLiteral("text/plain"), kyd::detail::writeViewIdPayload(ids[0]));
    QDragEnterEvent enter(QPoint(40, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(item(ids[2]), &enter);
    EXPECT_FALSE(enter.isAccepted());
    // Qt would send no drop after a refused enter. Sending it anyway shows that the order holds
    // even when the drop handler is reached directly.
    QDropEvent drop(QPoint(40, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(item(ids[2]), &drop);
    EXPECT_EQ(order(), ids);
}

TEST_F(GuiIllustrateViews, AnItemShowsTheMiddleBandOfASetThumbnail)
{
    const std::vector<IllustrateId> ids = setViews({"A", "B"});
    // The cast is unchecked and relies on setViews making TestView objects. It is needed for
    // setThumbnail.
    auto& second = static_cast<TestView&>(view(ids[1]));
    QImage thumbnail(96, 96, QImage::Format_ARGB32);
    // Red follows the row, green runs against it and blue follows the column, so no two pixels are
    // alike and a band cut one row too high or low is noticed. The pixel at column 5, row 11 is
    // (11, 244, 5).
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x)
            thumbnail.setPixel(x, y, qRgb(y, 255 - y, x));
    second.setThumbnail(thumbnail);
    const QLabel& label = *item(ids[1])->getLabel();
    EXPECT_EQ(label.size(), QSize(32, 32)) << "an unset camera shows the empty picture";
    // Both pictures are brought to the same format first, because images of different formats do
    // not compare as equal.
    const QImage empty =
        QImage(QStringLiteral(":/empty/empty/emptyScreenshot.png")).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(label.pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32), empty);

    CameraData set;
    set._setIsSet(true);
    // The camera becomes a set one before the thumbnail is given again; the label is checked after
    // that second call.
    second.editCameraData() = set;
    second.setThumbnail(thumbnail);
    EXPECT_EQ(label.size(), QSize(32, 24));
    const QImage band = label.pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
    // The band is 74 of the 96 rows, which leaves (96 - 74) / 2 = 11 above and 11 below. Its row 0
    // is therefore row 11 of the thumbnail and its row 73 is row 84. The size is asserted first so
    // that both rows exist when they are read.
    ASSERT_EQ(band.size(), QSize(96, 74));
    EXPECT_EQ(band.pixel(5, 0), thumbnail.pixel(5, 11));
    EXPECT_EQ(band.pixel(5, 73), thumbnail.pixel(5, 84));
}

TEST_F(GuiIllustrateViews, RenamingUpdatesTheToolTipsAndTheCheckedItemPushesNothing)
{
    const std::vector<IllustrateId> ids = setViews({"A", "B"});
    view(ids[1]).setName(QStringLiteral("Rear"));
    EXPECT_EQ(item(ids[1])->toolTip(), QStringLiteral("Rear"));
    EXPECT_EQ(item(ids[1])->getLabel()->toolTip(), QStringLiteral("Rear"));

    QPushButton* first = item(ids[0])->getButton();
    EXPECT_TRUE(first->isChecked());
    // A plain checkable button would go off at a second click. The active view's button must stay
    // checked, and since nothing changes there is nothing to undo.
    first->click();
    EXPECT_TRUE(first->isChecked());
    EXPECT_EQ(stack().count(), 0);
    item(ids[1])->getButton()->click();
    EXPECT_EQ(active(), ids[1]);
    EXPECT_FALSE(first->isChecked());
    EXPECT_TRUE(item(ids[1])->getButton()->isChecked());
    // Undo has to bring back the active view and, with it, the checked state of both buttons'
    // owner: the first item is checked again without a click.
    stack().undo();
    EXPECT_EQ(active(), ids[0]);
    EXPECT_TRUE(first->isChecked());
}

// ---- the list --------------------------------------------------------------

TEST_F(GuiIllustrateViews, ADocumentsViewsFillTheStripInOrderBeforeTheSpacer)
{
    const std::vector<IllustrateId> ids = setViews({"Front", "Top", "Side"});
    EXPECT_EQ(strip(), ids);
    EXPECT_TRUE(list().isEnabled());
    EXPECT_EQ(child<QLineEdit>("viewNameEdit")->text(), QStringLiteral("Front"));
    // Position 3 equals the number of views, so Front goes to the end and the strip reads Top,
    // Side, Front.
    application().setIllustrateDataOrder(ids[0], 3);
    EXPECT_EQ(strip(), (std::vector<IllustrateId>{ids[1], ids[2], ids[0]}));
}

TEST_F(GuiIllustrateViews, APerspectiveViewSetsTheWholeDegreeFieldOfView)
{
    const std::vector<IllustrateId> ids = setViews({"Front"});
    // 44.6 degrees are rounded to 45, and the navigation gets the rounded value as well, so the
    // spin box and the 3D view do not drift apart.
    view(ids[0]).setCameraData(perspectiveCamera(44.6f));
    EXPECT_EQ(child<QSpinBox>("fovSpinBox")->value(), 45);
    EXPECT_FLOAT_EQ(application().getNavigationManager()->getPerspectiveFOV(), 45.0f);
    // The box carries its value while hidden. isHidden asks for the widget's own state, whether or
    // not its window is on the screen.
    EXPECT_TRUE(child<QSpinBox>("fovSpinBox")->isHidden());
}

TEST_F(GuiIllustrateViews, AnOrthographicViewSwitchesTheProjectionAndClearsXRay)
{
    const std::vector<IllustrateId> ids = setViews({"Front"});
    KydNavigationManager& navigation = *application().getNavigationManager();
    // Sets a known angle of 30 degrees first. The orthographic view below is built from 60
    // degrees, so an angle wrongly taken over from it would show.
    view(ids[0]).setCameraData(perspectiveCamera(30.0f));
    const float fieldOfView = navigation.getPerspectiveFOV();
    auto* node = new ox::oxNode;
    auto* metadata = new RendererMetaData;
    // X-ray has to be on beforehand, and the node has to hang below the model root, or the check
    // for false at the end would prove nothing.
    metadata->setXRay(true);
    node->setMetadata(metadata);
    application().getDMRenderer()->getModelRoot()->attachChild(node);

    CameraData orthographic = perspectiveCamera(60.0f);
    orthographic.setIsPerspective(false);
    view(ids[0]).setCameraData(orthographic);
    EXPECT_TRUE(navigation.isOrthographicProjection());
    EXPECT_FLOAT_EQ(navigation.getPerspectiveFOV(), fieldOfView);
    EXPECT_EQ(child<QSpinBox>("fovSpinBox")->value(), 30);
    EXPECT_FALSE(metadata->isXRay());
    EXPECT_EQ(child<QPushButton>("projectionButton")->toolTip(), QStringLiteral("Orthographic projection"));
}

TEST_F(GuiIllustrateViews, RenamingToTheSameNamePushesNothing)
{
    const std::vector<IllustrateId> ids = setViews({"Front"});
    auto* edit = child<QLineEdit>("viewNameEdit");
    // QLineEdit also sends this signal when Return is pressed or the focus leaves without an edit,
    // so an unchanged name must not become an undo step.
    emit edit->editingFinished();
    EXPECT_EQ(stack().count(), 0);
    // setText does not send editingFinished, so the name is taken over by the signal emitted next.
    edit->setText(QStringLiteral("Left"));
    emit edit->editingFinished();
    EXPECT_EQ(view(ids[0]).getName(), QStringLiteral("Left"));
    EXPECT_EQ(item(ids[0])->toolTip(), QStringLiteral("Left"));
    stack().undo();
    EXPECT_EQ(view(ids[0]).getName(), QStringLiteral("Front"));
    EXPECT_EQ(edit->text(), QStringLiteral("Front"));
}

TEST_F(GuiIllustrateViews, AFullStripScrollsByArrowsWheelAndToANewItem)
{
    // Ten items cannot fit into this width, which brings out the arrows and the scroll bar.
    list().setFixedWidth(300);
    std::vector<QString> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(QStringLiteral("V%1").arg(i));
    setViews(ten);
    settle();
    QScrollBar* bar = child<QScrollArea>("scrollArea")->horizontalScrollBar();
    // An arrow moves the strip by 64. With a smaller maximum the bar would stop early and the
    // click to the right could not be checked by its exact value.
    ASSERT_GT(bar->maximum(), 64);
    EXPECT_TRUE(child<QPushButton>("leftButton")->isVisible());
    EXPECT_TRUE(child<QPushButton>("rightButton")->isVisible());
    bar->setValue(0);
    child<QPushButton>("rightButton")->click();
    EXPECT_EQ(bar->value(), 64);
    child<QPushButton>("leftButton")->click();
    EXPECT_EQ(bar->value(), 0);

    // A wheel over the strip reaches the scroll area once its viewport
    // left it unhandled; Qt does not pass on a wheel event sent by a
    // program, so the test sends it where the user's arrives.
    QScrollArea* area = child<QScrollArea>("scrollArea");
    // Starting from the middle leaves room on both sides, so the wheel can move the bar whichever
    // way it turns. The check asks for movement and not for a direction or a distance.
    bar->setValue(bar->maximum() / 2);
    const int before = bar->value();
    const QPoint inside(10, 10);
    QWheelEvent wheel(inside, area->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(area, &wheel);
    EXPECT_NE(bar->value(), before) << "a vertical wheel scrolls the strip sideways";

    // From the far left, reaching the maximum can come only from the new item. That item also
    // widens the strip, so value and maximum are compared after the layouts have run.
    bar->setValue(0);
    child<QPushButton>("newButton")->click();
    settle();
    settle();
    IllustrateViewItem* added = item(active());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the new item is scrolled into view";

    // Loading locks the list and taking the document over unlocks it.
    application().sendAppEvent(kydAppEventLoading);
    EXPECT_FALSE(list().isEnabled());
    application().sendAppEvent(kydAppEventLoadTakenOver);
    EXPECT_TRUE(list().isEnabled());
}

// ---- commands --------------------------------------------------------------

TEST_F(GuiIllustrateViews, DeletesChooseTheViewToActivateByPosition)
{
    // Right after the list is made there is no context view.
    {
        const std::vector<IllustrateId> ids = setViews({"V0", "V1"});
        QTest::mousePress(item(ids[1])->getButton(), Qt::MiddleButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(order(), ids);
    }
    struct Row {
        const char* name;
        std::vector<QString> views;
        int active;
        // The table is built before any of its views exist, so a row's action is handed the test
        // and the row's ids when it runs.
        std::function<void(GuiIllustrateViews&, const std::vector<IllustrateId>&)> act;
        std::vector<QString> after;
        QString activeAfter;
    };
    // The answerer must exist before the click, because the question is modal and click returns
    // only after it is closed. The count makes sure that exactly one question came.
    const auto deleteButton = [](GuiIllustrateViews& test, const std::vector<IllustrateId>&) {
        BoxAnswerer answerer{QStringLiteral("DELETE")};
        test.child<QPushButton>("deleteButton")->click();
        EXPECT_EQ(answerer.count(), 1);
    };
    // The view before the deleted one becomes active, or the new first one when the first was
    // deleted: without V1 it is V0, without V0 it is V1. This also holds when another view was
    // active, as in the menu row, where V2 is active and still exists but V1 is activated. The
    // middle press rows have no answerer, as no question is expected there.
    const Row rows[] = {
        {"the delete button on the middle view", {"V0", "V1", "V2"}, 1, deleteButton, {"V0", "V2"}, "V0"},
        {"the delete button on the first view", {"V0", "V1", "V2"}, 0, deleteButton, {"V1", "V2"}, "V1"},
        {"the menu's Delete on another item",
         {"V0", "V1", "V2"},
         2,
         [](GuiIllustrateViews& test, const std::vector<IllustrateId>& ids) {
             BoxAnswerer answerer{QStringLiteral("DELETE")};
             test.menuEntry(ids[0], QStringLiteral("Delete"));
         },
         {"V1", "V2"},
         "V1"},
        {"a middle press on an item that is neither context nor active",
         {"V0", "V1", "V2"},
         1,
         [](GuiIllustrateViews& test, const std::vector<IllustrateId>& ids) {
             // Opening the menu and closing it again leaves V1 as the context view. Without a
             // context view a middle press deletes nothing, as the block at the top shows.
             test.menuEntry(ids[1], QString());
             QTest::mousePress(test.item(ids[2])->getButton(), Qt::MiddleButton);
             QCoreApplication::processEvents();
         },
         {"V0", "V1"},
         "V1"},
        {"a middle press on the active item after a menu on another",
         {"V0", "V1", "V2"},
         1,
         [](GuiIllustrateViews& test, const std::vector<IllustrateId>& ids) {
             // V0 becomes the context view, yet the pressed item V1 is the one that must go.
             test.menuEntry(ids[0], QString());
             QTest::mousePress(test.item(ids[1])->getButton(), Qt::MiddleButton);
             QCoreApplication::processEvents();
         },
         {"V0", "V2"},
         "V0"},
        {"cancelling the question",
         {"V0", "V1"},
         0,
         [](GuiIllustrateViews& test, const std::vector<IllustrateId>&) {
             BoxAnswerer answerer{QString()};
             test.child<QPushButton>("deleteButton")->click();
         },
         {"V0", "V1"},
         "V0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The number of commands is checked per row, and QUndoStack still counts a command that
        // has been undone.
        stack().clear();
        const std::vector<IllustrateId> ids = setViews(row.views);
        // Activating a view this way pushes no command, so the single command counted later is the
        // delete.
        application().setActiveIllustrateId(ids[size_t(row.active)]);
        row.act(*this, ids);
        EXPECT_EQ(names(), row.after);
        // view() below dereferences the lookup, so the test must stop here if the active id points
        // to no view.
        ASSERT_NE(application().getIllustrateData(active()), nullptr) << "the active view must exist";
        EXPECT_EQ(view(active()).getName(), row.activeAfter);
        EXPECT_TRUE(item(active())->getButton()->isChecked());
        // The cancelled row keeps its names and has no command to look at.
        if (names() != row.views) {
            ASSERT_EQ(stack().count(), 1);
            EXPECT_EQ(stack().command(0)->text(), QStringLiteral("remove illustration"));
            // One undo must restore both the view at its old place and the view that was active
            // before.
            stack().undo();
            EXPECT_EQ(names(), row.views);
            EXPECT_EQ(active(), ids[size_t(row.active)]);
        }
    }
}

TEST_F(GuiIllustrateViews, DeletingTheOnlyViewLeavesANewEmptyActiveView)
{
    const std::vector<IllustrateId> ids = setViews({""});
    QString question;
    QTimer reader;
    // The question runs its own event loop inside click(), so the test cannot read it from the
    // next line. The timer fires within that loop and copies the label's text while the box is
    // open.
    QObject::connect(&reader, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget())
            for (const QLabel* label : box->findChildren<QLabel*>())
                if (label->text().contains(QLatin1String("Delete")))
                    question = label->text();
    });
    reader.start(5);
    {
        BoxAnswerer answerer{QStringLiteral("DELETE")};
        child<QPushButton>("deleteButton")->click();
    }
    reader.stop();
    EXPECT_EQ(question, QStringLiteral("Delete unnamed view?"));
    ASSERT_EQ(order().size(), 1u);
    // The list does not stay empty: a new view with an id of its own takes the place of the
    // deleted one.
    EXPECT_NE(order().front(), ids[0]);
    EXPECT_EQ(active(), order().front());
    ASSERT_EQ(stack().count(), 1);
    // Three child commands form one entry, so a single undo brings back the old view, its id and
    // its being active.
    EXPECT_EQ(stack().command(0)->childCount(), 3);
    stack().undo();
    EXPECT_EQ(order(), ids);
    EXPECT_EQ(active(), ids[0]);
}

TEST_F(GuiIllustrateViews, CloneAppendsAnActiveCopyAndIdsAreNeverReused)
{
    const std::vector<IllustrateId> ids = setViews({"Front", "Top"});
    menuEntry(ids[0], QStringLiteral("Clone"));
    EXPECT_EQ(names(), (std::vector<QString>{"Front", "Top", "Front - copy"}));
    // Kept to be compared after the undo. The clone goes to the end and becomes active, although
    // the view it was made from stands first.
    const IllustrateId copy = active();
    EXPECT_EQ(view(copy).getName(), QStringLiteral("Front - copy"));
    EXPECT_EQ(stack().command(0)->text(), QStringLiteral("clone illustration"));
    stack().undo();
    EXPECT_EQ(names(), (std::vector<QString>{"Front", "Top"}));
    EXPECT_EQ(active(), ids[0]);
    child<QPushButton>("newButton")->click();
    // The clone is gone after the undo, but its id stays used up: an id handed out again would be
    // equal here, not greater.
    EXPECT_GT(active(), copy);
    EXPECT_EQ(view(active()).getName(), QString());
}

TEST_F(GuiIllustrateViews, CopyTakesTheActiveCameraAndForeignBytesPasteNothing)
{
    const std::vector<IllustrateId> ids = setViews({"A", "B"});
    // The two cameras differ, 40 and 70 degrees, so the bytes on the clipboard tell which view
    // they came from. The menu is opened on B, but the camera copied is that of the active view A.
    view(ids[0]).setCameraData(perspectiveCamera(40.0f));
    view(ids[1]).editCameraData() = perspectiveCamera(70.0f);
    menuEntry(ids[1], QStringLiteral("Copy camera"));
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->formats(), QStringList() << kyd::detail::viewMimeType());
    // Cameras are compared by their serialized bytes here and below, which covers whatever the
    // payload holds.
    EXPECT_EQ(copied->data(kyd::detail::viewMimeType()), kyd::detail::writeCameraPayload(view(ids[0]).getCameraData()));

    const QByteArray before = kyd::detail::writeCameraPayload(view(ids[0]).getCameraData());
    // Each of these carries the right format name, so the content must be refused: plain text, the
    // payload of a view id, and a valid camera with one byte too many.
    const QByteArray foreigns[] = {QByteArray("not a camera"), kyd::detail::writeViewIdPayload(ids[1]),
                                   kyd::detail::writeCameraPayload(perspectiveCamera(20.0f)) + "x"};
    for (const QByteArray& foreign : foreigns) {
        // The clipboard takes ownership of the data, so each round needs a new object and must not
        // delete it.
        auto* mime = new QMimeData;
        mime->setData(kyd::detail::viewMimeType(), foreign);
        QApplication::clipboard()->setMimeData(mime);
        menuEntry(ids[0], QStringLiteral("Paste camera"));
        EXPECT_EQ(kyd::detail::writeCameraPayload(view(ids[0]).getCameraData()), before);
    }
    auto* mime = new QMimeData;
    mime->setData(kyd::detail::viewMimeType(), kyd::detail::writeCameraPayload(perspectiveCamera(20.0f)));
    QApplication::clipboard()->setMimeData(mime);
    // Opened on B again, and again it is the active view A that is changed, here to 20 degrees.
    menuEntry(ids[1], QStringLiteral("Paste camera"));
    EXPECT_EQ(kyd::detail::writeCameraPayload(view(ids[0]).getCameraData()),
              kyd::detail::writeCameraPayload(perspectiveCamera(20.0f)));
    EXPECT_EQ(stack().count(), 0) << "a paste is no undo step";
}

TEST_F(GuiIllustrateViews, OrthographicFromAnotherItemLeavesThe3DView)
{
    const std::vector<IllustrateId> ids = setViews({"A", "B"});
    view(ids[0]).setCameraData(perspectiveCamera(40.0f));
    const KydNavigationManager& navigation = *application().getNavigationManager();
    ASSERT_FALSE(navigation.isOrthographicProjection());
    // B is not active, so its camera data changes as one undo step while the 3D view and A stay in
    // perspective.
    menuEntry(ids[1], QStringLiteral("Orthographic"));
    EXPECT_FALSE(navigation.isOrthographicProjection());
    EXPECT_FALSE(view(ids[1]).getCameraData().isPerspective());
    EXPECT_TRUE(view(ids[0]).getCameraData().isPerspective());
    EXPECT_EQ(stack().count(), 1);
}

TEST_F(GuiIllustrateViews, TheMenuOffersWhatAppliesAndTheProjectionButtonShowsTheOtherPicture)
{
    const std::vector<IllustrateId> ids = setViews({"A"});
    view(ids[0]).setCameraData(perspectiveCamera(40.0f));
    // Builds the menu without showing it and lists the texts a user could choose. A submenu's
    // entries follow its own text; a disabled submenu is left out together with what it holds.
    const auto enabled = [&](const IllustrateId& id) {
        std::unique_ptr<QMenu> menu = list().buildViewContextMenu(id);
        QStringList texts;
        // Captured by reference so that the function can call itself.
        std::function<void(QMenu&)> walk = [&](QMenu& each) {
            for (QAction* entry : each.actions())
                if (!entry->isSeparator() && entry->isEnabled() && (!entry->menu() || entry->menu()->isEnabled())) {
                    texts << entry->text();
                    if (entry->menu())
                        walk(*entry->menu());
                }
        };
        walk(*menu);
        return texts;
    };
    // An empty clipboard keeps "Paste camera" out of the lists below, whatever was copied before.
    QApplication::clipboard()->clear();
    // The id 0 stands for no view, and then only a new view can be made.
    EXPECT_EQ(enabled(0), QStringList{QStringLiteral("New")});
    EXPECT_EQ(enabled(ids[0]),
              (QStringList{"New", "Clone", "Save camera view", "Reset camera view", "Projection", "Orthographic",
                           "Perspective", "Edit field of view", "Copy camera", "Delete"}));

    // QIcon has no comparison, so icons are compared by the pixels they draw at one size.
    const auto picture = [](const QIcon& icon) { return icon.pixmap(QSize(24, 24)).toImage(); };
    auto* button = child<QPushButton>("projectionButton");
    EXPECT_EQ(picture(button->icon()), picture(QIcon(QStringLiteral(":/icons/icons/perspective.png"))));
    button->click();
    EXPECT_FALSE(view(ids[0]).getCameraData().isPerspective());
    EXPECT_TRUE(application().getNavigationManager()->isOrthographicProjection());
    EXPECT_EQ(picture(button->icon()), picture(QIcon(QStringLiteral(":/icons/icons/isometric.png"))));
    // An orthographic camera has no field of view to edit, so the entry must be gone until the
    // button switches back.
    EXPECT_FALSE(enabled(ids[0]).contains(QStringLiteral("Edit field of view")));
    button->click();
    EXPECT_TRUE(view(ids[0]).getCameraData().isPerspective());
    EXPECT_EQ(picture(button->icon()), picture(QIcon(QStringLiteral(":/icons/icons/perspective.png"))));
}

// ---- pictures --------------------------------------------------------------

TEST_F(GuiIllustrateViews, TheListAnItemAndTheToolBarLookAsReviewed)
{
    // Created before the first picture is taken and kept until the end of the test, since the
    // pictures depend on the look it sets up.
    const ViewerLook look;
    ASSERT_TRUE(look.ready());
    const auto shot = [](QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    ToolBarWidget& bar = toolBar();
    // Fixed widths here and for the list keep the pictures at the size of the stored ones.
    bar.setFixedWidth(446);
    settle();
    // The parent of one button is the row that holds them, so the panel of the active tool stays
    // out of the picture.
    QWidget& buttons = *bar.getButton(IllustrateToolTransformation)->parentWidget();
    EXPECT_TRUE(LooksAsReviewed(shot(buttons), "illustrate_toolbar_export.png"));
    application().sendAppEvent(kydAppEventBusy);
    EXPECT_TRUE(LooksAsReviewed(shot(buttons), "illustrate_toolbar_disabled.png"));
    // Leaves the busy state again, or the pictures below would show disabled widgets.
    application().sendAppEvent(kydAppEventLeftBusy);

    const std::vector<IllustrateId> ids = setViews({"Front", "Top", "Side"});
    list().setFixedWidth(579);
    bar.setActiveTool(IllustrateToolMeasurements);
    settle();
    EXPECT_TRUE(LooksAsReviewed(shot(buttons), "illustrate_toolbar_measurements.png"));
    EXPECT_TRUE(LooksAsReviewed(shot(list()), "illustrate_view_list.png"));
    EXPECT_TRUE(LooksAsReviewed(shot(*item(ids[0])), "illustrate_view_item_checked.png"));
    EXPECT_TRUE(LooksAsReviewed(shot(*item(ids[1])), "illustrate_view_item.png"));
}

} // namespace
} // namespace kyd::test
