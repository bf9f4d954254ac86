#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/cutplanes/CutPlaneObject.h"

#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Vector3.h"

#include <QtCore/QEvent>
#include <QtWidgets/QGraphicsPolygonItem>

class QGraphicsSceneMouseEvent;

namespace ox {
class oxCamera;
} // namespace ox

namespace kyd {

class CutPlaneManager;
class PluginManager;
class ViewerApp;

// The handle of one plane of a cut plane, drawn over the 3D view: the inner
// part of a selected handle slides its cut plane along the plane normal,
// the border turns it about the nearest edge (15 degree steps unless Alt is
// held). A click selects or deselects, a right click opens the plane's menu,
// a double click shows it in the scene tree. What the handle does not use
// goes on to the 3D view, so navigation keeps working over the handles.
class KYD_VIEWER_API CutPlaneGraphicsElement : public QGraphicsPolygonItem {
public:
    static constexpr float kSnapStep = float(M_PI) / 12.0f;

    CutPlaneGraphicsElement(ViewerApp* controller, CutPlaneId id, int planeIndex, CutPlaneManager* manager);

    CutPlaneId getCutPlaneId() const { return mCutPlaneId; }
    int getPlaneIndex() const { return mPlaneIndex; }
    void setCutPlaneSelected(bool selected);
    bool isCutPlaneSelected() const { return mSelected; }
    bool isTranslating() const { return mTranslating; }
    bool isDragging() const { return mDragging; }
    const Wm4::Vector3<float>& getRotationAxis() const { return mRotationAxis; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    PluginManager* application() const;
    const CutPlaneObject* object() const;
    const ox::oxCamera* camera() const;
    bool isPressed() const;
    void updateHover(bool hovered, const QPointF& position);
    // The normalised view point, y upwards, of an item position.
    bool pickRay(const QPointF& position, Wm4::Vector3<float>& origin, Wm4::Vector3<float>& direction) const;
    Wm4::Vector4<float> planeEquation() const;
    void beginDrag(const QPointF& position);
    Wm4::Vector3<float> computeTranslation(const QPointF& position);
    Wm4::Matrix3<float> computeRotation(const QPointF& position, bool free);
    // The two planes through the normal line that a translation slides on.
    void slidingNormals(const Wm4::Matrix3<float>& orientation, const Wm4::Vector3<float>& normal,
                        Wm4::Vector3<float>& u, Wm4::Vector3<float>& w) const;
    // Sends the event to the 3D view's background handler and marks it
    // taken, so that the scene does not send it a second time.
    void passOn(QGraphicsSceneMouseEvent* event, QEvent::Type type);

    CutPlaneId mCutPlaneId;
    int mPlaneIndex;
    ViewerApp* mController;
    CutPlaneManager* mManager;
    bool mSelected = false;
    QPointF mPressPosition{-1.0, -1.0};
    Wm4::Vector3<float> mReferencePoint = Wm4::Vector3<float>::ZERO;
    Wm4::Vector3<float> mPressOrigin = Wm4::Vector3<float>::ZERO;
    Wm4::Matrix3<float> mPressRotation = Wm4::Matrix3<float>::ZERO;
    Wm4::Vector3<float> mRotationAxis = Wm4::Vector3<float>::UNIT_X;
    int mSlidingPlane = -1;
    bool mDragging = false;
    bool mTranslating = true;
};

} // namespace kyd
