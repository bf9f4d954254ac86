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

void MainWidget::createCompanions()
{
    mControlCenter = new KydControlCenter(mApplication, this, Qt::WindowFlags());
    mControlCenter->setGUIHandler(this);
    mControlCenter->hide();
    mSettingsDialog.reset(new SettingsDialog(mApplication, nullptr, Qt::WindowFlags()));
    mSettingsDialog->hide();
    if (mApplication) {
        mTransformationHistory = new TransformationHistoryWidget(mApplication, nullptr, Qt::WindowFlags());
        mTransformationHistory->hide();
    }
}

void MainWidget::deleteCompanions()
{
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

QWidget* MainWidget::getControlCenter()
{
    return mControlCenter;
}

QDialog* MainWidget::getSettingsDialog()
{
    return mSettingsDialog.get();
}

void MainWidget::on_optionsButton_clicked()
{
    if (mSettingsDialog)
        (void)mSettingsDialog->exec();
}

} // namespace kyd
