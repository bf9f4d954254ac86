// The scene tree's row widget (what each kind shows, setters that change
// nothing when given what is shown, clicks and double clicks, the quick
// visibility button, the expansion signal, names as plain text), the look of
// rows under the viewer's style sheet, and the data adapter.

#include "kydSceneTreeFixture.h"

#include "viewer/actions/detail/kydInstanceListAction.h"
#include "viewer/scenetree/kydDMAdapter.h"

#include "kernel/reports/ActivityReport.h"

#include <QtCore/QFile>
#include <QtGui/QMouseEvent>
#include <QtGui/QImage>
#include <QtGui/QTextDocument>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace kyd::test {
namespace {

using GuiSceneTreeRows = SceneTreeTest;
using GuiSceneTreeAdapter = SceneTreeTest;
using GuiSceneTreeLook = SceneTreeTest;

// A stand-in for an instance-list action that keeps what it was given.
class RecordingListAction : public kydInstanceListAction {
public:
    // The one name serves as both string arguments of the base class, so a test can build the
    // action from a single literal.
    explicit RecordingListAction(const char* name)
        : kydInstanceListAction(QString::fromLatin1(name), QString::fromLatin1(name), nullptr)
    {
        // Each trigger files the ids held in mInstances at that moment as one entry and then
        // empties the member, so ids from one trigger can't turn up again in the entry of the
        // next.
        connect(this, &QAction::triggered, this, [this] {
            given.push_back(mInstances);
            mInstances.clear();
        });
    }
    // One inner list per trigger, in the order of the triggers. The size therefore counts the
    // triggers, and an empty vector means the action never fired.
    std::vector<std::vector<oxDMInstanceId>> given;
};

// Builds one row widget per kind, without a tree around it, and compares its parts with a table. A
// new kind needs its own line in the table to be covered here.
TEST_F(GuiSceneTreeRows, EachKindShowsItsButtonsIndentAndState)
{
    // The flags say which parts must not be hidden. states covers the eye and the ghost button
    // together, and level counts indent steps of 9 pixels.
    struct Case {
        TreeItemType kind;
        bool expand;
        bool typeIcon;
        bool states;
        bool material;
        bool enabled;
        int level;
    };
    // The four header kinds lose both the expand button and the enabled state when empty, whereas
    // EmptyInstanceItem loses the button but stays enabled. CutPlaneItem is the one kind here with
    // both a type icon and the state buttons.
    const Case cases[] = {
        {InstanceNodeItem, true, false, true, true, true, 0},
        {EmptyInstanceItem, false, false, false, false, true, 0},
        {LeafInstanceItem, false, false, true, true, true, 0},
        {CutPlaneItem, false, true, true, false, true, 2},
        {MeasurementItem, false, true, false, false, true, 2},
        {TagNameItem, false, false, false, false, true, 2},
        {ApplicationsHeaderItem, true, false, false, false, true, 0},
        {ApplicationsHeaderEmptyItem, false, false, false, false, false, 0},
        {CutPlanesHeaderItem, true, false, false, false, true, 1},
        {CutPlanesHeaderEmptyItem, false, false, false, false, false, 1},
        {MeasurementsHeaderItem, true, false, false, false, true, 1},
        {MeasurementsHeaderEmptyItem, false, false, false, false, false, 1},
        {TagsHeaderItem, true, false, false, false, true, 1},
        {TagsHeaderEmptyItem, false, false, false, false, false, 1},
    };
    for (const Case& row : cases) {
        SceneGraphTreeItemWidget widget(row.kind, application.get());
        // Children are found by object name, so renaming one in the widget makes the lookup return
        // null and the assertion below ends the test before a null pointer is used.
        auto* expand = widget.findChild<QPushButton*>(QStringLiteral("expandButton"));
        auto* type = widget.findChild<QLabel*>(QStringLiteral("treeItemType"));
        auto* eye = widget.findChild<QPushButton*>(QStringLiteral("visibleStateButton"));
        auto* ghost = widget.findChild<QPushButton*>(QStringLiteral("ghostButton"));
        auto* material = widget.findChild<QPushButton*>(QStringLiteral("materialButton"));
        auto* frame = widget.findChild<QWidget*>(QStringLiteral("treeBackgroundFrame"));
        ASSERT_TRUE(expand && type && eye && ghost && material && frame);
        // The widget is never shown, so isVisible() would be false for all its children.
        // isHidden() is true just for a child that was itself hidden, which is what the table
        // describes.
        EXPECT_EQ(!expand->isHidden(), row.expand) << "kind " << row.kind;
        EXPECT_EQ(!type->isHidden(), row.typeIcon) << "kind " << row.kind;
        EXPECT_EQ(!eye->isHidden(), row.states) << "kind " << row.kind;
        EXPECT_EQ(!ghost->isHidden(), row.states) << "kind " << row.kind;
        EXPECT_EQ(!material->isHidden(), row.material) << "kind " << row.kind;
        EXPECT_EQ(widget.isEnabled(), row.enabled) << "kind " << row.kind;
        // The indent is the left margin of the frame's layout: level 0 gives 0, level 1 gives 9
        // and level 2 gives 18 pixels.
        EXPECT_EQ(frame->layout()->contentsMargins().left(), row.level * 9) << "kind " << row.kind;
        EXPECT_EQ(widget.height(), 28);
    }
}

// Counts the style changes a row goes through.
struct StyleChanges : QObject {
    int count = 0;
    // Returning false lets the event go on to its receiver, so counting does not alter how the row
    // behaves.
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::StyleChange ? 1 : 0;
        return false;
    }
};

// The setters return whether they changed anything. The test fills a row, repeats the same values
// and expects false from each setter and no style change, then makes one real change.
TEST_F(GuiSceneTreeRows, SettersGivenTheShownValueChangeNothing)
{
    const oxDMInstanceId id = add();
    SceneGraphTreeItemWidget widget(LeafInstanceItem, application.get());
    widget.setInstanceData(int(id.id), false, true, 3, true, false, 1, 0, MaterialId());
    auto* eye = widget.findChild<QPushButton*>(QStringLiteral("visibleStateButton"));
    // Visibility state 1 goes with the hide icon; state 2, set at the end, goes with the unknown
    // icon.
    EXPECT_EQ(eye->property("iconPath").toString(), QStringLiteral(":/icons/icons/visibility_hide.png"));
    StyleChanges changes;
    // The filter goes in after the first setInstanceData(), whose own style changes would
    // otherwise be counted.
    widget.installEventFilter(&changes);
    // A filter on the row sees the row's events but not those delivered to its children, so each
    // descendant needs it as well.
    for (QWidget* child : widget.findChildren<QWidget*>())
        child->installEventFilter(&changes);
    widget.setInstanceData(int(id.id), false, true, 3, true, false, 1, 0, MaterialId());
    EXPECT_FALSE(widget.setSelected(true, true));
    EXPECT_FALSE(widget.setVisibilityState(1, true));
    EXPECT_FALSE(widget.setGhostState(0, true));
    EXPECT_FALSE(widget.setLoaded(false));
    EXPECT_FALSE(widget.setTagData(int(id.id), widget.getName(), true));
    EXPECT_EQ(changes.count, 0);
    // A real change must still return true and swap the icon; setters that did nothing at all
    // would pass the checks above. The style count has been read by now, so this change can't
    // disturb it.
    EXPECT_TRUE(widget.setVisibilityState(2, true));
    EXPECT_EQ(eye->property("iconPath").toString(), QStringLiteral(":/icons/icons/visibility_unknown.png"));
}

TEST_F(GuiSceneTreeRows, ClicksSelectOnceAndDragsOrOtherButtonsNot)
{
    for (int i = 0; i < 3; ++i)
        addBox(*application, oxDMInstanceId(), Wm4::Vector3<float>(float(i), 0, 0));
    open();
    auto clicks = [&] {
        // The selection looks the same after a second click on the same row, so the test reads a
        // counter in the activity report, which also grows when a selected row is clicked again.
        return application->editActivityReport().getMap(true).editValuePath("authoring/tag/selected").toInteger();
    };
    SceneGraphTreeItemWidget* row = rows()[1];
    QWidget* frame = row->findChild<QWidget*>(QStringLiteral("treeBackgroundFrame"));
    // A row is 28 pixels high, so y 14 is its middle.
    const QPoint at(60, 14);
    // Later checks are relative to this value, so whatever the setup has already counted does not
    // matter.
    const int64_t start = clicks();
    QTest::mouseClick(frame, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(clicks(), start + 1) << "a click";
    ASSERT_EQ(application->getSelection().getInstances(), std::vector<oxDMInstanceId>{row->getInstanceId()});
    QTest::mousePress(frame, Qt::LeftButton, Qt::NoModifier, at);
    // The release lands one pixel beyond the platform's drag distance, so the same press and
    // release no longer pass for a click.
    QTest::mouseRelease(frame, Qt::LeftButton, Qt::NoModifier, at + QPoint(QApplication::startDragDistance() + 1, 0));
    EXPECT_EQ(clicks(), start + 1) << "a drag";
    QTest::mouseClick(frame, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseClick(frame, Qt::MiddleButton, Qt::NoModifier, at);
    EXPECT_EQ(clicks(), start + 1) << "other buttons";

    // A double click on the selected row as the system delivers it: press,
    // release, press, the double click and the last release.
    QTest::mousePress(frame, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(frame, Qt::LeftButton, Qt::NoModifier, at);
    // The first press and release count as an ordinary click although the row is already selected,
    // taking the counter from start + 1 to start + 2. The rest of the sequence must leave it
    // there.
    ASSERT_EQ(clicks(), start + 2);
    QTest::mousePress(frame, Qt::LeftButton, Qt::NoModifier, at);
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, at, frame->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                            Qt::NoModifier);
    // sendEvent() delivers the event before it returns, so the double click falls between the
    // second press and the last release.
    QApplication::sendEvent(frame, &doubleClick);
    QTest::mouseRelease(frame, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(clicks(), start + 2) << "the double click and its release click no more";
    EXPECT_EQ(application->gotos.size(), 1u) << "the view goes to the instance";
}

TEST_F(GuiSceneTreeRows, TheEyeOfAMixedGroupShowsEveryLeaf)
{
    // Two recorders, one for each direction, show which action the eye triggers as well as the ids
    // it passes.
    auto* show = new RecordingListAction("ShowAction");
    auto* hide = new RecordingListAction("QuickHideAction");
    add(show);
    add(hide);
    const oxDMInstanceId group = add();
    const std::vector<oxDMInstanceId> leaves = addChildren(group, 3);
    const oxDMInstanceId inner = add(group);
    const std::vector<oxDMInstanceId> deeper = addChildren(inner, 2);
    SceneGraphTreeWidget& tree = open();
    // One hidden leaf out of five makes the group mixed, which is state 2. The click has to start
    // from that state, hence the assertion before it.
    view().addInstancesToState(IllustrateData::Hidden, {leaves[1]});
    ASSERT_EQ(tree.visibilityStateOf(group), 2u);
    SceneGraphTreeItemWidget* row = rows()[0];
    row->findChild<QPushButton*>(QStringLiteral("visibleStateButton"))->click();
    ASSERT_EQ(show->given.size(), 1u);
    EXPECT_TRUE(hide->given.empty());
    std::vector<oxDMInstanceId> given = show->given[0];
    // Both lists are sorted, so the test fixes which ids are passed but not their order.
    std::sort(given.begin(), given.end());
    // The expected list reaches through the inner group and includes leaves that are already
    // visible. Neither group nor inner is in it.
    std::vector<oxDMInstanceId> every{leaves[0], leaves[1], leaves[2], deeper[0], deeper[1]};
    std::sort(every.begin(), every.end());
    EXPECT_EQ(given, every);
}

TEST_F(GuiSceneTreeRows, ExpandingCarriesTheIdOfEveryKind)
{
    for (const TreeItemType kind : {InstanceNodeItem, ApplicationsHeaderItem, TagsHeaderItem}) {
        SceneGraphTreeItemWidget widget(kind, application.get());
        // All three kinds get the same id 3 and start collapsed, so one click has to report
        // expanded as true, and the kind is what tells the signals apart.
        widget.setHeaderData(3, false);
        struct Emitted {
            oxDMInstanceId id;
            bool expanded;
            TreeItemType kind;
        };
        std::vector<Emitted> emitted;
        QObject::connect(&widget, &SceneGraphTreeItemWidget::expandedChanged,
                         [&](oxDMInstanceId id, bool expanded, TreeItemType type) {
                             emitted.push_back({id, expanded, type});
                         });
        widget.findChild<QPushButton*>(QStringLiteral("expandButton"))->click();
        ASSERT_EQ(emitted.size(), 1u) << "kind " << kind;
        EXPECT_EQ(emitted[0].id, oxDMInstanceId(3));
        EXPECT_TRUE(emitted[0].expanded);
        EXPECT_EQ(emitted[0].kind, kind);
        // Collapsing from code must not emit: the count stays at the 1 left by the click.
        widget.setExpanded(false);
        EXPECT_EQ(emitted.size(), 1u) << "setting the state signals nothing";
    }
}

TEST_F(GuiSceneTreeRows, NamesShowAsTyped)
{
    SceneGraphTreeItemWidget widget(TagNameItem, application.get());
    const QString name = QStringLiteral("<img src=\"x.png\"><b>bold</b>");
    widget.setTagData(1, name, false);
    auto* label = widget.findChild<QLabel*>(QStringLiteral("treeItemLabel"));
    // text() returns the same string in any format, so the format is checked too. QLabel's default
    // would detect the tags and render them.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), name);
    // The tip is rich text whose only content is the escaped name.
    QTextDocument tip;
    // Parsing the tip as HTML undoes the escaping, so the plain text equals the name. Unescaped
    // tags would be taken as markup and be missing from the result.
    tip.setHtml(label->toolTip());
    EXPECT_EQ(tip.toPlainText(), name);
}

// ---- the look under the viewer's style sheet ----

QString viewerSheet()
{
    QFile file(QStringLiteral(":/css/css/illustrate.css"));
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

// The colour most pixels of the label's text take that differ from the
// row's background.
QColor inkOf(const QImage& image, const QRect& area, const QColor& background)
{
    std::map<QRgb, int> counts;
    // QRect's bottom() and right() are the last row and column inside the rectangle, so the loops
    // include them.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // The three channel differences are added up and must exceed 60. On white, (235, 235,
            // 235) gives exactly 60 and is skipped, while (158, 158, 158) gives 291 and counts.
            if (qAbs(qRed(pixel) - background.red()) + qAbs(qGreen(pixel) - background.green()) +
                    qAbs(qBlue(pixel) - background.blue()) >
                60)
                ++counts[pixel];
        }
    // With no pixel past the threshold the result is black, not an invalid colour. On a tie the
    // lowest pixel value wins, as the map is walked in ascending order and only a larger count
    // replaces the best.
    QRgb best = 0;
    int most = 0;
    for (const auto& entry : counts)
        if (entry.second > most) {
            most = entry.second;
            best = entry.first;
        }
    return QColor(best);
}

TEST_F(GuiSceneTreeLook, HiddenGhostedSelectedAndDeepRowsLookTheirPart)
{
    // The style sheet belongs to the whole application, so the previous one is kept here and set
    // again on the last line.
    const QString saved = qApp->styleSheet();
    qApp->setStyleSheet(viewerSheet());
    const oxDMInstanceId hidden = add(oxDMInstanceId(), "Name");
    const oxDMInstanceId ghosted = add(oxDMInstanceId(), "Name");
    const oxDMInstanceId group = add(oxDMInstanceId(), "Name");
    const oxDMInstanceId selected = addBox(*application, oxDMInstanceId(), Wm4::Vector3<float>(0, 0, 0));
    // Just the first of these two children is hidden below, which gives their group the mixed eye
    // icon.
    const std::vector<oxDMInstanceId> mixed{add(group, "Name"), add(group, "Name")};
    oxDMInstanceId deep = add(oxDMInstanceId(), "Name");
    const oxDMInstanceId top = deep;
    // Three nested additions put deep three levels below top.
    for (int i = 0; i < 3; ++i)
        deep = add(deep, "Name");
    SceneGraphTreeWidget& tree = open();
    view().addInstancesToState(IllustrateData::Hidden, {hidden, mixed[0]});
    view().addInstancesToState(IllustrateData::Ghosted, {ghosted});
    tree.gotoInstance(deep);
    tree.gotoInstance(hidden);
    rows();
    // Runs the event loop for a while, so that pending layout and style work is handled before the
    // picture is taken.
    QTest::qWait(50);
    const QImage image = tree.grab().toImage();

    // Asks for the current rows on each call and returns null if none carries the id, which is why
    // results are asserted before use.
    auto rowOf = [&](oxDMInstanceId id) -> SceneGraphTreeItemWidget* {
        for (SceneGraphTreeItemWidget* row : rows())
            if (row->getInstanceId() == id)
                return row;
        return nullptr;
    };
    auto labelArea = [&](SceneGraphTreeItemWidget* row) {
        auto* label = row->findChild<QLabel*>(QStringLiteral("treeItemLabel"));
        // Mapped to the tree's coordinates, because the picture is a grab of the tree and not of
        // the row.
        return QRect(label->mapTo(&tree, QPoint(0, 0)), label->size());
    };
    SceneGraphTreeItemWidget* hiddenRow = rowOf(hidden);
    SceneGraphTreeItemWidget* ghostedRow = rowOf(ghosted);
    ASSERT_TRUE(hiddenRow && ghostedRow);
    const QColor grey = inkOf(image, labelArea(hiddenRow), Qt::white);
    // Black at alpha 97 leaves 255 - 97 = 158 of the white, so red may lie between 146 and 170.
    EXPECT_NEAR(grey.red(), 255 - 97, 12) << "black at alpha 97 on white";
    const QColor accent = inkOf(image, labelArea(ghostedRow), Qt::white);
    EXPECT_NEAR(accent.red(), 0x12, 30);
    EXPECT_NEAR(accent.blue(), 0xAA, 30);

    SceneGraphTreeItemWidget* groupRow = rowOf(group);
    ASSERT_TRUE(groupRow);
    EXPECT_EQ(groupRow->findChild<QPushButton*>(QStringLiteral("visibleStateButton"))->property("iconPath").toString(),
              QStringLiteral(":/icons/icons/visibility_unknown.png"));

    SceneGraphTreeItemWidget* deepRow = rowOf(deep);
    ASSERT_TRUE(deepRow);
    // Three levels at 9 pixels each give 27. Taking the difference to top leaves out whatever
    // offset both labels share.
    EXPECT_EQ(labelArea(deepRow).left() - labelArea(rowOf(top)).left(), 27);

    tree.selectItem(LeafInstanceItem, int(selected.id), QString(), Qt::NoModifier);
    SceneGraphTreeItemWidget* selectedRow = rowOf(selected);
    ASSERT_TRUE(selectedRow);
    ASSERT_TRUE(selectedRow->isSelected());
    QTest::qWait(50);
    // The first picture predates the selection, so the background needs a new one.
    const QImage after = tree.grab().toImage();
    const QPoint inside = selectedRow->mapTo(&tree, QPoint(selectedRow->width() / 2, 3));
    EXPECT_EQ(QColor(after.pixel(inside)), QColor(235, 235, 235));
    qApp->setStyleSheet(saved);
}

TEST_F(GuiSceneTreeLook, ASelectedTagRowStandsOnTheSelectionBackground)
{
    const QString saved = qApp->styleSheet();
    qApp->setStyleSheet(viewerSheet());
    const oxDMInstanceId root = add(oxDMInstanceId(), "Name");
    SceneGraphTreeWidget& tree = open();
    // Both tags sit on the same instance, so the two rows differ in name and selection and not in
    // what they tag.
    view().tagInstances(QStringLiteral("picked"), {root});
    view().tagInstances(QStringLiteral("other"), {root});
    // The outer header is expanded first, as the tags header lies one level below it and the tag
    // rows another level down.
    ASSERT_TRUE(tree.setItemExpanded(ApplicationsHeaderItem, 0, true, true));
    ASSERT_TRUE(tree.setItemExpanded(TagsHeaderItem, 3, true, true));
    // A tag row is picked by its name with id 0, whereas an instance row is picked by its id with
    // an empty name.
    tree.selectItem(TagNameItem, 0, QStringLiteral("picked"), Qt::NoModifier);
    SceneGraphTreeItemWidget* picked = nullptr;
    SceneGraphTreeItemWidget* other = nullptr;
    for (SceneGraphTreeItemWidget* row : rows())
        if (row->getType() == TagNameItem)
            (row->getName() == QStringLiteral("picked") ? picked : other) = row;
    ASSERT_TRUE(picked && other);
    ASSERT_TRUE(picked->isSelected());
    QTest::qWait(50);
    const QImage image = tree.grab().toImage();
    auto backgroundOf = [&](SceneGraphTreeItemWidget* row) {
        return QColor(image.pixel(row->mapTo(&tree, QPoint(row->width() / 2, 3))));
    };
    EXPECT_EQ(backgroundOf(picked), QColor(235, 235, 235));
    // The contrast shows that the selection colour is not simply the background of each tag row.
    EXPECT_NE(backgroundOf(other), QColor(235, 235, 235));
    qApp->setStyleSheet(saved);
}

// ---- adapter ----

TEST_F(GuiSceneTreeAdapter, NamesParentsChildrenAndLeavesFromTheModel)
{
    {
        TestApplication empty;
        const kydDMAdapter adapter(static_cast<const oxDMIApplication*>(&empty));
        EXPECT_EQ(adapter.getName(oxDMInstanceId(1)), QStringLiteral("<i>unnamed</i>"));
        EXPECT_EQ(adapter.getParent(oxDMInstanceId(1)), oxDMInstanceId());
        // The list starts with a foreign id to tell a list left alone from one that was emptied:
        // without a model getChildren() keeps the 7, while getLeaves() clears it.
        std::vector<oxDMInstanceId> kept{oxDMInstanceId(7)};
        adapter.getChildren(oxDMInstanceId(), kept);
        EXPECT_EQ(kept.size(), 1u) << "without a model the list stays";
        adapter.getLeaves(oxDMInstanceId(1), kept);
        EXPECT_TRUE(kept.empty());
    }
    const oxDMInstanceId group = add();
    const std::vector<oxDMInstanceId> children = addChildren(group, 2);
    // Both children of this instance are unreachable, so it has children in the model but none
    // that the adapter reports.
    const oxDMInstanceId hiding = add();
    addUnreachable(hiding);
    addUnreachable(hiding);
    const oxDMInstanceId named = add(oxDMInstanceId(), "Named");
    const kydDMAdapter adapter(static_cast<const oxDMIApplication*>(application.get()));
    using Ids = std::vector<oxDMInstanceId>;
    struct Case {
        const char* name;
        Ids got;
        Ids expected;
    };
    // The null id yields the top instances as children but no leaves. An instance without
    // reachable children is its own single leaf, so hiding appears once despite its two children.
    // The group's leaves come in the reverse of the order in which they were added.
    const Case cases[] = {
        {"children of the null id", adapter.getChildren(oxDMInstanceId()), Ids{group, hiding, named}},
        {"children of a leaf", adapter.getChildren(children[0]), Ids{}},
        {"children skip unreachables", adapter.getChildren(hiding), Ids{}},
        {"leaves of the null id", adapter.getLeafs(oxDMInstanceId()), Ids{}},
        {"leaves of a group, in the model's order", adapter.getLeafs(group), Ids(children.rbegin(), children.rend())},
        {"unreachable children collapse", adapter.getLeafs(hiding), Ids{hiding}},
        {"leaves of a leaf", adapter.getLeafs(children[1]), Ids{children[1]}},
        {"leaves of an unknown id", adapter.getLeafs(oxDMInstanceId(99999)), Ids{}},
    };
    for (const Case& row : cases)
        EXPECT_EQ(row.got, row.expected) << row.name;
    Ids filled{oxDMInstanceId(42)};
    adapter.getLeaves(children[0], filled);
    EXPECT_EQ(filled, Ids{children[0]}) << "emptied first";
    EXPECT_EQ(adapter.getParent(children[0]), group);
    // A top instance reports the null id as its parent, the same answer as without a model.
    EXPECT_EQ(adapter.getParent(group), oxDMInstanceId());
    EXPECT_EQ(adapter.getName(named), QStringLiteral("Named"));
    EXPECT_EQ(adapter.getName(children[0]), QStringLiteral("<i>unnamed</i>"));
}

} // namespace
} // namespace kyd::test
