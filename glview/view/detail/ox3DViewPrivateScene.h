#pragma once

#include "glview/view/detail/oxTouchRouter.h"

#include "system/oxTimer.h"

#include <QtCore/QEvent>
#include <QtGui/QBrush>
#include <QtWidgets/QGraphicsScene>

class QGraphicsTextItem;
class QGraphicsView;

namespace ox {

class oxEngineInterface;
class ox3DViewPrivate;

// The scene of a 3D view: draws the engine's last frame as its background and
// re-sends the input its items did not take to the background event handler.
class ox3DViewPrivateScene : public QGraphicsScene {
public:
    ox3DViewPrivateScene(QGraphicsView* view, ox3DViewPrivate* target);
    ~ox3DViewPrivateScene() override;

    // The tile of ":/resources/checker.png".
    static QBrush checkerBrush();

    // Touch points are routed to their own receivers; gestures go to the
    // background event handler after the scene's own handling.
    bool event(QEvent* event) override;
    const oxTouchRouter& touchRouter() const { return mTouchRouter; }

    oxEngineInterface* mEngine = nullptr;
    QBrush mBackgroundBrush;
    bool mBackgroundBrushEnabled = false;
    float mAverageDrawInterval = 0.0f;

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragLeaveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dropEvent(QGraphicsSceneDragDropEvent* event) override;

private:
    bool overAcceptingProxyWidget(const QPointF& scenePos) const;
    void forwardMouse(QGraphicsSceneMouseEvent* event, QEvent::Type type);
    void forwardKey(QKeyEvent* event);
    void forwardDrag(QGraphicsSceneDragDropEvent* event, QEvent::Type type);

    QGraphicsView* mView;
    ox3DViewPrivate* mTarget;
    oxHighResTimer mStopwatch;
    int mFrameCount = 0;
    QGraphicsTextItem* mStatsText = nullptr;
    oxTouchRouter mTouchRouter;
};

} // namespace ox
