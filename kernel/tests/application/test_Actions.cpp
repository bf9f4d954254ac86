/*
 * Checks the action manager and the action class: registration under unique names, saving and
 * restoring states as text, enabling, and the rules for state maps. StateAction supplies a number
 * that tests set and read, and counts its resets. ActionFixture supplies a manager whose
 * application window has already been asked for.
 */
#include "kydTestApplication.h"

#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace kyd::test {
namespace {

// An action whose state is a number, saved in projects or not.
class StateAction : public kydAction {
public:
    StateAction(const QString& name, bool saved) : kydAction(name, name + " text"), mSaved(saved) {}
    void reset() override
    {
        state = 0;
        ++resets;
    }
    bool shouldBeSavedInProject() const override { return mSaved; }
    QString stateToString() const override { return QString::number(state); }
    void setStateFromString(const QString& text) override { state = text.toInt(); }

    int state = 0;
    int resets = 0;

private:
    bool mSaved;
};

struct ActionFixture {
    // The window is requested before the manager gets its first action, because the manager also
    // adds accepted actions to it.
    ActionFixture() { application.gui(); }
    TestApplication application;
    kydActionManager& manager() { return *application.getActionManager(); }
};

TEST(ActionManager, DuplicateNamesAreRefusedAndTheWindowGetsTheFirst)
{
    ActionFixture fixture;
    StateAction first("hide", false), second("hide", false);
    EXPECT_FALSE(fixture.manager().addAction(nullptr));
    EXPECT_TRUE(fixture.manager().addAction(&first));
    EXPECT_FALSE(fixture.manager().addAction(&second));
    EXPECT_EQ(fixture.manager().getActionByName("hide"), &first);
    EXPECT_EQ(fixture.manager().getActionByName("show"), nullptr);
    const QList<QAction*> windowActions = fixture.application.gui().actions();
    ASSERT_EQ(windowActions.size(), 1);
    EXPECT_EQ(windowActions.front(), &first);
    EXPECT_EQ(first.shortcutContext(), Qt::ApplicationShortcut);

    // Removal goes by name: second was refused, yet passing it takes out first, which has the same
    // name. The repeated call below finds no such name and has to do nothing.
    fixture.manager().removeAction(&second);
    EXPECT_TRUE(fixture.application.gui().actions().isEmpty());
    EXPECT_EQ(fixture.manager().getActionByName("hide"), nullptr);
    fixture.manager().removeAction(&second);
}

TEST(ActionManager, SavedStatesInNameOrderAndRestoreResetsTheOthers)
{
    ActionFixture fixture;
    StateAction lower("alpha", true), upper("Zeta", true), unsaved("beta", false);
    for (StateAction* action : {&lower, &upper, &unsaved})
        fixture.manager().addAction(action);
    lower.state = 3;
    upper.state = 7;
    unsaved.state = 5;
    // Capitals sort before lower-case letters.
    const kydActionManager::ActionStates expected = {{"Zeta", "7"}, {"alpha", "3"}};
    EXPECT_EQ(fixture.manager().getActionsState(), expected);

    // One of the three entries applies: beta is not a saved action and gamma does not exist.
    // Actions without a usable entry are reset, so upper goes from 7 to 0 and beta from 5 to 0.
    fixture.manager().setActionsState({{"alpha", "9"}, {"beta", "4"}, {"gamma", "1"}});
    EXPECT_EQ(lower.state, 9);
    EXPECT_EQ(upper.state, 0);
    EXPECT_EQ(unsaved.state, 0);

    upper.state = 2;
    fixture.manager().setActionsState({});
    EXPECT_EQ(upper.state, 0);
    // Both restores reset lower, even the first, which gave it 9. The reset has to come before the
    // state is set, or the 9 would be lost.
    EXPECT_EQ(lower.resets, 2);
}

TEST(ActionManager, EnablesEveryAction)
{
    ActionFixture fixture;
    StateAction a("a", false), b("b", false);
    fixture.manager().addAction(&a);
    fixture.manager().addAction(&b);
    fixture.manager().setEnabled(false);
    EXPECT_FALSE(a.isEnabled());
    EXPECT_FALSE(b.isEnabled());
}

TEST(Action, StateVisualizationMapCases)
{
    ensureQApplication();
    auto mapOf = [](std::vector<int> keys) {
        kydAction::StateVisualizationMap map;
        for (int key : keys)
            map.insert(key, qMakePair(QString::number(key), QIcon()));
        return map;
    };
    struct Row {
        const char* name;
        bool checkable;
        std::vector<int> keys;
        bool taken;
    };
    // A checkable action with two states needs the keys 0 and 1, so 0 2 and -1 0 are refused. One
    // or three keys pass with other values, and a plain action may have 0 2. The empty map is
    // refused.
    const std::vector<Row> rows = {
        {"checkable 0 1", true, {0, 1}, true},     {"checkable 0 2", true, {0, 2}, false},
        {"checkable -1 0", true, {-1, 0}, false},  {"checkable three", true, {0, 5, 9}, true},
        {"plain 0 2", false, {0, 2}, true},        {"empty", true, {}, false},
        {"checkable single", true, {7}, true},
    };
    for (const Row& row : rows) {
        kydAction action("a", "A");
        action.setCheckable(row.checkable);
        // The action starts with three entries, so a size of 0 after a refusal shows that the old
        // map was dropped, not kept.
        ASSERT_TRUE(action.setStateVisualizationMap(mapOf({0, 1, 2})));
        EXPECT_EQ(action.setStateVisualizationMap(mapOf(row.keys)), row.taken) << "case " << row.name;
        EXPECT_EQ(action.getStateVisualizationMap().size(), row.taken ? int(row.keys.size()) : 0)
            << "case " << row.name;
    }
    kydAction action("std", "Gui");
    EXPECT_EQ(action.getActionStdName(), "std");
    action.updateActionGuiName("New");
    EXPECT_EQ(action.getActionGuiName(), "New");
}

} // namespace
} // namespace kyd::test
