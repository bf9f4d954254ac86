/*
 * Runs a frameless dialog whose pages are panels supplied from outside and kept as plain pointers
 * in one list. Registering a panel puts its header button and its page into the form and ties the
 * button to the panel's name through a signal mapper. A click then travels from the button through
 * the mapper to onHeaderTableContentClicked, which shows the page of that name and hides the
 * others. Apply, reset and cancel walk the same list in registration order, and showing the dialog
 * reloads the pages.
 */
#include "controlcenter/panels/SettingsDialog.h"

#include "controlcenter/panels/KydSettingsPanel.h"
#include "controlcenter/panels/KydUserPrompts.h"
#include "ui_SettingsDialog.h"

#include "glview/widgets/oxMovableObject.h"
#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"

#include <QtCore/QSettings>
#include <QtCore/QSignalMapper>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

#include <algorithm>

namespace kyd {

SettingsDialog::SettingsDialog(oxDMIApplication* application, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::FramelessWindowHint), mApplication(application),
      mForm(std::make_unique<Ui::SettingsDialog>()), mMapper(new QSignalMapper(this)),
      mMovable(std::make_unique<ox::oxMovableObject>())
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The on_..._clicked slots have no connect here: the setupUi that uic generates links them by
    // object name, so renaming a button or its slot breaks the link without a build error.
    mForm->setupUi(this);
    mMovable->setAnchorObject(mForm->headerFrame, this);
    mMovable->setExpandOnDlbClick(false);
    connect(mMapper, &QSignalMapper::mappedString, this, &SettingsDialog::onHeaderTableContentClicked);
}

// Defaulted here because the header only forward-declares the types held by the two unique_ptr
// members, and deleting them needs the full types.
SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::registerSettingsPanel(KydSettingsPanel* panel)
{
    mPanels.push_back(panel);
    connect(panel, SIGNAL(stateChanged()), this, SLOT(onSettingsPanelChanged()));
    QPushButton* header = panel->getActionWidget();
    header->setProperty("class", QStringLiteral("tabAction"));
    header->setCursor(Qt::PointingHandCursor);
    header->setAutoExclusive(true);
    mForm->settingsTableContent->layout()->addWidget(header);
    mForm->settingsContent->layout()->addWidget(panel);
    panel->initializeWidget();
    panel->hide();
    // The connection and the mapping must both exist before the first panel's click below, or that
    // click would leave its page hidden.
    connect(header, &QPushButton::clicked, mMapper, qOverload<>(&QSignalMapper::map));
    mMapper->setMapping(header, panel->getPanelName());
    onSettingsPanelChanged();
    if (mPanels.size() == 1)
        header->click();
}

void SettingsDialog::unregisterSettingsPanel(KydSettingsPanel* panel)
{
    const auto found = std::find(mPanels.begin(), mPanels.end(), panel);
    if (found == mPanels.end())
        return;
    disconnect(panel, SIGNAL(stateChanged()), this, SLOT(onSettingsPanelChanged()));
    QPushButton* header = panel->getActionWidget();
    disconnect(header, &QPushButton::clicked, mMapper, qOverload<>(&QSignalMapper::map));
    mMapper->removeMappings(header);
    mForm->settingsTableContent->layout()->removeWidget(header);
    mForm->settingsContent->layout()->removeWidget(panel);
    mPanels.erase(found);
    onSettingsPanelChanged();
}

// Goes through the header's click, so the button state and the visible page change together, as
// they do for a user's click.
void SettingsDialog::selectPanel(const QString& name)
{
    for (KydSettingsPanel* panel : mPanels)
        if (panel->getPanelName() == name)
            panel->getActionWidget()->click();
}

void SettingsDialog::refreshPanels()
{
    for (KydSettingsPanel* panel : mPanels)
        panel->refreshWidgetContent();
}

void SettingsDialog::on_applyButton_clicked()
{
    bool restart = false;
    // The call stands left of the || on purpose: the other way round, once one panel asked for a
    // restart the later ones would not be applied.
    for (KydSettingsPanel* panel : mPanels)
        restart = panel->applyModifications() || restart;
    if (restart && mApplication && mApplication->getGUI())
        KydUserPrompts::Get().showMessage(
            tr("Settings Modification"),
            tr("You need to restart your application to turn settings modification effective."), QMessageBox::Ok,
            window(), QStringLiteral("outlinedButton"));
    accept();
}

void SettingsDialog::on_resetButton_clicked()
{
    for (KydSettingsPanel* panel : mPanels)
        panel->resetContent();
}

void SettingsDialog::on_cancelButton_clicked()
{
    for (KydSettingsPanel* panel : mPanels)
        panel->cancelModifications();
    reject();
}

void SettingsDialog::on_closeButton_clicked()
{
    // Closing counts as cancelling, so the panels drop their pending edits here too.
    on_cancelButton_clicked();
}

void SettingsDialog::onHeaderTableContentClicked(const QString& name)
{
    for (KydSettingsPanel* panel : mPanels)
        panel->setVisible(panel->getPanelName() == name);
}

// Apply and reset stay enabled at all times: nothing to update.
void SettingsDialog::onSettingsPanelChanged() {}

void SettingsDialog::showEvent(QShowEvent* event)
{
    QPoint centre;
    QWidget* mainWindow = mApplication && mApplication->getGUI() ? mApplication->getGUI() : nullptr;
    if (mainWindow) {
        centre = mainWindow->mapToGlobal(mainWindow->rect().center());
    } else {
        QScreen* screen = QGuiApplication::screenAt(QPoint(0, 0));
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            centre = screen->availableGeometry().center();
    }
    // The sync comes before the refresh, so that changes made to the settings file by other
    // processes are picked up first.
    if (mApplication)
        mApplication->getSettings().sync();
    refreshPanels();
    // With no window and no screen the centre stays (0, 0). A 600 x 400 dialog has its own centre
    // at (299, 199), so a target of (960, 540) moves it to (661, 341).
    move(centre - rect().center());
    QDialog::showEvent(event);
}

} // namespace kyd
