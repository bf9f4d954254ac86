/*
 * Feeds messages to an ErrorMessageBox and checks the group widgets it gathers them into. A
 * message is a title, a level and an item: the first one under a title fixes the group's level,
 * and later ones with that title add their item to its list. Tests that inspect what a showing
 * produces first run the box through one show and hide. Clearing empties the groups and detaches
 * them from the box, yet they stay findable by title and take the next messages.
 */
#include "kydGuiFixture.h"

#include "viewer/widgets/ErrorMessageBox.h"
#include "viewer/widgets/KydErrorGroupWidget.h"

#include "system/testsupport/oxTestLogCapture.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QTextBrowser>

#include <gtest/gtest.h>

namespace kyd {
namespace {

class GuiErrorBox : public ::testing::Test {
protected:
    // The box is a widget: the application comes first.
    struct WindowSystem {
        WindowSystem() { test::ensureWindowSystem(); }
    } windowSystem;

    // Shows the box as the main window does, without the modal loop.
    void showAndHide()
    {
        box.show();
        box.hide();
    }

    // Declared after windowSystem because members are constructed in declaration order; the other
    // way round a QWidget would be created before the application.
    ErrorMessageBox box;
};

TEST_F(GuiErrorBox, GroupsShowInTitleOrderWithTheirFirstLevel)
{
    box.addMessage("Unsupported file format or bad file type", 2, "a.xyz");
    box.addMessage("Cache write Errors (2)", 1, "cache one");
    box.addMessage("Unsupported file format or bad file type", 0, "b.xyz");
    showAndHide();

    const std::vector<KydErrorGroupWidget*> shown = box.getShownGroups();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0]->getTitle(), "Cache write Errors (2)");
    EXPECT_EQ(shown[1]->getTitle(), "Unsupported file format or bad file type");
    EXPECT_EQ(shown[1]->getLevel(), 2) << "the first message's level and icon stay";
    EXPECT_EQ(shown[1]->getItems(), "<li>a.xyz</li><li>b.xyz</li>");
    const QPixmap critical(KydErrorGroupWidget::iconPath(2));
    ASSERT_FALSE(critical.isNull());
    // Compared as QImage, since QPixmap offers no comparison of contents.
    EXPECT_EQ(shown[1]->findChild<QLabel*>("label")->pixmap(Qt::ReturnByValue).toImage(), critical.toImage());
}

TEST_F(GuiErrorBox, NamesAndTitlesShowLiterallyAndOpenNoLinks)
{
    const QString name = "<b>bold</b> <a href=\"file:///etc/passwd\">x</a>.stp";
    box.addMessage("<b>Title</b>", 1, name);
    showAndHide();

    KydErrorGroupWidget* group = box.getGroup("<b>Title</b>");
    ASSERT_NE(group, nullptr);
    auto* browser = group->findChild<QTextBrowser*>("mTextEdit");
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->toPlainText().trimmed(), name) << "the item is text, not markup";
    EXPECT_FALSE(browser->openLinks());
    EXPECT_FALSE(browser->openExternalLinks());
    auto* title = group->findChild<QLabel*>("title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text(), "<b>Title</b>");
}

TEST_F(GuiErrorBox, AFullGroupDropsNewItemsButLogsThem)
{
    ox::test::oxTestLogCapture log;
    // "<li>" and "</li>" add 9 characters to each item.
    const int limit = KydErrorGroupWidget::kItemListLimit;
    // limit - 20 characters plus the 9 of the tags make a fragment of limit - 11, so at most 10
    // more characters stay below the limit.
    box.addMessage("Full", 0, QString(limit - 20, QLatin1Char('a')));
    const QString before = box.getGroup("Full")->getItems();
    ASSERT_EQ(before.size(), limit - 11);

    box.addMessage("Full", 0, "reaching"); // 17 more: past the limit
    box.addMessage("Full", 0, "xy");       // 11 more: exactly the limit
    EXPECT_EQ(box.getGroup("Full")->getItems(), before) << "a fragment reaching the limit is dropped";
    // The two dropped fragments left the list at limit - 11, so this one still fits with 1 + 9 =
    // 10 characters. Items are refused one by one for their length; a refusal does not close the
    // group.
    box.addMessage("Full", 0, "z"); // 10 more: one below the limit
    EXPECT_EQ(box.getGroup("Full")->getItems().size(), limit - 1);
    EXPECT_EQ(log.count("reaching"), 1) << "dropped items are still logged";
}

TEST_F(GuiErrorBox, ClearedGroupsAreReusedWithTheirFirstLevel)
{
    box.addMessage("Errors", 2, "one");
    ASSERT_TRUE(box.hasMessages());
    showAndHide();
    box.clearMessages();
    EXPECT_FALSE(box.hasMessages());
    EXPECT_TRUE(box.getShownGroups().empty());
    // The group is still found by its title after the clearing, but it is no longer a child of the
    // box.
    EXPECT_EQ(box.getGroup("Errors")->parent(), nullptr);

    // The reused group keeps level 2 from its first use although this message brings level 0, and
    // the old item is gone from its list.
    box.addMessage("Errors", 0, "two");
    box.addMessage("Other", 9, "three");
    showAndHide();
    EXPECT_EQ(box.getGroup("Errors")->getLevel(), 2);
    EXPECT_EQ(box.getGroup("Errors")->getItems(), "<li>two</li>");
    EXPECT_EQ(box.getShownGroups().size(), 2u);
    EXPECT_TRUE(box.getGroup("Other")->findChild<QLabel*>("label")->pixmap(Qt::ReturnByValue).isNull())
        << "an unknown level has no icon";
}

} // namespace
} // namespace kyd
