/*
 * Sends key events to a KeyPressWatcher's event filter and checks what it changes in the renderer,
 * the instance states and the search box. The fixture puts a scene of three instances and a GUI
 * double behind the watcher, and most tests call the filter directly for a widget that is never
 * shown. A Tab press starts the preview and a real release ends it, so the two are sent in pairs
 * to the same watcher. The focus test uses a key click on a real dialog instead.
 */
#include "viewer/widgets/KeyPressWatcher.h"

#include "kernel/tests/selection/kydSelectionFixture.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace kyd::test {

// The search box as the watcher knows it: by its meta-object.
class SearchBoxDouble : public QWidget {
    Q_OBJECT
public:
    // Invokable so that it can be called by name through the meta-object. A rename still compiles
    // here, but a lookup by the old name fails at run time.
    Q_INVOKABLE bool isSearchActive() const { return active; }

    bool active = false;
    int cancels = 0;

public slots:
    void cancelSearch()
    {
        // Clears the flag as well as counting, so a second query after the cancel reports no
        // active search.
        ++cancels;
        active = false;
    }
};

namespace {

class SearchGUI : public TestGUI {
public:
    QWidget* getSearchBox() override { return &box; }
    SearchBoxDouble box;
};

// The ghosted bit of every instance of a word.
constexpr uint64_t kAllGhosted = 0x2222222222222222ull;

// Three placed instances; 1 hidden and 2 ghosted by the user.
class KeyPressWatcherTest : public ox::test::oxTestFullStart {
protected:
    KeyPressWatcherTest()
    {
        gui = new SearchGUI;
        app().setGUIForTest(gui);
        ids = scene.addLeaves(3);
        // Each instance has four bits, sixteen instances to a word, and its number times four is
        // the shift: instance 1 starts at bit 4, instance 2 at bit 8. Instance 3, which is ids[2],
        // starts at bit 12 and is left clear.
        app().setInstanceState(
            {(uint64_t(oxDMIApplication::Hidden) << 4) | (uint64_t(oxDMIApplication::Ghosted) << 8)});
    }

    TestApplication& app() { return scene.application(); }
    oxDMRenderer& renderer() { return app().renderer(); }
    // What the filter answers for one Tab event sent to a widget.
    bool sendTab(QEvent::Type type, bool autoRepeat = false)
    {
        // Calling the filter directly exposes its answer: true means the event is consumed and
        // would not reach the widget.
        QKeyEvent event(type, Qt::Key_Tab, Qt::NoModifier, QString(), autoRepeat);
        return watcher.eventFilter(&target, &event);
    }

    SelectionScene scene;
    SearchGUI* gui = nullptr;
    std::vector<oxDMInstanceId> ids;
    // Declared after the scene because it is built from the scene's application and must be
    // destroyed before it. It is also built before the constructor body installs the GUI.
    KeyPressWatcher watcher{&scene.application()};
    QWidget target;
};

TEST_F(KeyPressWatcherTest, HoldingTabShowsTheSelectionAloneAndReleasingRestoresEveryState)
{
    const struct {
        const char* name;
        bool select;
        bool xRay;
    } rows[] = {{"nothing selected, X-ray on", false, true}, {"one instance selected, X-ray off", true, false}};
    for (const auto& row : rows) {
        app().editSelection().setSelectionInstances(row.select ? std::vector<oxDMInstanceId>{ids[2]}
                                                               : std::vector<oxDMInstanceId>{},
                                                    Qt::NoModifier, true, false);
        renderer().setXRayEnabled(row.xRay);
        // A copy, taken after the selection is set: selecting writes its own bit into these words,
        // so an earlier copy would not match after the release.
        const std::vector<uint64_t> before = app().getInstanceState();

        EXPECT_TRUE(sendTab(QEvent::KeyPress)) << "case " << row.name;
        EXPECT_TRUE(watcher.isGhostPreview()) << "case " << row.name;
        EXPECT_FALSE(renderer().isXRayEnabled()) << "case " << row.name;
        if (row.select) {
            // One word covers all three instances. The mask wants the ghosted bit in all sixteen
            // slots, the selected instance's included.
            ASSERT_EQ(app().getInstanceState().size(), 1u) << "case " << row.name;
            EXPECT_EQ(app().getInstanceState()[0] & kAllGhosted, kAllGhosted) << "case " << row.name;
        } else {
            EXPECT_EQ(app().getInstanceState(), before) << "case " << row.name << ": nothing to single out";
        }

        // X11 repeats a held key as press and release pairs.
        for (int repeat = 0; repeat < 3; ++repeat) {
            // A repeated release must not end the preview, and a repeated press must not start it
            // afresh: in the X-ray row that would save the already switched-off X-ray as the value
            // to restore.
            EXPECT_TRUE(sendTab(QEvent::KeyRelease, true)) << "case " << row.name;
            EXPECT_TRUE(sendTab(QEvent::KeyPress, true)) << "case " << row.name;
            EXPECT_TRUE(watcher.isGhostPreview()) << "case " << row.name << ": the key is still held";
        }

        EXPECT_TRUE(sendTab(QEvent::KeyRelease)) << "case " << row.name;
        EXPECT_FALSE(watcher.isGhostPreview()) << "case " << row.name;
        EXPECT_EQ(renderer().isXRayEnabled(), row.xRay) << "case " << row.name;
        EXPECT_EQ(app().getInstanceState(), before) << "case " << row.name;
    }
}

// What the user does while Tab is held stays after the release; only the
// preview's own ghosting goes.
TEST_F(KeyPressWatcherTest, ChangesMadeWhileTabIsHeldSurviveTheRelease)
{
    const uint64_t ghosted2 = uint64_t(oxDMIApplication::Ghosted) << 8;
    const uint64_t hidden3 = uint64_t(oxDMIApplication::Hidden) << 12;
    const uint64_t ghosted3 = uint64_t(oxDMIApplication::Ghosted) << 12;
    const struct {
        const char* name;
        std::function<void()> whileHeld;
        // Expected words without the selected bit. For "instance 1 shown", the press ghosts
        // everything and the row clears Hidden at bit 4; the release must then drop the ghosting
        // of 1 and 3 but keep the user's own on 2, which leaves ghosted2.
        std::vector<uint64_t> after;
    } rows[] = {
        {"instance 3 hidden",
         [&] { app().editInstanceState()[0] |= hidden3; },
         {(uint64_t(oxDMIApplication::Hidden) << 4) | ghosted2 | hidden3}},
        {"instance 1 shown",
         [&] { app().editInstanceState()[0] &= ~(uint64_t(oxDMIApplication::Hidden) << 4); },
         {ghosted2}},
        // A load replaces the words, here with more of them (ids of another
        // model): the release writes nothing into them.
        {"a model loaded",
         [&] {
             // The default status is back before the release, so the current status alone cannot
             // tell the release that a load took place.
             app().setApplicationStatus(AppStatus(AppStatusLoading, ""));
             app().editInstanceState().assign(40, 0);
             // Instance 3 was ghosted by the preview too. A release that still cleared that bit
             // would wipe the state that came with the load.
             app().editInstanceState()[0] = ghosted3;
             app().setApplicationStatus(AppStatus());
         },
         [] {
             std::vector<uint64_t> words(40, 0);
             words[0] = uint64_t(oxDMIApplication::Ghosted) << 12;
             return words;
         }()},
        {"the model cleared", [&] { app().editInstanceState().clear(); }, {}},
    };
    for (const auto& row : rows) {
        // Earlier rows leave 40 words or changed bits behind, so each row starts again from one
        // known word. This comes before the selection, which adds its bit to it.
        app().editInstanceState() = {(uint64_t(oxDMIApplication::Hidden) << 4) | ghosted2};
        app().editSelection().setSelectionInstances({ids[2]}, Qt::NoModifier, true, false);
        ASSERT_TRUE(sendTab(QEvent::KeyPress)) << "case " << row.name;
        row.whileHeld();
        sendTab(QEvent::KeyRelease, true);
        sendTab(QEvent::KeyPress, true);
        // The word count may differ from the one at the press: 40 after the load, none after the
        // clear. The release must not index by the old size.
        EXPECT_TRUE(sendTab(QEvent::KeyRelease)) << "case " << row.name;
        EXPECT_FALSE(watcher.isGhostPreview()) << "case " << row.name;
        std::vector<uint64_t> words = app().getInstanceState();
        // The selected bit is the selection's business, not the watcher's.
        for (uint64_t& word : words)
            word &= ~0x4444444444444444ull;
        EXPECT_EQ(words, row.after) << "case " << row.name;
    }
}

TEST_F(KeyPressWatcherTest, TabWhileHiddenOrGhostedInstancesAreShownChangesNothingButIsConsumed)
{
    app().editSelection().setSelectionInstances({ids[2]}, Qt::NoModifier, true, false);
    // X-ray is on so that a preview started by mistake would show by turning it off.
    renderer().setXRayEnabled(true);
    for (auto space : {oxDMRenderer::HiddenSpace, oxDMRenderer::GhostSpace}) {
        renderer().setVisibleSpace(space);
        const std::vector<uint64_t> before = app().getInstanceState();

        EXPECT_TRUE(sendTab(QEvent::KeyPress)) << "space " << int(space);
        EXPECT_FALSE(watcher.isGhostPreview()) << "space " << int(space);
        EXPECT_TRUE(renderer().isXRayEnabled()) << "space " << int(space);
        EXPECT_EQ(app().getInstanceState(), before) << "space " << int(space);
        EXPECT_TRUE(sendTab(QEvent::KeyRelease)) << "space " << int(space);
    }
}

// The watcher filters the whole application: a text field of any dialog
// keeps the focus.
TEST_F(KeyPressWatcherTest, TabNeverMovesTheFocus)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* first = new QLineEdit(&dialog);
    auto* second = new QLineEdit(&dialog);
    layout->addWidget(first);
    layout->addWidget(second);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // Qt reports a focus widget only in the active window, and activation arrives later from the
    // window system.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    first->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), first);

    // Goes through the application's event delivery rather than sendTab. Unfiltered, Tab would
    // move the focus to the second field.
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_TRUE(first->text().isEmpty());
}

TEST_F(KeyPressWatcherTest, EscapeCancelsOnlyAnActiveSearch)
{
    const struct {
        const char* name;
        bool active;
        bool consumed;
    } rows[] = {{"no search: the focused widget gets Escape", false, false},
                {"active search is cancelled", true, true}};
    for (const auto& row : rows) {
        gui->box.active = row.active;
        // The box is shared by both rows, so the count starts again at zero for each.
        gui->box.cancels = 0;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        EXPECT_EQ(watcher.eventFilter(&target, &escape), row.consumed) << "case " << row.name;
        EXPECT_EQ(gui->box.cancels, row.consumed ? 1 : 0) << "case " << row.name;
    }
}

} // namespace
} // namespace kyd::test

#include "test_KeyPressWatcher.moc"
