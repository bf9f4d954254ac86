#pragma once

#include "kernel/kydKernelApi.h"

#include "platform/wm4/Wm4Vector3.h"

#include <QtCore/QPoint>
#include <QtWidgets/QGraphicsObject>

#include <array>
#include <map>
#include <memory>
#include <vector>

class QGraphicsLineItem;
class QGraphicsScene;

namespace ox {
class oxCamera;
}

namespace Wm4 {
template <class Real>
class Matrix3;
}

namespace kyd {

class KydGraphicsPlaneElement;
class oxDMIApplication;

// The orientation cube in a corner of the 3D view: a unit cube seen by a
// camera of its own that follows the main camera, its faces turned by the
// model reference frame, with the ground square under it. A left click on a
// face, edge or corner turns the camera to look from there; a right click
// makes the face the ground of the active illustrate view.
//
// Plane ids 0 to 5 are the faces x = +0.5, z = +0.5, x = -0.5, z = -0.5,
// y = +0.5, y = -0.5 of cube space; each face has eight sub-planes around it
// (even: corner squares, odd: edge strips), keyed plane * 8 + sub-plane.
// GUI thread only.
class KYD_KERNEL_API KydGraphicsOrientation : public QGraphicsObject {
    Q_OBJECT
public:
    using Vec3 = Wm4::Vector3<float>;

    // A null scene leaves the overlay out of any scene until the caller adds it.
    KydGraphicsOrientation(QGraphicsScene* scene, oxDMIApplication* application);
    ~KydGraphicsOrientation() override;

    // Shows or hides the cube and the ground square; the item itself stays
    // in the scene. Showing reloads the frame and the ground.
    void setVisible(bool visible);
    bool isShown() const { return mVisible; }
    void setPosition(const QPoint& centre);
    const QPoint& getPosition() const { return mCentre; }
    // A direction shorter than sqrt(0.5) is ignored.
    void setCameraOrientation(const Vec3& direction, const Vec3& up, const Vec3& right);
    const ox::oxCamera& getCamera() const { return *mCamera; }
    // Ignored while hidden.
    void setObjectFrame(const Vec3& x, const Vec3& y, const Vec3& z);
    int getCurrentGroundPlaneId() const { return mGroundPlaneId; }

    void onPlaneClicked(int planeId, int subPlaneId);
    void onPlaneSetAsGround(int planeId);
    void onSubPlaneHover(bool hover, int planeId, int subPlaneId);
    void updatePositions();

    // The keys sharing a cube edge or corner with each sub-plane key.
    const std::map<int, std::vector<int>>& getEdgeAndCornerMap() const { return mEdgeAndCornerMap; }
    KydGraphicsPlaneElement* getFace(int planeId) const { return mFaces[planeId]; }
    KydGraphicsPlaneElement* getSubPlane(int key) const { return mSubPlanes[key]; }
    QGraphicsLineItem* getPlaneLine(int index) const { return mPlaneLines[index]; }
    // Cube space; meaningful while the plane lines are shown.
    const std::array<Vec3, 4>& getGroundPlanePoints() const { return mGroundPoints; }
    bool isModelCleared() const { return mModelCleared; }

    Vec3 getPlaneNormal(int planeId) const;
    Vec3 getNormal(int planeId, int subPlaneId) const;
    // 0 to 5, or 6 when no face normal is within the threshold of up.
    int getPlaneIdFromUpVector(const Vec3& up) const;
    // 0 to 5 for +A1, -A1, +A2, -A2, +A3, -A3; -1 for the zero vector, -2 else.
    int getAxis(const Vec3& v) const;
    Vec3 getClosestTangentVector(int planeId, const Vec3& v) const;

    QRectF boundingRect() const override;
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

public slots:
    void onReferenceAxisChanged();
    void onDMManagerCleared();

protected:
    void buildPlanePoints(const Vec3& up);
    void buildPolygons(const std::array<QPointF, 8>& corners);
    void buildSubPolygons();
    void buildPlane(const std::array<QPointF, 4>& points);
    void setZOrder(const std::array<Vec3, 8>& corners);
    bool computePlaneZOrder(int planeId, const std::array<Vec3, 8>& corners) const;
    void initializeEdgeAndCornerMap();

private:
    // Cube space to model space.
    Vec3 toModel(const Vec3& p) const;
    QPointF project(const Vec3& cubePoint) const;
    void reloadFrameAndGround();
    void refreshHover();
    void rebuildQuarterTurns();

    std::unique_ptr<ox::oxCamera> mCamera;
    // Columns X, Y, Z of the model reference frame.
    std::array<Vec3, 3> mFrame;
    std::array<Vec3, 4> mGroundPoints;
    int mGroundPlaneId = 0;
    // About +A1, -A1, +A2, -A2, +A3, -A3 by a right-handed quarter turn.
    std::vector<Wm4::Matrix3<float>> mQuarterTurns;
    std::array<Vec3, 3> mReferenceAxes;
    std::map<int, std::vector<int>> mEdgeAndCornerMap;
    std::array<QGraphicsLineItem*, 6> mPlaneLines{};
    std::array<KydGraphicsPlaneElement*, 6> mFaces{};
    std::array<KydGraphicsPlaneElement*, 48> mSubPlanes{};
    QPoint mCentre{0, 0};
    float mScale = 36.0f;
    oxDMIApplication* mApplication;
    bool mVisible = true;
    bool mModelCleared = true;
};

} // namespace kyd
