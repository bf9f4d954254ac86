#pragma once

#include "glview/oxGlViewApi.h"

#include <QtCore/QPoint>
#include <QtWidgets/QWidget>

#include <memory>

namespace Ui {
class ResizableWidget;
}

namespace ox {

// A frameless border of eight grips (four edges, four corners, 9 pixels wide)
// around a central widget; dragging a grip resizes the target window, within
// the size limits of this widget. Grips are told apart by Qt::DockWidgetArea
// bits used as edge bits: left 1, right 2, top 4, bottom 8.
class OX_GLVIEW_API oxResizableWidget : public QWidget {
    Q_OBJECT
public:
    explicit oxResizableWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~oxResizableWidget() override;

    // Null resizes the top-level window of this widget.
    void setResizableWidget(QWidget* target);
    // Enables the grips whose edges are all in the set: a corner needs both.
    void setResizableAreas(Qt::DockWidgetAreas areas);
    // Where clients put their content.
    QWidget* getCentralWidget() const;
    // Replaces the container's style class ("background").
    void setBackgroundFrameClass(const QString& name);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void onMouseDelta(const QPoint& delta, int edges);
    void checkDelta(QPoint& delta, QWidget* grip) const;
    int getDockFlags(QWidget* grip) const;

private:
    std::unique_ptr<Ui::ResizableWidget> mForm;
    QWidget* mResizable = nullptr;
    QPoint mLastPosition;
    // The pointer of the move being handled, in global coordinates.
    QPoint mPointer;
};

} // namespace ox
