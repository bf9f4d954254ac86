#include "viewer/mainwindow/GenericContainer.h"

#include <QtCore/QStringList>
#include <QtCore/QVariant>

namespace kyd {

GenericContainer::GenericContainer(QWidget* parent, Qt::WindowFlags flags) : ox::oxResizableWidget(parent, flags)
{
    setObjectName(QStringLiteral("GenericContainer"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The style sheet draws the border and the background through these two classes.
    if (auto* frame = findChild<QWidget*>(QStringLiteral("container")))
        frame->setProperty("class", QStringList{QStringLiteral("borderedWidget"), QStringLiteral("background")});
}

GenericContainer::~GenericContainer() = default;

void GenericContainer::setResizeEdges(int edges)
{
    setResizableAreas(Qt::DockWidgetAreas(edges & AllEdges));
}

} // namespace kyd
