#include "glview/testsupport/oxTestGlViewEngine.h"
#include "glview/testsupport/oxTestWidgets.h"
#include "glview/widgets/oxDropShadowWidget.h"

#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

namespace {

class ShadowProbe : public ox::oxDropShadowWidget {
public:
    using oxDropShadowWidget::blurred;
};

// The shadow alone, without background or children, on transparency.
QImage paintShadow(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// The first and last places whose alpha is not zero along a column (at x)
// or a row (at y); (-1, -1) for none.
std::pair<int, int> shadedSpan(const QImage& image, int x, int y)
{
    const bool column = y < 0;
    const int length = column ? image.height() : image.width();
    int first = -1, last = -1;
    for (int i = 0; i < length; ++i) {
        if (qAlpha(column ? image.pixel(x, i) : image.pixel(i, y)) == 0)
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    return {first, last};
}

bool anyShade(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

TEST(GLDropShadow, ElevationsGiveTheirBandAndShift)
{
    ox::test::oxTestApplication();
    struct Row {
        const char* name;
        int level;
        int band;
        int shift;
        int alpha;
    };
    const Row rows[] = {{"level 0", 0, 6, 2, 115},   {"level 1", 1, 10, 3, 125}, {"level 2", 2, 14, 5, 165},
                        {"level 3", 3, 0, 0, 255},   {"level -1", -1, 0, 0, 255}};
    for (const Row& row : rows) {
        ShadowProbe card;
        card.resize(200, 200);
        auto* content = new QWidget(&card);
        content->setGeometry(50, 60, 100, 80); // rows 60 to 139
        card.setElevationLevel(row.level);
        EXPECT_EQ(2 * card.blurRadius(), row.band) << "case " << row.name;
        EXPECT_EQ(card.offset(), QPoint(0, row.shift)) << "case " << row.name;
        EXPECT_EQ(card.color(), QColor(0, 0, 0, row.alpha)) << "case " << row.name;
        ASSERT_TRUE(ox::test::ShowAndWait(&card));
        const QImage shadow = paintShadow(card);
        if (row.band == 0) {
            EXPECT_FALSE(anyShade(shadow)) << "case " << row.name;
            continue;
        }
        // Down the middle column: the band reaches out by at most its width
        // on both sides of the content, shifted down as a whole.
        const auto [first, last] = shadedSpan(shadow, 100, -1);
        EXPECT_GE(first, 60 - row.band + row.shift) << "case " << row.name;
        EXPECT_LE(first, 60 - row.band / 2 + row.shift) << "case " << row.name;
        EXPECT_LE(last, 139 + row.band + row.shift) << "case " << row.name;
        EXPECT_GE(last, 139 + row.band / 2 + row.shift) << "case " << row.name;
        // The lower band is the upper one turned over, moved down with the rest.
        EXPECT_EQ((60 - first) - (last - 139), 1 - 2 * row.shift) << "case " << row.name;
        const auto [left, right] = shadedSpan(shadow, -1, 100);
        EXPECT_GE(left, 50 - row.band) << "case " << row.name;
        EXPECT_LE(left, 50 - row.band / 2) << "case " << row.name;
        EXPECT_LE(right, 149 + row.band) << "case " << row.name;
        EXPECT_GE(right, 149 + row.band / 2) << "case " << row.name;
    }
}

TEST(GLDropShadow, NoShadowWithoutVisibleChildren)
{
    ox::test::oxTestApplication();
    ShadowProbe card;
    card.resize(120, 120);
    card.setElevationLevel(2);
    ASSERT_TRUE(ox::test::ShowAndWait(&card));
    EXPECT_FALSE(anyShade(paintShadow(card))) << "no children";
    auto* content = new QWidget(&card);
    content->setGeometry(30, 30, 60, 60);
    content->hide();
    EXPECT_FALSE(anyShade(paintShadow(card))) << "a hidden child";
    content->show();
    EXPECT_TRUE(anyShade(paintShadow(card)));
}

TEST(GLDropShadow, BlurFactorFollowsTheRadius)
{
    ox::test::oxTestApplication();
    // A column of two pixels, transparent above opaque: the first pass down
    // leaves the lower one at 255 x factor / 16, the pass up keeps it.
    QImage step(1, 2, QImage::Format_ARGB32_Premultiplied);
    step.setPixel(0, 0, qRgba(0, 0, 0, 0));
    step.setPixel(0, 1, qRgba(0, 0, 0, 255));
    struct Row {
        int radius;
        int factor;
    };
    const Row rows[] = {{-3, 16}, {0, 16}, {1, 14}, {2, 10}, {3, 8}, {4, 6}, {5, 5}, {7, 4}, {8, 3},
                        {12, 2}, {17, 2}, {18, 1}, {90, 1}};
    ShadowProbe probe;
    for (const Row& row : rows) {
        const QImage result = probe.blurred(step, step.rect(), row.radius, true);
        EXPECT_EQ(qAlpha(result.pixel(0, 1)), 255 * row.factor / 16) << "radius " << row.radius;
    }
    const QImage wide = probe.blurred(QImage(8, 8, QImage::Format_RGB32), QRect(0, 0, 8, 8), 0, false);
    EXPECT_EQ(wide.format(), QImage::Format_ARGB32_Premultiplied);
}

} // namespace
