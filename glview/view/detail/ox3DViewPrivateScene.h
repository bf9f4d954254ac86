#pragma once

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
};

} // namespace ox
