#pragma once

#include "glview/oxGlViewApi.h"

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QRect>

class QWidget;

namespace ox {

// What the window manager gives a framed window, for a frameless one: the
// mouse on an anchor (typically a title bar) drags a target window, and a
// double click maximises it to the work area of its screen or restores it.
// Events are only watched, never consumed, so the anchor's own buttons work.
class OX_GLVIEW_API oxMovableObject : public QObject {
    Q_OBJECT
public:
    explicit oxMovableObject(QObject* parent = nullptr);
    ~oxMovableObject() override;

    // The previous anchor is no longer watched; a null anchor watches nothing.
    void setAnchorObject(QObject* anchor, QWidget* target);

    void setExpandOnDlbClick(bool expand);
    void setAllowResize(bool allow);
    bool isAllowResize() const;
    bool isMaximized() const;

    // Maximised or not, as a window was left: the rectangle is where
    // showNormal() returns to. Needs a target.
    void restoreState(const QRect& rect, bool maximized);
    // The rectangle to save: the one before maximising while maximised.
    QRect getUnMaximizedRect() const;

    virtual void setMovable(bool movable);
    bool isMovable() const;

signals:
    void maximizeStateChanged(bool maximized);

public slots:
    void toggleMaximize();
    void showNormal();
    void showMaximized();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Guarded: an anchor or target may die before the object watching it.
    QPointer<QObject> mAnchor;
    QPointer<QWidget> mTarget;
    QPoint mPressPosition;
    QRect mUnMaximizedRect;
    bool mExpandOnDoubleClick = true;
    bool mMaximized = false;
    bool mMovable = true;
    bool mPressed = false;
    bool mAllowResize = true;
};

} // namespace ox
