/*
 * Turns a menu choice into the selection's picking mode. Choices run as triggered entries: the
 * entry's number and text reach onActionTriggered, which writes the mode's parameter, the mode and
 * the button's caption. The attribute entries follow the dictionary, and a load event rebuilds the
 * whole menu. Switching picking off and on replays entries the same way, so menu, caption and
 * selection move together.
 */
#include "viewer/widgets/PickingSelectorWidget.h"

#include "ui_PickingSelectorWidget.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/search/AttributesDictionary.h"
#include "kernel/selection/oxDMSelection.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QIcon>
#include <QtWidgets/QAction>
#include <QtWidgets/QActionGroup>
#include <QtWidgets/QMenu>

#include <limits>

namespace kyd {

namespace {

QString trEmpty(const char* text)
{
    return QCoreApplication::translate("", text);
}

const char* const kStyleSheet = "\n#line{color:rgba(0,0,0,20);}\n"
                                "#selectionTypeButton{color:rgba(0,0,0,222);font-size:12pt;padding-left:6px}\n"
                                "#selectionTypeButton:disabled{color:rgba(0,0,0,67);}";

} // namespace

PickingSelectorWidget::PickingSelectorWidget(oxDMIApplication* application, QWidget* parent,
                                             Qt::WindowFlags flags)
    : QWidget(parent, flags), mForm(std::make_unique<Ui::PickingSelectorWidget>()), mApplication(application)
{
    // First, because the entry triggered in buildModeMenu already writes to the form's button,
    // check box and spin box.
    mForm->setupUi(this);
    setStyleSheet(QString::fromLatin1(kStyleSheet));
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/icons/pickSelector_enabled.png"), QSize(), QIcon::Normal);
    icon.addFile(QStringLiteral(":/icons/icons/pickSelector_disabled.png"), QSize(), QIcon::Disabled);
    mForm->pushButton->setIcon(icon);
    buildModeMenu();
    if (mApplication)
        (void)mApplication->registerAppEventListener(this);
    // With an application, the entry triggered in buildModeMenu has hidden both inputs; without
    // one onActionTriggered returns early, and hiding them here covers that case.
    mForm->overlappedCheckBox->hide();
    mForm->minimunRadiusSpinBox->setRange(0.0, std::numeric_limits<double>::max());
    // The selection keeps the half of it in single precision, which halving keeps exactly.
    mForm->minimunRadiusSpinBox->setKept(&ox::oxNumberSpinBox::keptInSinglePrecision);
    mForm->minimunRadiusSpinBox->hide();
    if (mApplication)
        connect(&mApplication->editSelection(), &oxDMSelection::minVolumeChanged, this,
                &PickingSelectorWidget::onMinVolumeChanged);
}

PickingSelectorWidget::~PickingSelectorWidget()
{
    if (mApplication)
        (void)mApplication->unregisterAppEventListener(this);
    // The group is a child of the menu, so it goes first: deleted after the menu, it would be
    // freed twice.
    delete mActionGroup;
    delete mModeMenu;
}

// Creates an entry that onActionTriggered reads back through its data and text. One exclusive
// group spans the main menu and both submenus, so checking an attribute unchecks the mode chosen
// before.
QAction* PickingSelectorWidget::addModeEntry(QMenu& menu, const QString& text, int mode)
{
    QAction* entry = menu.addAction(text);
    entry->setCheckable(true);
    entry->setData(mode);
    mActionGroup->addAction(entry);
    connect(entry, &QAction::triggered, this, &PickingSelectorWidget::onActionTriggered);
    return entry;
}

// Replaces the whole menu, so pointers to its entries or submenus do not survive a call. Ends by
// choosing the first entry.
void PickingSelectorWidget::buildModeMenu()
{
    delete mActionGroup;
    delete mModeMenu;
    mModeMenu = new QMenu;
    mActionGroup = new QActionGroup(mModeMenu);
    // A row's index is its mode number, cast to PickingSelectionMode in onActionTriggered.
    // "Boxing" at index 3 has to equal PickingBoxing and "Volume min" at 4 PickingMinVolume, so
    // rows cannot be reordered on their own.
    const struct {
        const char* text;
        const char* tip;
    } modes[] = {
        {QT_TRANSLATE_NOOP("", "Instance"), QT_TRANSLATE_NOOP("", "Select instance part")},
        {QT_TRANSLATE_NOOP("", "Component"), QT_TRANSLATE_NOOP("", "Select instances of same component")},
        {QT_TRANSLATE_NOOP("", "Material"), QT_TRANSLATE_NOOP("", "Select instances with same material")},
        {QT_TRANSLATE_NOOP("", "Boxing"), QT_TRANSLATE_NOOP("", "Select included or overlapped instances of the box")},
        {QT_TRANSLATE_NOOP("", "Volume min"),
         QT_TRANSLATE_NOOP("", "Select instances whose diameter of spherical volume is smaller than the given "
                               "diameter.")},
    };
    for (int mode = 0; mode < 5; ++mode)
        addModeEntry(*mModeMenu, trEmpty(modes[mode].text), mode)->setToolTip(trEmpty(modes[mode].tip));
    mModeMenu->addSeparator();
    mComponentFields = mModeMenu->addMenu(trEmpty("Component fields"));
    mInstanceFields = mModeMenu->addMenu(trEmpty("Instance fields"));
    // Runs again on each load; the unique connection keeps one dictionary from calling the slot
    // twice per change.
    if (oxDMManager* model = mApplication ? mApplication->getDMManager() : nullptr)
        connect(&model->editAttributesDictionary(), &AttributesDictionary::attributeDictionaryChanged, this,
                &PickingSelectorWidget::onAttributeDictionaryChanged, Qt::UniqueConnection);
    onAttributeDictionaryChanged();
    // trigger() rather than setChecked(): only a trigger reaches onActionTriggered and so writes
    // the mode and the caption.
    mModeMenu->actions().first()->trigger();
}

// Refills both submenus. They are cleared before the model is looked up, so without a model they
// end up empty instead of listing old names.
void PickingSelectorWidget::onAttributeDictionaryChanged()
{
    if (!mComponentFields || !mInstanceFields)
        return;
    mComponentFields->clear();
    mInstanceFields->clear();
    const oxDMManager* model = mApplication ? mApplication->getDMManager() : nullptr;
    if (!model)
        return;
    QStringList names;
    model->getAttributesDictionary().getComponentAttributeNames(names);
    // The entry's text is the attribute name itself: onActionTriggered hands it to the selection
    // and findEntry compares it, so it stays untranslated.
    for (const QString& name : names)
        addModeEntry(*mComponentFields, name, oxDMSelection::PickingComponentAttribute);
    names.clear();
    model->getAttributesDictionary().getInstanceAttributeNames(names);
    for (const QString& name : names)
        addModeEntry(*mInstanceFields, name, oxDMSelection::PickingInstanceAttribute);
}

void PickingSelectorWidget::onActionTriggered()
{
    auto* entry = qobject_cast<QAction*>(sender());
    if (!entry || !mApplication)
        return;
    const int mode = entry->data().toInt();
    oxDMSelection& selection = mApplication->editSelection();
    if (mode == oxDMSelection::PickingComponentAttribute || mode == oxDMSelection::PickingInstanceAttribute)
        selection.setPickingSelectionAttribute(entry->text());
    else if (mode == oxDMSelection::PickingBoxing)
        selection.setPickingSelectionBoxingOverlapped(mForm->overlappedCheckBox->isChecked());
    else if (mode == oxDMSelection::PickingMinVolume)
        selection.setPickingSelectionMinVolume(float(mForm->minimunRadiusSpinBox->value() / 2.0), false);
    // The mode comes after its parameter, so that it does not take effect with the value of an
    // earlier choice. For the minimum volume, a field showing 10 has by now stored 5, half the
    // diameter.
    selection.setPickingSelectionMode(oxDMSelection::PickingSelectionMode(mode));
    mForm->selectionTypeButton->setText(entry->text());
    mForm->overlappedCheckBox->setVisible(mode == oxDMSelection::PickingBoxing);
    mForm->minimunRadiusSpinBox->setVisible(mode == oxDMSelection::PickingMinVolume);
}

void PickingSelectorWidget::onMinVolumeChanged()
{
    if (!mApplication)
        return;
    // setValue() emits valueChanged; blocked, a value read from the selection is not announced as
    // an edit. A stored 5 shows as 10.
    const QSignalBlocker blocker(mForm->minimunRadiusSpinBox);
    mForm->minimunRadiusSpinBox->setValue(2.0 * double(mApplication->getSelection().getPickingSelectionMinVolume()));
}

void PickingSelectorWidget::on_minimunRadiusSpinBox_editingFinished()
{
    if (!mApplication)
        return;
    mApplication->editSelection().setPickingSelectionMinVolume(float(mForm->minimunRadiusSpinBox->value() / 2.0),
                                                               true);
    if (QWidget* window = mApplication->getMainWindow())
        window->setFocus();
}

void PickingSelectorWidget::on_overlappedCheckBox_stateChanged(int state)
{
    if (mApplication)
        mApplication->editSelection().setPickingSelectionBoxingOverlapped(state == Qt::Checked);
}

void PickingSelectorWidget::on_selectionTypeButton_clicked()
{
    if (mModeMenu)
        mModeMenu->exec(mForm->selectionTypeButton->mapToGlobal(QPoint(0, 0)) - QPoint(0, kMenuLift));
}

// Searches by mode and name, since a pointer to an entry would dangle after a rebuild. The name
// counts only in the submenus.
QAction* PickingSelectorWidget::findEntry(int mode, const QString& attribute) const
{
    QMenu* menu = mode == oxDMSelection::PickingComponentAttribute   ? mComponentFields
                  : mode == oxDMSelection::PickingInstanceAttribute ? mInstanceFields
                                                                     : mModeMenu;
    if (!menu)
        return nullptr;
    // Separators and submenu titles carry no data, and an invalid QVariant reads as 0, the number
    // of the first mode; hence they are skipped.
    for (QAction* entry : menu->actions())
        if (!entry->menu() && !entry->isSeparator() && entry->data().toInt() == mode &&
            (menu == mModeMenu || entry->text() == attribute))
            return entry;
    return nullptr;
}

void PickingSelectorWidget::setPickingEnabled(bool enabled)
{
    setEnabled(enabled);
    // A second "on" would otherwise replace the user's choice by the one
    // kept at construction.
    if (enabled == !mSwitchedOff || !mApplication || !mModeMenu)
        return;
    mSwitchedOff = !enabled;
    const oxDMSelection& selection = mApplication->getSelection();
    if (!enabled) {
        // Read before the trigger below, which overwrites the mode. The diameter is not kept: it
        // stays in the spin box, and onActionTriggered writes it again when the mode comes back.
        mSavedMode = selection.getPickingSelectionMode();
        mSavedOverlapped = selection.getPickingSelectionBoxingOverlapped();
        mSavedAttribute = selection.getPickingSelectionAttribute();
        mModeMenu->actions().first()->trigger();
        return;
    }
    QAction* entry = findEntry(mSavedMode, mSavedAttribute);
    // An attribute the model no longer has: plain instances.
    if (!entry) {
        mModeMenu->actions().first()->trigger();
        return;
    }
    // The trigger writes the check box's present state into the selection, so the kept overlap
    // flag has to be written after it.
    entry->trigger();
    if (mSavedMode == oxDMSelection::PickingBoxing)
        mApplication->editSelection().setPickingSelectionBoxingOverlapped(mSavedOverlapped);
    else if (mSavedMode == oxDMSelection::PickingComponentAttribute ||
             mSavedMode == oxDMSelection::PickingInstanceAttribute)
        mApplication->editSelection().setPickingSelectionAttribute(mSavedAttribute);
}

void PickingSelectorWidget::onAppEvent(kydAppEvent event)
{
    if (event == kydAppEventLoadTakenOver)
        buildModeMenu();
}

} // namespace kyd
