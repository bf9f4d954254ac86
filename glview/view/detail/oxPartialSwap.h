#pragma once

#include <QtOpenGL/QGLWidget>

class QRect;

namespace ox::detail {

// The view's OpenGL viewport, whose paint may end without a swap.
class oxViewportGLWidget : public QGLWidget {
public:
    using QGLWidget::QGLWidget;
    using QGLWidget::autoBufferSwap;
    using QGLWidget::setAutoBufferSwap;
};

// Whether the widget's window can be shown a part of its back buffer alone
// (GLX with GLX_MESA_copy_sub_buffer): the rest of the window keeps what it
// showed, whatever the swap leaves in the back buffer.
bool canShowPartOfBackBuffer(QGLWidget* widget);

// Copies that rectangle (widget pixels) of the back buffer to the window, in
// place of a swap; false, copying nothing, where canShowPartOfBackBuffer is.
bool showPartOfBackBuffer(QGLWidget* widget, const QRect& area);

} // namespace ox::detail
