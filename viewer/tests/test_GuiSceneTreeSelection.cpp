// Selecting through the scene tree (plain, Ctrl and Shift clicks on every
// kind of row, the kernel selection changed from elsewhere, the arrow keys),
// its context menu, the tag clipboard with its hostile inputs, and the
// deletions as single undo steps.

#include "kydBoxAnswerer.h"
#include "kydSceneTreeFixture.h"

#include "viewer/widgets/SelectAttributeNameMenu.h"

#include "viewer/scenetree/TagClipboard.h"

#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/reports/ActivityReport.h"
#include "kernel/selection/oxDMSelection.h"
#include "kernel/tools/MeasurementObject.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtWidgets/QMenu>

#include <set>

namespace kyd::test {
namespace {

using Ids = std::vector<oxDMInstanceId>;
using Names = std::set<QString>;

// Each test starts from the same model: six boxes at the root, a group holding one child, two
// single cut planes, the tags a to e and one measurement. Clicks go straight to the panel's
// selectItem(), and the results are read back from the kernel selection, the cut-plane manager and
// the panel.
class GuiSceneTreeSelection : public SceneTreeTest {
protected:
    void SetUp() override
    {
        application->macros = true;
        // The order of creation matters. Expected selections are written ascending by id, so
        // roots[0] comes first and the group, made after the roots, comes behind them, as in
        // {roots[4], group}.
        for (int i = 0; i < 6; ++i)
            roots.push_back(addBox(*application, oxDMInstanceId(), Wm4::Vector3<float>(float(i), 0, 0)));
        group = addBox(*application, oxDMInstanceId(), Wm4::Vector3<float>(9, 0, 0));
        child = addBox(*application, group, Wm4::Vector3<float>(9, 1, 0));
        open();
        planeA = makePlane(CUTPLANE_SINGLE);
        planeB = makePlane(CUTPLANE_SINGLE);
        view().tagInstances(QStringLiteral("a"), {roots[0]});
        view().tagInstances(QStringLiteral("b"), {roots[1]});
        // Tag c holds two instances and the others hold one, so a range from b to d must yield
        // four instances: one from b, two from c and one from d.
        view().tagInstances(QStringLiteral("c"), {roots[2], roots[3]});
        view().tagInstances(QStringLiteral("d"), {roots[4]});
        view().tagInstances(QStringLiteral("e"), {roots[5]});
        // The 4 is the number by which the tests click, look up and delete this measurement.
        view().addMeasurementObject(new MeasurementObject(application.get(), 4));
        // This comes last, when the planes, tags and measurement are all in place, so that the
        // panel is told once about the whole set.
        panel->onOtherItemChanged();
    }
    Ids selection() const { return application->getSelection().getInstances(); }
    // Reads the running count of tree selections from the activity report. Tests compare it with
    // an earlier reading, not with a fixed number.
    int64_t counted()
    {
        return application->editActivityReport().getMap(true).editValuePath("authoring/tag/selected").toInteger();
    }
    // Stands for a mouse click on a row without needing the row's widget, so it also works for
    // rows that are scrolled out of view. Only tag rows need the last argument.
    void click(TreeItemType kind, int id, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               const QString& tag = QString())
    {
        panel->selectItem(kind, id, tag, modifiers);
    }
    // Tag rows are told apart by name, so the id passed along is just 0.
    void tag(const char* name, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        click(TagNameItem, 0, modifiers, QString::fromLatin1(name));
    }
    int id(oxDMInstanceId instance) const { return int(instance.id); }

    Ids roots;
    oxDMInstanceId group;
    oxDMInstanceId child;
    // 0 means no plane: it is also what getSelectedId() gives once the selected plane has been
    // deselected.
    CutPlaneId planeA = 0;
    CutPlaneId planeB = 0;
};

// The clicks form one chain, each starting from the selection and current row the previous one
// left, so steps cannot be reordered or dropped without changing the later expectations.
TEST_F(GuiSceneTreeSelection, ClicksOnEveryKindOfRow)
{
    const TreeItemType box = EmptyInstanceItem;
    const int64_t before = counted();
    int clicks = 0;
    // Every click of this test runs through here, so that the last check can require the report to
    // have grown by exactly one per click, whatever the row or modifier.
    auto step = [&](auto&& action) {
        action();
        ++clicks;
    };

    step([&] { click(box, id(roots[1])); });
    EXPECT_EQ(selection(), Ids{roots[1]});
    step([&] { click(box, id(roots[3]), Qt::ControlModifier); });
    EXPECT_EQ(selection(), (Ids{roots[1], roots[3]})) << "Ctrl adds, ascending";
    step([&] { click(box, id(roots[1]), Qt::ControlModifier); });
    EXPECT_EQ(selection(), Ids{roots[3]}) << "Ctrl removes";

    step([&] { click(box, id(roots[0])); });
    step([&] { click(box, id(roots[3]), Qt::ShiftModifier); });
    EXPECT_EQ(selection(), (Ids{roots[0], roots[1], roots[2], roots[3]})) << "a range of four";
    // The range starts at roots[3], the row clicked last, and not at roots[0], where the first
    // range began. From roots[0] the result would have been roots[0] and roots[1].
    step([&] { click(box, id(roots[1]), Qt::ShiftModifier); });
    EXPECT_EQ(selection(), (Ids{roots[1], roots[2], roots[3]})) << "a range upwards from the last row clicked";

    // A group current: Shift on a leaf row is no range.
    step([&] { click(InstanceNodeItem, id(group)); });
    // As there is no range to span, the clicked row joins the group and does not replace it.
    step([&] { click(box, id(roots[4]), Qt::ShiftModifier); });
    EXPECT_EQ(selection(), (Ids{roots[4], group}));

    step([&] { tag("b"); });
    EXPECT_EQ(panel->getSelectedTagNames(), Names{QStringLiteral("b")});
    EXPECT_EQ(selection(), Ids{roots[1]});
    // Tag c lies between b and d and is taken in with them, which brings roots[2] and roots[3].
    // The instances of a and e, roots[0] and roots[5], stay out.
    step([&] { tag("d", Qt::ShiftModifier); });
    EXPECT_EQ(panel->getSelectedTagNames(), (Names{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    EXPECT_EQ(selection(), (Ids{roots[1], roots[2], roots[3], roots[4]}));
    // Ctrl on a selected row would normally remove it, but roots[2] belongs to the still selected
    // tag c, which puts it back.
    step([&] { click(box, id(roots[2]), Qt::ControlModifier); });
    EXPECT_EQ(selection(), (Ids{roots[1], roots[2], roots[3], roots[4]})) << "a tag's instance comes back";

    // A plain click on a plane drops both the instances and the tags that the steps before had
    // selected.
    step([&] { click(CutPlaneItem, planeB); });
    EXPECT_EQ(planes->getSelectedId(), planeB);
    EXPECT_TRUE(selection().empty());
    EXPECT_TRUE(panel->getSelectedTagNames().empty());
    step([&] { click(MeasurementItem, 4); });
    EXPECT_EQ(panel->getSelectedMeasurement(), 4u);
    // The state of the panel is not enough here: the row's widget must show the selection too. The
    // row is therefore opened and scrolled into view before the widgets are searched.
    ASSERT_TRUE(panel->ensureItemShown(MeasurementItem, 4));
    panel->refreshRows();
    scrollTo(panel->maxScroll());
    bool shown = false;
    for (SceneGraphTreeItemWidget* row : rows())
        if (row->getType() == MeasurementItem) {
            EXPECT_TRUE(row->isSelected());
            shown = true;
        }
    // Without this flag the loop would pass even if no measurement row had been found.
    EXPECT_TRUE(shown);
    step([&] { click(CutPlaneItem, planeA); });
    EXPECT_EQ(panel->getSelectedMeasurement(), 4u) << "a cut-plane click keeps the measurement";
    step([&] { click(box, id(roots[5]), Qt::ControlModifier); });
    // This also shows that the Ctrl click on roots[5] left planeA selected. Had it dropped the
    // plane, this click would select planeA again and the id would not be 0.
    step([&] { click(CutPlaneItem, planeA, Qt::ControlModifier); });
    EXPECT_EQ(planes->getSelectedId(), 0);
    EXPECT_EQ(selection(), Ids{roots[5]}) << "Ctrl on the selected plane deselects only it";

    // A header stands for no instance, so the selection is emptied, yet the header itself becomes
    // the current row.
    step([&] { click(TagsHeaderItem, 3); });
    EXPECT_TRUE(selection().empty());
    EXPECT_EQ(panel->getCurrentItem().kind, TagsHeaderItem);
    EXPECT_EQ(counted(), before + clicks);
}

// The child is clicked while its group is open, then the group is closed over it. The Shift click
// has lost the start of its range and must end with nothing selected: neither the child nor
// roots[2].
TEST_F(GuiSceneTreeSelection, ARangeFromARowNoLongerShownSelectsNothing)
{
    ASSERT_TRUE(panel->setItemExpanded(InstanceNodeItem, id(group), true, true));
    click(EmptyInstanceItem, id(child));
    ASSERT_TRUE(panel->setItemExpanded(InstanceNodeItem, id(group), false, true));
    click(EmptyInstanceItem, id(roots[2]), Qt::ShiftModifier);
    EXPECT_TRUE(selection().empty());
}

// The instance selection is changed through the kernel, past the panel. A current tag row then no
// longer matches the selection and is dropped, while a current plane does not depend on instances
// and stays until the plane itself is removed.
TEST_F(GuiSceneTreeSelection, ChangesFromElsewhereForgetTagsAndInstancesButNotPlanes)
{
    tag("c");
    (void)application->editSelection().setSelectionInstances({roots[0]}, Qt::NoModifier, true, false);
    EXPECT_TRUE(panel->getSelectedTagNames().empty());
    EXPECT_EQ(panel->getCurrentItem().kind, NoTreeItem);

    click(CutPlaneItem, planeA);
    (void)application->editSelection().setSelectionInstances({roots[1]}, Qt::NoModifier, true, false);
    EXPECT_EQ(panel->getCurrentItem().kind, CutPlaneItem);
    planes->removeCutPlane(planeA);
    EXPECT_EQ(panel->getCurrentItem().kind, NoTreeItem) << "a removed plane is forgotten";

    // The arrow keys restart from the one selected thing.
    application->editSelection().clearSelection();
    // No row is current at this point and planeB is the only selected thing. As planeA has been
    // removed, the row above planeB is the header of the cut planes, which is where Up must
    // arrive.
    planes->setSelectedCutPlane(planeB, true);
    // The cut-plane header lies under the applications header, so that one has to be open for Up
    // to reach it.
    ASSERT_TRUE(panel->setItemExpanded(ApplicationsHeaderItem, 0, true, true));
    panel->navigateWithKey(Qt::Key_Up);
    EXPECT_EQ(panel->getCurrentItem().kind, CutPlanesHeaderItem);
}

TEST_F(GuiSceneTreeSelection, ArrowKeys)
{
    // One key press and what must hold right after it: the current row's kind and id, and whether
    // the group is open. The group is checked at every step, so a key that opens or closes it by
    // mistake is caught where it happens.
    struct Step {
        int key;
        TreeItemType kind;
        int id;
        bool groupOpen;
    };
    // The rows in the order a load gives: the group made last stands first,
    // the first root made last.
    const auto walk = [&](const std::vector<Step>& steps) {
        int row = 0;
        for (const Step& step : steps) {
            panel->navigateWithKey(step.key);
            EXPECT_EQ(panel->getCurrentItem().kind, step.kind) << "step " << row;
            EXPECT_EQ(panel->getCurrentItem().id, step.id) << "step " << row;
            EXPECT_EQ(panel->record(group).isExpanded(), step.groupOpen) << "step " << row;
            ++row;
        }
    };
    click(InstanceNodeItem, id(group));
    // Right first opens the closed group without moving and only then enters it. Left goes from
    // the child to its parent, and a second Left closes the group. With the child hidden again,
    // Down lands on roots[5], the next root.
    walk({
        {Qt::Key_Right, InstanceNodeItem, id(group), true},
        {Qt::Key_Right, InstanceNodeItem, id(child), true},
        {Qt::Key_Left, InstanceNodeItem, id(group), true},
        {Qt::Key_Left, InstanceNodeItem, id(group), false},
        {Qt::Key_Down, InstanceNodeItem, id(roots[5]), false},
    });
    click(InstanceNodeItem, id(roots[0]));
    // roots[0] is the last instance row, so Down leaves the instances for the headers. Right opens
    // the applications header in place, which makes the cut-plane header the next row. The way
    // back up ends on roots[1], since roots stand in reverse order of creation.
    walk({
        {Qt::Key_Down, ApplicationsHeaderItem, 0, false},
        {Qt::Key_Right, ApplicationsHeaderItem, 0, false},
        {Qt::Key_Down, CutPlanesHeaderItem, 1, false},
        {Qt::Key_Down, MeasurementsHeaderItem, 2, false},
        {Qt::Key_Up, CutPlanesHeaderItem, 1, false},
        {Qt::Key_Up, ApplicationsHeaderItem, 0, false},
        {Qt::Key_Up, InstanceNodeItem, id(roots[0]), false},
        {Qt::Key_Up, InstanceNodeItem, id(roots[1]), false},
    });
    // Moving with the keys selects as a plain click does: only the row arrived at remains.
    EXPECT_EQ(selection(), Ids{roots[1]});
    // The first row at the top: Up stays, and the list is at its top.
    for (int i = 0; i < 8; ++i)
        panel->navigateWithKey(Qt::Key_Up);
    // Five presses lead from roots[1] over roots[2] to roots[5] and on to the group. The other
    // three find no row above and must change nothing.
    EXPECT_EQ(panel->getCurrentItem().id, id(group));
    EXPECT_EQ(panel->getScrollValue(), 0);
}

TEST_F(GuiSceneTreeSelection, CopyPutsTheTagTableOnTheClipboardAndPasteAsksBeforeOverwriting)
{
    // The instances are given in descending order on purpose: the copied text must list them
    // ascending, with roots[0] before roots[4].
    view().tagInstances(QStringLiteral("name"), {roots[4], roots[0]});
    tag("name");
    panel->onTagCopyAction();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    ASSERT_TRUE(data);
    const QByteArray expected =
        QByteArray("{\"name\":[") + QByteArray::number(roots[0].id) + "," + QByteArray::number(roots[4].id) + "]}";
    // The same bytes are offered twice, under the tag type that pasting looks for and as plain
    // text for other programs.
    EXPECT_EQ(data->data(QString::fromLatin1(TagClipboard::kMimeType)), expected);
    EXPECT_EQ(data->text().toUtf8(), expected);

    // Two tags, one of them existing: the box asks.
    const QByteArray table = QByteArray("{\"fresh\":[") + QByteArray::number(roots[1].id) + "],\"name\":[" +
                             QByteArray::number(roots[2].id) + "]}";
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(TagClipboard::kMimeType), table);
    // The clipboard takes ownership of the QMimeData, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
    const int steps = application->stack.count();
    {
        // The answerer presses the named button and counts the boxes it met. Each one has a block
        // of its own, so that it is gone before the next is set up with another answer.
        BoxAnswerer cancel(QStringLiteral("CANCEL"));
        panel->onTagPasteAction();
        EXPECT_EQ(cancel.count(), 1);
    }
    // A cancelled paste leaves no undo step and does not add the new tag either.
    EXPECT_EQ(application->stack.count(), steps);
    EXPECT_FALSE(view().getTagMap().count(QStringLiteral("fresh")));
    {
        BoxAnswerer go(QStringLiteral("CONTINUE"));
        panel->onTagPasteAction();
        EXPECT_EQ(go.count(), 1);
    }
    ASSERT_EQ(application->stack.count(), steps + 1);
    EXPECT_EQ(application->stack.text(steps), QStringLiteral("Paste tags"));
    // The paste merges into the existing tag: roots[0] and roots[4] stay and roots[2] joins them,
    // which makes three.
    EXPECT_EQ(view().getTagMap().at(QStringLiteral("name")).size(), 3u);
    // One undo takes back both halves of the paste, the new tag and the instance added to the
    // existing one.
    application->stack.undo();
    EXPECT_FALSE(view().getTagMap().count(QStringLiteral("fresh")));
    EXPECT_EQ(view().getTagMap().at(QStringLiteral("name")).size(), 2u);

    // None existing: no question.
    auto* other = new QMimeData;
    other->setData(QString::fromLatin1(TagClipboard::kMimeType),
                   QByteArray("{\"new\":[") + QByteArray::number(roots[3].id) + "]}");
    QGuiApplication::clipboard()->setMimeData(other, QClipboard::Clipboard);
    {
        // If a box did appear, it would be answered with CANCEL, so the count and the missing tag
        // would both show it.
        BoxAnswerer none(QStringLiteral("CANCEL"));
        panel->onTagPasteAction();
        EXPECT_EQ(none.count(), 0);
    }
    EXPECT_TRUE(view().getTagMap().count(QStringLiteral("new")));
}

TEST_F(GuiSceneTreeSelection, PasteIsOfferedOnlyForTheTagTypeAndMenusDoNotPileUp)
{
    // Opens the menu of the empty area, reads whether pasting is offered and closes it again. Copy
    // must be disabled each time, as no tag is selected.
    auto pasteEnabled = [&] {
        panel->showContextMenu(nullptr, NoTreeItem);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        EXPECT_TRUE(menu);
        if (!menu)
            return false;
        const bool enabled = menu->findChild<QAction*>(QStringLiteral("pasteTags"))->isEnabled();
        EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("copyTags"))->isEnabled());
        menu->close();
        return enabled;
    };
    // The text is a well-formed tag table, but it has the plain text type, and the type alone
    // decides.
    QGuiApplication::clipboard()->setText(QStringLiteral("{\"name\":[1]}"), QClipboard::Clipboard);
    EXPECT_FALSE(pasteEnabled());
    auto* mime = new QMimeData;
    // An empty table is enough to enable the entry, since the content is not examined until the
    // paste.
    mime->setData(QString::fromLatin1(TagClipboard::kMimeType), "{}");
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
    EXPECT_TRUE(pasteEnabled());

    for (int i = 0; i < 1000; ++i) {
        panel->showContextMenu(nullptr, NoTreeItem);
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
    // Deletions requested with deleteLater() wait for the event loop, which does not run here.
    // They have to be carried out by hand before the remaining menus are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The naming menu and its submenus are the panel's own, kept for its life.
    const QMenu* naming = panel->getNamingMenu();
    int menus = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const auto* menu = qobject_cast<QMenu*>(widget);
        menus += menu && menu != naming && menu->parentWidget() != naming ? 1 : 0;
    }
    EXPECT_EQ(menus, 0);
}

TEST_F(GuiSceneTreeSelection, AnInstanceRowsMenuEndsWithTheNamingMenuAndTheTreeEntries)
{
    SceneGraphTreeItemWidget* row = nullptr;
    for (SceneGraphTreeItemWidget* shown : rows())
        if (shown->getInstanceId() == roots[1])
            row = shown;
    ASSERT_NE(row, nullptr);
    // The second round shows that the naming menu, lent to the first context menu, survived the
    // deletion of that menu.
    for (int round = 0; round < 2; ++round) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(40, 10), row->mapToGlobal(QPoint(40, 10)));
        QApplication::sendEvent(row, &event);
        EXPECT_EQ(selection(), Ids{roots[1]}) << "a right click selects the row first";
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QStringList names;
        int naming = -1;
        const QList<QAction*> actions = menu->actions();
        for (int i = 0; i < actions.size(); ++i) {
            // The naming menu is recognised by its pointer, because the panel shows the same
            // object in each context menu.
            if (actions[i]->menu() == panel->getNamingMenu())
                naming = i;
            names << (actions[i]->isSeparator() ? QStringLiteral("-") : actions[i]->objectName());
        }
        ASSERT_GE(naming, 0) << names.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(names.mid(naming + 1), (QStringList{"-", "copyTags", "pasteTags", "delete"}))
            << "the naming menu, then the tree's entries";
        // value() gives an empty string for an index out of range, so a naming menu at the very
        // start fails this check and does not crash the test.
        EXPECT_EQ(names.value(naming - 1), QStringLiteral("-"));
        menu->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The row's menu is gone, the panel's naming menu is not: the next
        // menu shows it again.
        ASSERT_NE(panel->getNamingMenu(), nullptr);
    }
}

TEST_F(GuiSceneTreeSelection, ACutPlaneRowsMenuIsTheCutPlaneMenuThenTheTreeEntries)
{
    ASSERT_TRUE(panel->ensureItemShown(CutPlaneItem, planeA));
    panel->refreshRows();
    scrollTo(panel->maxScroll());
    SceneGraphTreeItemWidget* row = nullptr;
    for (SceneGraphTreeItemWidget* shown : rows())
        if (shown->getType() == CutPlaneItem && shown->getCutPlaneId() == planeA)
            row = shown;
    ASSERT_NE(row, nullptr);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(40, 10), row->mapToGlobal(QPoint(40, 10)));
    QApplication::sendEvent(row, &event);
    EXPECT_EQ(planes->getSelectedId(), planeA) << "a right click selects the row first";
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList names;
    for (QAction* action : menu->actions())
        names << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(names, (QStringList{"Snap to selection", "Orientation", "Deactivate", "-", "Copy", "Paste", "Delete"}))
        << names.join(QLatin1Char('|')).toStdString();
    // Delete is available because the right click has just selected the plane it would act on.
    EXPECT_TRUE(menu->findChild<QAction*>(QStringLiteral("delete"))->isEnabled());
    menu->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(GuiSceneTreeSelection, AHostileTablePastesTheValidIdsOrNothing)
{
    const QString type = QString::fromLatin1(TagClipboard::kMimeType);
    const QByteArray known = QByteArray::number(roots[2].id);
    struct Case {
        const char* name;
        QByteArray text;
        // The tags expected after the paste. An empty map means the table is refused as a whole.
        std::map<QString, Ids> pasted;
    };
    const QByteArray bigName(10 * 1024 * 1024, 'x');
    // The list runs from 1 to 1000000 and then names roots[2] once more. Only ids of existing
    // instances may survive, each of them once: the six roots, the group and its child.
    QByteArray million = "{\"many\":[";
    for (int i = 0; i < 1000000; ++i)
        million += QByteArray::number(i + 1) + ",";
    million += known + "]}";
    // In the row of bad ids, 4294967296 is one more than 32 bits can hold and would turn into 0 if
    // cut. Fractions, strings and unknown ids are dropped too, and the valid id given twice is
    // tagged once.
    const Case cases[] = {
        {"not JSON", "{\"a\":[", {}},
        {"an array", "[1,2]", {}},
        {"nested objects", "{\"a\":{\"b\":[" + known + "]}}", {}},
        {"bad ids",
         "{\"a\":[0,-1,4294967296,1099511627776,1.5,\"7\"," + known + "," + known + ",99999]}",
         {{QStringLiteral("a"), Ids{roots[2]}}}},
        {"a million ids",
         million,
         {{QStringLiteral("many"),
           [&] {
               Ids ids;
               for (const oxDMInstanceId id : roots)
                   ids.push_back(id);
               ids.push_back(group);
               ids.push_back(child);
               std::sort(ids.begin(), ids.end());
               return ids;
           }()}}},
        {"a ten-megabyte name", "{\"" + bigName + "\":[" + known + "]}", {}},
        {"an empty name", "{\"\":[" + known + "]}", {}},
    };
    for (const Case& row : cases) {
        // SetUp already made a tag a on roots[0], and a paste would merge into it. Removing
        // leftovers before the undo steps are counted keeps the expected ids and counts exact.
        for (const QString& name : {QStringLiteral("a"), QStringLiteral("many")})
            if (view().getTagMap().count(name))
                view().removeTag(name);
        auto* mime = new QMimeData;
        mime->setData(type, row.text);
        QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
        const int steps = application->stack.count();
        const bool clean = application->stack.isClean();
        const size_t toasts = application->gui().toastLog.size();
        BoxAnswerer answer(QStringLiteral("CONTINUE"));
        panel->onTagPasteAction();
        if (row.pasted.empty()) {
            // A refused table must leave no trace in the undo stack, not even in its clean state,
            // and tell the user with exactly one toast.
            EXPECT_EQ(application->stack.count(), steps) << row.name;
            EXPECT_EQ(application->stack.isClean(), clean) << row.name;
            EXPECT_EQ(application->gui().toastLog.size(), toasts + 1) << row.name;
            continue;
        }
        ASSERT_EQ(application->stack.count(), steps + 1) << row.name;
        for (const auto& [name, ids] : row.pasted) {
            ASSERT_TRUE(view().getTagMap().count(name)) << row.name;
            const auto& tagged = view().getTagMap().at(name);
            EXPECT_EQ(Ids(tagged.begin(), tagged.end()), ids) << row.name;
        }
    }
    TagClipboard::Tags tags;
    QByteArray many = "{";
    for (int i = 0; i < 10001; ++i)
        many += "\"t" + QByteArray::number(i) + "\":[1],";
    // The last comma must go, or the text would be refused as broken JSON and the limit on tags
    // would not be tested. The callback accepts every id for the same reason.
    many.chop(1);
    many += "}";
    EXPECT_EQ(TagClipboard::decode(
                  many, [](uint32_t) { return true; }, tags),
              TagClipboard::Result::NotATagTable)
        << "more than ten thousand tags";
}

TEST_F(GuiSceneTreeSelection, DeletionsAreSingleUndoSteps)
{
    tag("c");
    // Two tags are selected so that one command has to remove both, and one undo has to bring them
    // back.
    tag("e", Qt::ControlModifier);
    const int steps = application->stack.count();
    panel->onTagDeleteAction();
    ASSERT_EQ(application->stack.count(), steps + 1);
    EXPECT_EQ(application->stack.text(steps), QStringLiteral("Delete tags"));
    EXPECT_FALSE(view().getTagMap().count(QStringLiteral("c")));
    EXPECT_FALSE(view().getTagMap().count(QStringLiteral("e")));
    EXPECT_TRUE(panel->getSelectedTagNames().empty()) << "pruned";
    application->stack.undo();
    const auto& c = view().getTagMap().at(QStringLiteral("c"));
    EXPECT_EQ(Ids(c.begin(), c.end()), (Ids{roots[2], roots[3]}));

    click(CutPlaneItem, planeA);
    panel->onCutPlaneDeleteAction();
    // Each deletion works on the current selection, so the click before it decides what goes. The
    // undo after it must restore the object under the same id.
    EXPECT_FALSE(planes->getCutPlaneObject(planeA));
    EXPECT_EQ(application->stack.text(application->stack.count() - 1), QStringLiteral("Delete cutplanes"));
    application->stack.undo();
    EXPECT_TRUE(planes->getCutPlaneObject(planeA));

    click(MeasurementItem, 4);
    panel->onMeasureDeleteAction();
    EXPECT_FALSE(view().getMeasurementObject(4));
    application->stack.undo();
    EXPECT_TRUE(view().getMeasurementObject(4));
}

} // namespace
} // namespace kyd::test
