/*
 * Keeps the main window's list of 3D view size listeners and passes each new size on to them; the
 * shared registry helpers do the adding and removing.
 */
#include "kernel/application/kydGUIInterface.h"

#include "kernel/application/kydResizeInterface.h"

#include "kernel/application/detail/kydRegistry.h"

namespace kyd {

kydGUIInterface::kydGUIInterface(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags)
{}

kydGUIInterface::~kydGUIInterface()
{
    // Only the pointers go; the listeners belong to whoever registered them.
    mResizeListeners.clear();
}

bool kydGUIInterface::registerResizeInterface(kydResizeInterface* listener)
{
    return detail::registerOnce(mResizeListeners, listener);
}

bool kydGUIInterface::unregisterResizeInterface(kydResizeInterface* listener)
{
    return detail::unregisterFirst(mResizeListeners, listener);
}

void kydGUIInterface::on3DResized(int width, int height)
{
    for (kydResizeInterface* listener : mResizeListeners)
        listener->onResize(width, height);
}

} // namespace kyd
