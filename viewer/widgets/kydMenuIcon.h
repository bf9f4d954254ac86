#pragma once

#include <QtGui/QIcon>

class QString;

namespace kyd {

// A menu entry's picture with the twin it shows under the pointer. Callers
// spell both resource paths out whole, so that a missing picture is caught by
// the check over the sources rather than shown as a blank entry.
[[nodiscard]] QIcon menuIcon(const QString& picture, const QString& hoverPicture);

} // namespace kyd
