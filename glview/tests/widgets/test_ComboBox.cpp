#include "glview/testsupport/oxTestGlViewEngine.h"
#include "glview/testsupport/oxTestWidgets.h"
#include "glview/widgets/oxComboBox.h"

#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <string>

namespace {

using ox::oxComboBox;

// The popup is a window of its own; one combo box lives at a time here.
QWidget* comboPopup()
{
    QWidget* found = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QStringLiteral("oxComboBoxPopup")) {
            EXPECT_EQ(found, nullptr) << "one popup";
            found = window;
        }
    }
    return found;
}

QLayout* popupLayout()
{
    return comboPopup()->findChild<QLayout*>(QStringLiteral("scrollLayout"));
}

// Button i, layout position i and entry i describe the same text.
::testing::AssertionResult inStep(const oxComboBox& combo)
{
    QLayout* layout = popupLayout();
    const QList<QPushButton*> buttons = comboPopup()->findChildren<QPushButton*>();
    if (layout->count() != combo.count() || buttons.size() != combo.count())
        return ::testing::AssertionFailure() << layout->count() << " rows, " << buttons.size() << " buttons, "
                                             << combo.count() << " entries";
    for (int i = 0; i < combo.count(); ++i) {
        const QString raw = layout->itemAt(i)->widget()->property("rawData").toString();
        if (raw != combo.itemText(i))
            return ::testing::AssertionFailure() << "row " << i << " shows " << raw.toStdString() << ", entry is "
                                                 << combo.itemText(i).toStdString();
    }
    return ::testing::AssertionSuccess();
}

QStringList entries(const oxComboBox& combo)
{
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i)
        texts << combo.itemText(i);
    return texts;
}

TEST(GLComboBox, ButtonsRowsAndEntriesStayInStep)
{
    ox::test::oxTestApplication();
    oxComboBox combo;
    combo.insertItems(0, {QStringLiteral("b"), QStringLiteral("d")});
    EXPECT_TRUE(inStep(combo)) << "inserted into an empty combo box";
    combo.addItem(QStringLiteral("a"), 7);
    combo.insertItems(1, {QStringLiteral("x"), QStringLiteral("y")});
    EXPECT_EQ(entries(combo), QStringList({"b", "x", "y", "d", "a"}));
    EXPECT_TRUE(inStep(combo)) << "inserted in the middle";
    combo.insertItems(99, {QStringLiteral("z")});
    EXPECT_TRUE(inStep(combo)) << "past the end counts as the end";
    combo.removeItem(2);
    combo.removeItem(99);
    EXPECT_EQ(entries(combo), QStringList({"b", "x", "d", "a", "z"}));
    EXPECT_TRUE(inStep(combo)) << "removed";
    combo.setCurrentIndex(1);
    combo.sort();
    EXPECT_EQ(entries(combo), QStringList({"a", "b", "d", "x", "z"}));
    EXPECT_TRUE(inStep(combo)) << "sorted";
    EXPECT_EQ(combo.currentText(), QStringLiteral("x"));
    EXPECT_EQ(combo.itemData(0).toInt(), 7) << "user data follows the sort";
    const QList<QPushButton*> buttons = comboPopup()->findChildren<QPushButton*>();
    for (QPushButton* button : buttons)
        EXPECT_EQ(button->isChecked(), button->property("rawData").toString() == QStringLiteral("x"));
    combo.clearCombo();
    EXPECT_EQ(combo.count(), 0);
    EXPECT_TRUE(inStep(combo)) << "cleared";
}

TEST(GLComboBox, SortKeepsTheCurrentTextTheLastOfEqualOnes)
{
    ox::test::oxTestApplication();
    struct Row {
        const char* name;
        QStringList texts;
        int current;
        QStringList sorted;
        int expected;
    };
    const Row rows[] = {
        {"plain", {"pear", "Apple", "fig"}, 2, {"Apple", "fig", "pear"}, 1},
        {"duplicates", {"b", "a", "b"}, 0, {"a", "b", "b"}, 2},
        {"no current", {"b", "a"}, -1, {"a", "b"}, 1},
    };
    for (const Row& row : rows) {
        oxComboBox combo;
        for (const QString& text : row.texts)
            combo.addItem(text);
        combo.setCurrentIndex(row.current);
        combo.sort();
        EXPECT_EQ(entries(combo), row.sorted) << "case " << row.name;
        EXPECT_EQ(combo.currentIndex(), row.expected) << "case " << row.name;
        EXPECT_TRUE(inStep(combo)) << "case " << row.name;
    }
}

// Entries such as "4096x2160 (4K)" in a narrow panel: the popup takes the
// width of its widest entry; only what the screen cannot hold is cut, with
// the whole text as the tooltip.
TEST(GLComboBox, ThePopupIsAsWideAsItsEntriesAndCutsOnlyWhatTheScreenCannotHold)
{
    ox::test::oxTestApplication();
    oxComboBox combo;
    combo.resize(140, 30);
    const QString longText = QStringLiteral("A rather long description of an entry that cannot fit");
    const QString huge = QStringLiteral("An entry wider than the screen itself ").repeated(8);
    combo.addItem(longText);
    combo.addItem(QStringLiteral("Nuts & bolts"));
    combo.addItem(QStringLiteral("Short"));
    combo.move(QApplication::primaryScreen()->availableGeometry().right() - 200, 300);
    ASSERT_TRUE(ox::test::ShowAndWait(&combo));
    combo.showPopup();
    QLayout* layout = popupLayout();
    const auto button = [&](int i) { return static_cast<QPushButton*>(layout->itemAt(i)->widget()); };
    EXPECT_EQ(button(0)->text(), longText) << "shown whole";
    EXPECT_TRUE(button(0)->toolTip().isEmpty());
    EXPECT_GT(comboPopup()->width(), combo.width());
    EXPECT_LE(button(0)->fontMetrics().horizontalAdvance(longText), button(0)->contentsRect().width());
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(comboPopup()->frameGeometry())) << "moved left to stay on the screen";
    EXPECT_EQ(button(1)->text(), QStringLiteral("Nuts && bolts")) << "no mnemonic";
    EXPECT_TRUE(button(1)->toolTip().isEmpty());
    EXPECT_EQ(button(0)->height(), 42);
    combo.setItemText(2, QStringLiteral("Renamed"));
    combo.hidePopup();
    combo.showPopup();
    EXPECT_EQ(button(2)->text(), QStringLiteral("Renamed"));
    button(2)->click();
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_FALSE(comboPopup()->isVisible());

    combo.addItem(huge);
    combo.showPopup();
    EXPECT_EQ(comboPopup()->width(), screen.width()) << "no wider than the screen";
    EXPECT_TRUE(button(3)->text().endsWith(QChar(0x2026))) << button(3)->text().toStdString();
    EXPECT_EQ(button(3)->toolTip(), huge);
    EXPECT_EQ(button(0)->text(), longText);
    combo.hidePopup();
}

// Screen 1280 x 1024 of xvfb-run, no panels: the placement in rows of 42 + s.
TEST(GLComboBox, PopupPutsTheCurrentEntryOverTheComboInsideTheScreen)
{
    ox::test::oxTestApplication();
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(area, QRect(0, 0, 1280, 1024)) << "the cases below are worked out for xvfb-run's screen";
    struct Row {
        const char* name;
        int comboY;
        int current;
        int rowsAboveAtTop; // popup top = comboY - 13 - rows x row, or the given edge
        int edge;           // -1: none; else the popup's top
        int firstRow;
    };
    // The combo is 30 high: a row starts 1 + 6 + (42 - 30) / 2 = 13 above it.
    const Row rows[] = {
        {"middle", 500, 20, 4, -1, 16},
        {"near the bottom", 1000, 20, 9, -1, 11},
        {"near the top", 10, 20, 0, 0, 20},
        {"first entry", 500, 0, 0, -1, 0},
        {"no entry", 500, -1, -1, -1, 0},
    };
    for (const Row& row : rows) {
        oxComboBox combo;
        combo.setWindowFlags(Qt::FramelessWindowHint);
        combo.setFixedSize(200, 30);
        for (int i = 0; i < 30; ++i)
            combo.addItem(QStringLiteral("Entry %1").arg(i));
        combo.setCurrentIndex(row.current);
        combo.move(300, row.comboY);
        ASSERT_TRUE(ox::test::ShowAndWait(&combo));
        ASSERT_EQ(combo.mapToGlobal(QPoint(0, 0)), QPoint(300, row.comboY));
        combo.showPopup();
        QWidget* popup = comboPopup();
        const int spacing = popupLayout()->spacing();
        const int rowHeight = 42 + spacing;
        const int top = row.edge >= 0 ? row.edge : row.comboY - 13 - row.rowsAboveAtTop * rowHeight;
        EXPECT_EQ(popup->pos(), QPoint(299, top)) << "case " << row.name;
        EXPECT_EQ(popup->height(), 9 * 42 + 8 * spacing + 12 + 2) << "case " << row.name;
        EXPECT_EQ(popup->findChild<QScrollArea*>()->verticalScrollBar()->value(), row.firstRow * rowHeight)
            << "case " << row.name;
        combo.hidePopup();
    }
}

} // namespace
