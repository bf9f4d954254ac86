/*
 * Types into number fields in a live window and checks what the field then holds, shows and
 * signals. A table row names the factory that makes the field; FieldWindow takes it over and gives
 * it a rival for the focus and rivals for three keys. Keys then go in as a user would press them:
 * replace the text, then Return, Escape or an arrow. valueOf reads decimal and whole-number fields
 * alike, so one loop body serves both kinds.
 */
#include "glview/testsupport/oxTestGlViewEngine.h"
#include "glview/widgets/oxIntegerSpinBox.h"
#include "glview/widgets/oxNumberSpinBox.h"

#include <QtCore/QLocale>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <memory>

namespace {

// The table sets one of these on its field, so the result doesn't hang on the machine's own
// locale: German writes one and a half as 1,5 and US English as 1.5.
const QLocale kGerman(QLocale::German, QLocale::Germany);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// The field kinds of the program's panels and settings pages.
QAbstractSpinBox* lengthField()
{
    // Range, decimals and suffix all come back in the refusals, as in "2e3 is not between 0.00 mm
    // and 1000.00 mm". A change here changes the expected texts.
    auto* field = new ox::oxNumberSpinBox;
    field->setRange(0.0, 1000.0);
    field->setDecimals(2);
    field->setSuffix(QStringLiteral(" mm"));
    field->setValue(1.0);
    return field;
}

QAbstractSpinBox* locationField()
{
    auto* field = new ox::oxNumberSpinBox;
    // Wide open, so a finite double is never refused for its range and the check set below gets to
    // decide.
    field->setRange(-DBL_MAX, DBL_MAX);
    field->setDecimals(2);
    field->setSuffix(QStringLiteral(" mm"));
    field->setValue(1.0);
    // A float has 24 significant bits: 16777217 is 2^24 + 1 and falls to 16777216, so it is
    // refused, while 200000.25 is a multiple of the float step of 1/64 there and is taken.
    field->setKept(&ox::oxNumberSpinBox::keptInSinglePrecision);
    return field;
}

QAbstractSpinBox* countField()
{
    auto* field = new ox::oxIntegerSpinBox;
    field->setRange(2, 2147483647);
    // Set after the range, because a spin box clamps a new value to its current range: under the
    // default top of 99 this would end as 99.
    field->setValue(10000);
    return field;
}

QAbstractSpinBox* percentField()
{
    auto* field = new ox::oxIntegerSpinBox;
    field->setRange(1, 99);
    field->setSuffix(QStringLiteral(" %"));
    field->setValue(50);
    return field;
}

double valueOf(const QAbstractSpinBox* field)
{
    if (const auto* decimal = qobject_cast<const QDoubleSpinBox*>(field))
        return decimal->value();
    // Whatever isn't a QDoubleSpinBox is taken for a QSpinBox without a check, so pass no third
    // kind. A double holds every int exactly, so results can be compared with plain equality.
    return double(static_cast<const QSpinBox*>(field)->value());
}

const ox::oxNumberField& numberField(const QAbstractSpinBox* field)
{
    // oxNumberField is a base beside the Qt one, which only dynamic_cast can reach from here. The
    // field must really derive from it, as the result is dereferenced at once.
    return *dynamic_cast<const ox::oxNumberField*>(field);
}

// A window with the field, a button to take the focus away, and window
// shortcuts on the keys the viewer's actions claim.
struct FieldWindow {
    explicit FieldWindow(QAbstractSpinBox* box) : field(box)
    {
        auto* layout = new QVBoxLayout(&window);
        // The layout makes the window the parent of the field, so the window deletes it. A caller
        // hands over a new field and keeps no ownership.
        layout->addWidget(field);
        other = new QPushButton(QStringLiteral("other"));
        layout->addWidget(other);
        for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Escape}) {
            // Added to the window, the action has a window-wide shortcut that competes with the
            // focused field for the key. The counter tells which of the two got it.
            auto* action = new QAction(&window);
            action->setShortcut(QKeySequence(key));
            QObject::connect(action, &QAction::triggered, [this] { ++shortcuts; });
            window.addAction(action);
        }
        window.show();
        window.activateWindow();
        // Focus and window shortcuts work only in an active window, so wait before giving the
        // field the focus. EXPECT, since a constructor can't hold a fatal assertion.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
    }
    // QAbstractSpinBox keeps its lineEdit() protected, so the editor is looked up as a child.
    QLineEdit* text() const { return field->findChild<QLineEdit*>(); }
    void type(const QString& typed)
    {
        // Selects the number but not the suffix, so the first key replaces "1.00" and " mm" stays
        // behind the typed text.
        field->selectAll();
        QTest::keyClicks(field, typed);
    }

    QWidget window;
    QAbstractSpinBox* field;
    QPushButton* other = nullptr;
    int shortcuts = 0;
};

// What the stock fields did: "1,5" became 15, "1e3" 13, "abc" was dropped
// without a word; and a location kept 16777216 of 16777217.
TEST(GLNumberFields, TypedNumbersAreTakenWholeOrRefusedWithTheReason)
{
    // Needed before the first widget; each test asks for it, so each can run alone.
    ox::test::oxTestApplication();
    struct Row {
        const char* name;
        // A factory and not a widget: every row starts from a fresh field with its initial value.
        std::function<QAbstractSpinBox*()> make;
        QLocale locale;
        const char* typed;
        double taken;       // when no reason
        const char* reason; // the refusal, or null when taken
    };
    const Row rows[] = {
        {"a decimal comma", lengthField, kGerman, "1,5", 1.5, nullptr},
        {"a point where commas are decimal", lengthField, kGerman, "2.5", 2.5, nullptr},
        {"a comma that groups digits", lengthField, kEnglish, "0,5", 0, "0,5 is not a number"},
        {"an exponent", lengthField, kEnglish, "1e3", 1000.0, nullptr},
        {"past the range", lengthField, kEnglish, "2e3", 0, "2e3 is not between 0.00 mm and 1000.00 mm"},
        {"past a double", lengthField, kEnglish, "1e400", 0, "1e400 is out of range"},
        {"a fraction of a count", countField, kGerman, "1,5", 0, "1,5 is not a whole number"},
        {"a count with an exponent", countField, kGerman, "2e3", 2000.0, nullptr},
        {"a count past an int", countField, kEnglish, "1e10", 0, "1e10 is not between 2 and 2147483647"},
        {"letters in a count", percentField, kGerman, "abc", 0, "abc is not a number"},
        {"a percentage past its range", percentField, kGerman, "1e3", 0, "1e3 is not between 1 % and 99 %"},
        {"a fraction of a percentage", percentField, kGerman, "12,5", 0, "12,5 is not a whole number"},
        {"a location single precision keeps", locationField, kGerman, "200000,25", 200000.25, nullptr},
        {"a location finer than single precision", locationField, kGerman, "1234567,89", 0,
         "1234567,89 is not kept exactly: the nearest value kept is 1234567,88 mm"},
        {"the first whole number it loses", locationField, kGerman, "16777217", 0,
         "16777217 is not kept exactly: the nearest value kept is 16777216,00 mm"},
        {"a far location", locationField, kGerman, "1e16", 0,
         "1e16 is not kept exactly: the nearest value kept is 10000000272564224,00 mm"},
        {"past a float", locationField, kEnglish, "1e39", 0, "1e39 is out of range"},
    };
    for (const Row& row : rows) {
        FieldWindow shown(row.make());
        // Comes before the two snapshots below, since the locale rewrites the shown text: 1.00 mm
        // becomes 1,00 mm in German.
        shown.field->setLocale(row.locale);
        const double before = valueOf(shown.field);
        const QString shownBefore = shown.text()->text();
        QSignalSpy changes(shown.field, SIGNAL(editingFinished()));
        shown.type(QString::fromLatin1(row.typed));
        // Looks for the typed text inside the shown one, because the suffix still follows it.
        EXPECT_TRUE(shown.text()->text().contains(QString::fromLatin1(row.typed)))
            << "case " << row.name << ": no key is dropped while typing";
        QTest::keyClick(shown.field, Qt::Key_Return);
        const QString refusal = numberField(shown.field).getRefusal();
        if (!row.reason) {
            EXPECT_DOUBLE_EQ(valueOf(shown.field), row.taken) << "case " << row.name;
            EXPECT_TRUE(refusal.isEmpty()) << "case " << row.name << ": " << refusal.toStdString();
            EXPECT_EQ(changes.count(), 1) << "case " << row.name;
            continue;
        }
        EXPECT_EQ(refusal.toStdString(), row.reason) << "case " << row.name;
        // Exact equality on purpose: a refused entry must not move the value at all, not even by
        // rounding.
        EXPECT_EQ(valueOf(shown.field), before) << "case " << row.name << ": the value stays";
        EXPECT_EQ(shown.text()->text(), shownBefore) << "case " << row.name << ": and shows again";
        EXPECT_EQ(shown.field->toolTip(), refusal) << "case " << row.name << ": the field says why";
        EXPECT_TRUE(QToolTip::isVisible()) << "case " << row.name;
        EXPECT_EQ(changes.count(), 0) << "case " << row.name << ": a refused Return finishes nothing";
        // The next number taken takes the reason away.
        shown.type(QStringLiteral("3"));
        QTest::keyClick(shown.field, Qt::Key_Return);
        EXPECT_TRUE(numberField(shown.field).getRefusal().isEmpty()) << "case " << row.name;
        EXPECT_TRUE(shown.field->toolTip().isEmpty()) << "case " << row.name;
    }
}

// A window's shortcuts on the arrows (the viewer's walk of the scene tree)
// and Escape took the keys from the field that had the focus.
TEST(GLNumberFields, ArrowsStepTheFocusedFieldAndEscapeTakesTheTypingBack)
{
    ox::test::oxTestApplication();
    struct Row {
        const char* name;
        std::function<QAbstractSpinBox*()> make;
        double step;
    };
    const Row rows[] = {
        {"decimal field", lengthField, 1.0},
        {"count field", countField, 1.0},
    };
    for (const Row& row : rows) {
        FieldWindow shown(row.make());
        // Stops here without the focus, since nothing below would then say anything about a
        // focused field.
        ASSERT_TRUE(shown.field->hasFocus()) << "case " << row.name;
        const double start = valueOf(shown.field);
        QTest::keyClick(shown.field, Qt::Key_Up);
        QTest::keyClick(shown.field, Qt::Key_Up);
        // Traced for the count field: 10000 goes up twice to 10002, then down once to 10001.
        EXPECT_DOUBLE_EQ(valueOf(shown.field), start + 2 * row.step) << "case " << row.name;
        QTest::keyClick(shown.field, Qt::Key_Down);
        EXPECT_DOUBLE_EQ(valueOf(shown.field), start + row.step) << "case " << row.name;
        EXPECT_EQ(shown.shortcuts, 0) << "case " << row.name << ": the window's arrows did not run";

        const double kept = valueOf(shown.field);
        const QString text = shown.text()->text();
        QSignalSpy changes(shown.field, SIGNAL(editingFinished()));
        // 77 is valid in both fields, so it would be taken if Escape left it in the editor.
        shown.type(QStringLiteral("77"));
        QTest::keyClick(shown.field, Qt::Key_Escape);
        EXPECT_EQ(shown.text()->text(), text) << "case " << row.name << ": the typing is taken back";
        EXPECT_EQ(shown.shortcuts, 0) << "case " << row.name << ": by the field, not the window";
        // Losing the focus makes a spin box apply pending text. Moving it away shows that Escape
        // dropped the 77 for good and didn't just hide it.
        shown.other->setFocus();
        QApplication::processEvents();
        EXPECT_DOUBLE_EQ(valueOf(shown.field), kept) << "case " << row.name << ": nothing is applied";

        // Nothing typed, Escape is the window's.
        shown.field->setFocus();
        // The counter was still 0, so 1 means that this same key now reached the window's action.
        QTest::keyClick(shown.field, Qt::Key_Escape);
        EXPECT_EQ(shown.shortcuts, 1) << "case " << row.name;
    }
}

} // namespace
