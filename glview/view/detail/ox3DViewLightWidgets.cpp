/*
 * Paints a light view by asking the engine to restore its last frame, then drawing the statistics
 * over it. Nothing is rendered anew here, and until mEngine is set both paints and resizes do
 * nothing. The two widgets differ in who prepares the target: the soft one opens a painter and
 * refuses OpenGL engines, the other makes its own context current.
 */
#include "glview/view/detail/ox3DViewLightWidgets.h"

#include "scenegraph/engine/ox3DViewCoreInterface.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxStatisticsCollector.h"

#include "platform/wm4/Wm4Vector2.h"

#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>

namespace ox {

ox3DViewLightSoftWidget::ox3DViewLightSoftWidget(ox3DViewCoreInterface* view, QWidget* parent)
    : QWidget(parent), mView(view)
{
}

void ox3DViewLightSoftWidget::paintEvent(QPaintEvent*)
{
    if (!mEngine)
        return;
    QPainter painter(this);
    if (mEngine->needOpenGL()) {
        qWarning("Your renderer needs OpenGL context\n");
        return;
    }
    oxStatisticsCollector* stats = mEngine->getStatCollector();
    mEngine->restorePreviousFrame();
    if (stats)
        stats->draw(mView);
}

void ox3DViewLightSoftWidget::resizeEvent(QResizeEvent* event)
{
    if (mEngine)
        mEngine->resizeContext(Wm4::Vector2<int>(event->size().width(), event->size().height()));
}

ox3DViewLightOpenGLWidget::ox3DViewLightOpenGLWidget(ox3DViewCoreInterface* view, const QGLFormat& format,
                                                     QWidget* parent)
    : QGLWidget(format, parent), mView(view)
{
}

void ox3DViewLightOpenGLWidget::paintEvent(QPaintEvent*)
{
    if (!mEngine)
        return;
    // This override replaces QGLWidget's own paint handling, which would have made the context
    // current before any GL call.
    makeCurrent();
    oxStatisticsCollector* stats = mEngine->getStatCollector();
    mEngine->restorePreviousFrame();
    if (stats) {
        stats->draw(mView);
    } else {
        // Opening and ending a painter presents the frame.
        QPainter painter(this);
    }
}

// QGLWidget makes the context current before calling this, so no makeCurrent is needed.
void ox3DViewLightOpenGLWidget::resizeGL(int width, int height)
{
    if (mEngine)
        mEngine->resizeContext(Wm4::Vector2<int>(width, height));
}

} // namespace ox
