/*
 * Drives the search bar of a real main window, from typed text through the engine to the result
 * rows and the kernel selection they make. Each test adds its named instances, then calls
 * loaded(), then show(), and only then searches, mostly with type(), which ends in the Return key.
 * Tests that depend on hidden or ghosted states also hand the window to the application, since the
 * engine reads those states from the window's scene tree. The completer, the drag of the results
 * window, focus and shortcuts are tested with synthetic events, and the last test judges the drawn
 * pixels.
 */
#include "kydGuiFixture.h"
#include "kydSearchFixture.h"

#include "viewer/mainwindow/MainWidget.h"
#include "viewer/scenetree/SceneGraphTreeWidget.h"
#include "viewer/search/SearchBox.h"
#include "viewer/search/SearchLineEdit.h"
#include "viewer/search/SearchResultEntry.h"
#include "viewer/search/SearchResults.h"
#include "viewer/search/SearchResultsListWidget.h"
#include "viewer/search/kydDMCompleter.h"

#include "kernel/search/kydSearchEngine.h"

#include "kernel/reports/ActivityReport.h"
#include "kernel/selection/oxDMSelection.h"

#include "viewer/mainwindow/Q3DWnd.h"

#include <QtGui/QCursor>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAction>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace kyd {
namespace {

using ox::oxVariant;

// The recording application, whose main window may be the real one, as in
// the running viewer, so that the engine reads the window's scene tree.
class GuiSearchApplication : public test::RecordingApplication {
public:
    // Until a test sets the window, the recording GUI of the base class answers.
    kydGUIInterface* getGUI() const override { return window ? window : test::RecordingApplication::getGUI(); }
    // Not owned. The fixture's destructor clears it before the window is destroyed.
    MainWidget* window = nullptr;
};

// The real main window with its search bar over a generated model whose
// current search engine is the viewer's.
class GuiSearch : public ox::test::oxTestFullStart {
protected:
    // The engine is registered and made current before the window is built, so that a current
    // engine exists when the search box comes up. The box belongs to the window and is valid only
    // as long as that is.
    GuiSearch()
    {
        oxDMDatabase& database = application.manager().editDatabase();
        mComponent = database.createComponent(nullptr, false);
        engine = std::make_unique<kydDMSearchEngine>(QStringLiteral("DM Search Engine"), &application);
        (void)application.registerSearchEngine(engine.get());
        (void)application.changeSearchEngine(engine.get());
        window = std::make_unique<MainWidget>(nullptr, &application);
        window->setupGui();
        window->initializeMenus();
        box = static_cast<SearchBox*>(window->getSearchBox());
    }
    ~GuiSearch() override
    {
        // The application must let go of the window before it is destroyed. The engine outlives
        // the window here and is unregistered while it still exists.
        application.window = nullptr;
        window.reset();
        (void)application.unregisterSearchEngine(engine.get());
        engine.reset();
        test::clearQuitRequest();
    }

    // Makes an instance on both sides: a row in the database for the engine to find, and a scene
    // node carrying the same id, registered so that the instance can be selected. With the default
    // parent the node hangs under the model root.
    oxDMInstanceId addNamed(const std::string& name, ox::oxVariantMapImpl attributes = {},
                            oxDMInstanceId parent = oxDMInstanceId())
    {
        oxDMDatabase& database = application.manager().editDatabase();
        const oxDMInstanceId id = database.createInstance(mComponent, name, attributes);
        EXPECT_TRUE(database.addChildInstanceToParent(id, parent));
        auto* node = new ox::oxNode;
        auto* metadata = new RendererMetaData;
        metadata->setInstanceId(id);
        node->setMetadata(metadata);
        // A parent has to come from an earlier call of this method: only then is its registered
        // scene object a node that can take children.
        ox::oxNode* parentNode = parent.id ? static_cast<ox::oxNode*>(application.manager().getInstanceSpatial(parent))
                                           : application.renderer().getModelRoot();
        parentNode->attachChild(node);
        EXPECT_TRUE(static_cast<test::SelectionManager&>(application.manager()).registerInstance(node, id));
        return id;
    }
    // Call this after the last addNamed(), so that the attribute dictionary covers every instance
    // of the test.
    void loaded() { application.manager().editAttributesDictionary().initializeAttributesDictionary(); }
    // A failing ASSERT in here leaves only this helper, and the calling test goes on.
    void show()
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The report has no entry before the first search, which counts as zero.
    int searches()
    {
        const auto& map = application.editActivityReport().getMap(true);
        const auto found = map.find("search");
        return found == map.end() ? 0 : int(found->second.toInteger());
    }
    // Replaces the whole text in one go and then presses Return, which is what starts the search.
    void type(const QString& text)
    {
        box->getLineEdit()->setText(text);
        QTest::keyClick(box->getLineEdit(), Qt::Key_Return);
    }
    QListWidget& list() { return *box->getResults()->getList(); }
    // The field gets the keys only in the active main window.
    bool focusField()
    {
        // Both waits are needed, as activation and focus arrive through the event loop. False
        // means that one of them timed out.
        window->activateWindow();
        box->getLineEdit()->setFocus();
        return QTest::qWaitForWindowActive(window.get()) &&
               QTest::qWaitFor([&] { return box->getLineEdit()->hasFocus(); });
    }
    SearchResultEntry* row(int index) { return static_cast<SearchResultEntry*>(list().itemWidget(list().item(index))); }

    // Members are destroyed in reverse order, so the window system, declared first, outlives the
    // application and the widgets.
    test::WindowSystem windowSystem;
    GuiSearchApplication application;
    std::unique_ptr<kydDMSearchEngine> engine;
    std::unique_ptr<MainWidget> window;
    SearchBox* box = nullptr;

private:
    oxDMComponentId mComponent;
};

TEST_F(GuiSearch, ReturnSearchesOnceShowsRowsAndCountsAndTheLinkWidensTheSearch)
{
    // 73 matches are more than the 50 rows one search shows, so the cut and its "50+" label come
    // into play.
    for (int i = 0; i < 73; ++i)
        addNamed("many " + std::to_string(i));
    addNamed("single");
    loaded();
    show();

    type("single");
    ASSERT_TRUE(box->getResults()->isVisible());
    EXPECT_EQ(searches(), 1);
    QTest::keyClick(box->getLineEdit(), Qt::Key_Return);
    EXPECT_EQ(searches(), 1) << "the same text while the window is open searches once";
    EXPECT_EQ(list().count(), 1);
    EXPECT_EQ(list().visualItemRect(list().item(0)).height(), 30);
    EXPECT_EQ(box->getCountLabel()->text(), "1 result");
    EXPECT_TRUE(box->getClearButton()->isVisible());
    EXPECT_FALSE(box->getFindButton()->isVisible());

    box->getResults()->hide();
    QTest::keyClick(box->getLineEdit(), Qt::Key_Return);
    EXPECT_EQ(searches(), 2) << "after the window closed Return searches again";

    type("many");
    EXPECT_EQ(list().count(), 50);
    EXPECT_EQ(box->getCountLabel()->text(), "50+ results");
    // Fifty rows of 30 pixels would make 1500, so 512 is the upper limit at work.
    EXPECT_EQ(box->getResults()->height(), 512) << "footer and 50 rows, kept within the window's limits";
    EXPECT_EQ(box->getResults()->getShowLabel()->text(), "Extend search to all visible spaces >");

    type("nothing");
    // An empty result is shown as one placeholder row with the null id and the unknown icon on
    // both buttons. Its row does not count as a result, hence no count label.
    ASSERT_EQ(list().count(), 1);
    EXPECT_EQ(row(0)->getLabel()->text(), "No results");
    EXPECT_EQ(row(0)->getInstance(), oxDMInstanceId::null);
    EXPECT_EQ(row(0)->getVisibleStateButton()->property("iconPath").toString(), ":/icons/icons/visibility_unknown.png");
    EXPECT_EQ(row(0)->getGhostStateButton()->property("iconPath").toString(), ":/icons/icons/visibility_unknown.png");
    EXPECT_FALSE(box->getCountLabel()->isVisible());
    EXPECT_EQ(box->getResults()->height(), 128);
    list().item(0)->setSelected(true);
    EXPECT_TRUE(application.editSelection().getInstances().empty()) << "the placeholder selects nothing";

    const int before = searches();
    // The link searches again at once with the wider scope and then offers the way back.
    QTest::mouseClick(box->getResults()->getShowLabel(), Qt::LeftButton);
    EXPECT_EQ(searches(), before + 1);
    EXPECT_TRUE(box->isExtendSearch());
    EXPECT_EQ(box->getResults()->getShowLabel()->text(), "Limit search to current visible space >");
    // Changing the visible space resets the wider scope, but leaves it to the user to search
    // again.
    application.renderer().setVisibleSpace(oxDMRenderer::HiddenSpace);
    EXPECT_FALSE(box->isExtendSearch());
    EXPECT_EQ(searches(), before + 1) << "a change of visible space does not search";

    box->getLineEdit()->clear();
    const int none = searches();
    QTest::keyClick(box->getLineEdit(), Qt::Key_Return);
    EXPECT_EQ(searches(), none) << "an empty text searches nothing";
}

TEST_F(GuiSearch, TheVisibleSpaceFollowsTheStatesTheSceneTreeShows)
{
    const oxDMInstanceId assembly = addNamed("bolt assembly");
    // The part and the nut are children of the assembly, so marking just one of them leaves the
    // assembly in a mixed state.
    const oxDMInstanceId part = addNamed("bolt part", {}, assembly);
    const oxDMInstanceId nut = addNamed("nut", {}, assembly);
    loaded();
    application.window = window.get();
    show();
    SceneGraphTreeWidget& tree = *window->getSceneGraphTreeWidget();
    // The instances were added after the window was built, so the tree has to read the model again
    // before it can hold states for them.
    tree.rebuildTree();
    // Only the tree knows these states: the scene nodes carry no mark, so a
    // search reading them would find nothing in the hidden or ghost space.
    tree.applyHiddenInstances({part}, tree.editStoredHidden());
    tree.applyGhostedInstances({nut}, tree.editStoredGhosted());
    // State 2 is the mixed one: one of the two children is hidden, and the other one is ghosted.
    ASSERT_EQ(tree.visibilityStateOf(assembly), 2u);
    ASSERT_EQ(tree.ghostStateOf(assembly), 2u);

    // Each case gives the visible space, the text and the exact rows in order, each with its eye
    // icon. The ghosted nut has the "show" eye, because ghosting an instance does not hide it.
    const struct {
        const char* name;
        oxDMRenderer::VisibleSpace space;
        QString request;
        std::vector<std::pair<oxDMInstanceId, QString>> rows;
    } cases[] = {
        {"a mixed assembly opens the hidden space to its hidden part",
         oxDMRenderer::HiddenSpace,
         "bolt",
         {{assembly, ":/icons/icons/visibility_unknown.png"}, {part, ":/icons/icons/visibility_hide.png"}}},
        {"the shown space drops the hidden part",
         oxDMRenderer::NormalSpace,
         "bolt",
         {{assembly, ":/icons/icons/visibility_unknown.png"}}},
        {"the ghost space lists the ghosted nut below its mixed assembly",
         oxDMRenderer::GhostSpace,
         "nut",
         {{nut, ":/icons/icons/visibility_show.png"}}},
    };
    for (const auto& c : cases) {
        application.renderer().setVisibleSpace(c.space);
        // The first two cases ask for the same text, and Return on an unchanged text does not
        // search while the window is open. Closing it first forces a new search in the new space.
        box->getResults()->hide();
        type(c.request);
        std::vector<std::pair<oxDMInstanceId, QString>> got;
        for (int i = 0; i < list().count(); ++i)
            got.emplace_back(row(i)->getInstance(), row(i)->getVisibleStateButton()->property("iconPath").toString());
        EXPECT_EQ(got, c.rows) << "case " << c.name;
    }
}

TEST_F(GuiSearch, RowsSelectFrameAndShowNamesAsTyped)
{
    // The name looks like markup and contains the x searched for. The note has 5000 "<" signs,
    // which grow to 20000 characters when escaped as "&lt;", so a tip below 6000 proves that the
    // value was cut.
    const oxDMInstanceId bold = addNamed("<b>x</b>", test::table({{"note", oxVariant("x" + std::string(5000, '<'))}}));
    const oxDMInstanceId second = addNamed("x second");
    loaded();
    show();
    type("x");
    ASSERT_EQ(list().count(), 2);
    EXPECT_EQ(row(0)->getInstance(), bold);
    EXPECT_EQ(row(0)->getLabel()->textFormat(), Qt::PlainText) << "a name from the model is no markup";
    EXPECT_EQ(row(0)->getLabel()->text(), "<b>x</b>");
    const QString tip = row(0)->getFrame()->toolTip();
    EXPECT_LT(tip.size(), 6000) << "a long value is cut";
    // The attribute name is styled by the tip's own markup, while the value is escaped and cannot
    // add any.
    EXPECT_TRUE(tip.startsWith("<span style='color:#6f83c1; '>note</span> x&lt;&lt;")) << tip.toStdString();

    list().item(1)->setSelected(true);
    EXPECT_EQ(application.editSelection().getInstances(), std::vector<oxDMInstanceId>{second});
    // The signal is emitted directly, so no mouse events are needed. One double click must give
    // one request to frame the instance.
    emit list().itemDoubleClicked(list().item(1));
    ASSERT_EQ(application.gotos.size(), 1u);
    EXPECT_EQ(application.gotos[0], std::vector<oxDMInstanceId>{second});

    QTest::keyClick(&list(), Qt::Key_A, Qt::ControlModifier);
    // The list is sorted because only the set of selected instances matters here, not their order.
    std::vector<oxDMInstanceId> all = application.editSelection().getInstances();
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<oxDMInstanceId>{bold, second}));
}

// A request the engine cannot read is no search that found nothing: the
// toast says so, and no "No results" window, nor one left from before,
// stands for its answer.
TEST_F(GuiSearch, ARequestThatCannotBeReadIsSaidSoAndOpensNoResults)
{
    addNamed("bolt", test::table({{"Price", oxVariant(3.5)}}));
    loaded();
    application.window = window.get();
    show();
    QSignalSpy toasts(window.get(), &MainWidget::toastRequested);
    // The requests are a comparison without a value, brackets that are never closed, an operator
    // without its right side and a lone star.
    for (const char* request : {":Price <", "((bolt", "bolt OR", "*"}) {
        SCOPED_TRACE(request);
        // A good search comes first in every round, so that a results window is open and the
        // unreadable request has something to close. The toasts are cleared after it, so only the
        // bad request is counted.
        type("bolt");
        ASSERT_TRUE(box->getResults()->isVisible());
        toasts.clear();
        type(QString::fromLatin1(request));
        EXPECT_FALSE(box->getResults()->isVisible());
        EXPECT_FALSE(box->getCountLabel()->isVisible());
        ASSERT_EQ(toasts.count(), 1);
        EXPECT_TRUE(toasts[0][0].toString().startsWith("Error parsing search request"))
            << toasts[0][0].toString().toStdString();
        // The failed request still leaves a result object, and hasError() is what sets it apart
        // from a search without matches.
        ASSERT_NE(box->getCurrentResult(), nullptr);
        EXPECT_TRUE(box->getCurrentResult()->hasError());
    }
    type("bolt");
    EXPECT_TRUE(box->getResults()->isVisible());
    EXPECT_FALSE(box->getCurrentResult()->hasError()) << "the next request starts clean";
    EXPECT_EQ(list().count(), 1);
}

// A cleared or replaced document empties the engine: its rows would select
// nothing, so the field and the window go with them.
TEST_F(GuiSearch, ClearingTheModelClosesTheSearchAndTheResultGoesWithItsEngine)
{
    const oxDMInstanceId bolt = addNamed("bolt");
    loaded();
    show();
    type("bolt");
    ASSERT_TRUE(box->getResults()->isVisible());
    ASSERT_NE(box->getCurrentResult(), nullptr);

    // Emptying the engines must clear everything that came from them: the text, the window, its
    // rows, the count and the current result.
    application.clearSearchEngines();
    EXPECT_TRUE(box->getLineEdit()->text().isEmpty());
    EXPECT_FALSE(box->getResults()->isVisible());
    EXPECT_EQ(list().count(), 0);
    EXPECT_FALSE(box->getCountLabel()->isVisible());
    EXPECT_EQ(box->getCurrentResult(), nullptr);

    // The same text searches again on the next model.
    loaded();
    // The database still holds the bolt, so once the dictionary is filled again the same text
    // finds it and the row selects it.
    type("bolt");
    ASSERT_EQ(list().count(), 1);
    list().item(0)->setSelected(true);
    EXPECT_EQ(application.editSelection().getInstances(), std::vector<oxDMInstanceId>{bolt});

    // The engine goes before the window at the end, and may go unannounced.
    application.editSelection().clearSelection();
    kydSearchEngine* gone = engine.get();
    engine.reset();
    // Destroying the engine takes its result and its completer away from the box, though no one
    // announced it.
    EXPECT_EQ(box->getCurrentResult(), nullptr);
    EXPECT_EQ(box->getLineEdit()->getCompleter(), nullptr);
    // The row is still selected from before, and selecting it again would not report a change.
    // Deselecting it first makes the next line a real selection.
    list().item(0)->setSelected(false);
    list().item(0)->setSelected(true);
    EXPECT_TRUE(application.editSelection().getInstances().empty()) << "a row of a gone result selects nothing";
    (void)application.unregisterSearchEngine(gone);
}

TEST_F(GuiSearch, EscapeClosesWhatIsOpenThenEmptiesThenLetsTheFocusGo)
{
    addNamed("bolt");
    loaded();
    show();
    SearchLineEdit& field = *box->getLineEdit();

    type("bolt");
    ASSERT_TRUE(box->getResults()->isVisible());
    EXPECT_TRUE(box->isInUse());
    // Each call of cancelSearch() does one stage: with the window open it closes it and empties
    // the field, with text alone it clears the text, and with an empty field it gives up the
    // focus.
    box->cancelSearch();
    EXPECT_FALSE(box->getResults()->isVisible()) << "window open: closed";
    EXPECT_TRUE(field.text().isEmpty()) << "window open: emptied";

    field.setText("bolt");
    box->cancelSearch();
    EXPECT_TRUE(field.text().isEmpty()) << "text only: cleared";

    window->activateWindow();
    field.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field.hasFocus(); }));
    box->cancelSearch();
    EXPECT_FALSE(field.hasFocus()) << "focused and empty: the focus leaves";
    EXPECT_FALSE(box->isInUse()) << "nothing open";
    // One more call, with nothing left to cancel, has no effect on the closed window.
    box->cancelSearch();
    EXPECT_FALSE(box->getResults()->isVisible());
}

TEST_F(GuiSearch, TheCompleterOffersNamesAndBooleansAndInsertsTheChoice)
{
    // The attribute names cover a capital letter, a blank, a backslash and a quote, each of which
    // is matched, sorted or escaped in its own way.
    addNamed("bolt", test::table({{"Mass", oxVariant(1.0)},
                                  {"material", oxVariant("steel")},
                                  {"with blank", oxVariant("x")},
                                  {"back\\slash", oxVariant("y")},
                                  {"quo\"te", oxVariant("z")}}));
    loaded();
    show();
    auto* completer = static_cast<kydDMCompleter*>(engine->getSearchCompleter());
    SearchLineEdit& field = *box->getLineEdit();
    ASSERT_EQ(field.getCompleter(), completer);

    // Matching ignores case, as ":MA" finds both Mass and material, but sorting does not: Mass
    // stands before the names in small letters. A blank after a word or a finished comparison
    // brings the operators, while ":mass " still lacks its comparison and gets no offer.
    const struct {
        QString text;
        std::vector<QString> offers;
    } rows[] = {
        {":", {":Mass", ":back\\slash", ":material", ":quo\"te", ":with blank"}},
        {":MA", {":Mass", ":material"}},
        {"bolt ", {"and", "not", "or"}},
        {"bo", {}},
        {":mass > 5 ", {"and", "not", "or"}},
        {":mass ", {}},
    };
    for (const auto& row : rows) {
        completer->onEditing(&field, row.text, row.text.size());
        std::vector<QString> offers;
        for (int i = 0; i < completer->getList()->count(); ++i)
            offers.push_back(completer->getList()->item(i)->text());
        EXPECT_EQ(offers, row.offers) << row.text.toStdString();
        EXPECT_EQ(completer->isVisible(), !row.offers.empty()) << row.text.toStdString();
        if (!row.offers.empty()) {
            // Each offer is 25 pixels high, so the five attributes make 125. The list hangs
            // directly under the field and is as wide as the field.
            EXPECT_EQ(completer->height(), 25 * int(row.offers.size())) << row.text.toStdString();
            EXPECT_EQ(completer->width(), field.width()) << row.text.toStdString();
            EXPECT_EQ(completer->pos(), field.mapToGlobal(QPoint(0, field.height()))) << row.text.toStdString();
        }
    }

    // A chosen name is written so that the engine can read it back: a blank puts the whole term in
    // quotes, colon included, and a backslash or a quote gets a backslash in front. Plain names go
    // in as they are.
    const struct {
        QString text;
        QString offer;
        QString result;
    } choices[] = {
        {"bolt ", "and", "bolt and"},
        {":with", ":with blank", "\":with blank\""},
        {":back", ":back\\slash", ":back\\\\slash"},
        {":quo", ":quo\"te", ":quo\\\"te"},
        {":mat", ":material", ":material"},
    };
    for (const auto& choice : choices) {
        field.setText(choice.text);
        // The choice replaces the word at the cursor, so the cursor has to stand at the end of the
        // typed text, as it would after typing.
        field.setCursorPosition(choice.text.size());
        completer->onEditing(&field, choice.text, choice.text.size());
        const auto found = completer->getList()->findItems(choice.offer, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << choice.text.toStdString();
        completer->getList()->setCurrentItem(found.front());
        completer->onEditingFinished();
        EXPECT_EQ(field.text(), choice.result) << choice.text.toStdString();
        EXPECT_FALSE(completer->isVisible());
    }

    field.setText("a and :na");
    // At position 9 the word is ":na", which starts at 6. The five letters of ":name" put the
    // cursor at 11, and the text before it stays.
    field.setCursorPosition(9);
    field.insertCompletion(":name");
    EXPECT_EQ(field.text(), "a and :name");
    EXPECT_EQ(field.cursorPosition(), 11);
    field.setText("a and :na");
    // At position 1 the word is the "a" in front. It alone is replaced, the later ":na" is
    // untouched, and the cursor ends at 5, behind the inserted name.
    field.setCursorPosition(1);
    field.insertCompletion(":name");
    EXPECT_EQ(field.text(), ":name and :na");
    EXPECT_EQ(field.cursorPosition(), 5);
}

TEST_F(GuiSearch, PopUpsSitUnderTheBarAndHideWhenTheFocusLeaves)
{
    for (int i = 0; i < 5; ++i)
        addNamed("bolt " + std::to_string(i), test::table({{"Mass", oxVariant(1.0)}, {"material", oxVariant("a")}}));
    loaded();
    show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    SearchLineEdit& field = *box->getLineEdit();
    SearchResults& results = *box->getResults();

    type("bolt");
    ASSERT_TRUE(results.isVisible());
    // The window hangs from the bottom left corner of the bar, nine pixels further to the right.
    EXPECT_EQ(results.pos(), box->mapToGlobal(box->rect().bottomLeft()) + QPoint(9, 0));
    EXPECT_EQ(results.width(), box->getRightFrame()->width());
    // Five rows fit without reaching the upper limit, so the height is exactly the footer plus 150
    // pixels.
    EXPECT_EQ(results.height(), results.getFooter()->height() + 5 * 30);

    // The frame is the handle: a press and a move of the drag distance or
    // more carry the window with the cursor.
    QFrame& frame = *results.getBackgroundFrame();
    const QPoint grip(4, 4);
    const QPoint start = results.pos();
    // Qt reports a move with no button of its own and the pressed ones in the held set, which is
    // why the two are passed separately. The global position is worked out from where the frame is
    // at the moment of the call.
    auto mouse = [&](QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(local), QPointF(frame.mapToGlobal(local)), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&frame, &event);
    };
    mouse(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, grip + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(results.pos(), start) << "less than the drag distance";
    const QPoint moved = grip + QPoint(40, 25);
    // The target is computed before the move is sent, because mapToGlobal() gives other values
    // once the window has moved. The grip is subtracted so that the grabbed point stays under the
    // cursor: 40 pixels to the right and 25 down.
    const QPoint target = frame.mapToGlobal(moved) - grip;
    mouse(QEvent::MouseMove, moved, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(results.pos(), target);
    mouse(QEvent::MouseButtonRelease, moved, Qt::LeftButton, Qt::NoButton);
    // With no button held, a further move must not drag the window.
    mouse(QEvent::MouseMove, moved + QPoint(30, 30), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(results.pos(), target) << "released: the window stays";

    // Focus on another window closes the results.
    QWidget other;
    auto* otherField = new QLineEdit(&other);
    other.setGeometry(1800, 900, 200, 60);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    otherField->setFocus();
    // The focus change arrives through the event loop, so the test waits for the window to close.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !results.isVisible(); }));

    // The completer: Escape hides it and gives the field the focus back, and
    // so does focus going anywhere else.
    ASSERT_TRUE(focusField());
    auto* completer = static_cast<kydDMCompleter*>(engine->getSearchCompleter());
    field.setText(":");
    // The colon with the cursor behind it offers all attributes, so the pop-up is sure to have
    // rows to show.
    completer->onEditing(&field, field.text(), 1);
    ASSERT_TRUE(completer->isVisible());
    completer->giveFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return completer->getList()->hasFocus(); }));
    QTest::keyClick(completer->getList(), Qt::Key_Escape);
    EXPECT_FALSE(completer->isVisible());
    // Without a window manager nothing activates the main window again once
    // the pop-up hid: the field is its window's focus widget.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->focusWidget() == &field; })) << "after Escape";

    ASSERT_TRUE(focusField());
    completer->onEditing(&field, field.text(), 1);
    ASSERT_TRUE(completer->isVisible());
    // Unlike Escape, this takes the focus away by another widget. The pop-up must still close, and
    // the field must get the focus back.
    window->get3DWnd()->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !completer->isVisible(); })) << "focus elsewhere";
    EXPECT_TRUE(QTest::qWaitFor([&] { return field.hasFocus(); })) << "after focus elsewhere";
}

// The 3D window with the renderer replaced by a count of the picks.
class SearchPickCounter : public Q3DWnd {
public:
    using Q3DWnd::Q3DWnd;
    int picks = 0;

protected:
    void submitPick(const Wm4::Vector2<float>&, const Wm4::Vector2<float>&, KydPickingListener* listener,
                    KydPickingBasicUserData* userData) override
    {
        // The pick ends here: both objects were handed over with the call and no renderer takes
        // them, so they are deleted to avoid a leak.
        ++picks;
        delete listener;
        delete userData;
    }
};

TEST_F(GuiSearch, TheClickThatClosesTheResultsDoesNotPick)
{
    addNamed("bolt");
    loaded();
    application.window = window.get();
    show();
    // A view of its own is used, because the 3D window inside the main window has no counter.
    SearchPickCounter view(nullptr, &application);
    view.resize(200, 100);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // A full click is a press followed by a release with no button held any more. Both go straight
    // to the view's background handler, without passing through the window system.
    auto click = [&] {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const bool press = type == QEvent::MouseButtonPress;
            QMouseEvent event(type, QPointF(50, 25), QPointF(view.mapToGlobal(QPoint(50, 25))), Qt::LeftButton,
                              press ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            // Qt creates mouse events as accepted, so the flag is cleared to leave that decision
            // to the handler.
            event.setAccepted(false);
            QCoreApplication::sendEvent(static_cast<QObject*>(view.getBackgroundEventHandler()), &event);
        }
    };

    type("bolt");
    ASSERT_TRUE(box->getResults()->isVisible());
    // The press in the view takes the focus, which closes the results; the
    // release that follows at once must not pick.
    box->getResults()->onAppFocusChanged(nullptr, &view);
    EXPECT_FALSE(box->getResults()->isVisible());
    click();
    EXPECT_EQ(view.picks, 0) << "within 50 ms of the close";
    // 120 ms is well past that limit, so the next click must count.
    QTest::qWait(120);
    click();
    EXPECT_EQ(view.picks, 1) << "later clicks pick again";
}

TEST_F(GuiSearch, KeysReachTheFieldAndTheListBeforeTheApplicationsShortcuts)
{
    const oxDMInstanceId first = addNamed("bolt 1");
    const oxDMInstanceId second = addNamed("bolt 2");
    loaded();
    show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Counts the shortcuts that got through. It is declared before the actions, so it outlives the
    // handlers that refer to it.
    int fired = 0;
    std::vector<std::unique_ptr<QAction>> shortcuts;
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Left), QKeySequence(Qt::Key_Right), QKeySequence(Qt::Key_Up),
                                    QKeySequence(Qt::Key_Down), QKeySequence(int(Qt::CTRL) | int(Qt::Key_A))}) {
        auto action = std::make_unique<QAction>();
        action->setShortcut(key);
        // With the application context a shortcut fires wherever the focus is, unless the focused
        // widget claims the key first. That claim is what the field and the list are tested for.
        action->setShortcutContext(Qt::ApplicationShortcut);
        QObject::connect(action.get(), &QAction::triggered, [&] { ++fired; });
        window->addAction(action.get());
        shortcuts.push_back(std::move(action));
    }
    SearchLineEdit& field = *box->getLineEdit();

    type("bolt");
    ASSERT_EQ(list().count(), 2);
    // With the results closed, the keys have no list to go to and must be handled by the field
    // itself.
    box->getResults()->hide();
    ASSERT_TRUE(focusField());
    // Starting inside the word leaves room on both sides, so Left and Right each make a visible
    // step from 2 to 1 and back.
    field.setCursorPosition(2);
    QTest::keyClick(&field, Qt::Key_Left);
    EXPECT_EQ(field.cursorPosition(), 1);
    QTest::keyClick(&field, Qt::Key_Right);
    EXPECT_EQ(field.cursorPosition(), 2);
    QTest::keyClick(&field, Qt::Key_Up);
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A marks the text of the field and does not select rows.
    EXPECT_EQ(field.selectedText(), "bolt");
    EXPECT_EQ(fired, 0) << "the field holds its keys";

    // Down with results and no completer on screen: row 0 and its instance.
    QTest::keyClick(&field, Qt::Key_Return);
    ASSERT_TRUE(box->getResults()->isVisible());
    ASSERT_TRUE(focusField());
    // Down moves from the field into the results: the first row becomes current and selected, its
    // instance is selected in the kernel, and the list takes the focus.
    QTest::keyClick(&field, Qt::Key_Down);
    EXPECT_EQ(fired, 0) << "Down in the field";
    EXPECT_EQ(list().currentRow(), 0);
    EXPECT_TRUE(list().item(0)->isSelected());
    EXPECT_EQ(application.editSelection().getInstances(), std::vector<oxDMInstanceId>{first});
    EXPECT_TRUE(QTest::qWaitFor([&] { return list().hasFocus(); }));

    QTest::keyClick(&list(), Qt::Key_Down);
    EXPECT_EQ(list().currentRow(), 1);
    QTest::keyClick(&list(), Qt::Key_Up);
    EXPECT_EQ(list().currentRow(), 0);
    QTest::keyClick(&list(), Qt::Key_A, Qt::ControlModifier);
    std::vector<oxDMInstanceId> all = application.editSelection().getInstances();
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<oxDMInstanceId>{first, second}));
    // Left and Right have no visible effect to check in the list, but they must not reach the
    // application's shortcuts either.
    QTest::keyClick(&list(), Qt::Key_Left);
    QTest::keyClick(&list(), Qt::Key_Right);
    EXPECT_EQ(fired, 0) << "the list holds its keys";
}

// How far the pixels of a 24-pixel state button differ from an icon: the
// share of the icon's opaque pixels that show the row's background, and of
// the background pixels the icon leaves that show ink.
double iconMismatch(const QImage& shot, QRect button, const char* icon)
{
    const QImage drawn = QIcon(QString::fromLatin1(icon)).pixmap(24, 24).toImage();
    // The pixmap can be smaller than the 24 pixels asked for, so it is compared where a button
    // centres its icon.
    const QPoint offset =
        button.topLeft() + QPoint((button.width() - drawn.width()) / 2, (button.height() - drawn.height()) / 2);
    // One pixel inside the corner is taken as background, so the measure works for selected and
    // plain rows alike.
    const QColor background = shot.pixelColor(button.topLeft() + QPoint(1, 1));
    int wrong = 0;
    int counted = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor ink = shot.pixelColor(offset + QPoint(x, y));
            // A pixel counts as ink when its three channels together differ from the background by
            // more than 90. On white, a grey of 220 differs by 105 and is ink, while 230 differs
            // by 75 and is not.
            const bool inked = std::abs(ink.red() - background.red()) + std::abs(ink.green() - background.green()) +
                                   std::abs(ink.blue() - background.blue()) >
                               90;
            const int alpha = qAlpha(drawn.pixel(x, y));
            // Half-transparent pixels at the edges could fall either way and are left out. Only
            // clearly opaque and clearly empty ones are counted.
            if (alpha > 200 || alpha < 20) {
                ++counted;
                wrong += (alpha > 200) != inked ? 1 : 0;
            }
        }
    // An icon without any pixel to judge, such as one that failed to load, counts as a complete
    // mismatch and cannot pass.
    return counted ? double(wrong) / counted : 1.0;
}

TEST_F(GuiSearch, TheWindowDrawsStatesSelectionAndNamesAsTyped)
{
    const oxDMInstanceId bold = addNamed("<b>x</b>");
    const oxDMInstanceId hidden = addNamed("x hidden");
    const oxDMInstanceId ghosted = addNamed("x ghosted");
    loaded();
    application.window = window.get();
    show();
    SceneGraphTreeWidget& tree = *window->getSceneGraphTreeWidget();
    tree.rebuildTree();
    tree.applyHiddenInstances({hidden}, tree.editStoredHidden());
    tree.applyGhostedInstances({ghosted}, tree.editStoredGhosted());
    // Out of the way: a hovered row has a colour of its own.
    QCursor::setPos(0, 0);
    box->runSearch("x", true);
    // The rows are expected by name, so the ghosted instance comes before the hidden one, although
    // it was added later.
    ASSERT_EQ(list().count(), 3);
    ASSERT_EQ(row(0)->getInstance(), bold);
    ASSERT_EQ(row(1)->getInstance(), ghosted);
    ASSERT_EQ(row(2)->getInstance(), hidden);
    list().item(1)->setSelected(true);
    // The selection has to be painted before the picture is taken.
    QCoreApplication::processEvents();

    const QImage shot = box->getResults()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Translates a widget's area into the coordinates of the picture, which was taken of the whole
    // results window.
    auto inShot = [&](QWidget* widget) {
        return QRect(widget->mapTo(box->getResults(), QPoint(0, 0)), widget->size());
    };
    // Each button is compared with the icon it must show and with the opposite one. The right icon
    // has to match closely and also better than the other, as two similar icons could both stay
    // below the limit.
    const struct {
        const char* name;
        int row;
        bool ghostButton;
        const char* right;
        const char* wrong;
    } icons[] = {
        {"hidden row, eye", 2, false, ":/icons/icons/visibility_hide.png", ":/icons/icons/visibility_show.png"},
        {"shown row, eye", 0, false, ":/icons/icons/visibility_show.png", ":/icons/icons/visibility_hide.png"},
        {"ghosted row, ghost", 1, true, ":/icons/icons/visibility_ghost_on.png",
         ":/icons/icons/visibility_ghost_off.png"},
        {"plain row, ghost", 0, true, ":/icons/icons/visibility_ghost_off.png",
         ":/icons/icons/visibility_ghost_on.png"},
    };
    for (const auto& icon : icons) {
        SearchResultEntry* entry = row(icon.row);
        const QRect button = inShot(icon.ghostButton ? entry->getGhostStateButton() : entry->getVisibleStateButton());
        const double right = iconMismatch(shot, button, icon.right);
        const double wrong = iconMismatch(shot, button, icon.wrong);
        EXPECT_LT(right, 0.1) << "case " << icon.name;
        EXPECT_LT(right, wrong) << "case " << icon.name;
    }

    // Between the name and the buttons each row shows its background.
    auto backgroundOf = [&](int index) {
        const QRect frame = inShot(row(index)->getFrame());
        return shot.pixelColor(frame.right() - 20, frame.center().y());
    };
    // Row 1 was selected above and has the grey background. Row 2 was left alone and must be
    // white.
    EXPECT_EQ(backgroundOf(1), QColor(238, 238, 238)) << "selected";
    EXPECT_EQ(backgroundOf(2), QColor(255, 255, 255)) << "neither selected nor current";

    // The name's ink spans the typed tags, not one bold letter.
    QLabel& label = *row(0)->getLabel();
    const QRect area = inShot(&label);
    // The two limits start crossed over, so a label without any dark pixel gives a negative width
    // and fails.
    int left = area.right();
    int right = area.left();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(shot.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    const QFontMetrics metrics(label.font());
    // Read as markup, the name would be a single bold x. Three quarters of the width of the typed
    // text leaves room for margins and thin strokes and still rules that out.
    EXPECT_GT(right - left, metrics.horizontalAdvance("<b>x</b>") * 3 / 4);

    // The bar while results are open: the white field and the clear button.
    const QImage bar = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect field(box->getLineEdit()->mapTo(box, QPoint(0, 0)), box->getLineEdit()->size());
    // The sample is taken near the right end of the field, away from the short text.
    EXPECT_EQ(bar.pixelColor(field.right() - 4, field.center().y()), QColor(255, 255, 255));
    const QRect clear(box->getClearButton()->mapTo(box, QPoint(0, 0)), box->getClearButton()->size());
    // The dark pixels within the button's area are counted, as a button that is visible but has no
    // icon would leave none.
    int ink = 0;
    for (int y = clear.top(); y <= clear.bottom(); ++y)
        for (int x = clear.left(); x <= clear.right(); ++x)
            ink += qGray(bar.pixel(x, y)) < 160 ? 1 : 0;
    EXPECT_GT(ink, 10) << "the clear icon";
}

} // namespace
} // namespace kyd
