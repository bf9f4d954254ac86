/*
 * Checks two layouts by calling setGeometry on them directly and reading back where the child
 * widgets ended up; the hosts are not shown. The flow layout tests share a fixture whose host
 * carries a style with fixed spacing, so the expected coordinates are exact. The aspect ratio
 * tests build their own hosts, first for a table of ratios and areas, then to change the ratio of
 * a layout already in use. A scoped message handler catches the warning set off by a second
 * widget.
 */
#include "glview/testsupport/oxTestGlViewEngine.h"
#include "glview/widgets/oxRatioLayout.h"
#include "glview/widgets/oxFlowLayout.h"

#include <QtCore/QStringList>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Spacing 6 between items, whatever the platform's style says.
class SixPixelSpacing : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_LayoutHorizontalSpacing || metric == PM_LayoutVerticalSpacing)
            return 6;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

class GLFlowLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        ox::test::oxTestApplication();
        mHost = std::make_unique<QWidget>();
        // A widget does not take ownership of a style set on it, so mStyle has to outlive the
        // host. It is declared before mHost and therefore destroyed after it.
        mHost->setStyle(&mStyle);
        mLayout = new ox::oxFlowLayout(0, mHost.get());
    }

    QWidget* addBox(int width, int height)
    {
        // A plain QWidget has no size hint of its own; the fixed size gives the layout one
        // definite size to place.
        auto* box = new QWidget(mHost.get());
        box->setFixedSize(width, height);
        mLayout->addWidget(box);
        return box;
    }

    SixPixelSpacing mStyle;
    std::unique_ptr<QWidget> mHost;
    ox::oxFlowLayout* mLayout = nullptr;
};

TEST_F(GLFlowLayout, PlacesLeftToRightAndWrapsBelowTheTallest)
{
    const std::vector<QWidget*> boxes = {addBox(100, 30), addBox(100, 50), addBox(100, 40), addBox(100, 20)};
    // The first three boxes end at 312 and a fourth would end at 418, beyond 350, so it wraps. Its
    // row starts at 50 + 6 = 56, and the 20 of its own height makes the total of 76.
    mLayout->setGeometry(QRect(0, 0, 350, 300));
    EXPECT_EQ(boxes[0]->pos(), QPoint(0, 0));
    EXPECT_EQ(boxes[1]->pos(), QPoint(106, 0));
    EXPECT_EQ(boxes[2]->pos(), QPoint(212, 0));
    EXPECT_EQ(boxes[3]->pos(), QPoint(0, 56));
    EXPECT_EQ(mLayout->heightForWidth(350), 76);
    EXPECT_TRUE(mLayout->hasHeightForWidth());
}

TEST_F(GLFlowLayout, WiderWidgetStandsAloneAndHiddenOnesAreSkipped)
{
    QWidget* first = addBox(100, 20);
    QWidget* wide = addBox(400, 30);
    QWidget* hidden = addBox(100, 20);
    hidden->hide();
    hidden->move(7, 7);
    QWidget* last = addBox(100, 20);
    // The 400 wide box exceeds the row but is still placed, at 20 + 6 = 26. The last box follows
    // at 26 + 30 + 6 = 62, so the hidden one between them adds neither height nor spacing.
    mLayout->setGeometry(QRect(0, 0, 350, 300));
    EXPECT_EQ(first->pos(), QPoint(0, 0));
    EXPECT_EQ(wide->pos(), QPoint(0, 26));
    EXPECT_EQ(last->pos(), QPoint(0, 62));
    EXPECT_EQ(hidden->pos(), QPoint(7, 7)) << "a hidden widget keeps its geometry";
}

TEST_F(GLFlowLayout, MarginsItemsAndInsertion)
{
    mLayout->setContentsMargins(3, 5, 7, 11);
    EXPECT_EQ(mLayout->heightForWidth(200), 16) << "an empty layout is its margins";
    QWidget* second = addBox(50, 20);
    auto* first = new QWidget(mHost.get());
    first->setFixedSize(60, 20);
    mLayout->insertWidget(first, 0);
    QWidget* third = addBox(70, 20);
    ASSERT_EQ(mLayout->count(), 3);
    EXPECT_EQ(mLayout->itemAt(0)->widget(), first);
    EXPECT_EQ(mLayout->itemAt(1)->widget(), second);
    EXPECT_EQ(mLayout->itemAt(2)->widget(), third);
    EXPECT_EQ(mLayout->itemAt(3), nullptr);
    EXPECT_EQ(mLayout->itemAt(-1), nullptr);
    EXPECT_EQ(mLayout->takeAt(5), nullptr);
    // The widest item is 70 and the tallest 20; the margins add 3 + 7 across and 5 + 11 down.
    // Spacing does not count, since each item may stand in a row alone.
    EXPECT_EQ(mLayout->minimumSize(), QSize(70 + 10, 20 + 16));
    mLayout->setGeometry(QRect(0, 0, 400, 100));
    EXPECT_EQ(first->pos(), QPoint(3, 5));
    // Left margin 3, the inserted widget's 60 and one spacing of 6 make 69.
    EXPECT_EQ(second->pos(), QPoint(69, 5));

    auto* last = new QWidget(mHost.get());
    mLayout->insertWidget(last, 99);
    EXPECT_EQ(mLayout->itemAt(3)->widget(), last) << "an index past the end appends";
}

// Captures the Qt warnings written while it lives.
class WarningCapture {
public:
    WarningCapture()
    {
        // The message handler is a plain function pointer and cannot carry an object, so it
        // reaches the list through this static pointer. Captures must not overlap, because they
        // would share it.
        sCaptured = &mMessages;
        mPrevious = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg)
                sCaptured->append(text);
        });
    }
    ~WarningCapture()
    {
        // The old handler goes back first, so that no message can meet the cleared pointer.
        qInstallMessageHandler(mPrevious);
        sCaptured = nullptr;
    }

    QStringList mMessages;

private:
    static QStringList* sCaptured;
    QtMessageHandler mPrevious = nullptr;
};

QStringList* WarningCapture::sCaptured = nullptr;

TEST(GLAspectRatioLayout, KeepsTheRatioCentredInTheFreeDirection)
{
    ox::test::oxTestApplication();
    struct Row {
        const char* name;
        float ratio;
        int margin;
        QSize area;
        QRect expected;
    };
    // With ratio 2 an area of 400 x 100 is limited by its height: the widget becomes 200 x 100 and
    // the spare 200 is halved to x = 100. A ratio of zero or below leaves the whole area inside
    // the margins.
    const Row rows[] = {
        {"too wide an area", 2.0f, 0, {400, 100}, {100, 0, 200, 100}},
        {"too tall an area", 2.0f, 0, {400, 300}, {0, 50, 400, 200}},
        {"inside margins", 2.0f, 10, {420, 120}, {110, 10, 200, 100}},
        {"ratio off", -1.0f, 0, {400, 300}, {0, 0, 400, 300}},
        {"ratio zero", 0.0f, 5, {410, 310}, {5, 5, 400, 300}},
    };
    for (const Row& row : rows) {
        QWidget host;
        auto* layout = new ox::oxAspectRatioLayout(row.ratio, row.margin, &host);
        auto* central = new QWidget(&host);
        layout->addWidget(central);
        // Placed from the managed widget's origin, whatever the rectangle's corner.
        layout->setGeometry(QRect(QPoint(30, 40), row.area));
        EXPECT_EQ(central->geometry(), row.expected) << "case " << row.name;
    }
}

TEST(GLAspectRatioLayout, MinimumSizePropertyAndASecondWidget)
{
    ox::test::oxTestApplication();
    QWidget host;
    auto* layout = new ox::oxAspectRatioLayout(0.0f, 10, &host);
    EXPECT_EQ(layout->minimumSize(), QSize(20, 20)) << "no item: the margins";
    auto* central = new QWidget(&host);
    central->setMinimumSize(100, 50);
    layout->addWidget(central);
    EXPECT_EQ(layout->minimumSize(), QSize(120, 70));

    layout->setGeometry(QRect(0, 0, 420, 120));
    EXPECT_EQ(central->geometry(), QRect(10, 10, 400, 100));
    // The property write alone must trigger the new placement; there is no further setGeometry
    // call before the check.
    ASSERT_TRUE(layout->setProperty("aspectRatio", 2.0f));
    EXPECT_EQ(central->geometry(), QRect(110, 10, 200, 100)) << "laid out again at once";
    EXPECT_FLOAT_EQ(layout->getCentralWidgetAspectRatio(), 2.0f);

    auto* second = new QWidget(&host);
    second->setGeometry(1, 2, 3, 4);
    {
        // The inner scope puts the previous handler back as soon as the warning has been checked.
        WarningCapture warnings;
        layout->addWidget(second);
        ASSERT_EQ(warnings.mMessages.size(), 1);
        EXPECT_TRUE(warnings.mMessages.front().startsWith(QStringLiteral("Too many items (2)")))
            << warnings.mMessages.front().toStdString();
    }
    // The second widget is counted as an item, yet its geometry stays as it was set by hand.
    layout->setGeometry(QRect(0, 0, 420, 320));
    EXPECT_EQ(second->geometry(), QRect(1, 2, 3, 4));
    EXPECT_EQ(layout->count(), 2);
    EXPECT_EQ(layout->itemAt(2), nullptr);
}

} // namespace
