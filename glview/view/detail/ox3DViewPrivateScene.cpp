/*
 * Paints the engine's frame beneath the graphics items and passes on input that the items leave. A
 * paint runs drawBackground, which lends the painter to the engine through mTarget, and later
 * drawForeground, which times the paints and refreshes the statistics text. Mouse, wheel and key
 * handlers let QGraphicsScene deliver the event first and then send a fresh copy to mTarget, where
 * event filters can take it. Copies start out ignored, so an accepted one was really taken. GL
 * state changed for the engine must be put back before Qt's painter resumes.
 */
#include "glview/view/detail/ox3DViewPrivateScene.h"

#include "glview/view/detail/ox3DViewPrivate.h"
#include "glview/view/detail/oxConsolasFont.h"
#include "glview/view/ox3DView.h"

#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxStatisticsCollector.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtGui/QFont>
#include <QtGui/QKeyEvent>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QGestureEvent>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QGraphicsProxyWidget>
#include <QtWidgets/QGraphicsSceneDragDropEvent>
#include <QtWidgets/QGraphicsSceneMouseEvent>
#include <QtWidgets/QGraphicsSceneWheelEvent>
#include <QtWidgets/QGraphicsTextItem>
#include <QtWidgets/QGraphicsView>

namespace ox {

namespace {

// Every attribute group of OpenGL 1.x: the engine may change any state, and
// Qt's painter must find its own again.
constexpr GLbitfield kAllAttribBits = 0xFFFFF;

// More than this many paints over more than this many milliseconds make one
// measurement of the draw interval.
constexpr int kMeasuredPaints = 10;
constexpr double kMeasuredMs = 500.0;

} // namespace

ox3DViewPrivateScene::ox3DViewPrivateScene(QGraphicsView* view, ox3DViewPrivate* target)
    : QGraphicsScene(nullptr), mView(view), mTarget(target), mTouchRouter(this, target)
{
    mStopwatch.start();
    // The scene owns the text item. It stays hidden until drawForeground has a measurement and a
    // collector with a nonzero info level.
    mStatsText = addText(QString(), QFont());
    QFont font = detail::consolasFont();
    font.setPixelSize(11);
    mStatsText->setFont(font);
    mStatsText->setPos(0, 0);
    mStatsText->setDefaultTextColor(Qt::white);
    mStatsText->hide();
    auto* shadow = new QGraphicsDropShadowEffect(nullptr);
    shadow->setOffset(2, 2);
    shadow->setColor(Qt::black);
    // Radius 0 keeps the shadow a hard-edged copy two pixels right and down, so the white text
    // stays readable on a bright frame.
    shadow->setBlurRadius(0);
    mStatsText->setGraphicsEffect(shadow); // the item owns it
    // Only loaded here: it is not drawn until mBackgroundBrushEnabled is set.
    mBackgroundBrush = checkerBrush();
}

ox3DViewPrivateScene::~ox3DViewPrivateScene() = default;

QBrush ox3DViewPrivateScene::checkerBrush()
{
    return QBrush(QPixmap(QStringLiteral(":/resources/checker.png")));
}

// Touch events count as handled whatever the router does with them, since Qt sends no updates
// after a TouchBegin that was refused. A gesture goes to the items first, then as a new event
// holding the same gestures to the handler, and is reported as unhandled.
bool ox3DViewPrivateScene::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        mTouchRouter.route(static_cast<QTouchEvent*>(event));
        return true;
    case QEvent::Gesture: {
        QGraphicsScene::event(event);
        QGestureEvent forwarded(static_cast<QGestureEvent*>(event)->gestures());
        QCoreApplication::sendEvent(mTarget, &forwarded);
        return false;
    }
    default:
        return QGraphicsScene::event(event);
    }
}

// The order is fixed: the brush goes through the painter, then native painting begins, the GL
// state is saved, the engine restores its frame, and the state is put back in reverse. Once the
// attributes are pushed there must be no early return, or the stacks and the native painting block
// stay open.
void ox3DViewPrivateScene::drawBackground(QPainter* painter, const QRectF& rect)
{
    oxEngineInterface* engine = mEngine;
    QPaintEngine* paintEngine = painter->paintEngine();
    if (!engine || !engine->isEnabled() || !paintEngine) {
        // The OpenGL viewport does not clear itself.
        const QWidget* surface = mView->viewport();
        painter->fillRect(rect, surface->palette().brush(surface->backgroundRole()));
        return;
    }
    const bool openGL = engine->needOpenGL();
    if (openGL && paintEngine->type() != QPaintEngine::OpenGL && paintEngine->type() != QPaintEngine::OpenGL2) {
        qWarning("Your renderer needs OpenGL context\n");
        return;
    }
    // Only reachable from the view's paint: the scene is not shared.
    mTarget->mCurrentPainter = painter;

    bool brushPainted = false;
    if (mBackgroundBrushEnabled && mBackgroundBrush.style() != Qt::NoBrush) {
        const QBrush saved = painter->brush();
        // Drawn before beginNativePainting, as the painter must not be used between that call and
        // endNativePainting. For a 640x480 view the rectangle's outline runs through -1 and 640
        // across, just outside columns 0 to 639.
        painter->setBrush(mBackgroundBrush);
        // One pixel beyond each edge so that the pen's outline stays outside.
        painter->drawRect(QRect(QPoint(-1, -1), QPoint(mView->width(), mView->height())));
        painter->setBrush(saved);
        brushPainted = true;
    }

    QOpenGLFunctions* gl = nullptr;
    if (openGL) {
        // Makes the painter flush its pending drawing, the brush included, so that raw GL calls
        // land on top of it.
        painter->beginNativePainting();
        if (QOpenGLContext* context = QOpenGLContext::currentContext())
            gl = context->functions();
        // Called before the push, so GL state it sets is not undone by the pops below, while what
        // the restore changes is.
        engine->prepareFrameToRestore();
        glPushAttrib(kAllAttribBits);
        glPushClientAttrib(kAllAttribBits);
        // A paint of part of the view draws the frame there alone: the
        // rest of the window's buffer keeps what it showed.
        const QRect whole = mView->viewport()->rect();
        // The exposed rectangle is rounded outwards to whole pixels and clipped to the viewport.
        // It comes in scene coordinates, so this relies on scene and viewport coordinates
        // coinciding.
        const QRect part = rect.toAlignedRect() & whole;
        if (part != whole && !part.isEmpty()) {
            const qreal ratio = mView->viewport()->devicePixelRatioF();
            glEnable(GL_SCISSOR_TEST);
            // GL counts rows from the bottom and in device pixels. With a viewport 400 high, a
            // part at y 100 of height 50 and ratio 2, the scissor's lower edge is (400 - 100 - 50)
            // * 2 = 500 and its height 100.
            glScissor(GLint(part.x() * ratio), GLint((whole.height() - part.y() - part.height()) * ratio),
                      GLsizei(part.width() * ratio), GLsizei(part.height() * ratio));
        }
        if (brushPainted && gl) {
            // The 3D image lies over the brush by its alpha.
            glEnable(GL_BLEND);
            gl->glBlendEquation(GL_FUNC_ADD);
            // A frame pixel of alpha 0.25 gives a quarter of its own colour and three quarters of
            // the brush's. The factors ONE and ZERO for alpha store the frame's 0.25 unchanged.
            gl->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
        } else {
            glDisable(GL_BLEND);
        }
    }

    // An engine without OpenGL comes straight here and can reach the painter through
    // mCurrentPainter.
    engine->restorePreviousFrame();

    if (openGL) {
        glDisable(GL_BLEND);
        // Matches the two pushes. The pop also restores the scissor test, so a partial paint does
        // not clip what Qt draws next.
        glPopClientAttrib();
        glPopAttrib();
        QOpenGLContext* context = QOpenGLContext::currentContext();
        // The attribute stacks do not cover the current program, so it is released by hand. A
        // buffer left bound would make later vertex or index pointers count as offsets into it.
        // Skipped where the context has no glUseProgram.
        if (gl && context && context->getProcAddress("glUseProgram")) {
            gl->glUseProgram(0);
            gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
            gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        }
        painter->endNativePainting();
    }
    // The painter is valid only during this paint, so the pointer must not outlast it.
    mTarget->mCurrentPainter = nullptr;
}

// Paints are counted even while the statistics are hidden, so mAverageDrawInterval stays current;
// without an engine nothing is counted.
void ox3DViewPrivateScene::drawForeground(QPainter*, const QRectF&)
{
    oxEngineInterface* engine = mEngine;
    if (!engine)
        return;
    ++mFrameCount;
    bool measured = false;
    const double elapsed = mStopwatch.getElapsedTimeInMilliSec();
    // Both limits must be passed: 11 paints in 550 ms give 550 / 11 = 50 ms, while 10 paints in
    // 900 ms or 11 in 400 ms go on counting. The time between paints is included, so an idle view
    // yields a long interval.
    if (mFrameCount > kMeasuredPaints && elapsed > kMeasuredMs) {
        mStopwatch.start();
        mAverageDrawInterval = float(elapsed / mFrameCount);
        mFrameCount = 0;
        measured = true;
    }
    const oxStatisticsCollector* stats = engine->getStatCollector();
    // Hiding takes effect at the next paint, whereas showing waits for a finished measurement.
    if (!stats || stats->getInfoLevel() == 0) {
        mStatsText->hide();
        return;
    }
    // Changing the text schedules another repaint, so doing it on every paint could keep the view
    // repainting itself.
    if (!measured)
        return;
    QString text;
    for (const std::string& line : stats->getStatsResult())
        text += QString::fromStdString(line) + "\n";
    if (stats->getInfoLevel() == 3)
        text += "QGraphicsScene drawn in : " + QString::number(mAverageDrawInterval, 'g', 6) + "ms\n";
    mStatsText->show();
    mStatsText->setPlainText(text);
}

// Tells whether a widget embedded in the scene covers the point, at any depth. A click such a
// widget ignored still belongs to it and must not reach the 3D view behind. Items that accept no
// mouse button do not count.
bool ox3DViewPrivateScene::overAcceptingProxyWidget(const QPointF& scenePos) const
{
    for (const QGraphicsItem* item : items(scenePos)) {
        if (item->acceptedMouseButtons() == Qt::NoButton || item->type() != QGraphicsProxyWidget::Type)
            continue;
        // A layer over the whole view (an overlay) takes only what its widget
        // accepts; the rest is the view's.
        if (static_cast<const QGraphicsProxyWidget*>(item)->property(ox3DView::kPassThroughProperty).toBool())
            continue;
        return true;
    }
    return false;
}

// Converts the scene position to the view's own pixels, which is what filters written for plain
// widgets expect. The handler's answer is not copied back to the scene's event.
void ox3DViewPrivateScene::forwardMouse(QGraphicsSceneMouseEvent* event, QEvent::Type type)
{
    QMouseEvent forwarded(type, QPointF(mView->mapFromScene(event->scenePos())), QPointF(event->screenPos()),
                          event->button(), event->buttons(), event->modifiers());
    forwarded.setAccepted(false);
    QCoreApplication::sendEvent(mTarget, &forwarded);
}

void ox3DViewPrivateScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsScene::mousePressEvent(event);
    if (event->isAccepted() || overAcceptingProxyWidget(event->scenePos()))
        return;
    // A click on the background takes the focus from any item, so that later keys find no focus
    // item and go on to the handler.
    clearFocus();
    forwardMouse(event, QEvent::MouseButtonPress);
}

void ox3DViewPrivateScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsScene::mouseReleaseEvent(event);
    if (event->isAccepted() || overAcceptingProxyWidget(event->scenePos()))
        return;
    forwardMouse(event, QEvent::MouseButtonRelease);
}

// Qt sends press, release, double click, release: this event stands in for the second press, so a
// handler tracking held buttons must treat it as one.
void ox3DViewPrivateScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsScene::mouseDoubleClickEvent(event);
    if (event->isAccepted() || overAcceptingProxyWidget(event->scenePos()))
        return;
    forwardMouse(event, QEvent::MouseButtonDblClick);
}

// No proxy check here, unlike press and release: a move that an embedded widget ignored still
// reaches the handler.
void ox3DViewPrivateScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsScene::mouseMoveEvent(event);
    if (event->isAccepted())
        return;
    forwardMouse(event, QEvent::MouseMove);
}

void ox3DViewPrivateScene::wheelEvent(QGraphicsSceneWheelEvent* event)
{
    QGraphicsScene::wheelEvent(event);
    if (event->isAccepted())
        return;
    // The scene's event has one delta and an orientation, the widget event a delta for each axis:
    // a vertical 120 becomes (0, 120), a horizontal one (120, 0).
    const QPoint angle =
        event->orientation() == Qt::Horizontal ? QPoint(event->delta(), 0) : QPoint(0, event->delta());
    QWheelEvent forwarded(QPointF(mView->mapFromScene(event->scenePos())), QPointF(event->screenPos()), QPoint(),
                          angle, event->buttons(), event->modifiers(), Qt::NoScrollPhase, false);
    forwarded.setAccepted(false);
    QCoreApplication::sendEvent(mTarget, &forwarded);
}

void ox3DViewPrivateScene::forwardKey(QKeyEvent* event)
{
    // Native codes and the auto-repeat flag are copied too, so a filter sees the same key as it
    // would on a plain widget.
    QKeyEvent forwarded(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                        event->nativeVirtualKey(), event->nativeModifiers(), event->text(), event->isAutoRepeat(),
                        ushort(event->count()));
    forwarded.setAccepted(false);
    QCoreApplication::sendEvent(mTarget, &forwarded);
    // A key a filter of the handler took counts as taken for Qt.
    event->setAccepted(forwarded.isAccepted());
}

void ox3DViewPrivateScene::keyPressEvent(QKeyEvent* event)
{
    QGraphicsScene::keyPressEvent(event);
    if (!event->isAccepted())
        forwardKey(event);
}

void ox3DViewPrivateScene::keyReleaseEvent(QKeyEvent* event)
{
    QGraphicsScene::keyReleaseEvent(event);
    if (!event->isAccepted())
        forwardKey(event);
}

// Called after the scene's own handling whether or not an item took the drag. Enter and move need
// an answer, leave carries no data, and a drop is delivered without copying the result back.
void ox3DViewPrivateScene::forwardDrag(QGraphicsSceneDragDropEvent* event, QEvent::Type type)
{
    const QPoint pos = mView->mapFromScene(event->scenePos());
    if (type == QEvent::DragEnter || type == QEvent::DragMove) {
        // The drag's own actions: when no item takes it, the scene has already
        // set its current action to IgnoreAction, which would leave a filter
        // no action to choose.
        const Qt::DropActions allowed = event->possibleActions();
        // QDragEnterEvent derives from QDragMoveEvent, so one pointer serves both and the answer
        // is read in one place.
        std::unique_ptr<QDragMoveEvent> forwarded;
        if (type == QEvent::DragEnter)
            forwarded = std::make_unique<QDragEnterEvent>(pos, allowed, event->mimeData(), event->buttons(),
                                                          event->modifiers());
        else
            forwarded = std::make_unique<QDragMoveEvent>(pos, allowed, event->mimeData(), event->buttons(),
                                                         event->modifiers(), QEvent::DragMove);
        forwarded->setAccepted(false);
        QCoreApplication::sendEvent(mTarget, forwarded.get());
        // The accepted flag and the action a filter chose are handed to the scene's event, from
        // which the view answers the drag source.
        if (forwarded->isAccepted()) {
            event->setDropAction(forwarded->dropAction());
            event->accept();
        } else {
            event->setDropAction(Qt::IgnoreAction);
        }
        return;
    }
    if (type == QEvent::DragLeave) {
        QDragLeaveEvent forwarded;
        forwarded.setAccepted(false);
        QCoreApplication::sendEvent(mTarget, &forwarded);
        return;
    }
    QDropEvent forwarded(QPointF(pos), event->possibleActions(), event->mimeData(), event->buttons(),
                         event->modifiers(), QEvent::Drop);
    forwarded.setAccepted(false);
    QCoreApplication::sendEvent(mTarget, &forwarded);
}

void ox3DViewPrivateScene::dragEnterEvent(QGraphicsSceneDragDropEvent* event)
{
    QGraphicsScene::dragEnterEvent(event);
    forwardDrag(event, QEvent::DragEnter);
}

void ox3DViewPrivateScene::dragMoveEvent(QGraphicsSceneDragDropEvent* event)
{
    QGraphicsScene::dragMoveEvent(event);
    forwardDrag(event, QEvent::DragMove);
}

void ox3DViewPrivateScene::dragLeaveEvent(QGraphicsSceneDragDropEvent* event)
{
    QGraphicsScene::dragLeaveEvent(event);
    forwardDrag(event, QEvent::DragLeave);
}

void ox3DViewPrivateScene::dropEvent(QGraphicsSceneDragDropEvent* event)
{
    QGraphicsScene::dropEvent(event);
    forwardDrag(event, QEvent::Drop);
}

} // namespace ox
