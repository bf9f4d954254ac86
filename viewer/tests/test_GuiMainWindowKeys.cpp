// The main window's small tools on a generated model with attributes: the
// picking selector of the status bar, the instance naming menu and the arrow
// keys that walk the scene tree.

#include "kydCutPlaneFixture.h"

#include "viewer/actions/KeyboardActions.h"
#include "viewer/mainwindow/MainWidget.h"
#include "viewer/mainwindow/Q3DWnd.h"
#include "viewer/scenetree/SceneGraphTreeWidget.h"
#include "viewer/widgets/PickingSelectorWidget.h"
#include "viewer/widgets/KeyPressWatcher.h"
#include "viewer/widgets/SelectAttributeNameMenu.h"

#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/search/AttributesDictionary.h"
#include "kernel/selection/oxDMSelection.h"

#include "scenegraph/metadata/oxSemanticMetaData.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kyd::test {
namespace {

using Policy = oxDMDatabase::InstanceNamingPolicy;

// Two instances; "Mass" is a component and an instance attribute, "Supplier"
// an instance attribute only.
class AttributeModelTest : public ox::test::oxTestFullStart {
protected:
    // The default argument lets GoogleTest construct derived fixtures that want attributes;
    // passing false gives a model of two leaves without them.
    explicit AttributeModelTest(bool withAttributes = true)
    {
        if (withAttributes) {
            ox::oxVariantMapImpl component;
            // Mass is a number on the component and a text on the instances, so the two attributes
            // share nothing but the name.
            component["Mass"] = ox::oxVariant(2.5);
            SelectionScene::Placement placement;
            placement.attributes["Mass"] = ox::oxVariant(std::string("light"));
            placement.attributes["Supplier"] = ox::oxVariant(std::string("north"));
            const oxDMComponentId part = scene.addComponent(component);
            scene.addInstance(part, oxDMInstanceId(), placement);
            scene.addInstance(part, oxDMInstanceId(), placement);
        } else {
            scene.addLeaves(2);
        }
        // Runs after the model is filled. The attribute menus follow this dictionary, so entries
        // added to the model later need another call, as the naming test makes.
        dictionary().initializeAttributesDictionary();
    }

    TestApplication& app() { return scene.application(); }
    oxDMSelection& selection() { return app().editSelection(); }
    AttributesDictionary& dictionary() { return app().manager().editAttributesDictionary(); }
    // Looks at one menu level only and skips entries that open a submenu. Returns null when
    // nothing matches, so a caller that uses the result at once relies on the entry being there.
    static QAction* entry(QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions())
            if (action->text() == text && !action->menu())
                return action;
        return nullptr;
    }

    // Declared before the scene, so the window system is there before the application and outlives
    // it. Widgets of derived fixtures go before both.
    WindowSystem windowSystem;
    SelectionScene scene;
};

class GuiPickingSelector : public AttributeModelTest {
protected:
    // The base constructor has already filled the model and the dictionary, so the widget starts
    // with complete menus.
    GuiPickingSelector()
    {
        widget = std::make_unique<PickingSelectorWidget>(&app());
        button = widget->findChild<QPushButton*>(QStringLiteral("selectionTypeButton"));
        // The object name has to match the form letter by letter, or the pointer is null. It
        // speaks of a radius, but the box shows the diameter.
        spin = widget->findChild<QDoubleSpinBox*>(QStringLiteral("minimunRadiusSpinBox"));
    }
    // Picks an entry as a user would, by triggering its action. Mode 5 is looked up in the
    // component fields, mode 6 in the instance fields, every other mode in the main menu. Without
    // an attribute the first entry of the mode is taken, so choose(6) selects the first instance
    // field.
    void choose(int mode, const QString& attribute = QString())
    {
        QMenu* menu = mode == 5 ? widget->getComponentFieldsMenu()
                      : mode == 6 ? widget->getInstanceFieldsMenu()
                                  : widget->getModeMenu();
        // Separators and submenu entries are skipped, because unset data reads as 0 through
        // toInt() and could be taken for a mode.
        for (QAction* action : menu->actions())
            if (!action->menu() && !action->isSeparator() && action->data().toInt() == mode &&
                (attribute.isEmpty() || action->text() == attribute)) {
                action->trigger();
                return;
            }
        // Reports a failure without ending the test; the checks of the caller still run.
        ADD_FAILURE() << "no entry for mode " << mode;
    }
    // Key events need a shown, active window with the focus in the box. A failed ASSERT leaves
    // only this helper.
    void typeDiameter(const char* text)
    {
        widget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
        QApplication::setActiveWindow(widget.get());
        spin->setFocus();
        // Typed text replaces the whole value; otherwise the digits would be inserted into the old
        // one.
        spin->selectAll();
        QTest::keyClicks(spin, QString::fromLatin1(text));
        // Return ends the edit, which commits the typed value.
        QTest::keyClick(spin, Qt::Key_Return);
    }

    // Owns the button and the spin box below, which are its children and must not be deleted
    // separately.
    std::unique_ptr<PickingSelectorWidget> widget;
    QPushButton* button = nullptr;
    QDoubleSpinBox* spin = nullptr;
};

TEST_F(GuiPickingSelector, InstanceAfterConstructionAndAfterEveryLoad)
{
    EXPECT_EQ(button->text(), "Instance");
    EXPECT_EQ(selection().getPickingSelectionMode(), oxDMSelection::PickingInstance);
    // One plain mode and one attribute mode, since the second also depends on a menu that a load
    // rebuilds.
    for (int mode : {2, 6}) {
        choose(mode);
        ASSERT_EQ(selection().getPickingSelectionMode(), mode);
        app().updateAfterCompleteLoading(true);
        EXPECT_EQ(button->text(), "Instance") << "after a load in mode " << mode;
        EXPECT_EQ(selection().getPickingSelectionMode(), oxDMSelection::PickingInstance) << "mode " << mode;
        EXPECT_TRUE(widget->getModeMenu()->actions().first()->isChecked()) << "mode " << mode;
    }
    // Mass and Supplier, once each. Entries added to the old ones by the two loads, instead of
    // replacing them, would give more than 2.
    EXPECT_EQ(widget->getInstanceFieldsMenu()->actions().size(), 2) << "the rebuilt menu follows the model";
}

// The spin box and the selection differ by a factor of two, and each must follow the other without
// converting twice: 10 typed is kept as 5, and 7 set in the selection shows as 14.
TEST_F(GuiPickingSelector, TheSpinBoxShowsTheDiameterTheSelectionKeepsHalfOfIt)
{
    choose(oxDMSelection::PickingMinVolume);
    // isVisibleTo() answers for the case that the parent is shown; isVisible() would be false
    // here, as the widget has not been shown yet.
    EXPECT_TRUE(spin->isVisibleTo(widget.get()));
    typeDiameter("10");
    EXPECT_FLOAT_EQ(selection().getPickingSelectionMinVolume(), 5.0f);

    choose(oxDMSelection::PickingMinVolume);
    // Taking the kept 5 for a diameter would show 5 here and halve it again to 2.5.
    EXPECT_DOUBLE_EQ(spin->value(), 10.0) << "choosing the mode again keeps the diameter";
    EXPECT_FLOAT_EQ(selection().getPickingSelectionMinVolume(), 5.0f);

    // Attached after the typing, so they count only what the change in the selection causes.
    QSignalSpy edits(spin, &QDoubleSpinBox::editingFinished);
    QSignalSpy values(spin, qOverload<double>(&QDoubleSpinBox::valueChanged));
    selection().setPickingSelectionMinVolume(7.0f, false);
    EXPECT_DOUBLE_EQ(spin->value(), 14.0);
    EXPECT_EQ(edits.count(), 0);
    EXPECT_EQ(values.count(), 0) << "a change from elsewhere is not sent back as an edit";
    EXPECT_FLOAT_EQ(selection().getPickingSelectionMinVolume(), 7.0f);
}

// Switching off puts the selection back to Instance while the widget remembers the user's choice;
// switching on has to restore the mode, the attribute or overlap flag, the button text and the
// check marks.
TEST_F(GuiPickingSelector, SwitchedOffAndOnTheChoiceComesBack)
{
    const struct {
        const char* name;
        int mode;
        const char* attribute;
        bool overlapped;
    } rows[] = {{"instance attribute", 6, "Mass", false},
                {"component attribute", 5, "Mass", false},
                {"boxing, overlapped", 3, "", true}};
    // The first two rows use the same text, Mass, in different menus, so a choice remembered by
    // its text alone would come back as the wrong kind.
    for (const auto& row : rows) {
        widget->findChild<QCheckBox*>(QStringLiteral("overlappedCheckBox"))->setChecked(row.overlapped);
        choose(row.mode, QString::fromLatin1(row.attribute));
        widget->setPickingEnabled(false);
        EXPECT_FALSE(widget->isEnabled()) << "case " << row.name;
        EXPECT_EQ(selection().getPickingSelectionMode(), oxDMSelection::PickingInstance) << "case " << row.name;
        EXPECT_EQ(button->text(), "Instance") << "case " << row.name;
        // Set to the opposite while picking is off. Otherwise the flag would still hold the right
        // value and the check after switching on would prove nothing.
        selection().setPickingSelectionBoxingOverlapped(!row.overlapped);

        widget->setPickingEnabled(true);
        // The boxing row has no attribute, so its button shows the name of the mode.
        const QString text = row.mode == 3 ? QStringLiteral("Boxing") : QString::fromLatin1(row.attribute);
        EXPECT_TRUE(widget->isEnabled()) << "case " << row.name;
        EXPECT_EQ(selection().getPickingSelectionMode(), row.mode) << "case " << row.name;
        EXPECT_EQ(button->text(), text) << "case " << row.name;
        if (row.mode == 3) {
            EXPECT_EQ(selection().getPickingSelectionBoxingOverlapped(), row.overlapped) << "case " << row.name;
        } else {
            EXPECT_EQ(selection().getPickingSelectionAttribute(), text) << "case " << row.name;
            QMenu* own = row.mode == 5 ? widget->getComponentFieldsMenu() : widget->getInstanceFieldsMenu();
            QMenu* other = row.mode == 5 ? widget->getInstanceFieldsMenu() : widget->getComponentFieldsMenu();
            EXPECT_TRUE(entry(own, text)->isChecked()) << "case " << row.name;
            EXPECT_FALSE(entry(other, text)->isChecked()) << "case " << row.name << ": same name, other kind";
        }
        // A second "on" (a tool ending twice) keeps the user's choice.
        widget->setPickingEnabled(true);
        // By now the selection holds the restored choice, not Instance; a second restore must
        // leave it as it is.
        EXPECT_EQ(selection().getPickingSelectionMode(), row.mode) << "case " << row.name;
    }
}

TEST_F(GuiPickingSelector, TheMenuOpensAboveTheButton)
{
    // Room above for the menu on the smallest screen the tests get (the
    // offscreen platform's 800 x 600), which would otherwise push it down.
    widget->move(100, 300);
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    // Stays empty when the callback never runs, so the position is read only after the ASSERT on
    // has_value().
    std::optional<QPoint> opened;
    QPoint buttonCorner;
    // The click blocks while the menu is open, so the positions are taken inside the callback, and
    // the returned action is the one chosen.
    const bool shown = answerPopupWith([&] { QTest::mouseClick(button, Qt::LeftButton); },
                                       [&](QMenu& menu) -> QAction* {
                                           opened = menu.pos();
                                           buttonCorner = button->mapToGlobal(QPoint(0, 0));
                                           return entry(&menu, QStringLiteral("Material"));
                                       });
    ASSERT_TRUE(shown);
    ASSERT_TRUE(opened.has_value());
    // Same left edge as the button, and kMenuLift higher than its top, both in global coordinates.
    EXPECT_EQ(*opened, buttonCorner - QPoint(0, PickingSelectorWidget::kMenuLift));
    EXPECT_EQ(selection().getPickingSelectionMode(), oxDMSelection::PickingMaterial);
    EXPECT_EQ(button->text(), "Material");
}

class GuiPickingSelectorNoAttributes : public AttributeModelTest {
protected:
    // The same base fixture, with the branch that adds leaves without attributes.
    GuiPickingSelectorNoAttributes() : AttributeModelTest(false) {}
};

// The dictionary is initialized but has nothing to offer, and the menus must then hold no entries
// at all, not even a placeholder.
TEST_F(GuiPickingSelectorNoAttributes, BothFieldMenusAreEmpty)
{
    PickingSelectorWidget widget(&app());
    SelectAttributeNameMenu naming(&app());
    for (QMenu* menu : {widget.getComponentFieldsMenu(), widget.getInstanceFieldsMenu(),
                        naming.getComponentFieldsMenu(), naming.getInstanceFieldsMenu()})
        EXPECT_TRUE(menu->actions().isEmpty()) << menu->title().toStdString();
}

class GuiNamingMenu : public AttributeModelTest {
protected:
    // Read from the database at each call, so the tests see what the model holds and not what the
    // menu believes.
    const Policy& policy() { return app().manager().getDatabase().getDefaultInstanceNamingPolicy(); }
    // The text of every checked entry, submenus included.
    static std::vector<std::pair<QString, QString>> checked(QMenu& menu)
    {
        // Each pair is the submenu's title and the entry's text, with an empty title for the top
        // level. The title is needed to tell the component's Mass from the instance's.
        std::vector<std::pair<QString, QString>> found;
        for (QAction* action : menu.actions()) {
            // An entry that opens a submenu is represented by its inner entries; its own check
            // mark is not looked at. Only one level is followed.
            if (QMenu* sub = action->menu()) {
                for (QAction* inner : sub->actions())
                    if (inner->isChecked())
                        found.emplace_back(sub->title(), inner->text());
            } else if (action->isChecked()) {
                found.emplace_back(QString(), action->text());
            }
        }
        return found;
    }
};

TEST_F(GuiNamingMenu, OnlyTheEntryOfTheModelsPolicyIsChecked)
{
    // Set to something else before the menu exists, so the instance name found afterwards must
    // come from the menu's constructor, which writes to the model.
    app().manager().setDefaultInstanceNamingPolicy(Policy(Policy::COMPONENT_NAME, ""));
    SelectAttributeNameMenu menu(&app());
    EXPECT_EQ(menu.title(), "PS naming");
    EXPECT_EQ(policy().type, Policy::INSTANCE_NAME) << "the menu starts on the instance name";
    using Checks = std::vector<std::pair<QString, QString>>;
    // The extra parentheses keep the commas within the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(checked(menu), (Checks{{QString(), "Instance name"}}));

    entry(menu.getInstanceFieldsMenu(), QStringLiteral("Mass"))->trigger();
    EXPECT_EQ(policy().type, Policy::INSTANCE_METADATA);
    EXPECT_EQ(policy().pattern, "Mass");
    EXPECT_EQ(checked(menu), (Checks{{"Instance fields", "Mass"}})) << "the component's Mass is another policy";

    // Rebuilding the dictionary replaces the entries, so the check mark has to be set anew on an
    // entry that did not exist when the user chose it.
    dictionary().initializeAttributesDictionary();
    EXPECT_EQ(checked(menu), (Checks{{"Instance fields", "Mass"}})) << "the rebuilt entries keep the check";
}

TEST_F(GuiNamingMenu, TheModelManagerGetsEachPolicy)
{
    SelectAttributeNameMenu menu(&app());
    // Attached after the menu is built, so the policy set by its constructor is not counted.
    QSignalSpy changes(&app().manager(), &oxDMManager::instanceNamingPolicyChanged);
    // Each row differs from the policy before it, and the first from the instance name the menu
    // starts on, so each trigger is a real change. The last row returns to the start.
    const struct {
        const char* entry;
        bool componentField;
        bool instanceField;
        Policy::Type type;
        const char* pattern;
    } rows[] = {
        {"Component name", false, false, Policy::COMPONENT_NAME, ""},
        {"Component and Instance name", false, false, Policy::COMPONENT_AND_INSTANCE_NAME, ""},
        {"Mass", true, false, Policy::COMPONENT_METADATA, "Mass"},
        {"Supplier", false, true, Policy::INSTANCE_METADATA, "Supplier"},
        {"Instance name", false, false, Policy::INSTANCE_NAME, ""},
    };
    int expected = 0;
    for (const auto& row : rows) {
        QMenu* where = row.componentField  ? menu.getComponentFieldsMenu()
                       : row.instanceField ? menu.getInstanceFieldsMenu()
                                           : static_cast<QMenu*>(&menu);
        QAction* action = entry(where, QString::fromLatin1(row.entry));
        ASSERT_NE(action, nullptr) << "entry " << row.entry;
        action->trigger();
        // Exactly one signal per choice: a second one for the same click would already fail in its
        // own row.
        EXPECT_EQ(changes.count(), ++expected) << "entry " << row.entry;
        EXPECT_EQ(policy().type, row.type) << "entry " << row.entry;
        EXPECT_EQ(policy().pattern, row.pattern) << "entry " << row.entry;
        // Together with the next check: one entry is checked, and it is the one just chosen, so
        // the old mark has been taken away even across submenus.
        EXPECT_EQ(checked(menu).size(), 1u) << "entry " << row.entry;
        EXPECT_TRUE(action->isChecked()) << "entry " << row.entry;
    }
}

// The main window is the application's GUI, as in the viewer.
class KeysWindowApplication : public UndoingApplication {
public:
    // Falls back to the base application's GUI until the window is set and again once it is
    // cleared.
    kydGUIInterface* getGUI() const override
    {
        return window ? static_cast<kydGUIInterface*>(window) : UndoingApplication::getGUI();
    }
    // Not owned. It is set only when the window's widgets exist and cleared before the window is
    // destroyed, so getGUI() never returns a window that is gone.
    MainWidget* window = nullptr;
};

class GuiArrowKeys : public ox::test::oxTestFullStart {
protected:
    void SetUp() override
    {
        ensureWindowSystem();
        application = std::make_unique<KeysWindowApplication>();
        // Made as a load makes them, the last row first: roots[0] is the top row.
        for (int i = 3; i >= 0; --i)
            roots.insert(roots.begin(), addBox(*application, oxDMInstanceId(), Wm4::Vector3<float>(float(i), 0, 0)));
        // One element for every 16 instances, plus one for the rest: the four boxes give 4 / 16 +
        // 1 = 1 element, set to zero.
        application->editInstanceState().resize(application->manager().getNbInstances() / 16 + 1, 0);
        window = std::make_unique<MainWidget>(nullptr, application.get());
        window->setupGui();
        window->initializeMenus();
        // Comes before the tree is connected, so code reached from then on finds this window
        // through getGUI().
        application->window = window.get();
        tree = window->getSceneGraphTreeWidget();
        tree->connectManagers();
        // Emitted by hand, and only after connectManagers(), because a signal sent before the
        // connections exist is lost.
        emit application->activeIllustrateChanged(IllustrateId(1), IllustrateId(0));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Without an active window there is no focus widget, and the tests would have nothing to
        // send keys to.
        QApplication::setActiveWindow(window.get());
    }
    void TearDown() override
    {
        // The order matters: first getGUI() stops handing out the window, then the window goes,
        // and last the application it points to.
        application->window = nullptr;
        window.reset();
        clearQuitRequest();
        application.reset();
        ox::test::oxTestFullStart::TearDown();
    }

    std::unique_ptr<KeysWindowApplication> application;
    std::unique_ptr<MainWidget> window;
    // Owned by the window, so it is invalid after window.reset().
    SceneGraphTreeWidget* tree = nullptr;
    std::vector<oxDMInstanceId> roots;
};

// Every row starts with roots[1] selected, which has a neighbour on both sides: Down must give
// roots[2] and Up roots[0]. With the focus in the search field or the tree disabled, the selection
// must stay at roots[1].
TEST_F(GuiArrowKeys, ArrowsWalkTheTreeOnlyWhileItIsEnabledAndTheTreeOrTheViewHasTheFocus)
{
    KeyDownAction down(application.get());
    KeyUpAction up(application.get());
    // Where the viewer adds its window actions.
    for (QAction* action : std::initializer_list<QAction*>{&up, &down}) {
        // Added to both widgets, so the keys work with the focus in either. The actions are local;
        // a QAction takes itself out of its widgets when it is destroyed.
        window->get3DGraphicsView()->addAction(action);
        tree->addAction(action);
    }
    auto* searchField = window->getSearchBox() ? window->getSearchBox()->findChild<QLineEdit*>() : nullptr;
    ASSERT_NE(searchField, nullptr);
    const struct {
        const char* name;
        QWidget* focus;
        bool treeEnabled;
        int key;
        oxDMInstanceId after;
    } rows[] = {
        {"3D window, Down", window->get3DWnd(), true, Qt::Key_Down, roots[2]},
        {"3D window, Up", window->get3DWnd(), true, Qt::Key_Up, roots[0]},
        {"search field", searchField, true, Qt::Key_Down, roots[1]},
        {"tree disabled", window->get3DWnd(), false, Qt::Key_Down, roots[1]},
    };
    for (const auto& row : rows) {
        (void)application->editSelection().setSelectionInstances({roots[1]}, Qt::NoModifier, true, false);
        // Two rows expect no change, which says something only if the start is really roots[1].
        ASSERT_EQ(application->getSelection().getInstances(), std::vector<oxDMInstanceId>{roots[1]});
        tree->setEnabled(row.treeEnabled);
        row.focus->setFocus();
        QCoreApplication::processEvents();
        // The key goes to the widget that really has the focus, which may be a child of the one
        // asked for or its focus proxy.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << "case " << row.name;
        QTest::keyClick(focused, Qt::Key(row.key));
        EXPECT_EQ(application->getSelection().getInstances(), std::vector<oxDMInstanceId>{row.after})
            << "case " << row.name;
        tree->setEnabled(true);
    }
}

// Escape reaches the watcher whatever has the focus; it is the search's
// only while a search is under way.
TEST_F(GuiArrowKeys, EscapeCancelsTheSearchOfTheRealSearchBoxOnly)
{
    // Two ways of reaching the watcher are used below: eventFilter() called directly, to see
    // whether it consumes the key, and a real key press, to see the effect.
    KeyPressWatcher watcher(application.get());
    auto* searchField = window->getSearchBox() ? window->getSearchBox()->findChild<QLineEdit*>() : nullptr;
    ASSERT_NE(searchField, nullptr);

    // The field left alone: Escape goes on to the 3D window.
    window->get3DWnd()->setFocus();
    QCoreApplication::processEvents();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // False means that the key is not consumed and travels on to its receiver.
    EXPECT_FALSE(watcher.eventFilter(window->get3DWnd(), &escape));

    // Focused and empty: consumed, the field lets go of the focus.
    searchField->setFocus();
    QCoreApplication::processEvents();
    // Makes sure the field had the focus; otherwise the check that it loses it would pass by
    // itself.
    ASSERT_TRUE(searchField->hasFocus());
    EXPECT_TRUE(watcher.eventFilter(searchField, &escape));
    EXPECT_FALSE(searchField->hasFocus());

    // Text typed, focus elsewhere: the search is cleared.
    searchField->setText(QStringLiteral("bolt"));
    window->get3DWnd()->setFocus();
    QCoreApplication::processEvents();
    // Sent to the 3D window, not to the field: the text alone makes a search count as under way.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(searchField->text().isEmpty());
}

} // namespace
} // namespace kyd::test
