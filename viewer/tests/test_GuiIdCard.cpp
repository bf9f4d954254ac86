// The identity card over a generated model: metadata rows in key order under
// the filter, the pools, the statistics and their units, the status-bar
// summary, the elision of rows, and docking into the illustrate tool bar.

#include "kydCutPlaneFixture.h"
#include "kydIllustrateFixture.h"
#include "kydViewerLook.h"

#include "viewer/idcard/IdCardTool.h"
#include "viewer/illustrate/IllustrateToolType.h"
#include "viewer/idcard/MetadataItem.h"
#include "viewer/idcard/MicroIdCardWidget.h"

#include "ui_IdCardTool.h"
#include "ui_MicroIdCardWidget.h"

#include "kernel/analysis/kydSceneGraphAnalyzer.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/illustrate/IllustrateData.h"

#include "scenegraph/metadata/oxSemanticMetaData.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSplitter>

namespace kyd::test {
namespace {

using Ids = std::vector<oxDMInstanceId>;

// Entries go in as the caller lists them, so a test can hand over keys out of order and check the
// order in which the card shows them.
ox::oxVariantMapImpl idCardMap(std::initializer_list<std::pair<const char*, ox::oxVariant>> entries)
{
    ox::oxVariantMapImpl map;
    for (const auto& [key, value] : entries)
        map.insert({key, value});
    return map;
}

// Holds two boxes whose components carry equal metadata but which differ in what is their own:
// bare has a name and no metadata, owned has one Serial row and an empty name. Selecting one or
// the other switches the card between its empty-instance line and an instance row, and the micro
// card between the name and its fallback.
class GuiIdCard : public CutPlaneTest {
protected:
    void SetUp() override
    {
        application->manager();
        bare = placed({}, "bare", Wm4::Vector3<float>(0, 0, 0));
        owned = placed(idCardMap({{"Serial", ox::oxVariant(std::string("s-1"))}}), "", Wm4::Vector3<float>(3, 0, 0));
        card = std::make_unique<IdCardTool>(application.get());
        card->resize(420, 600);
        card->show();
        // A fatal failure here skips the test body and leaves micro null. TearDown still runs, and
        // resetting an empty pointer does nothing.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get()));
        // Left unshown: most tests only read its label texts and enabled state. The test that
        // grabs pixels sizes and shows it itself.
        micro = std::make_unique<MicroIdCardWidget>(application.get());
    }
    void TearDown() override
    {
        // Both widgets were built on the raw application pointer, so they are destroyed while the
        // fixture's application still exists.
        micro.reset();
        card.reset();
    }

    oxDMDatabase& database() { return application->manager().editDatabase(); }
    // A selectable box whose component carries the shared metadata.
    oxDMInstanceId placed(const ox::oxVariantMapImpl& own, const std::string& name, const Wm4::Vector3<float>& at)
    {
        const oxDMInstanceId id = box(at);
        // The record is a const reference, but details is reached through a pointer, so the writes
        // below change the stored instance itself.
        const InstanceData& record = database().getInstanceDataMap()[id.id];
        record.details->metadata = own;
        record.details->name = name;
        auto* metadata = new ox::oxSemanticMetaData;
        // Deliberately out of order. The values mix text with an integer, which the card must show
        // as "12", and one entry looks like markup in both name and value.
        metadata->edit() = idCardMap({{"zeta", ox::oxVariant(std::string("last"))},
                                      {"Material", ox::oxVariant(std::string("ABCsteel"))},
                                      {"mass", ox::oxVariant(int64_t(12))},
                                      {"<b>bold</b>", ox::oxVariant(std::string("<i>x</i>"))}});
        database().getComponentDataMap()[record.componentId.id].details->metadata = metadata;
        // Integer division plus one keeps index id / 16 in range for ids up to the instance count:
        // 3 instances give 1 element, 16 give 2. Added elements start at zero. This has to follow
        // box(), which changes the count.
        application->editInstanceState().resize(database().getNbInstances() / 16 + 1, 0);
        return id;
    }
    IllustrateData& view() { return *application->editIllustrateData(IllustrateId(1)); }
    Ui::IdCardTool& form() { return card->form(); }

    // The rows on show of a pool, as "name=value" in order.
    static std::vector<std::string> shown(const std::vector<MetadataItem*>& pool)
    {
        // The raw property is compared instead of text(), because a label's text may be elided to
        // the row's width. isHidden() looks at the row's own hidden flag alone, so the result does
        // not depend on whether the card or a parent is on screen.
        std::vector<std::string> rows;
        for (MetadataItem* row : pool)
            if (!row->isHidden())
                rows.push_back((row->getNameLabel()->property("raw").toString() + "=" +
                                row->getValueLabel()->property("raw").toString())
                                   .toStdString());
        return rows;
    }

    oxDMInstanceId bare;
    oxDMInstanceId owned;
    std::unique_ptr<IdCardTool> card;
    std::unique_ptr<MicroIdCardWidget> micro;
};

TEST_F(GuiIdCard, OneInstanceShowsItsEmptyOwnMetadataAndTheComponentRowsInKeyOrder)
{
    select({bare});
    // isVisibleTo(card) asks whether the widget would show if the card did, so these checks hold
    // whatever state the window is in.
    EXPECT_TRUE(form().instanceHeader->isVisibleTo(card.get()));
    EXPECT_TRUE(form().componentHeader->isVisibleTo(card.get()));
    EXPECT_TRUE(form().emptyInstanceWidget->isVisibleTo(card.get()));
    EXPECT_FALSE(form().emptyComponentWidget->isVisibleTo(card.get()));
    EXPECT_TRUE(form().tagFrame->isVisibleTo(card.get()));
    EXPECT_TRUE(card->getInstanceItems().empty());
    // The order is case-sensitive by character code: '<' is 60, 'M' 77, 'm' 109 and 'z' 122.
    // Ignoring case would put mass before Material, since 's' comes before 't'.
    EXPECT_EQ(shown(card->getComponentItems()),
              (std::vector<std::string>{"<b>bold</b>=<i>x</i>", "Material=ABCsteel", "mass=12", "zeta=last"}));
    for (MetadataItem* row : card->getComponentItems()) {
        EXPECT_EQ(row->getNameLabel()->textFormat(), Qt::PlainText) << "markup in a model shows as text";
        EXPECT_EQ(row->getValueLabel()->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(micro->form().attributeValue->text(), QStringLiteral("bare"));
    EXPECT_EQ(micro->form().attributeValue->textFormat(), Qt::PlainText);
    EXPECT_TRUE(micro->isEnabled());

    // This box has an empty name, so the micro card falls back to its own marked-up text and must
    // switch the label from plain to rich. Model text has to stay plain.
    select({owned});
    EXPECT_EQ(shown(card->getInstanceItems()), std::vector<std::string>{"Serial=s-1"});
    EXPECT_FALSE(form().emptyInstanceWidget->isVisibleTo(card.get()));
    EXPECT_EQ(micro->form().attributeValue->text(), QStringLiteral("<i>unnamed</i>"));
    EXPECT_EQ(micro->form().attributeValue->textFormat(), Qt::RichText) << "only the fallback keeps its italics";
}

TEST_F(GuiIdCard, TheFilterMatchesNameOrValueInAnyCaseAndReusesThePooledRows)
{
    select({owned});
    // A copy of the row pointers, taken before any filtering. Comparing it after each filter
    // proves that the same widgets are reused in the same order, not rebuilt.
    const std::vector<MetadataItem*> pool = card->getComponentItems();
    struct Row {
        const char* filter;
        std::vector<std::string> component;
        std::vector<std::string> instance;
    };
    // "abc" finds a value and "MASS" a name, both in the other case, while "s-" occurs only in the
    // instance's value "s-1". The empty filter comes last to show that rows hidden by the earlier
    // ones return.
    const Row rows[] = {
        {"abc", {"Material=ABCsteel"}, {}},
        {"MASS", {"mass=12"}, {}},
        {"s-", {}, {"Serial=s-1"}},
        {"nothing like it", {}, {}},
        {"", {"<b>bold</b>=<i>x</i>", "Material=ABCsteel", "mass=12", "zeta=last"}, {"Serial=s-1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.filter);
        // No events are processed between setting the text and the checks, so the filter has to
        // take effect within this call.
        form().filterLineEdit->setText(QString::fromUtf8(row.filter));
        EXPECT_EQ(shown(card->getComponentItems()), row.component);
        EXPECT_EQ(shown(card->getInstanceItems()), row.instance);
        EXPECT_FALSE(form().emptyComponentWidget->isVisibleTo(card.get()))
            << "no match hides rows, never shows the empty line";
        EXPECT_EQ(card->getComponentItems(), pool) << "the same rows, shown or hidden";
    }
}

TEST_F(GuiIdCard, SeveralOrNoSelectedInstancesShowNoMetadata)
{
    // The tag is made and the view change announced before the selection, so that the tag frame
    // has something to show for the pair while both metadata headers stay hidden.
    view().tagInstances(QStringLiteral("pair"), {bare, owned});
    emit application->activeIllustrateChanged(IllustrateId(1), IllustrateId(0));
    select({bare, owned});
    EXPECT_FALSE(form().instanceHeader->isVisibleTo(card.get()));
    EXPECT_FALSE(form().componentHeader->isVisibleTo(card.get()));
    EXPECT_TRUE(form().tagFrame->isVisibleTo(card.get()));
    // No single instance has been selected in this test so far, so the pool itself is empty, which
    // is more than having all its rows hidden.
    EXPECT_TRUE(card->getComponentItems().empty());
    EXPECT_EQ(micro->form().attributeLabel->text(), QStringLiteral("2 objects selected"));
    EXPECT_TRUE(micro->form().attributeValue->text().isEmpty());

    select({});
    EXPECT_FALSE(form().tagFrame->isVisibleTo(card.get()));
    EXPECT_FALSE(form().instanceHeader->isVisibleTo(card.get()));
    EXPECT_TRUE(micro->form().attributeLabel->text().isEmpty());
    EXPECT_TRUE(micro->form().attributeValue->text().isEmpty());
    EXPECT_FALSE(micro->isEnabled());
}

TEST_F(GuiIdCard, StatisticsFollowTheAnalyserWithSingularUnitsBelowTwo)
{
    kydSceneGraphAnalyzer& analyser = application->renderer().getSceneGraphAnalyzer();
    // Zero and one take the singular and two is the first plural. 12345678901 is above 4294967295,
    // so a count cut to 32 bits on its way to a label would fail.
    for (uint64_t count : {uint64_t(0), uint64_t(1), uint64_t(2), uint64_t(12345678901)}) {
        SCOPED_TRACE(count);
        kydSceneStatistics statistics;
        statistics.leafInstanceCount = count;
        statistics.displayedInstanceCount = count;
        statistics.selectedInstanceCount = count;
        statistics.triangleCount = count;
        statistics.displayedTriangleCount = count;
        statistics.selectedTriangleCount = count;
        analyser.publishStatistics(statistics);
        // Lets queued updates reach the card before its labels are read.
        QCoreApplication::processEvents();
        uint64_t stats[6];
        // The six outputs come in the order of the labels below: scene, displayed and selected
        // objects, then the same three for triangles.
        analyser.getSceneStats(stats[0], stats[1], stats[2], stats[3], stats[4], stats[5], false);
        const QLabel* values[6] = {form().sceneObjCount, form().displayedObjCount, form().selectedObjCount,
                                   form().sceneTriCount, form().displayedTriCount, form().selectedTriCount};
        // QString::number writes bare digits, so the largest count must appear without group
        // separators.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(values[i]->text(), QString::number(stats[i]));
        const bool plural = count >= 2;
        for (const QLabel* unit : {form().objcount1, form().objcount2, form().objcount3})
            EXPECT_EQ(unit->text(), plural ? QStringLiteral("objects") : QStringLiteral("object"));
        for (const QLabel* unit : {form().triangleCount1, form().triangleCount2, form().triangleCount3})
            EXPECT_EQ(unit->text(), plural ? QStringLiteral("triangles") : QStringLiteral("triangle"));
    }
}

TEST_F(GuiIdCard, RowsGiveTheValueUpToSixtyPercentAndTheNameTheRestWithFullToolTips)
{
    MetadataItem row;
    // The size is set before the texts because the elision depends on it. The expected widths
    // leave 400 of the 403 pixels to the two labels.
    row.resize(403, 24);
    const int available = 400;
    QLabel* name = row.getNameLabel();
    QLabel* value = row.getValueLabel();
    const QString longName = QString(200, QChar('n'));
    const QString shortValue = QStringLiteral("short");
    row.setTexts(longName, shortValue);
    // A value that fits is shown whole and without a tool tip, and the name gets what is left:
    // were "short" 30 pixels wide, the name would be elided to 370.
    const int valueWidth = QFontMetrics(value->font()).horizontalAdvance(shortValue);
    EXPECT_EQ(value->text(), shortValue);
    EXPECT_TRUE(value->toolTip().isEmpty());
    EXPECT_TRUE(name->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(name->toolTip(), longName);
    EXPECT_EQ(QFontMetrics(name->font()).elidedText(longName, Qt::ElideRight, available - valueWidth), name->text());

    const QString longValue = QString(300, QChar('v'));
    row.setTexts(longName, longValue);
    // With both texts too long the split is fixed: 0.4 * 400 = 160 pixels for the name and the
    // other 240, sixty percent, for the value.
    const int nameWidth = int(0.4 * available);
    EXPECT_EQ(name->text(), QFontMetrics(name->font()).elidedText(longName, Qt::ElideRight, nameWidth));
    EXPECT_EQ(value->text(), QFontMetrics(value->font()).elidedText(longValue, Qt::ElideRight, available - nameWidth));
    EXPECT_EQ(value->toolTip(), longValue);

    // A value of megabytes is capped before it is measured or shown.
    row.setTexts(QStringLiteral("big"), QString(10 * 1024 * 1024, QChar('w')));
    // The extra character is the ellipsis that marks the cut. The 300-character value above kept
    // its full tool tip, so the cap must not fall below that length.
    EXPECT_EQ(value->toolTip().size(), MetadataItem::kMaxShownCharacters + 1);
    EXPECT_TRUE(value->toolTip().endsWith(QChar(0x2026)));
}

TEST_F(GuiIdCard, AGrabShowsTheEllipsisAndTheSummaryNameColour)
{
    // The temporary string behind c_str() lives until the whole statement ends, so the key pointer
    // stays valid throughout placed(). 120 and 500 characters are far wider than the 420-pixel
    // card, which forces both labels to elide.
    const oxDMInstanceId longOne =
        placed(idCardMap({{std::string(120, 'k').c_str(), ox::oxVariant(std::string(500, 'V'))}}),
               "A rather long instance name", Wm4::Vector3<float>(6, 0, 0));
    select({longOne});
    // The new row gets its width from the layout, which may need a turn of the event loop before
    // the elided texts are final.
    QCoreApplication::processEvents();
    ASSERT_EQ(card->getInstanceItems().size(), 1u);
    MetadataItem* row = card->getInstanceItems().front();
    EXPECT_TRUE(row->getNameLabel()->text().endsWith(QChar(0x2026)));
    EXPECT_TRUE(row->getValueLabel()->text().endsWith(QChar(0x2026)));
    const QImage rowPicture = row->grab().toImage();
    EXPECT_FALSE(rowPicture.isNull());

    micro->resize(500, 32);
    micro->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(micro.get()));
    const QImage picture = micro->form().attributeValue->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Only exact matches count. Smoothed glyph edges blend with the background and miss the
    // colour, so the limit is a low one that the solid parts of the strokes must pass.
    int named = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (QColor(picture.pixel(x, y)) == QColor(0x12, 0x26, 0xAA))
                ++named;
    EXPECT_GT(named, 10) << "the name is drawn in #1226AA";
}

// Here the main window supplies the card and the tool bar, so the tests see the docking done at
// start-up and not one they set up themselves.
class GuiIdCardDocking : public IllustrateTest {};

TEST_F(GuiIdCardDocking, StartUpDocksTheCardIntoTheToolBarOnce)
{
    MainWidget* window = application().getMainWidget();
    IdCardTool* card = window->getIdCardTool();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isDocked());
    ToolBarWidget& bar = *workflow()->getToolBar();
    EXPECT_EQ(bar.getTool(IllustrateToolInformation), card);
    EXPECT_FALSE(bar.getButton(IllustrateToolInformation)->isHidden());
    EXPECT_EQ(bar.getActiveTool(), IllustrateToolInformation);
    EXPECT_TRUE(card->isVisibleTo(&bar));
    EXPECT_EQ(card->parentWidget()->layout()->itemAt(0)->widget(), card);
    EXPECT_TRUE(card->form().headerFrameUndocked->isHidden());
    QLayout* header = card->form().headerFrameDocked->layout();
    // The filter and the enrich button must be the last two items, in that order: in a header of
    // five they sit at indexes 3 and 4.
    EXPECT_EQ(header->indexOf(card->form().filterFrame), header->count() - 2);
    EXPECT_EQ(header->indexOf(card->form().enrichButton), header->count() - 1);

    // The spy is attached after the start-up docking, so it counts only what the repeated call
    // emits.
    QSignalSpy docked(card, &IdCardTool::dockedChanged);
    card->setDocked(true);
    EXPECT_EQ(docked.count(), 0) << "docking twice has no further effect";

    // Another tool is made active first, so that the tag input request has to bring the card's
    // tool back by itself.
    bar.setActiveTool(IllustrateToolExport);
    EXPECT_FALSE(card->isVisibleTo(&bar));
    window->showIdCardTagInput();
    EXPECT_EQ(bar.getActiveTool(), IllustrateToolInformation);
}

// The docked card lives in the side panel's fixed width: a title or a count
// cut short there reads as another word ("DISPLAYE", "triangl").
TEST_F(GuiIdCardDocking, TheDockedStatisticsShowEveryWordWhole)
{
    const ViewerLook look;
    ASSERT_TRUE(look.ready());
    MainWidget* window = application().getMainWidget();
    IdCardTool* card = window->getIdCardTool();
    ASSERT_NE(card, nullptr);
    window->resize(1600, 1000);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The narrowest panel the user can get, as a 1600-pixel screen starts with.
    QSplitter* splitter = nullptr;
    // Climbs from the card to the ancestor named "panel" and takes its parent if that is a
    // splitter. A failed cast gives null and the climb goes on, ending at the top-level widget.
    for (QWidget* w = card; w && !splitter; w = w->parentWidget())
        if (w->objectName() == QLatin1String("panel"))
            splitter = qobject_cast<QSplitter*>(w->parentWidget());
    ASSERT_NE(splitter, nullptr);
    // One pixel is less than the panel can take, and QSplitter raises a non-zero size to the
    // widget's minimum, so this yields the narrowest panel without collapsing it.
    splitter->setSizes({1, 1600});
    // Counts of the sample model, which the generated scene does not have.
    kydSceneStatistics statistics;
    statistics.leafInstanceCount = statistics.displayedInstanceCount = 7;
    statistics.triangleCount = statistics.displayedTriangleCount = 1976;
    kydSceneGraphAnalyzer& analyser = application().getDMRenderer()->getSceneGraphAnalyzer();
    // Switched off before publishing, so that the controller cannot replace these counts with
    // those of the generated scene.
    analyser.setControllerEnabled(false);
    analyser.publishStatistics(statistics);
    // The new texts ask for layouts, each level's at a later turn.
    QTest::qWait(100);
    // The widths below mean something only for the intended texts, so the test stops here if the
    // counts did not arrive.
    ASSERT_EQ(card->form().sceneTriCount->text(), QStringLiteral("1976"));
    // The search is recursive, so titles, counts and units are measured at whatever depth they are
    // nested. Each label must have room for its text and also show that width on screen.
    for (QLabel* label : card->form().statsRows->findChildren<QLabel*>()) {
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        EXPECT_GE(label->contentsRect().width(), needed)
            << label->objectName().toStdString() << " \"" << label->text().toStdString() << "\"";
        // Clipped by any ancestor (the scroll area, the panel) shows less.
        EXPECT_GE(label->visibleRegion().boundingRect().width(), needed) << label->objectName().toStdString();
    }
    // The three titles must share one width of at least 70 pixels, which keeps the columns beside
    // them aligned.
    const int titleWidth = card->form().label_9->width();
    EXPECT_GE(titleWidth, 70);
    EXPECT_EQ(card->form().label_18->width(), titleWidth);
    EXPECT_EQ(card->form().label_23->width(), titleWidth);
}

} // namespace
} // namespace kyd::test
