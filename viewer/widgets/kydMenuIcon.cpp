#include "viewer/widgets/kydMenuIcon.h"

#include <QtCore/QString>

namespace kyd {

QIcon menuIcon(const QString& picture, const QString& hoverPicture)
{
    QIcon icon;
    icon.addFile(picture, QSize(), QIcon::Normal, QIcon::Off);
    // Menus draw the entry under the pointer in the active mode.
    icon.addFile(hoverPicture, QSize(), QIcon::Active, QIcon::Off);
    return icon;
}

} // namespace kyd
