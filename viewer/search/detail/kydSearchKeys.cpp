/*
 * Claims keys at the ShortcutOverride stage, which Qt sends before it tries the shortcuts; an
 * accepted one then arrives as an ordinary key press.
 */
#include "viewer/search/detail/kydSearchKeys.h"

#include <QtGui/QKeyEvent>

namespace kyd::detail {

bool holdsSearchKey(QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl+A must have no other modifier, the arrows may have any.
    const bool held = (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) ||
                      key->key() == Qt::Key_Left || key->key() == Qt::Key_Up || key->key() == Qt::Key_Right ||
                      key->key() == Qt::Key_Down;
    if (held)
        event->accept();
    return held;
}

} // namespace kyd::detail
