/*
 * Draws an orientation cube as a scene item and turns clicks on it into camera moves or a new
 * ground frame. The cube lives in its own unit space: mFrame carries it into model axes, a private
 * overlay camera projects it, and the resulting 2D polygons go to child elements for the faces,
 * their edge strips and corner squares, and the ground lines. A change of frame, camera direction
 * or position ends in updatePositions, which rebuilds the polygons from those shared members.
 * Clicks flow the other way: a face and sub-plane number becomes a view direction for the
 * navigation manager, or a rotation for the active view's reference frame. While the cube is
 * hidden most updates are skipped, and showing it again reloads them from the model.
 */
#include "kernel/overlays/KydGraphicsOrientation.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/overlays/KydGraphicsPlaneElement.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "platform/wm4/Wm4IntrRay3Triangle3.h"
#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Vector4.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxEngineInterface.h"

#include <QtGui/QCursor>
#include <QtGui/QPen>
#include <QtWidgets/QGraphicsLineItem>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QGraphicsView>

#include <cmath>

namespace kyd {

namespace {

using Vec3 = Wm4::Vector3<float>;

// Cube corners in cube space, signs of x, y, z.
const Vec3 kCorners[8] = {{0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f},  {0.5f, 0.5f, 0.5f},
                          {-0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, 0.5f}};

// The corners of each face in the order of its corner squares 0, 2, 4, 6.
constexpr int kFaceCorners[6][4] = {{2, 3, 0, 1}, {3, 7, 4, 0}, {7, 6, 5, 4}, {6, 2, 1, 5}, {6, 7, 3, 2}, {1, 0, 4, 5}};

// Opposite faces share a colour, so a colour stands for an axis of the cube: 0 and 2 lie on x, 1
// and 3 on z, 4 and 5 on y.
const QColor kFaceColours[6] = {QColor(217, 50, 80), QColor(64, 179, 64), QColor(217, 50, 80),
                                QColor(64, 179, 64), QColor(45, 35, 220), QColor(45, 35, 220)};

// The inner square spans 0.7 of a face, leaving strips of 0.15 along each edge.
constexpr float kInner = 0.7f;
// Tied to kInner by (1 - 0.7) / 2 = 0.15. If one changes without the other, the inner corners no
// longer line up with the points on the edges, and the corner squares and strips become skewed.
constexpr float kStrip = 0.15f;

// Sub-planes of other faces on the same cube edge (pairs) or corner (triples).
constexpr int kEdges[12][2] = {{1, 37},  {3, 15},  {5, 41},  {7, 27},  {25, 39}, {29, 47},
                               {43, 13}, {9, 35},  {17, 33}, {19, 31}, {21, 45}, {23, 11}};
// A key is plane * 8 + sub, where even subs are corner squares and odd subs are edge strips. Keys
// 18, 32 and 24 are face 2 sub 2, face 4 sub 0 and face 3 sub 0, which all sit on cube corner 6.
// Reordering kFaceCorners would invalidate both tables.
constexpr int kCornerGroups[8][3] = {{18, 32, 24}, {16, 10, 34}, {22, 44, 12}, {20, 30, 46},
                                     {2, 36, 8},   {0, 38, 26},  {6, 28, 40},  {4, 14, 42}};

// A cosmetic pen keeps its width in pixels whatever transform the view applies.
QPen pen(const QColor& colour)
{
    QPen result(colour);
    result.setCosmetic(true);
    return result;
}

Vec3 faceCentre(int plane)
{
    Vec3 sum = Vec3::ZERO;
    for (const int corner : kFaceCorners[plane])
        sum += kCorners[corner];
    return sum * 0.25f;
}

Vec3 normalised(Vec3 v)
{
    v.Normalize();
    return v;
}

} // namespace

// The link map and the quarter turns need only the constant tables and mReferenceAxes, so they
// come first. The child elements must all exist before reloadFrameAndGround, which sets polygons,
// lines and z values on them.
KydGraphicsOrientation::KydGraphicsOrientation(QGraphicsScene* scene, oxDMIApplication* application)
    : mCamera(std::make_unique<ox::oxCamera>()), mFrame{Vec3::UNIT_X, Vec3::UNIT_Y, Vec3::UNIT_Z},
      mReferenceAxes{Vec3::UNIT_X, Vec3::UNIT_Y, Vec3::UNIT_Z}, mApplication(application)
{
    setObjectName(QStringLiteral("item_OrientationCube"));
    setAcceptHoverEvents(true);
    setToolTip(tr("Change the ground and camera orientations"));

    mCamera->setPerspective(true);
    mCamera->SetFrame(Vec3(0.0f, -2.0f, 0.0f), Vec3::UNIT_Y, Vec3::UNIT_Z, Vec3::UNIT_X);
    // Half-width 0.05 at near distance 0.1 is a slope of 0.5, so at the cube's centre, 2 units
    // away, the picture reaches 1 unit to each side. The cube's corners are at most 0.87 from its
    // centre and therefore fit in any orientation.
    mCamera->SetFrustum(-0.05f, 0.05f, -0.05f, 0.05f, 0.1f, 3.0f);
    mCamera->updateMatrices();
    initializeEdgeAndCornerMap();
    rebuildQuarterTurns();

    if (scene)
        scene->addItem(this);
    for (int plane = 0; plane < 6; ++plane) {
        // Sub-plane -1 marks the whole face. It receives the cursor in the middle of the face,
        // which none of the eight sub-planes cover.
        mFaces[plane] = new KydGraphicsPlaneElement(plane, -1, this);
        mFaces[plane]->setPen(pen(QColor(0, 0, 0, 92)));
        mFaces[plane]->setBrush(QBrush(kFaceColours[plane], Qt::SolidPattern));
        for (int sub = 0; sub < 8; ++sub) {
            KydGraphicsPlaneElement* element = new KydGraphicsPlaneElement(plane, sub, this);
            element->setPen(Qt::NoPen);
            element->setBrush(Qt::NoBrush);
            mSubPlanes[plane * 8 + sub] = element;
        }
        mPlaneLines[plane] = new QGraphicsLineItem(this);
        mPlaneLines[plane]->setPen(pen(QColor(0, 0, 0, 20)));
    }

    if (oxDMManager* model = mApplication ? mApplication->getDMManager() : nullptr) {
        connect(model, &oxDMManager::upAxeChanged, this, &KydGraphicsOrientation::onReferenceAxisChanged);
        connect(model, &oxDMManager::cleared, this, &KydGraphicsOrientation::onDMManagerCleared);
        connect(model, &oxDMManager::objectSpace, this, &KydGraphicsOrientation::onDMManagerCleared);
    }
    reloadFrameAndGround();
}

KydGraphicsOrientation::~KydGraphicsOrientation()
{
    // The children go with the item.
    if (scene())
        scene()->removeItem(this);
}

// Enters each link in every direction, so whichever part of an edge or corner is looked up yields
// the others but not itself. All 48 keys end up in the map: 24 strips from the pairs and 24
// squares from the triples.
void KydGraphicsOrientation::initializeEdgeAndCornerMap()
{
    mEdgeAndCornerMap.clear();
    for (const auto& edge : kEdges) {
        mEdgeAndCornerMap[edge[0]] = {edge[1]};
        mEdgeAndCornerMap[edge[1]] = {edge[0]};
    }
    for (const auto& group : kCornerGroups) {
        mEdgeAndCornerMap[group[0]] = {group[1], group[2]};
        mEdgeAndCornerMap[group[1]] = {group[0], group[2]};
        mEdgeAndCornerMap[group[2]] = {group[0], group[1]};
    }
}

// Even slots hold +90 degrees about a reference axis and odd slots -90 degrees, the same numbering
// getAxis returns, so its result can index this array directly. Must run again whenever
// mReferenceAxes changes.
void KydGraphicsOrientation::rebuildQuarterTurns()
{
    const float quarter = Wm4::Math<float>::HALF_PI;
    mQuarterTurns.resize(6);
    for (int axis = 0; axis < 3; ++axis) {
        mQuarterTurns[2 * axis] = Wm4::Matrix3<float>(mReferenceAxes[axis], quarter);
        mQuarterTurns[2 * axis + 1] = Wm4::Matrix3<float>(mReferenceAxes[axis], -quarter);
    }
}

void KydGraphicsOrientation::reloadFrameAndGround()
{
    const oxDMManager* model = mApplication ? mApplication->getDMManager() : nullptr;
    if (!model)
        return;
    Vec3 x, y, z;
    model->getModelReferenceFrame(x, y, z);
    // The frame has to be in place before buildPlanePoints, which finds the ground face by
    // comparing normals taken from mFrame.
    setObjectFrame(x, y, z);
    buildPlanePoints(model->getReferenceAxe());
    updatePositions();
}

// Switches the child elements rather than the item itself. mVisible must be set before the reload,
// because setObjectFrame ignores calls while it is false and buildPlanePoints copies it to the
// ground lines. The reload comes last so that it can hide those lines again when no face is the
// ground.
void KydGraphicsOrientation::setVisible(bool visible)
{
    if (visible == mVisible)
        return;
    mVisible = visible;
    for (int plane = 0; plane < 6; ++plane) {
        mFaces[plane]->setVisible(visible);
        mPlaneLines[plane]->setVisible(visible);
    }
    for (KydGraphicsPlaneElement* element : mSubPlanes)
        element->setVisible(visible);
    if (visible)
        reloadFrameAndGround();
}

void KydGraphicsOrientation::setPosition(const QPoint& centre)
{
    mCentre = centre;
    if (mVisible)
        updatePositions();
}

// Ignores a direction too short to be a view axis, such as a zero vector. The camera is set back
// by twice the direction, so a unit vector keeps it 2 units from the cube's centre, the distance
// the frustum and computePlaneZOrder count on.
void KydGraphicsOrientation::setCameraOrientation(const Vec3& direction, const Vec3& up, const Vec3& right)
{
    if (direction.SquaredLength() <= 0.5f)
        return;
    mCamera->SetFrame(direction * -2.0f, direction, up, right);
    mCamera->updateMatrices();
    if (mVisible)
        updatePositions();
}

// A frame given while the cube is hidden is dropped, not stored; setVisible fetches the current
// one from the model when the cube is shown.
void KydGraphicsOrientation::setObjectFrame(const Vec3& x, const Vec3& y, const Vec3& z)
{
    if (!mVisible)
        return;
    mFrame = {x, y, z};
}

Vec3 KydGraphicsOrientation::toModel(const Vec3& p) const
{
    return mFrame[0] * p.X() + mFrame[1] * p.Y() + mFrame[2] * p.Z();
}

// Scene y grows downwards, hence the minus. With the constructor's camera and an identity frame,
// corner (0.5, -0.5, 0.5) is 1.5 deep, where the picture is 0.75 to each side, so it lands 0.5 /
// 0.75 = 0.67 of mScale right of and above mCentre.
QPointF KydGraphicsOrientation::project(const Vec3& cubePoint) const
{
    const Vec3 p = toModel(cubePoint);
    Wm4::Vector4<float> clip = Wm4::Vector4<float>(p.X(), p.Y(), p.Z(), 1.0f) * mCamera->getViewProjection();
    // A point in the camera's plane has no picture; far off, not infinite,
    // keeps the scene's index of the polygons sound.
    if (clip.W() == 0.0f)
        return QPointF(Wm4::Math<float>::MAX_REAL, Wm4::Math<float>::MAX_REAL);
    clip /= clip.W();
    return QPointF(mCentre.x() + mScale * clip.X(), mCentre.y() - mScale * clip.Y());
}

void KydGraphicsOrientation::updatePositions()
{
    std::array<QPointF, 8> corners;
    std::array<Vec3, 8> modelCorners;
    for (int i = 0; i < 8; ++i) {
        corners[i] = project(kCorners[i]);
        modelCorners[i] = toModel(kCorners[i]);
    }
    buildPolygons(corners);
    buildSubPolygons();
    setZOrder(modelCorners);
    std::array<QPointF, 4> ground;
    for (int i = 0; i < 4; ++i)
        ground[i] = project(mGroundPoints[i]);
    buildPlane(ground);
    // Must come last: it asks the scene which item is topmost under the cursor, and that depends
    // on the polygons and z values just set.
    refreshHover();
}

void KydGraphicsOrientation::buildPolygons(const std::array<QPointF, 8>& corners)
{
    for (int plane = 0; plane < 6; ++plane) {
        QPolygonF polygon;
        for (const int corner : kFaceCorners[plane])
            polygon << corners[corner];
        polygon << polygon.front();
        mFaces[plane]->setPolygon(polygon);
    }
}

void KydGraphicsOrientation::buildSubPolygons()
{
    for (int plane = 0; plane < 6; ++plane) {
        const Vec3 centre = faceCentre(plane);
        Vec3 corner[4], inner[4];
        for (int k = 0; k < 4; ++k) {
            corner[k] = kCorners[kFaceCorners[plane][k]];
            inner[k] = centre + (corner[k] - centre) * kInner;
        }
        // The point on the edge from corner a towards corner b, one strip away from a.
        const auto edge = [&](int a, int b) { return corner[a] + (corner[b] - corner[a]) * kStrip; };
        // Walks the four corners, giving sub 2k the square at corner k and sub 2k + 1 the strip
        // from corner k to the next. Points are worked out on the cube and projected one by one,
        // since perspective does not keep the 0.15 and 0.7 proportions on screen.
        for (int k = 0; k < 4; ++k) {
            const int next = (k + 1) % 4;
            const int previous = (k + 3) % 4;
            QPolygonF square;
            square << project(corner[k]) << project(edge(k, next)) << project(inner[k]) << project(edge(k, previous));
            square << square.front();
            mSubPlanes[plane * 8 + 2 * k]->setPolygon(square);
            QPolygonF strip;
            strip << project(edge(k, next)) << project(edge(next, k)) << project(inner[next]) << project(inner[k]);
            strip << strip.front();
            mSubPlanes[plane * 8 + 2 * k + 1]->setPolygon(strip);
        }
    }
}

// Casts a ray from the overlay camera through the centre of the face and tells whether that face
// is the first one hit. The corners must be in model axes, as the camera is.
bool KydGraphicsOrientation::computePlaneZOrder(int planeId, const std::array<Vec3, 8>& corners) const
{
    const Vec3 origin = mCamera->GetLocation();
    Vec3 target = Vec3::ZERO;
    for (const int corner : kFaceCorners[planeId])
        target += corners[corner];
    target *= 0.25f;
    // The unit direction makes the ray parameter a length, which is what allows comparing it with
    // 2. A face seen exactly edge-on has its centre about 1.94 away, so faces turned towards the
    // camera stay below the limit.
    const Wm4::Ray3<float> ray(origin, normalised(target - origin));
    // Only hits nearer than the cube's far half count; the face itself is
    // hit at about 1.5 from the overlay camera's distance of 2.
    float nearest = 2.0f;
    int owner = -1;
    for (int plane = 0; plane < 6; ++plane) {
        const int* c = kFaceCorners[plane];
        const Wm4::Triangle3<float> triangles[2] = {{corners[c[0]], corners[c[1]], corners[c[2]]},
                                                    {corners[c[0]], corners[c[2]], corners[c[3]]}};
        for (const Wm4::Triangle3<float>& triangle : triangles) {
            Wm4::IntrRay3Triangle3<float> hit(ray, triangle);
            if (hit.Find() && hit.GetRayT() < nearest) {
                nearest = hit.GetRayT();
                owner = plane;
            }
        }
    }
    return owner < 0 || owner == planeId;
}

// The ground lines keep the default z of 0, so they are painted over the far faces and under the
// near ones. Sub-planes lie above their face in front and below it at the back, so the near ones
// are found first under the cursor.
void KydGraphicsOrientation::setZOrder(const std::array<Vec3, 8>& corners)
{
    for (int plane = 0; plane < 6; ++plane) {
        const bool front = computePlaneZOrder(plane, corners);
        mFaces[plane]->setZValue(front ? 1.0 : -1.0);
        for (int sub = 0; sub < 8; ++sub)
            mSubPlanes[plane * 8 + sub]->setZValue(front ? 2.0 : -2.0);
    }
}

// Plane normals point into the cube, so the one that agrees with up belongs to the bottom face.
// The 0.95 limit allows a tilt of about 18 degrees; beyond that the result is 6, meaning no face
// is the ground.
int KydGraphicsOrientation::getPlaneIdFromUpVector(const Vec3& up) const
{
    for (int plane = 0; plane < 6; ++plane)
        if (getPlaneNormal(plane).Dot(up) > 0.95f)
            return plane;
    return 6;
}

void KydGraphicsOrientation::buildPlanePoints(const Vec3& up)
{
    const int ground = getPlaneIdFromUpVector(up);
    if (ground == 6) {
        for (QGraphicsLineItem* line : mPlaneLines)
            line->hide();
        return;
    }
    // A square 1.5 wide just outside face `ground`, the cube standing on it.
    const int axis = ground <= 3 ? (ground % 2 == 0 ? 0 : 2) : 1;
    // Faces 0, 1 and 4 lie on the positive side of their axis, the others on the negative. The
    // level is 0.15 beyond the face at 0.5.
    const float level = (ground == 0 || ground == 1 || ground == 4) ? 0.65f : -0.65f;
    // The two free axes in the order the square's corners run through them.
    const int slow = axis == 0 ? 2 : 0;
    const int fast = axis == 1 ? 2 : 1;
    // Bit 1 of i drives the slow axis and bit 0 the fast one. For ground 5 the points are (-0.75,
    // -0.65, -0.75), then z, then x, then both positive, so walking round the square takes the
    // order 0, 1, 3, 2, which buildPlane relies on.
    for (int i = 0; i < 4; ++i) {
        Vec3 p;
        p[axis] = level;
        p[slow] = (i & 2) ? 0.75f : -0.75f;
        p[fast] = (i & 1) ? 0.75f : -0.75f;
        mGroundPoints[i] = p;
    }
    for (QGraphicsLineItem* line : mPlaneLines)
        line->setVisible(mVisible);
}

void KydGraphicsOrientation::buildPlane(const std::array<QPointF, 4>& p)
{
    mPlaneLines[0]->setLine(QLineF(p[0], p[1]));
    mPlaneLines[1]->setLine(QLineF(p[1], p[3]));
    mPlaneLines[2]->setLine(QLineF(p[3], p[2]));
    mPlaneLines[3]->setLine(QLineF(p[2], p[0]));
    mPlaneLines[4]->setLine(QLineF((p[0] + p[1]) / 2.0, (p[2] + p[3]) / 2.0));
    mPlaneLines[5]->setLine(QLineF((p[0] + p[2]) / 2.0, (p[1] + p[3]) / 2.0));
}

void KydGraphicsOrientation::refreshHover()
{
    kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr;
    const QGraphicsView* view = gui ? qobject_cast<QGraphicsView*>(gui->get3DView()) : nullptr;
    if (!view || !scene())
        return;
    // A cube turning under a still cursor changes which face is under it.
    const QPoint cursor = view->mapFromGlobal(QCursor::pos());
    // The cursor's view position is used directly as a scene position, which relies on both
    // sharing an origin and a unit of one pixel. When a sub-plane is topmost, no face matches and
    // all of them lose their hover.
    const QGraphicsItem* under = scene()->itemAt(QPointF(cursor), QTransform());
    for (KydGraphicsPlaneElement* face : mFaces)
        face->setHover(face == under);
}

// These point into the cube, not out of it: each is the direction a camera looks in when it faces
// that plane. The face at x = 0.5 is plane 0 and gives minus the x axis.
Vec3 KydGraphicsOrientation::getPlaneNormal(int planeId) const
{
    switch (planeId) {
    case 0:
        return -mFrame[0];
    case 1:
        return -mFrame[2];
    case 2:
        return mFrame[0];
    case 3:
        return mFrame[2];
    case 4:
        return -mFrame[1];
    case 5:
        return mFrame[1];
    default:
        return Vec3::UNIT_X;
    }
}

// Averages the normals of all the faces that meet at the sub-plane. With an identity frame, plane
// 0 sub 1 is key 1, linked to 37 on face 4, so the result is (-0.71, -0.71, 0), looking at that
// edge diagonally. A sub-plane of -1 gives the face's own normal.
Vec3 KydGraphicsOrientation::getNormal(int planeId, int subPlaneId) const
{
    Vec3 sum = getPlaneNormal(planeId);
    float terms = 1.0f;
    const auto links = subPlaneId >= 0 ? mEdgeAndCornerMap.find(planeId * 8 + subPlaneId) : mEdgeAndCornerMap.end();
    if (links != mEdgeAndCornerMap.end()) {
        for (const int key : links->second) {
            sum += getPlaneNormal(key / 8);
            terms += 1.0f;
        }
    }
    return normalised(sum / terms);
}

// Returns 2 * axis along a reference axis and 2 * axis + 1 against it, -1 for a zero vector and -2
// for anything else. The test compares whole vectors, so v must have unit length to match an axis.
int KydGraphicsOrientation::getAxis(const Vec3& v) const
{
    constexpr float kClose = 0.001f;
    for (int axis = 0; axis < 3; ++axis) {
        if ((v - mReferenceAxes[axis]).Length() < kClose)
            return 2 * axis;
        if ((v + mReferenceAxes[axis]).Length() < kClose)
            return 2 * axis + 1;
    }
    return v.Length() < kClose ? -1 : -2;
}

// Picks, among the four directions along the face's edges, the one that agrees best with v; on a
// tie the earlier candidate stays. On face 4 with an identity frame, v = (0.2, 0.9, -0.8) gives
// minus z, as the part along the normal plays no role.
Vec3 KydGraphicsOrientation::getClosestTangentVector(int planeId, const Vec3& v) const
{
    if (planeId < 0 || planeId > 5)
        return Vec3::UNIT_X;
    const Vec3& t1 = planeId <= 3 ? mFrame[1] : mFrame[0];
    const Vec3& t2 = (planeId == 1 || planeId == 3) ? mFrame[0] : mFrame[2];
    const Vec3 candidates[4] = {t1, -t1, t2, -t2};
    int best = 0;
    for (int i = 1; i < 4; ++i)
        if (candidates[i].Dot(v) > candidates[best].Dot(v))
            best = i;
    return candidates[best];
}

void KydGraphicsOrientation::onPlaneClicked(int planeId, int subPlaneId)
{
    KydNavigationManager* navigation = mApplication ? mApplication->getNavigationManager() : nullptr;
    if (!navigation || !navigation->isControllerEnabled())
        return;
    oxDMRenderer* renderer = mApplication->getDMRenderer();
    ox::oxEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
    const ox::oxCameraNode* node = engine ? engine->getCameraNode() : nullptr;
    const oxDMManager* model = mApplication->getDMManager();
    // Without a camera there is nothing to turn.
    if (!node || !model)
        return;
    const Vec3 cameraUp = node->getLocalUVector();
    const Vec3 d = getNormal(planeId, subPlaneId);
    Vec3 r = d.Cross(model->getReferenceAxe());
    // The length is the sine of the angle between the view and the up axis, so this branch covers
    // everything within about 72 degrees of it. Edges of the top and bottom faces (0.71) and
    // corners (0.82) come here too; side faces and upright edges have length 1 and do not.
    if (r.Length() < 0.95f) {
        // Looking near the up axis: the camera's own up decides the roll,
        // squared to a world axis when it is close to one.
        r = normalised(d.Cross(cameraUp));
        // Example with y up and a click on face 4: d is (0, -1, 0). A camera up of (0.1, 0.2,
        // -0.97) gives r close to (0.99, 0, 0.1), which snaps to +x, and u becomes (0, 0, -1). The
        // limit is just under the cosine of 45 degrees.
        for (const Vec3& axis : {Vec3::UNIT_X, -Vec3::UNIT_X, Vec3::UNIT_Y, -Vec3::UNIT_Y, Vec3::UNIT_Z, -Vec3::UNIT_Z}) {
            if (axis.Dot(r) > 0.707106f) {
                r = axis;
                break;
            }
        }
    } else {
        r.Normalize();
    }
    const Vec3 u = normalised(r.Cross(d));
    const Vec3& centre = navigation->getTargetCoi();
    const float distance = (node->getLocalTranslate() - centre).Length();
    // Placing the camera back along d by the old distance keeps the centre of interest in the
    // middle of the view and the apparent size unchanged.
    navigation->moveToFrame(centre - d * distance, d, u, r, 500);
}

// Turns the model's current frame so that its up axis becomes the inward normal of the chosen
// face, which puts that face at the bottom.
void KydGraphicsOrientation::onPlaneSetAsGround(int planeId)
{
    KydNavigationManager* navigation = mApplication ? mApplication->getNavigationManager() : nullptr;
    oxDMManager* model = mApplication ? mApplication->getDMManager() : nullptr;
    if (!navigation || !navigation->isControllerEnabled() || !model || planeId < 0 || planeId > 5)
        return;
    mGroundPlaneId = planeId;
    // The axes must be refreshed and the turns rebuilt before getAxis is used below, since both
    // are expressed in the model's present reference frame.
    model->getModelReferenceFrame(mReferenceAxes[0], mReferenceAxes[1], mReferenceAxes[2]);
    rebuildQuarterTurns();
    mModelCleared = false;

    Vec3 x, up, z;
    model->getCurrentFrame(x, up, z);
    const Vec3 n = getPlaneNormal(planeId);
    if (n.Dot(up) > 0.99f)
        return;
    Wm4::Matrix3<float> rotation;
    // A quarter turn about up x n takes up onto n. With y up and plane 0, n is -x, the product is
    // +z, getAxis gives 4, and slot 4 is +90 degrees about z, which carries y to -x. A zero
    // product, for the opposite face, gives -1.
    const int quarter = getAxis(up.Cross(n));
    if (quarter >= 0) {
        rotation = mQuarterTurns[quarter];
    } else {
        // The face is the top: turn half way round the reference axis after
        // the up axis. A skew up lies on no reference axis and has no such
        // turn: the ground stays as it is rather than tipping somewhere arbitrary.
        const int upAxis = getAxis(up);
        if (upAxis < 0)
            return;
        // Adding 2 moves on to the next axis, which is perpendicular to up: for +y, code 2, this
        // picks slot 4, and that turn applied twice is 180 degrees about z.
        const int next = (upAxis + 2) % 6;
        rotation = mQuarterTurns[next] * mQuarterTurns[next];
    }
    // The current axes are the columns of the right-hand matrix, so multiplying from the left
    // rotates each of them.
    const Wm4::Matrix3<float> frame = rotation * Wm4::Matrix3<float>(x, up, z, true);
    if (IllustrateData* view = mApplication->editIllustrateData(mApplication->getActiveIllustrateId()))
        view->setReferenceFrame(frame);
}

// Lights the sub-plane together with its partners on the adjoining faces, so an edge or corner
// reacts as one piece. Leaving clears all 48 instead of following the links back.
void KydGraphicsOrientation::onSubPlaneHover(bool hover, int planeId, int subPlaneId)
{
    if (!hover) {
        for (KydGraphicsPlaneElement* element : mSubPlanes)
            element->setHover(false);
        return;
    }
    const int key = planeId * 8 + subPlaneId;
    if (key < 0 || key >= 48)
        return;
    mSubPlanes[key]->setHover(true);
    const auto links = mEdgeAndCornerMap.find(key);
    if (links != mEdgeAndCornerMap.end())
        for (const int linked : links->second)
            mSubPlanes[linked]->setHover(true);
}

QRectF KydGraphicsOrientation::boundingRect() const
{
    return childrenBoundingRect();
}

// Nothing is lost by skipping this while hidden, because setVisible reloads the frame and ground
// when the cube is shown.
void KydGraphicsOrientation::onReferenceAxisChanged()
{
    if (mVisible)
        reloadFrameAndGround();
}

// Also connected to the model's objectSpace signal. The flag is taken back when a face is next set
// as ground.
void KydGraphicsOrientation::onDMManagerCleared()
{
    mModelCleared = true;
}

} // namespace kyd
