#include "kydGuiFixture.h"
#include "kydSearchFixture.h"

#include "viewer/mainwindow/MainWidget.h"
#include "viewer/search/SearchBox.h"
#include "viewer/search/SearchLineEdit.h"
#include "viewer/search/SearchResultEntry.h"
#include "viewer/search/SearchResults.h"
#include "viewer/search/SearchResultsListWidget.h"
#include "viewer/search/kydDMCompleter.h"

#include "kernel/reports/ActivityReport.h"
#include "kernel/selection/oxDMSelection.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace kyd {
namespace {

using ox::oxVariant;

// The real main window with its search bar over a generated model whose
// current search engine is the viewer's.
class GuiSearch : public ox::test::oxTestFullStart {
protected:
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
        window.reset();
        (void)application.unregisterSearchEngine(engine.get());
        engine.reset();
        test::clearQuitRequest();
    }

    oxDMInstanceId addNamed(const std::string& name, ox::oxVariantMapImpl attributes = {})
    {
        oxDMDatabase& database = application.manager().editDatabase();
        const oxDMInstanceId id = database.createInstance(mComponent, name, attributes);
        EXPECT_TRUE(database.addChildInstanceToParent(id, oxDMInstanceId()));
        auto* node = new ox::oxNode;
        auto* metadata = new RendererMetaData;
        metadata->setInstanceId(id);
        node->setMetadata(metadata);
        application.renderer().getModelRoot()->attachChild(node);
        EXPECT_TRUE(static_cast<test::SelectionManager&>(application.manager()).registerInstance(node, id));
        return id;
    }
    void loaded() { application.manager().editAttributesDictionary().initializeAttributesDictionary(); }
    void show()
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    int searches()
    {
        const auto& map = application.editActivityReport().getMap(true);
        const auto found = map.find("search");
        return found == map.end() ? 0 : int(found->second.toInteger());
    }
    void type(const QString& text)
    {
        box->getLineEdit()->setText(text);
        QTest::keyClick(box->getLineEdit(), Qt::Key_Return);
    }
    QListWidget& list() { return *box->getResults()->getList(); }
    SearchResultEntry* row(int index)
    {
        return static_cast<SearchResultEntry*>(list().itemWidget(list().item(index)));
    }

    test::WindowSystem windowSystem;
    test::RecordingApplication application;
    std::unique_ptr<kydDMSearchEngine> engine;
    std::unique_ptr<MainWidget> window;
    SearchBox* box = nullptr;

private:
    oxDMComponentId mComponent;
};

TEST_F(GuiSearch, ReturnSearchesOnceShowsRowsAndCountsAndTheLinkWidensTheSearch)
{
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
    EXPECT_EQ(box->getResults()->height(), 512) << "footer and 50 rows, kept within the window's limits";
    EXPECT_EQ(box->getResults()->getShowLabel()->text(), "Extend search to all visible spaces >");

    type("nothing");
    ASSERT_EQ(list().count(), 1);
    EXPECT_EQ(row(0)->getLabel()->text(), "No results");
    EXPECT_EQ(row(0)->getInstance(), oxDMInstanceId::null);
    EXPECT_EQ(row(0)->getVisibleStateButton()->property("iconPath").toString(),
              ":/icons/icons/visibility_unknown.png");
    EXPECT_EQ(row(0)->getGhostStateButton()->property("iconPath").toString(), ":/icons/icons/visibility_unknown.png");
    EXPECT_FALSE(box->getCountLabel()->isVisible());
    EXPECT_EQ(box->getResults()->height(), 128);
    list().item(0)->setSelected(true);
    EXPECT_TRUE(application.editSelection().getInstances().empty()) << "the placeholder selects nothing";

    const int before = searches();
    QTest::mouseClick(box->getResults()->getShowLabel(), Qt::LeftButton);
    EXPECT_EQ(searches(), before + 1);
    EXPECT_TRUE(box->isExtendSearch());
    EXPECT_EQ(box->getResults()->getShowLabel()->text(), "Limit search to current visible space >");
    application.renderer().setVisibleSpace(oxDMRenderer::HiddenSpace);
    EXPECT_FALSE(box->isExtendSearch());
    EXPECT_EQ(searches(), before + 1) << "a change of visible space does not search";

    box->getLineEdit()->clear();
    const int none = searches();
    QTest::keyClick(box->getLineEdit(), Qt::Key_Return);
    EXPECT_EQ(searches(), none) << "an empty text searches nothing";
}

TEST_F(GuiSearch, RowsSelectFrameAndShowNamesAsTyped)
{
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
    EXPECT_TRUE(tip.startsWith("<span style='color:#6f83c1; '>note</span> x&lt;&lt;")) << tip.toStdString();

    list().item(1)->setSelected(true);
    EXPECT_EQ(application.editSelection().getInstances(), std::vector<oxDMInstanceId>{second});
    emit list().itemDoubleClicked(list().item(1));
    ASSERT_EQ(application.gotos.size(), 1u);
    EXPECT_EQ(application.gotos[0], std::vector<oxDMInstanceId>{second});

    QTest::keyClick(&list(), Qt::Key_A, Qt::ControlModifier);
    std::vector<oxDMInstanceId> all = application.editSelection().getInstances();
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<oxDMInstanceId>{bold, second}));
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
    box->cancelSearch();
    EXPECT_FALSE(box->getResults()->isVisible());
}

TEST_F(GuiSearch, TheCompleterOffersNamesAndBooleansAndInsertsTheChoice)
{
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
            EXPECT_EQ(completer->height(), 25 * int(row.offers.size())) << row.text.toStdString();
            EXPECT_EQ(completer->width(), field.width()) << row.text.toStdString();
            EXPECT_EQ(completer->pos(), field.mapToGlobal(QPoint(0, field.height()))) << row.text.toStdString();
        }
    }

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
    field.setCursorPosition(9);
    field.insertCompletion(":name");
    EXPECT_EQ(field.text(), "a and :name");
    EXPECT_EQ(field.cursorPosition(), 11);
    field.setText("a and :na");
    field.setCursorPosition(1);
    field.insertCompletion(":name");
    EXPECT_EQ(field.text(), ":name and :na");
    EXPECT_EQ(field.cursorPosition(), 5);
}

} // namespace
} // namespace kyd
