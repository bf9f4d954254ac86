/*
 * Sends synthetic mouse events, selections and dropped URLs to the 3D window and checks what it
 * asks for in return. Mouse events go to the window's background event handler, and a gesture that
 * picks ends in submitPick, which stores the request with its listener instead of rendering. The
 * tests read the stored coordinates and the listener's type, and one of them answers the listener
 * with a hit to follow it into the selection. The window is 200 by 100 pixels throughout, and the
 * expected coordinates depend on that size.
 */
#include "kydGuiFixture.h"

#include "viewer/mainwindow/MainWidget.h"
#include "viewer/mainwindow/Q3DWnd.h"
#include "viewer/picking/GotoInstancePickListener.h"
#include "viewer/picking/KydSelectionPickListener.h"

#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/selection/oxDMSelection.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QGraphicsRectItem>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace kyd {
namespace {

using Ids = std::vector<oxDMInstanceId>;

// The 3D window with the renderer replaced by a record of the requests; a
// request's listener can be answered with chosen hits.
class RecordingWnd : public Q3DWnd {
public:
    // Owns the listener and its user data, so a test can still answer the request after the
    // gesture that made it has returned.
    struct Pick {
        Wm4::Vector2<float> center;
        Wm4::Vector2<float> size;
        std::unique_ptr<KydPickingListener> listener;
        std::unique_ptr<KydPickingBasicUserData> userData;
    };
    using Q3DWnd::Q3DWnd;

    std::vector<Pick> picks;

protected:
    // Takes ownership of both raw pointers. With no renderer behind it, it also fills in pointPick
    // itself: a request is a point pick only if its width and height are both exactly zero.
    void submitPick(const Wm4::Vector2<float>& center, const Wm4::Vector2<float>& size,
                    KydPickingListener* listener, KydPickingBasicUserData* userData) override
    {
        userData->pointPick = size[0] == 0.0f && size[1] == 0.0f;
        picks.push_back({center, size, std::unique_ptr<KydPickingListener>(listener),
                         std::unique_ptr<KydPickingBasicUserData>(userData)});
    }
};

class Gui3DWindow : public ox::test::oxTestFullStart {
protected:
    // The view must be exposed before a test sends events or reads the band's visibility. The
    // check is an EXPECT because a fatal gtest assertion returns from its function, which a
    // constructor does not allow.
    Gui3DWindow()
    {
        box = test::addBox(application, oxDMInstanceId(), {0.0f, 0.0f, 0.0f});
        view = std::make_unique<RecordingWnd>(nullptr, &application);
        view->resize(200, 100);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // button is the one that changed with this event, and held is the state after it: a press
    // passes the same button twice, a move has no changed button, and a release of the only button
    // leaves none held.
    void mouse(QEvent::Type type, QPoint position, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, QPointF(position), QPointF(view->mapToGlobal(position)), button, held,
                          Qt::NoModifier);
        // A new QMouseEvent counts as accepted, so the flag is cleared before the handler sees the
        // event.
        event.setAccepted(false);
        QCoreApplication::sendEvent(static_cast<QObject*>(view->getBackgroundEventHandler()), &event);
    }
    void press(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonPress, at, button, button);
    }
    void move(QPoint to, Qt::MouseButtons held = Qt::LeftButton) { mouse(QEvent::MouseMove, to, Qt::NoButton, held); }
    void release(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }

    // The order of these members matters: the window system has to exist before the application
    // and the view, and the view, which holds a pointer to the application, is declared last so
    // that it is destroyed first.
    test::WindowSystem windowSystem;
    test::RecordingApplication application;
    oxDMInstanceId box;
    std::unique_ptr<RecordingWnd> view;
};

TEST_F(Gui3DWindow, AClickRequestsAPointPickWhoseHitBecomesTheSelection)
{
    // The release is one pixel off both ways, which still counts as a click; the pick must use the
    // release position, not the press.
    press({50, 25});
    release({51, 26});
    ASSERT_EQ(view->picks.size(), 1u);
    const RecordingWnd::Pick& pick = view->picks[0];
    // The centre of the released pixel.
    EXPECT_FLOAT_EQ(pick.center[0], 2.0f * 51.5f / 200 - 1.0f);
    // Y is flipped because pixel rows count downwards: row 26 gives 1 - 53/100 = 0.47, while
    // column 51 gives 103/200 - 1 = -0.485.
    EXPECT_FLOAT_EQ(pick.center[1], 1.0f - 2.0f * 26.5f / 100);
    EXPECT_EQ(pick.size, Wm4::Vector2<float>(0.0f, 0.0f));
    ASSERT_NE(dynamic_cast<KydSelectionPickListener*>(pick.listener.get()), nullptr);

    // Plays the renderer's part by handing the listener one hit on the box. The selection is read
    // only after its solver has finished and a frame update has run.
    pick.listener->onPickingResult({{box, {0, 0, 0}, {0, 0, 1}}}, pick.userData.get());
    ASSERT_TRUE(test::waitForSolver(*application.getSelection().getSolver()));
    application.onFrameUpdate();
    EXPECT_EQ(application.getSelection().getInstances(), (Ids{box}));
}

TEST_F(Gui3DWindow, SmallBandsNeverShowAndCountOnlyAsNearbyClicks)
{
    // pressAt, moveTo and releaseAt make one gesture. rectanglePick has a meaning only in rows
    // where picked is true.
    struct Case {
        const char* name;
        QPoint pressAt;
        QPoint moveTo;
        QPoint releaseAt;
        bool bandShown;
        bool picked;
        bool rectanglePick;
    };
    // The band shows only when both its sides exceed 5 px, so 3 x 10 stays hidden. Without a band,
    // the click distance is the sum of both offsets from the press: (11, 11) is 1 + 1 = 2 away and
    // picks, (12, 11) is 2 + 1 = 3 away and does not. The far corner the pointer reached in
    // between plays no part.
    const Case cases[] = {
        {"5 px band, release 2 away: a click", {10, 10}, {15, 15}, {11, 11}, false, true, false},
        {"5 px band, release 3 away: nothing", {10, 10}, {15, 15}, {12, 11}, false, false, false},
        {"3 x 10 band: never shown, too far for a click", {10, 10}, {13, 20}, {13, 20}, false, false, false},
        {"6 px band: shown, picks its rectangle", {10, 10}, {16, 16}, {16, 16}, true, true, true},
    };
    for (const Case& row : cases) {
        // The rows share one view, so the requests of the row before have to go first.
        view->picks.clear();
        press(row.pressAt);
        move(row.moveTo);
        // Read between the move and the release, since the release hides the band again.
        EXPECT_EQ(view->getSelectionRectangle()->isVisible(), row.bandShown) << "case " << row.name;
        release(row.releaseAt);
        EXPECT_FALSE(view->getSelectionRectangle()->isVisible()) << "case " << row.name;
        ASSERT_EQ(view->picks.size(), row.picked ? 1u : 0u) << "case " << row.name;
        if (row.picked) {
            EXPECT_EQ(view->picks[0].userData->pointPick, !row.rectanglePick) << "case " << row.name;
        }
    }
}

TEST_F(Gui3DWindow, OnlyRectanglesLargerThanThreePixelsBothWaysAreRectanglePicks)
{
    // The centre runs from -1 to 1, while the size is a plain fraction of the window. QRect(100,
    // 40, 4, 4) covers columns 100 to 103, whose integer centre is 101, so x is 202/200 - 1 = 0.01
    // and the width 4/200 = 0.02. If either side is 3 or less the rectangle is ignored: the centre
    // of pixel (50, 75) is used, x = 101/200 - 1 = -0.495, and the size is zero.
    struct Case {
        const char* name;
        QRect rect;
        Wm4::Vector2<float> center;
        Wm4::Vector2<float> size;
    };
    // W = 200, H = 100; the point is (50, 75).
    const Case cases[] = {
        {"4 x 4: rectangle", QRect(100, 40, 4, 4), {2.0f * 101 / 200 - 1, 1 - 2.0f * 41 / 100}, {4.0f / 200, 4.0f / 100}},
        {"3 x 10: point", QRect(100, 40, 3, 10), {2.0f * 50.5f / 200 - 1, 1 - 2.0f * 75.5f / 100}, {0, 0}},
        {"10 x 3: point", QRect(100, 40, 10, 3), {2.0f * 50.5f / 200 - 1, 1 - 2.0f * 75.5f / 100}, {0, 0}},
    };
    for (const Case& row : cases) {
        Wm4::Vector2<float> center;
        Wm4::Vector2<float> size;
        view->computePickCoords(row.rect, 50, 75, center, size);
        EXPECT_FLOAT_EQ(center[0], row.center[0]) << "case " << row.name;
        EXPECT_FLOAT_EQ(center[1], row.center[1]) << "case " << row.name;
        EXPECT_FLOAT_EQ(size[0], row.size[0]) << "case " << row.name;
        EXPECT_FLOAT_EQ(size[1], row.size[1]) << "case " << row.name;
    }
}

TEST_F(Gui3DWindow, ADoubleClickFramesAndItsLastReleaseSelectsNothing)
{
    // Qt's own order for a double click: press, release, double click, release. The last release
    // has no press of its own before it and must not add a third pick.
    press({40, 40});
    release({40, 40});
    mouse(QEvent::MouseButtonDblClick, {40, 40}, Qt::LeftButton, Qt::LeftButton);
    release({40, 40});
    ASSERT_EQ(view->picks.size(), 2u) << "the first click and the double click";
    EXPECT_NE(dynamic_cast<KydSelectionPickListener*>(view->picks[0].listener.get()), nullptr);
    EXPECT_NE(dynamic_cast<GotoInstancePickListener*>(view->picks[1].listener.get()), nullptr);
    EXPECT_EQ(view->picks[1].size, Wm4::Vector2<float>(0.0f, 0.0f));
}

TEST_F(Gui3DWindow, ARightClickOpensTheMenuButARightDragDoesNot)
{
    // Counts across both gestures, so the 0 after the drag and the 1 after the click together show
    // that only the click opened a menu.
    QSignalSpy menus(view.get(), &Q3DWnd::contextMenuShown);
    test::answerPopup([&] {
        press({60, 30}, Qt::RightButton);
        move({90, 50}, Qt::RightButton);
        release({90, 50}, Qt::RightButton);
    });
    EXPECT_EQ(menus.count(), 0) << "a right drag turns the camera";
    test::answerPopup([&] {
        press({60, 30}, Qt::RightButton);
        release({60, 30}, Qt::RightButton);
    });
    EXPECT_EQ(menus.count(), 1);
    EXPECT_TRUE(view->picks.empty()) << "right gestures pick nothing";
}

TEST_F(Gui3DWindow, TheContextMenuFollowsTheVisibleSpaceAndTheSelection)
{
    // Owns the actions; the manager is given bare pointers. Each action has its name as its text
    // too, which lets the menu be compared as a string of names.
    std::vector<std::unique_ptr<kydAction>> actions;
    for (const char* name : {"QuickHideAction", "QuickGhostAction", "ShowAction", "UnghostAction", "ShowOnly",
                             "ShowAllAction", "SelectAllAction", "InvertSelectionAction", "MaterialEditorAction",
                             "TagAction"}) {
        actions.push_back(std::make_unique<kydAction>(name, name));
        application.getActionManager()->addAction(actions.back().get());
    }
    // Builds a new menu on each call and joins its entries with spaces, a separator written as
    // "|". The string therefore also shows a separator that is doubled, leading or trailing.
    auto names = [&] {
        // The menu owns its separators: it must outlive the walk over them.
        const std::unique_ptr<QMenu> menu = view->buildContextMenu();
        QStringList shown;
        for (QAction* action : menu->actions())
            shown << (action->isSeparator() ? QStringLiteral("|") : action->text());
        return shown.join(' ');
    };
    // With nothing selected, the entries that need a selection are gone, and so are the separators
    // around their empty groups.
    EXPECT_EQ(names(), "ShowAllAction | SelectAllAction | MaterialEditorAction");

    // The box stays selected for all the rows below, so only the visible space differs between
    // them. It changes just the first group: hide and ghost in normal space, show in hidden space,
    // unghost in ghost space.
    application.editSelection().setSelectionInstances({box}, Qt::NoModifier, true, false);
    struct Case {
        oxDMRenderer::VisibleSpace space;
        const char* expected;
    };
    const Case cases[] = {
        {oxDMRenderer::NormalSpace, "QuickHideAction QuickGhostAction | ShowOnly ShowAllAction | SelectAllAction "
                                    "InvertSelectionAction | MaterialEditorAction | TagAction"},
        {oxDMRenderer::HiddenSpace, "ShowAction | ShowOnly ShowAllAction | SelectAllAction InvertSelectionAction | "
                                    "MaterialEditorAction | TagAction"},
        {oxDMRenderer::GhostSpace, "UnghostAction | ShowOnly ShowAllAction | SelectAllAction InvertSelectionAction | "
                                   "MaterialEditorAction | TagAction"},
    };
    for (const Case& row : cases) {
        application.renderer().setVisibleSpace(row.space);
        EXPECT_EQ(names(), row.expected) << "space " << int(row.space);
    }
    // Taken out of the manager before the vector deletes them, or the manager would be left with
    // dangling pointers.
    for (const auto& action : actions)
        application.getActionManager()->removeAction(action.get());
}

TEST_F(Gui3DWindow, ADroppedFolderListsItsOwnModelFilesBeforeItsSubfolders)
{
    // Makes obj and stl the loadable types, so notes.txt must be left out. The handler is a local
    // object and is unregistered before it goes out of scope.
    test::ExtensionHandler handler({"obj", "stl"});
    application.registerContentHandler(&handler);
    QTemporaryDir folder;
    const QDir root(folder.path());
    ASSERT_TRUE(root.mkpath("a_sub/deeper"));
    // Created out of order on purpose: b.stl must come before z.obj, and both before a_sub,
    // although a_sub sorts first by name.
    for (const char* name : {"z.obj", "b.stl", "notes.txt", "a_sub/c.obj", "a_sub/deeper/d.stl"}) {
        QFile file(root.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // This file also lies inside the dropped folder. It is expected twice, once from the folder
    // and once for itself, so duplicates are kept; the http URL is no local file and adds nothing.
    const QString single = root.filePath("a_sub/c.obj");
    const QStringList files =
        view->collectDroppedFiles({QUrl::fromLocalFile(folder.path()), QUrl::fromLocalFile(single), QUrl("http://x/y.obj")});
    EXPECT_EQ(files, QStringList({root.filePath("b.stl"), root.filePath("z.obj"), root.filePath("a_sub/c.obj"),
                                  root.filePath("a_sub/deeper/d.stl"), single}));
    application.unregisterContentHandler(&handler);
}

} // namespace
} // namespace kyd
