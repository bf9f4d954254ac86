/*
 * Drives the modal message box from inside, through the object names of its parts. Each test first
 * registers a callback with WhenModalShown and then calls showBox, which returns only once the box
 * has been answered; the callback therefore has to read what it needs and also close the box.
 * Values leave the callback through captured locals, which are compared after the call. The cases
 * cover button places and focus, the answers, texts and classes for one call, the header and the
 * handling of links.
 */
#include "glview/testsupport/oxTestGlViewEngine.h"
#include "glview/testsupport/oxTestWidgets.h"
#include "glview/widgets/oxMessageBox.h"

#include <QtCore/QStringList>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

using Button = QMessageBox::StandardButton;
using ox::oxMessageBox;

QMessageBox::StandardButton showBox(const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
                                    const oxMessageBox::ButtonTexts& texts = {},
                                    const oxMessageBox::ButtonTexts& classes = {})
{
    // The class passed here is the default for buttons without an entry in classes; a later test
    // expects it on the button it did not override.
    return oxMessageBox::ShowMessage(title, text, buttons, nullptr, QStringLiteral("textButton"), false, texts,
                                     classes);
}

// The shown buttons' texts from left to right.
QStringList shownTexts(QWidget* box)
{
    QStringList texts;
    // buttonA is the rightmost place and buttonC the leftmost, so the names are read backwards.
    // Places not in use are hidden rather than missing, and the lookup relies on all three
    // existing.
    for (const char* name : {"buttonC", "buttonB", "buttonA"}) {
        auto* button = box->findChild<QPushButton*>(QString::fromLatin1(name));
        if (!button->isHidden())
            texts << button->text();
    }
    return texts;
}

TEST(GLMessageBox, ButtonsTakeTheirPlacesFromTheRightAndTheLastHoldsTheFocus)
{
    ox::test::oxTestApplication();
    struct Row {
        const char* name;
        QMessageBox::StandardButtons buttons;
        QStringList shown;
        const char* focused;
        Button answer;
    };
    // There are three places, so of the four buttons in the second row Close is not shown. The
    // focus is on the leftmost shown button: buttonB when two are shown, buttonC when three are.
    // The answer is the button at that place.
    const Row rows[] = {
        {"ok and cancel", QMessageBox::Ok | QMessageBox::Cancel, {"OK", "CANCEL"}, "buttonB", QMessageBox::Ok},
        {"four buttons", QMessageBox::Save | QMessageBox::Discard | QMessageBox::Close | QMessageBox::Cancel,
         {"DISCARD", "SAVE", "CANCEL"}, "buttonC", QMessageBox::Discard},
        {"yes, no and cancel", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, {"YES", "NO", "CANCEL"},
         "buttonC", QMessageBox::Yes},
    };
    for (const Row& row : rows) {
        QStringList shown;
        QString focused;
        ox::test::WhenModalShown([&](QWidget* box) {
            shown = shownTexts(box);
            // Copied while the box is open, since its widgets are not used after showBox returns.
            // A box without a focus widget gives an empty name here.
            focused = box->focusWidget() ? box->focusWidget()->objectName() : QString();
            // Enter clicks the button with the focus.
            QTest::keyClick(box->focusWidget(), Qt::Key_Space);
        });
        // The answer comes from the key press on the focused widget, so it also proves that the
        // focused button is the one that answers.
        EXPECT_EQ(showBox(QStringLiteral("Question"), QStringLiteral("Go on?"), row.buttons), row.answer)
            << "case " << row.name;
        EXPECT_EQ(shown, row.shown) << "case " << row.name;
        EXPECT_EQ(focused, QString::fromLatin1(row.focused)) << "case " << row.name;
    }
}

TEST(GLMessageBox, NoButtonShowsUnknownAndClosingAnswersNoButton)
{
    ox::test::oxTestApplication();
    QStringList shown;
    ox::test::WhenModalShown([&](QWidget* box) {
        shown = shownTexts(box);
        box->findChild<QPushButton*>(QStringLiteral("buttonA"))->click();
    });
    // An empty set of buttons still gives one button to close the box with, and clicking it
    // returns NoButton. That is the same value as for closing the box below, so a caller can't
    // tell the two apart.
    EXPECT_EQ(showBox(QStringLiteral("Note"), QStringLiteral("Done."), QMessageBox::NoButton), QMessageBox::NoButton);
    EXPECT_EQ(shown, QStringList{QStringLiteral("UNKNOWN")});

    struct Closer {
        const char* name;
        std::function<void(QWidget*)> close;
    };
    const Closer closers[] = {
        {"close button", [](QWidget* box) { box->findChild<QPushButton*>(QStringLiteral("closeButton"))->click(); }},
        {"escape", [](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); }},
    };
    // Both ways out are tried with Yes and No on offer, to show that neither counts as a No.
    for (const Closer& closer : closers) {
        ox::test::WhenModalShown(closer.close);
        EXPECT_EQ(showBox(QStringLiteral("Save?"), QStringLiteral("Unsaved."), QMessageBox::Yes | QMessageBox::No),
                  QMessageBox::NoButton)
            << "case " << closer.name;
    }
}

TEST(GLMessageBox, TextsAndClassesApplyToOneCall)
{
    ox::test::oxTestApplication();
    QString yesText, yesClass, noClass;
    ox::test::WhenModalShown([&](QWidget* box) {
        // Yes is inserted after No: No stands in buttonA, Yes in buttonB.
        auto* no = box->findChild<QPushButton*>(QStringLiteral("buttonA"));
        auto* yes = box->findChild<QPushButton*>(QStringLiteral("buttonB"));
        yesText = yes->text();
        yesClass = yes->property("class").toString();
        noClass = no->property("class").toString();
        yes->click();
    });
    // Yes gets only a text and No only a class, so each button also shows that the other's
    // override does not spill over to it.
    EXPECT_EQ(showBox(QStringLiteral("Replace"), QStringLiteral("Replace it?"), QMessageBox::Yes | QMessageBox::No,
                      {{QMessageBox::Yes, QStringLiteral("REPLACE")}}, {{QMessageBox::No, QStringLiteral("dangerButton")}}),
              QMessageBox::Yes);
    EXPECT_EQ(yesText, QStringLiteral("REPLACE"));
    EXPECT_EQ(noClass, QStringLiteral("dangerButton"));
    EXPECT_EQ(yesClass, QStringLiteral("textButton")) << "the default class";

    // yesText still holds REPLACE from the first call. The second call passes no texts, so it has
    // to find the standard YES again.
    ox::test::WhenModalShown([&](QWidget* box) {
        yesText = box->findChild<QPushButton*>(QStringLiteral("buttonB"))->text();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    (void)showBox(QStringLiteral("Replace"), QStringLiteral("Again?"), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(yesText, QStringLiteral("YES")) << "the texts of one call do not stay";
}

TEST(GLMessageBox, EmptyTitleHidesTheHeader)
{
    ox::test::oxTestApplication();
    // The application name is global to the process and is not put back, so later tests in the
    // same run see it too. It forms the first part of a titled box's window title.
    QCoreApplication::setApplicationName(QStringLiteral("Viewer"));
    struct Row {
        const char* name;
        QString title;
        bool header;
        QString windowTitle;
    };
    const Row rows[] = {{"titled", QStringLiteral("Warning"), true, QStringLiteral("Viewer - Warning")},
                        {"untitled", QString(), false, QStringLiteral("MessageBox")}};
    for (const Row& row : rows) {
        // Starts as the opposite of the expected value, so the check fails if the callback never
        // runs.
        bool header = !row.header;
        QString windowTitle;
        ox::test::WhenModalShown([&](QWidget* box) {
            header = box->findChild<QWidget*>(QStringLiteral("headerFrame"))->isVisible();
            windowTitle = box->windowTitle();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        (void)showBox(row.title, QStringLiteral("Text"), QMessageBox::Ok);
        EXPECT_EQ(header, row.header) << "case " << row.name;
        // With a title the window is named by application and title, as in "Viewer - Warning";
        // without one the application name is left out as well.
        EXPECT_EQ(windowTitle, row.windowTitle) << "case " << row.name;
    }
}

TEST(GLMessageBox, OnlyWebAndMailLinksReachTheDesktop)
{
    ox::test::oxTestApplication();
    // The file and viewer schemes are registered alongside the two permitted ones, so that a link
    // of either kind would be noticed if the box passed it on.
    ox::test::oxTestUrlHandler handler({QStringLiteral("https"), QStringLiteral("file"), QStringLiteral("mailto"),
                                        QStringLiteral("viewer")});
    bool richText = false;
    bool stayedOpen = false;
    ox::test::WhenModalShown([&](QWidget* box) {
        auto* label = box->findChild<QLabel*>(QStringLiteral("messageLabel"));
        richText = label->textFormat() == Qt::RichText;
        // Emitting the label's signal stands in for clicks and runs the connected slots without
        // needing the position of a link in the text. Five links go out: two with permitted
        // schemes, two with other schemes and one bare path.
        for (const char* link : {"https://example.org/help", "file:///etc/passwd", "mailto:support@example.org",
                                 "viewer:open?x=1", "/home/user/model.step"})
            emit label->linkActivated(QString::fromLatin1(link));
        // Read before Escape is sent, since the point is that following a link does not close the
        // box.
        stayedOpen = box->isVisible();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    (void)showBox(QStringLiteral("Help"), QStringLiteral("See <a href=\"https://example.org/help\">the help</a>."),
                  QMessageBox::Ok);
    EXPECT_TRUE(richText);
    EXPECT_TRUE(stayedOpen);
    // Three of the five links must have been dropped. The size is asserted first because the next
    // lines index the list.
    ASSERT_EQ(handler.mOpened.size(), 2u);
    EXPECT_EQ(handler.mOpened[0], QUrl(QStringLiteral("https://example.org/help")));
    EXPECT_EQ(handler.mOpened[1], QUrl(QStringLiteral("mailto:support@example.org")));
}

} // namespace
