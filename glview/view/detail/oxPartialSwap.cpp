/*
 * Shows a rectangle of a QGLWidget's back buffer through a GLX extension, without swapping the
 * whole buffer. Both entry points depend on copyFor, which checks platform, context and extension
 * and yields null when any of them is unsuitable. It makes the widget's context current and leaves
 * it so, a side effect of the mere query too.
 */
#include "glview/view/detail/oxPartialSwap.h"

#include <QtCore/QRect>
#include <QtGui/QGuiApplication>
#include <QtGui/QOpenGLContext>
#include <QtOpenGL/QGLContext>
#include <QtOpenGL/QGLWidget>
#include <QtPlatformHeaders/QGLXNativeContext>

#include <GL/glx.h>

#include <cstring>

namespace ox::detail {

namespace {

using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);

// Accepts whole names only: a longer extension name that merely begins with this one is passed
// over and the search goes on behind it.
bool hasExtension(Display* display, const char* name)
{
    const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    if (!extensions)
        return false;
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + length, name))
        if ((at == extensions || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    return false;
}

// The copy for the widget's current GLX context, null where there is none.
CopySubBuffer copyFor(QGLWidget* widget, Display*& display, GLXDrawable& drawable)
{
    if (!widget || !widget->context() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    QOpenGLContext* context = widget->context()->contextHandle();
    if (!context)
        return nullptr;
    // An xcb context may also be made through EGL; its handle is of another type and ends here.
    const QVariant handle = context->nativeHandle();
    if (!handle.canConvert<QGLXNativeContext>())
        return nullptr;
    widget->makeCurrent();
    // The handle names its display only for a context Qt adopted.
    display = glXGetCurrentDisplay();
    drawable = glXGetCurrentDrawable();
    // The drawable is usable only if makeCurrent really bound this widget's context.
    if (!display || !drawable || glXGetCurrentContext() != handle.value<QGLXNativeContext>().context())
        return nullptr;
    static Display* checked = nullptr;
    static CopySubBuffer copy = nullptr;
    // The lookup is repeated only when the display changes; a missing extension is remembered as
    // null as well.
    if (display != checked) {
        checked = display;
        copy = hasExtension(display, "GLX_MESA_copy_sub_buffer")
                   ? reinterpret_cast<CopySubBuffer>(
                         glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")))
                   : nullptr;
    }
    return copy;
}

} // namespace

bool canShowPartOfBackBuffer(QGLWidget* widget)
{
    Display* display = nullptr;
    GLXDrawable drawable = 0;
    return copyFor(widget, display, drawable) != nullptr;
}

bool showPartOfBackBuffer(QGLWidget* widget, const QRect& area)
{
    Display* display = nullptr;
    GLXDrawable drawable = 0;
    const CopySubBuffer copy = copyFor(widget, display, drawable);
    if (!copy)
        return false;
    const QRect part = area & widget->rect();
    // Nothing visible to copy counts as success; false means that no copy is available.
    if (part.isEmpty())
        return true;
    const qreal ratio = widget->devicePixelRatioF();
    // GLX measures y from the bottom: in a widget 300 high, an area at y 20 of height 30 starts at
    // 300 - 20 - 30 = 250 for ratio 1.
    copy(display, drawable, int(part.x() * ratio), int((widget->height() - part.y() - part.height()) * ratio),
         int(part.width() * ratio), int(part.height() * ratio));
    return true;
}

} // namespace ox::detail
