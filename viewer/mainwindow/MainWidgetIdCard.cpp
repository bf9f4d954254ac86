/*
 * Creates the ID card widgets of the main window, hands out the card tool and puts the focus in
 * its tag input. Without an application createIdCard() builds nothing, so getIdCardTool() can
 * return null and callers have to check it.
 */
#include "viewer/mainwindow/MainWidget.h"

#include "viewer/idcard/IdCardTool.h"
#include "viewer/idcard/IdCardWidget.h"
#include "viewer/idcard/MicroIdCardWidget.h"
#include "viewer/illustrate/IllustrateToolType.h"
#include "viewer/illustrate/ToolBarWidget.h"
#include "viewer/shell/IllustrateWorkFlow.h"
#include "viewer/shell/ViewerApp.h"

#include "ui_MainWidget.h"

#include <QtWidgets/QBoxLayout>

namespace kyd {

IdCardTool* MainWidget::getIdCardTool() const
{
    return mIdCardTool.data();
}

void MainWidget::createIdCard()
{
    if (!mApplication)
        return;
    mIdCardWidget = new IdCardWidget(mApplication, this);
    mIdCardWidget->hide();
    mIdCardTool = new IdCardTool(mApplication);
    mMicroIdCard = new MicroIdCardWidget(mApplication, mForm->statusBar);
    QWidget* statusFrame = mForm->statusFrame;
    // Inserting at the frame's own index puts the micro card directly before it: a frame at index
    // 2 moves to 3 and the card takes 2. A parent with another kind of layout gets no insertion.
    if (auto* layout = qobject_cast<QBoxLayout*>(statusFrame->parentWidget()->layout()))
        layout->insertWidget(layout->indexOf(statusFrame), mMicroIdCard);
}

void MainWidget::deleteIdCard()
{
    // Undocked, the card has no parent to delete it.
    if (mIdCardTool && !mIdCardTool->parent())
        delete mIdCardTool.data();
}

void MainWidget::showIdCardTagInput()
{
    IdCardTool* card = getIdCardTool();
    if (!card)
        return;
    // The tool bar step is optional; the focus is asked for last, docked or not.
    if (card->isDocked() && mController && mController->getIllustrateWorkFlow())
        if (ToolBarWidget* toolBar = mController->getIllustrateWorkFlow()->getToolBar())
            toolBar->setActiveTool(IllustrateToolInformation);
    card->focusTagInput();
}

} // namespace kyd
