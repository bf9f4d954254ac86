#pragma once

#include "viewer/KydViewerApi.h"

#include "glview/view/ox3DView.h"

#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector3.h"
#include "platform/wm4/Wm4Vector4.h"

#include <QtCore/QPoint>
#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QStringList>

#include <memory>

class QGraphicsRectItem;
class QMenu;
class QMouseEvent;
class QUrl;

namespace ox {
class oxCamera;
}

namespace kyd {

class KydNavigationManager;
class KydPickingBasicUserData;
class KydPickingListener;
class VisibleVisitor;
class oxDMRenderer;
class MainWidget;
class ViewerApp;
class oxDMIApplication;

// The view the model is drawn in: gestures on the empty background become
// pick requests (click and rubber band select, double click frames, middle
// click sets the centre of interest in arcball mode, right click opens the
// context menu), files and materials can be dropped on it, and it owns the
// navigation manager and the default camera. GUI thread only.
class KYD_VIEWER_API Q3DWnd : public ox::ox3DView {
    Q_OBJECT
public:
    // A band this size or smaller in either direction never shows and counts
    // only as a click.
    static constexpr int kBandMinimumPixels = 5;
    // A release further than this (Manhattan) from its press is no click.
    static constexpr int kClickSlopPixels = 2;

    // controller may be null (then the application is used alone); the
    // application is not owned and must outlive the window.
    Q3DWnd(ViewerApp* controller, oxDMIApplication* application, QWidget* parent = nullptr);
    ~Q3DWnd() override;

    void setMainWidget(MainWidget* mainWidget) { mMainWidget = mainWidget; }
    MainWidget* getMainWidget() const { return mMainWidget; }
    ViewerApp* getController() const { return mController; }

    // After the engine is set: the default camera, the navigation manager,
    // the renderer's background.
    void initialize();
    KydNavigationManager* getNavigationManager() const { return mNavigationManager.get(); }

    void setMouseInteractionEnabled(bool enabled) { mMouseInteractionEnabled = enabled; }
    bool isMouseInteractionEnabled() const { return mMouseInteractionEnabled; }

    // Normalised centre and size of a pick: a rectangle larger than 3 pixels
    // both ways is a rectangle pick, anything else the point pick at (x, y).
    void computePickCoords(const QRect& rect, int x, int y, Wm4::Vector2<float>& center,
                           Wm4::Vector2<float>& size) const;
    void computePickCoords(int x, int y, Wm4::Vector2<float>& center, Wm4::Vector2<float>& size) const;

    void projectFromScreen(const QPointF& point, const Wm4::Vector4<float>& plane, Wm4::Vector3<float>& out) const;
    void projectFromScreen(const QPoint& point, const Wm4::Vector4<float>& plane, Wm4::Vector3<float>& out) const;
    [[nodiscard]] bool projectToScreen(const Wm4::Vector3<float>& point, QPointF& out) const;
    [[nodiscard]] bool projectToScreen(const ox::oxCamera* camera, const Wm4::Vector3<float>& point,
                                       QPointF& out) const;

    // The rubber band, for tests and overlays.
    const QGraphicsRectItem* getSelectionRectangle() const { return mSelectionRect; }

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The context menu for the selection and visible space of now.
    std::unique_ptr<QMenu> buildContextMenu() const;
    // Dropped local files as they are; folders expanded recursively into
    // their readable model files, a folder's own files before its
    // subfolders'.
    QStringList collectDroppedFiles(const QList<QUrl>& urls) const;

signals:
    // Right before the context menu runs.
    void contextMenuShown();

public slots:
    void triggerStats();
    void centerCamera();
    void onTimerDrag();

protected:
    // Hands a pick to the renderer, which answers on a later frame and then
    // deletes listener and user data.
    virtual void submitPick(const Wm4::Vector2<float>& center, const Wm4::Vector2<float>& size,
                            KydPickingListener* listener, KydPickingBasicUserData* userData);

    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    void createDefaultCamera();
    void showContextMenu(const QPoint& globalPosition);
    void onMousePress(QMouseEvent* event);
    void onMouseMove(QMouseEvent* event);
    void onMouseRelease(QMouseEvent* event);
    void onMouseDoubleClick(QMouseEvent* event);
    bool isPickingEnabled() const;
    bool isSearchResultListShown() const;
    bool isLoadingShown() const;
    oxDMRenderer* renderer() const;
    // Hands both objects to the renderer, which deletes them after the answer.
    void requestPick(const QRect& rect, const QPoint& position, KydPickingListener* listener,
                     KydPickingBasicUserData* userData);
    // Asks what is visible under the pointer for the feature highlight, once
    // per frame at most, and never in place of a click's pending pick.
    void requestHoverPick();
    void onHoverAnswered();

    MainWidget* mMainWidget = nullptr;
    ViewerApp* mController = nullptr;
    oxDMIApplication* mApplication = nullptr;
    std::unique_ptr<KydNavigationManager> mNavigationManager;
    std::unique_ptr<VisibleVisitor> mVisibleVisitor;
    QGraphicsRectItem* mSelectionRect = nullptr;
    QPoint mPressPosition;
    QPoint mHoverPosition;
    QPoint mHoverAsked;
    bool mMouseInteractionEnabled = true;
    bool mDragged = false;
    bool mRubberBandArmed = false;
    // The left press was the view's own, made where a pick may be made: a
    // release after a press taken by the loading overlay, which may have gone
    // meanwhile, picks nothing.
    bool mPickPressed = false;
    // The loading overlay was on the view when it was last drawn.
    bool mLoadingPainted = false;
};

} // namespace kyd
