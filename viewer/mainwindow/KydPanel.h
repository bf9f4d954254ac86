#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAppEventListener.h"
#include "kernel/application/kydResizeInterface.h"

#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

#include <memory>
#include <vector>

class QGraphicsRectItem;
class QGraphicsScene;

namespace Ui {
class KydPanel;
}

namespace ox {
class oxMovableObject;
}

namespace kyd {

class MainWidget;
class kydGUIInterface;
class oxDMIApplication;

// The main window's side panel. It is either docked at the left end of the
// view splitter or floats as a frameless window moved by its header. Dragging
// the docked panel out floats it under the pointer; dropping the floating
// panel over the left strip of the 3D window (highlighted while it hovers
// there) docks it again.
class KYD_VIEWER_API KydPanel : public QDialog, public kydResizeInterface, public kydAppEventListener {
    Q_OBJECT
public:
    enum State { Docked = 0, Floating = 2, NotPlaced = 3 };
    // Manhattan distance a press on the docked panel must travel to drag it out.
    static constexpr int kDedockDistance = 50;

    // The application is not owned and must outlive the panel.
    explicit KydPanel(oxDMIApplication* application, QWidget* parent = nullptr,
                      Qt::WindowFlags flags = Qt::WindowFlags());
    ~KydPanel() override;

    // The main window calls both once, before the panel is placed.
    void setMainWidget(MainWidget* window) { mMainWidget = window; }
    void setGraphicsScene(QGraphicsScene* scene);

    // index -1 appends.
    void addLayoutWidget(QWidget* widget, int index = -1);
    const std::vector<QWidget*>& getLayoutWidgets() const { return mLayoutWidgets; }

    void updateWidgetState(State state);
    State getState() const { return mState; }
    // Whether a panel with this top-left corner (global) covers more than a
    // quarter of the 3D window's left strip as wide as the panel.
    [[nodiscard]] bool isHover3DView(const QPoint& topLeft) const;

    QGraphicsRectItem* getDockHighlight() const { return mHighlight; }
    QWidget* getHeaderFrame() const;
    ox::oxMovableObject* getWindowMover() const { return mMover.get(); }

    void onResize(int width, int height) override;
    void onAppEvent(kydAppEvent event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void dedockPanel(const QPoint& topLeft);

public slots:
    void on_colorFrame_clicked();
    void onDedockPanel(const QPoint& topLeft);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void dock();
    void undock();

    std::unique_ptr<Ui::KydPanel> mForm;
    oxDMIApplication* mApplication = nullptr;
    // The window the panel told of its size listener, to be told again on the way out.
    QPointer<kydGUIInterface> mResizeSource;
    std::unique_ptr<ox::oxMovableObject> mMover;
    std::vector<QWidget*> mLayoutWidgets;
    State mState = NotPlaced;
    QPointer<MainWidget> mMainWidget;
    QPointer<QGraphicsScene> mScene;
    QGraphicsRectItem* mHighlight = nullptr;
    bool mPressed = false;
    QPoint mPressPosition;
};

} // namespace kyd
