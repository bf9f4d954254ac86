// The endless grid of the material editor, with plain item widgets: what it
// shows for a viewport, a list and a scroll position is checked against a
// flow layout of every model laid out at once.

#include "kydGuiFixture.h"

#include "viewer/materials/oxFlowLayoutWidgetInfinite.h"

#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace kyd::test {
namespace {

// A style that, like several desktop styles, sets no layout spacing and
// answers only the control-to-control spacing.
class GridSpacingStyle : public QProxyStyle {
public:
    // Wraps a style chosen by name, so sizes not overridden here do not follow the desktop the
    // test runs on.
    GridSpacingStyle() : QProxyStyle(QStringLiteral("fusion")) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // For these two metrics, -1 tells a Qt layout that there is no uniform spacing and that it
        // must ask layoutSpacing() instead.
        if (metric == PM_LayoutHorizontalSpacing || metric == PM_LayoutVerticalSpacing)
            return -1;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    int layoutSpacing(QSizePolicy::ControlType, QSizePolicy::ControlType, Qt::Orientation orientation,
                      const QStyleOption* = nullptr, const QWidget* = nullptr) const override
    {
        // The two gaps differ so that mixing up the axes would show. With items 45 high, a row
        // pitch is 45 + 11 = 56.
        return orientation == Qt::Vertical ? 11 : 7;
    }
};

class GridTestModel : public QObject {
public:
    // The index is the model's place in the appended list; the checks use it to look up the
    // rectangle expected for that model.
    explicit GridTestModel(int index) : index(index) {}
    int index;
};

class GridTestItem : public QWidget {
public:
    explicit GridTestItem(int width) { setFixedSize(width, 45); }
    // Counts each fill and is never reset, so tests compare the count before and after an action.
    // clearContent() leaves it alone.
    void setContent(GridTestModel* content)
    {
        model = content;
        ++contents;
    }
    void clearContent() { model = nullptr; }
    GridTestModel* model = nullptr;
    int contents = 0;
};

// The factory the grid gets its item widgets from. Width and style are read at each call, so they
// must be set before the grid makes its first widget.
class GridTestOwner {
public:
    GridTestItem* createWidget()
    {
        ++created;
        auto* item = new GridTestItem(width);
        // Qt does not pass a style set on a parent on to its children, so each item is given it
        // directly.
        item->setStyle(style);
        return item;
    }
    QStyle* style = nullptr;
    int width = 215;
    int created = 0;
};

using TestGrid = ox::oxFlowLayoutWidgetInfinite<GridTestModel, GridTestOwner, GridTestItem>;

// As a base class, WindowSystem is constructed before the widgets held as members and destroyed
// after them.
class GuiMaterialGrid : public WindowSystem, public ::testing::Test {
protected:
    void build(int width, int height, int count, int margin = 0, int itemWidth = 215)
    {
        owner.width = itemWidth;
        area = std::make_unique<QScrollArea>();
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A bar that is always there keeps the viewport's width, and with it the number of
        // columns, the same when the list outgrows the view.
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area->resize(width, height);
        owner.style = &style;
        grid = new TestGrid(area.get(), &owner);
        content()->setStyle(&style);
        grid->flowLayout()->setContentsMargins(margin, margin, margin, margin);
        for (int i = 0; i < count; ++i)
            grid->appendModel(new GridTestModel(i));
        area->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(area.get()));
        settle();
    }
    // The inner frame, found by object name. Its style and width are what the reference layout
    // copies.
    QWidget* content() const { return grid->findChild<QWidget*>(QStringLiteral("testframe")); }
    // Updates run 10 ms after the last change and move the spacers, which
    // changes the scroll range: a few rounds until nothing moves.
    void settle()
    {
        // Each 25 ms wait outlasts the 10 ms delay, so an update caused by the previous round gets
        // its turn in the next one.
        for (int i = 0; i < 4; ++i) {
            QTest::qWait(25);
            QApplication::processEvents();
        }
    }
    void scrollTo(int value)
    {
        area->verticalScrollBar()->setValue(value);
        settle();
    }
    // The pool may also hold hidden widgets; these are left out and the pool's order is kept.
    // isVisible() needs the area itself to be on screen.
    std::vector<GridTestItem*> shown() const
    {
        std::vector<GridTestItem*> items;
        for (GridTestItem* item : grid->itemWidgets())
            if (item->isVisible())
                items.push_back(item);
        return items;
    }

    // Every model laid out in one flow layout of the content's width: the
    // place each one would have in a list without recycling.
    struct Reference {
        std::vector<QRect> rects;
        int height = 0;
        int columns = 1;
    };
    // Lays out plain widgets of the items' size on a page that is never shown, with the same style
    // and margins. The page owns them, so the geometries are copied out before it goes.
    Reference layoutEveryModel(int count, int margin, int itemWidth) const
    {
        QWidget page;
        page.setStyle(const_cast<GridSpacingStyle*>(&style));
        auto* flow = new FlowLayout;
        page.setLayout(flow);
        flow->setContentsMargins(margin, margin, margin, margin);
        std::vector<QWidget*> items;
        for (int i = 0; i < count; ++i) {
            auto* item = new QWidget(&page);
            item->setStyle(const_cast<GridSpacingStyle*>(&style));
            item->setFixedSize(itemWidth, 45);
            flow->addWidget(item);
            items.push_back(item);
        }
        // Uses the live content's width so that rows break at the same place; call this only after
        // the grid has settled.
        const int width = content()->width();
        Reference reference;
        reference.height = flow->heightForWidth(width);
        flow->setGeometry(QRect(0, 0, width, reference.height));
        for (QWidget* item : items)
            reference.rects.push_back(item->geometry());
        // The first row's length is the number of rectangles sharing the first one's y. With no
        // models the loop does not run, so front() is not called and the result is 0.
        reference.columns = 0;
        for (const QRect& rect : reference.rects)
            reference.columns += rect.y() == reference.rects.front().y() ? 1 : 0;
        return reference;
    }

    // Members are destroyed in reverse order, so the area and its widgets go before the owner and
    // the style they point to. Keep the style first.
    GridSpacingStyle style;
    GridTestOwner owner;
    std::unique_ptr<QScrollArea> area;
    TestGrid* grid = nullptr;
};

TEST_F(GuiMaterialGrid, ShowsTheRowsInViewWhereAFullLayoutPutsThem)
{
    struct Case {
        const char* name;
        int width;
        int height;
        int count;
        // Where to scroll, as a share of the scroll range.
        double position;
        int margin;
        int columns;
        int itemWidth = 215;
    };
    // Columns follow from item width plus the 7 px gap: three items need 3 * 215 + 2 * 7 = 659,
    // which fits 700, while four need 881. Items 300 wide need 607 for two and 914 for three. 100
    // models in three columns leave one in the last row.
    const Case cases[] = {
        {"empty", 500, 300, 0, 0.0, 0, 2},
        {"shorter than the view", 500, 400, 5, 0.0, 0, 2},
        {"narrower than an item", 120, 300, 40, 0.5, 0, 1},
        {"one column, top", 300, 300, 100, 0.0, 0, 1},
        {"one column, middle", 300, 300, 100, 0.5, 0, 1},
        {"one column, end", 300, 300, 100, 1.0, 0, 1},
        {"three columns, end, ragged last row", 700, 260, 100, 1.0, 0, 3},
        {"three columns, middle, margins", 720, 333, 250, 0.37, 9, 3},
        {"halfway through a long list", 300, 400, 20000, 0.5, 0, 1},
        {"end of a long list in two columns", 480, 400, 20001, 1.0, 0, 2},
        {"items wider than the nominal width", 700, 300, 90, 0.6, 0, 2, 300},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        build(row.width, row.height, row.count, row.margin, row.itemWidth);
        QScrollBar* bar = area->verticalScrollBar();
        scrollTo(int(bar->maximum() * row.position));
        const Reference reference = layoutEveryModel(row.count, row.margin, row.itemWidth);
        // An empty list gives 0 reference columns; 1 is used instead because k is a divisor below.
        const int k = row.count ? reference.columns : 1;
        EXPECT_EQ(grid->columns(grid->visibleContentRect().width()), row.columns);
        if (row.count) {
            EXPECT_EQ(k, row.columns);
        }

        // The scroll range spans the whole list.
        const int viewHeight = area->viewport()->height();
        // A list shorter than the view must give 0, not a negative range: five models in two
        // columns take 3 * 45 + 2 * 11 = 157 of 400.
        EXPECT_EQ(bar->maximum(), std::max(0, std::max(reference.height, viewHeight) - viewHeight));

        const std::vector<GridTestItem*> items = shown();
        const int first = grid->firstIndex();
        // The first model shown must start a row, or every item after it would sit in the wrong
        // column.
        EXPECT_EQ(first % k, 0);
        for (size_t i = 0; i < items.size(); ++i) {
            ASSERT_NE(items[i]->model, nullptr);
            const int index = items[i]->model->index;
            EXPECT_EQ(index, first + int(i)) << "pool order is list order";
            // Mapped to the grid, a position counts from the top of the whole list, so the space
            // standing in for the rows above is checked too.
            EXPECT_EQ(items[i]->mapTo(grid, QPoint()), reference.rects[size_t(index)].topLeft())
                << "model " << index;
        }
        // The top row in view is shown, and every row wholly in view.
        const QRect view(0, bar->value(), grid->width(), viewHeight);
        // The first model touching the view, even if its row is cut off at the top. Rows cut off
        // at the bottom are not demanded by the loop below.
        int topRow = -1;
        for (int i = 0; i < row.count && topRow < 0; ++i)
            if (reference.rects[size_t(i)].intersects(view))
                topRow = i;
        for (int i = 0; i < row.count; ++i) {
            if (i != topRow && !view.contains(reference.rects[size_t(i)]))
                continue;
            EXPECT_GE(i, first) << "model " << i;
            EXPECT_LT(i, first + int(items.size())) << "model " << i;
        }
        if (row.count == 0) {
            EXPECT_TRUE(items.empty());
            EXPECT_EQ(grid->topSpacerHint(), 0);
            EXPECT_EQ(grid->bottomSpacerHint(), 0);
        }
        if (!items.empty()) {
            // The spacer replaces the rows above the first one shown but not the margin: with a
            // margin of 9, a first row at y = 9 means a spacer of 0.
            EXPECT_EQ(grid->topSpacerHint(), reference.rects[size_t(first)].y() - row.margin);
        }
        // A pool for one screen.
        const int pitch = grid->rowPitch();
        // In a view of 300 with a pitch of 56, (300 - 45) / 56 gives 4 rows, so one column may use
        // up to 7 widgets. The limit does not grow with the list.
        const int rowsInView = std::max(0, (viewHeight - 45) / pitch);
        EXPECT_LE(int(grid->itemWidgets().size()), k * (rowsInView + 3));
        // Takes the old window down before the next build() changes the owner's width and makes a
        // new area.
        area.reset();
    }
}

TEST_F(GuiMaterialGrid, AJumpBeyondThePoolRefillsEveryWidgetOnce)
{
    build(300, 300, 500);
    const size_t pool = grid->itemWidgets().size();
    ASSERT_GT(pool, 0u);
    // Keyed by widget, so the counts still match if recycling changes the pool's order.
    std::map<GridTestItem*, int> before;
    for (GridTestItem* item : grid->itemWidgets())
        before[item] = item->contents;
    scrollTo(area->verticalScrollBar()->maximum() / 2);
    // The list started at index 0, so a first index beyond the pool's size means no model shown
    // before is still shown and no widget can keep its content.
    ASSERT_GT(grid->firstIndex(), int(pool));
    EXPECT_EQ(grid->itemWidgets().size(), pool) << "recycled, not grown";
    EXPECT_EQ(owner.created, int(pool));
    // One fill per visible widget shows that the jump goes straight to its goal instead of passing
    // through the rows between; hidden widgets are not filled.
    for (GridTestItem* item : grid->itemWidgets())
        EXPECT_EQ(item->contents, before[item] + (item->isVisible() ? 1 : 0));
}

TEST_F(GuiMaterialGrid, RemovingAModelRefillsEveryRow)
{
    build(300, 300, 50);
    std::vector<GridTestItem*> items = shown();
    ASSERT_GT(items.size(), 3u);
    std::vector<int> before;
    for (GridTestItem* item : items)
        before.push_back(item->contents);
    GridTestModel* removed = items[1]->model;
    grid->removeModel(removed);
    settle();
    items = shown();
    for (size_t i = 0; i < items.size(); ++i) {
        ASSERT_NE(items[i]->model, nullptr);
        // Row 0 keeps model 0, and from row 1 on each row shows the next model: 0, 2, 3 and so on.
        // Row 0 is refilled as well.
        EXPECT_EQ(items[i]->model->index, int(i) + (i >= 1 ? 1 : 0));
        EXPECT_EQ(items[i]->contents, before[i] + 1) << "row " << i;
    }
    EXPECT_EQ(grid->models().size(), 49u);
}

TEST_F(GuiMaterialGrid, WidgetsAreMadeAgainAfterTheyWereDeleted)
{
    build(300, 300, 20);
    const int made = owner.created;
    ASSERT_GT(made, 0);
    grid->clearModels();
    grid->deleteItemWidgets();
    EXPECT_TRUE(grid->itemWidgets().empty());
    for (int i = 0; i < 20; ++i)
        grid->appendModel(new GridTestModel(i));
    settle();
    // The counter runs on across the deletion, so a second pool of the same size doubles it.
    EXPECT_EQ(owner.created, 2 * made);
    EXPECT_EQ(int(shown().size()), made);
}

TEST_F(GuiMaterialGrid, EnsureVisibleScrollsToTheModelRow)
{
    build(300, 300, 200);
    QScrollBar* bar = area->verticalScrollBar();
    grid->ensureModelVisible(grid->models()[150]);
    settle();
    bool found = false;
    for (GridTestItem* item : shown())
        if (item->model == grid->models()[150]) {
            found = true;
            const int top = item->mapTo(grid, QPoint()).y();
            // Touching the view is enough; the row need not be wholly inside it.
            EXPECT_GE(top + 45, bar->value());
            EXPECT_LE(top, bar->value() + area->viewport()->height());
        }
    EXPECT_TRUE(found);

    const int value = bar->value();
    // Shares its index with a model in the list but is another object, so a lookup by index
    // instead of by pointer would scroll to row 7.
    GridTestModel stranger(7);
    grid->ensureModelVisible(&stranger);
    EXPECT_EQ(bar->value(), value) << "a model not in the list";

    // A single row of models: nothing below to scroll to.
    build(700, 300, 3);
    // build() replaced the area, so the earlier bar is gone and must be fetched again.
    bar = area->verticalScrollBar();
    // This short list has no scroll range, and setValue(30) would be clamped to 0. The range is
    // forced, and nothing settles in between because an update could set it back.
    bar->setRange(0, 50);
    bar->setValue(30);
    grid->ensureModelVisible(grid->models()[2]);
    EXPECT_EQ(bar->value(), 0);
}

} // namespace
} // namespace kyd::test
