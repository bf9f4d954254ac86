/*
 * Checks the Qt helpers against values worked out by hand, and the loader widget against frames
 * from the resources. The helper tests call static functions on plain objects, images and colours,
 * while the loader test asks for the shared application first because it shows a widget. That test
 * drives the widget with a clock of its own, so the frame it expects follows from numbers and not
 * from time passing. largestDifference then measures how far the grabbed picture is from the one
 * painted here.
 */
#include "glview/testsupport/oxTestGlViewEngine.h"
#include "glview/widgets/LoaderWidget.h"
#include "glview/widgets/oxQtUtils.h"

#include "scenegraph/images/oxImage.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace {

using ox::oxQtUtils;

// The largest difference of one channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    // No channel can differ by more than 255, so 256 makes a wrong size fail any check for a small
    // difference.
    if (left.size() != right.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y), q = right.pixel(x, y);
            // Alpha is left out: only the visible red, green and blue count.
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

TEST(QtUtils, StyleClassesAreAListOfWholeNames)
{
    QObject object;
    EXPECT_TRUE(oxQtUtils::AddClass(&object, "dark"));
    // The result tells whether the list changed, so adding a name twice gives false and keeps one
    // entry.
    EXPECT_FALSE(oxQtUtils::AddClass(&object, "dark"));
    EXPECT_EQ(object.property("class").toStringList(), QStringList({"dark"}));

    QObject plain;
    plain.setProperty("class", QString("a b"));
    EXPECT_FALSE(oxQtUtils::RemoveClass(&plain, "a")) << "a plain string is left alone";
    EXPECT_EQ(plain.property("class").toString(), QString("a b"));
    // The old string becomes one entry as it stands; "a b" isn't split at the space.
    EXPECT_TRUE(oxQtUtils::AddClass(&plain, "c"));
    EXPECT_EQ(plain.property("class").toStringList(), QStringList({"a b", "c"}));

    QObject twice;
    twice.setProperty("class", QStringList({"x", "Y", "x"}));
    // One call takes out both entries of "x", the first and the last.
    EXPECT_TRUE(oxQtUtils::RemoveClass(&twice, "x"));
    EXPECT_FALSE(oxQtUtils::RemoveClass(&twice, "y")) << "case-sensitive";
    EXPECT_EQ(twice.property("class").toStringList(), QStringList({"Y"}));
}

TEST(QtUtils, HumanizedDatesCountFromTheGivenNow)
{
    // Calendar days count, not spans of 24 hours: 23:59 on the 14th is only 18 hours and one
    // minute before this moment, yet it reads "Yesterday".
    const QDateTime now(QDate(2024, 6, 15), QTime(18, 0));
    const auto seconds = [](const QDateTime& moment) { return uint64_t(moment.toSecsSinceEpoch()); };
    struct Row {
        const char* name;
        QDateTime moment;
        const char* text;
    };
    const Row rows[] = {
        {"today", QDateTime(QDate(2024, 6, 15), QTime(9, 5)), "Today, 09:05"},
        {"yesterday", QDateTime(QDate(2024, 6, 14), QTime(23, 59)), "Yesterday, 23:59"},
        {"tomorrow", QDateTime(QDate(2024, 6, 16), QTime(8, 0)), "Jun 16, 08:00"},
        {"this year", QDateTime(QDate(2024, 4, 6), QTime(14, 5)), "Apr 06, 14:05"},
        {"other year", QDateTime(QDate(2016, 4, 6), QTime(14, 5)), "06 Apr 2016, 14:05"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(oxQtUtils::HumanizeDateTime(seconds(row.moment), true, now).toStdString(), row.text)
            << "case " << row.name;
    // With false the seconds are shown in UTC, so noon stays 12:00 whatever the machine's time
    // zone.
    const QDateTime utcNoon(QDate(2016, 4, 6), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(oxQtUtils::HumanizeDateTime(seconds(utcNoon), false, now).toStdString(), "06 Apr 2016, 12:00");
}

TEST(QtUtils, ImagesRoundTripWithRowsFlippedAndRedBlueSwapped)
{
    QImage argb(3, 2, QImage::Format_ARGB32);
    argb.setPixel(0, 0, qRgba(10, 20, 30, 40));
    argb.setPixel(2, 1, qRgba(200, 100, 50, 255));
    ox::oxPointer<ox::oxImage> converted = oxQtUtils::QImageTooxImage(argb);
    ASSERT_TRUE(converted);
    ASSERT_EQ(converted->GetFormat(), ox::oxImage::IT_RGBA8888);
    // Qt's top-left pixel is the first pixel of the scene graph's last row.
    const unsigned char* topLeft = converted->GetData() + 1 * 3 * 4;
    // Offset 12 is one row of 3 pixels at 4 bytes. The bytes run red, green, blue, alpha: 10, 20,
    // 30, 40.
    EXPECT_EQ(topLeft[0], 10);
    EXPECT_EQ(topLeft[2], 30);
    EXPECT_EQ(topLeft[3], 40);
    EXPECT_EQ(oxQtUtils::oxImageToQImage(converted), argb);

    QImage rgb(2, 3, QImage::Format_RGB888);
    rgb.fill(Qt::black);
    rgb.setPixel(1, 0, qRgb(1, 2, 3));
    ox::oxPointer<ox::oxImage> packed = oxQtUtils::QImageTooxImage(rgb);
    ASSERT_TRUE(packed);
    // Byte 15 is row 2 (2 rows of 2 pixels at 3 bytes) plus one pixel, its red. The rows are
    // packed: QImage pads these 6 bytes to 8, which would put the pixel elsewhere.
    EXPECT_EQ(packed->GetData()[2 * 2 * 3 + 3], 1);
    EXPECT_EQ(oxQtUtils::oxImageToQImage(packed), rgb);
    EXPECT_TRUE(oxQtUtils::oxImageToQImage(ox::oxPointer<ox::oxImage>()).isNull());
}

TEST(QtUtils, HexColoursCarryAlphaFirst)
{
    const QColor translucent(0x12, 0xab, 0xff, 5);
    // Alpha 5 gives two digits, "05", ahead of 12, ab and ff.
    EXPECT_EQ(oxQtUtils::GetHexColorName(translucent).toStdString(), "#0512abff");
    EXPECT_EQ(oxQtUtils::GetHexColorName(QColor(255, 0, 0)).toStdString(), "#ffff0000");
    const QColor back = oxQtUtils::GetColorFromHex("#0512abff");
    EXPECT_EQ(back, translucent);
    // Six digits carry no alpha, and the colour comes out opaque.
    EXPECT_EQ(oxQtUtils::GetColorFromHex("#00ff00"), QColor(0, 255, 0, 255));
    // 0.5 times 255 is 127.5, which is cut to 127 and not rounded up.
    EXPECT_EQ(oxQtUtils::oxColorRGBAToQColor(Wm4::ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f)), QColor(255, 127, 0, 255));

    std::ostringstream stream;
    stream << QString::fromUtf8("é") << QByteArray("a\0b", 3);
    // Two bytes for the accented letter and three for the array, whose zero byte must not end the
    // output. The literal is split so that the "a" isn't read as another hex digit of \xa9.
    EXPECT_EQ(stream.str(), std::string("\xc3\xa9" "a\0b", 5));
}

TEST(GLLoaderWidget, PlaysThirtyFramesASecondUntilTerminated)
{
    ox::test::oxTestApplication();
    // Captured by reference and declared before the loader, so it outlives the widget that reads
    // it.
    int64_t now = 1000;
    ox::LoaderWidget loader;
    loader.setClock([&now] { return now; });
    loader.resize(32, 32);
    loader.show();
    // 150 ms after the start at 30 frames a second is 4.5, cut to index 4. The files count from 1,
    // so that is loader_00005.
    now = 1150;
    const QImage shown = loader.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage fifth = QImage(":/loaderFrames/loaderFrames/loader_00005.png").convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(fifth.isNull());
    const QImage first = QImage(":/loaderFrames/loaderFrames/loader_00001.png").convertToFormat(QImage::Format_ARGB32);
    // If both frames were alike, the check against the first one below would prove nothing.
    ASSERT_NE(fifth, first);
    // A transparent widget shows its frame over the window's background.
    QImage expected(32, 32, QImage::Format_ARGB32);
    expected.fill(loader.palette().window().color());
    {
        QPainter painter(&expected);
        painter.drawImage(0, 0, fifth);
    }
    // The limit of 2 leaves room for rounding when the frame is blended over the background.
    EXPECT_LE(largestDifference(shown, expected), 2) << "frame index 4 at 150 ms";
    QImage firstShown(32, 32, QImage::Format_ARGB32);
    firstShown.fill(loader.palette().window().color());
    {
        QPainter painter(&firstShown);
        painter.drawImage(0, 0, first);
    }
    EXPECT_GT(largestDifference(shown, firstShown), 2);

    // Static and without an argument: it reaches the loader though no pointer is passed.
    ox::LoaderWidget::TerminateLoaderWidgets();
    QImage blank(32, 32, QImage::Format_ARGB32);
    blank.fill(loader.palette().window().color());
    EXPECT_LE(largestDifference(loader.grab().toImage(), blank), 0) << "nothing after terminate";
}

} // namespace
