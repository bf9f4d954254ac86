/*
 * Fills a frameless dialog with one oxResizableWidget and forwards the calls to it. Until a target
 * is set, dragging the border resizes the window that holds it.
 */
#include "glview/widgets/oxResizableDialog.h"

#include "glview/widgets/oxResizableWidget.h"

#include <QtWidgets/QVBoxLayout>

namespace ox {

oxResizableDialog::oxResizableDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::FramelessWindowHint), mResizable(std::make_unique<oxResizableWidget>(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mResizable.get());
    setObjectName(QStringLiteral("oxResizableDialog"));
}

// The border is also a Qt child of the dialog. The member is destroyed before the QDialog base and
// leaves the parent's child list then, so it is deleted once.
oxResizableDialog::~oxResizableDialog() = default;

void oxResizableDialog::setResizableDialog(QDialog* dialog)
{
    mResizable->setResizableWidget(dialog);
}

void oxResizableDialog::setResizableAreas(Qt::DockWidgetAreas areas)
{
    mResizable->setResizableAreas(areas);
}

QWidget* oxResizableDialog::getCentralWidget() const
{
    return mResizable->getCentralWidget();
}

} // namespace ox
