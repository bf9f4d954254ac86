#include "viewer/mainwindow/GenericDialogContainer.h"

#include "viewer/mainwindow/GenericContainer.h"

#include <QtWidgets/QVBoxLayout>

namespace kyd {

GenericDialogContainer::GenericDialogContainer(Qt::WindowFlags flags)
    : QDialog(nullptr, flags), mContainer(std::make_unique<GenericContainer>())
{
    // The container draws the chrome; the window system adds none.
    setWindowFlags(Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mContainer.get());
    setObjectName(QStringLiteral("GenericDialogContainer"));
    setStyleSheet(QStringLiteral("#GenericDialogContainer{background-color:transparent;}"));
    setAttribute(Qt::WA_TranslucentBackground);
}

GenericDialogContainer::~GenericDialogContainer()
{
    // The layout made the container a child: it goes before the dialog's children are deleted.
    mContainer.reset();
}

QWidget* GenericDialogContainer::getContentWidget() const
{
    return mContainer ? mContainer->getContentWidget() : nullptr;
}

} // namespace kyd
