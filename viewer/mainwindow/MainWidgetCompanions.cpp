#include "viewer/mainwindow/MainWidget.h"

#include "viewer/shell/AboutWidget.h"
#include "viewer/transformation/TransformationHistoryWidget.h"
#include "viewer/widgets/ShortcutWidget.h"

#include "controlcenter/column/KydControlCenter.h"
#include "controlcenter/panels/SettingsDialog.h"

namespace kyd {

void MainWidget::CompanionDeleter::operator()(SettingsDialog* dialog) const
{
    delete dialog;
}

void MainWidget::CompanionDeleter::operator()(ShortcutWidget* dialog) const
{
    delete dialog;
}

void MainWidget::CompanionDeleter::operator()(AboutWidget* dialog) const
{
    delete dialog;
}

// The control centre and the settings dialog wait for their first use: few
// runs open either, and each is made, then polished at the next turn of the
// event loop, hidden or not, during the start.
void MainWidget::createCompanions()
{
    if (mApplication) {
        mTransformationHistory = new TransformationHistoryWidget(mApplication, nullptr, Qt::WindowFlags());
        mTransformationHistory->hide();
    }
}

void MainWidget::deleteCompanions()
{
    // A late ask, from what the window deletes after, makes nothing again.
    mCompanionsGone = true;
    delete mControlCenter;
    mControlCenter = nullptr;
    delete mTransformationHistory;
    mTransformationHistory = nullptr;
    mShortcutWidget.reset();
    mAboutWidget.reset();
    mSettingsDialog.reset();
}

ShortcutWidget* MainWidget::getShortcutWidget() const
{
    if (!mShortcutWidget)
        mShortcutWidget.reset(new ShortcutWidget(mApplication, Qt::WindowFlags()));
    return mShortcutWidget.get();
}

AboutWidget* MainWidget::getAboutWidget() const
{
    if (!mAboutWidget)
        mAboutWidget.reset(new AboutWidget(mApplication, nullptr, Qt::WindowFlags()));
    return mAboutWidget.get();
}

KydControlCenter* MainWidget::getKydControlCenter() const
{
    if (!mControlCenter && !mCompanionsGone) {
        auto* window = const_cast<MainWidget*>(this);
        mControlCenter = new KydControlCenter(mApplication, window, Qt::WindowFlags());
        mControlCenter->setGUIHandler(window);
        mControlCenter->hide();
        emit window->companionMade(mControlCenter);
    }
    return mControlCenter;
}

QWidget* MainWidget::getControlCenter()
{
    return getKydControlCenter();
}

QDialog* MainWidget::findSettingsDialog() const
{
    return mSettingsDialog.get();
}

QDialog* MainWidget::getSettingsDialog()
{
    if (!mSettingsDialog && !mCompanionsGone) {
        mSettingsDialog.reset(new SettingsDialog(mApplication, nullptr, Qt::WindowFlags()));
        mSettingsDialog->hide();
        emit companionMade(mSettingsDialog.get());
    }
    return mSettingsDialog.get();
}

void MainWidget::on_optionsButton_clicked()
{
    if (QDialog* dialog = getSettingsDialog())
        (void)dialog->exec();
}

} // namespace kyd
