/*
 * Builds the generated form inside the container's content widget and makes the frameless window
 * movable by it; the close slot only hides the window, so it can be shown again.
 */
#include "viewer/idcard/IdCardWidget.h"

#include "ui_IdCardWidget.h"

#include "glview/widgets/oxMovableObject.h"

namespace kyd {

IdCardWidget::IdCardWidget(oxDMIApplication*, QWidget* parent, Qt::WindowFlags flags)
    : GenericContainer(parent, flags | Qt::FramelessWindowHint), mForm(std::make_unique<Ui::IdCardWidget>())
{
    QWidget* content = getContentWidget();
    mForm->setupUi(content);
    // setupUi titles only the content widget, so the window takes over its title.
    setWindowTitle(content->windowTitle());
    mMover = std::make_unique<ox::oxMovableObject>();
    mMover->setExpandOnDlbClick(false);
    mMover->setAnchorObject(content, this);
}

IdCardWidget::~IdCardWidget() = default;

QWidget* IdCardWidget::getMainContent() const
{
    return mForm->mainContent;
}

void IdCardWidget::onCloseButtonClicked()
{
    hide();
}

} // namespace kyd
