/*
 * Checks the orientation cube drawn over the view: how its regions link, which faces lie in front,
 * and what clicks and hovering do. Mouse and hover events are sent to the cube's elements through
 * the scene. Left clicks start a camera move that frame() carries to its end, while right clicks
 * change the reference frame of the active view, which the fixture passes on to the model manager.
 * In the other direction the cube follows the main camera and the manager's frame, and several
 * tests change only those and then read the cube.
 */
#include "kernel/navigation/KydLaserSightMode.h"
#include "kernel/overlays/KydGraphicsOrientation.h"
#include "kernel/overlays/KydGraphicsPlaneElement.h"
#include "kernel/tests/navigation/kydNavigationFixture.h"

#include <QtCore/QSignalBlocker>
#include <QtGui/QCursor>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QGraphicsLineItem>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QGraphicsSceneHoverEvent>
#include <QtWidgets/QGraphicsSceneMouseEvent>

#include <set>

namespace kyd::test {
namespace {

using MoveDelta = ox::oxGenericCameraController::MoveDelta;

// The navigation fixture with the overlays in the view's scene. The model
// reference frame is the default (X, Z, -Y): cube y runs along world Z, so
// face 5 (normal +Z) is the ground and face 4 the top; the camera looks at
// face 1 (world -Y side).
class OrientationCube : public NavigationFixture {
protected:
    void SetUp() override
    {
        // Set before the base set-up, so the view already has its scene when the navigation is
        // initialised.
        view.setScene(&scene);
        // The frames a started application has.
        app.manager().clearDMManager();
        NavigationFixture::SetUp();
        illustrate = &app.addActiveView(1);
        // The application hands the active view's frame to the model manager.
        QObject::connect(illustrate, &IllustrateData::referenceFrameChanged, illustrate,
                         [this](const Wm4::Matrix3<float>& frame) {
                             app.manager().setReferenceFrame(frame.GetColumn(0), frame.GetColumn(1),
                                                             frame.GetColumn(2), false);
                         });
        // Set on the active view, so that the connection above passes it on and both hold the same
        // frame. The last argument makes the three vectors columns, matching the GetColumn()
        // calls.
        illustrate->setReferenceFrame(Wm4::Matrix3<float>(Vec3::UNIT_X, Vec3::UNIT_Z, -Vec3::UNIT_Y, true));
        navigation->onResize(800, 600);
    }

    KydGraphicsOrientation& cube() { return *navigation->getGraphicsOrientationWidget(); }

    // A press at the element's first corner and a release `drag` further.
    void click(KydGraphicsPlaneElement& element, Qt::MouseButton button, QPointF drag = QPointF())
    {
        const QPointF at = element.polygon().isEmpty() ? QPointF() : element.polygon().front();
        QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
        press.setPos(at);
        press.setButton(button);
        press.setButtons(button);
        scene.sendEvent(&element, &press);
        QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
        release.setPos(at + drag);
        release.setButton(button);
        scene.sendEvent(&element, &release);
    }

    void hover(KydGraphicsPlaneElement& element, bool enter)
    {
        QGraphicsSceneHoverEvent event(enter ? QEvent::GraphicsSceneHoverEnter : QEvent::GraphicsSceneHoverLeave);
        scene.sendEvent(&element, &event);
    }

    void finishMove()
    {
        // Stops after a second of frame time, so a move that never ends fails the caller's checks
        // instead of hanging the run.
        for (int i = 0; i < 10 && navigation->isMoving(); ++i)
            frame(100);
    }

    std::set<int> hoveredKeys()
    {
        std::set<int> keys;
        // A key is face * 8 + region, so six faces with eight regions each give 0 to 47.
        for (int key = 0; key < 48; ++key)
            if (cube().getSubPlane(key)->isHovered())
                keys.insert(key);
        return keys;
    }

    void expectOverlayFollows(const char* what)
    {
        // The overlay camera shares the main camera's direction and up but not its place: it stays
        // 2 units from the origin, looking at it. For direction +Y it sits at (0, -2, 0).
        expectNear(cube().getCamera().GetDVector(), direction(), 1e-5f, what);
        expectNear(cube().getCamera().GetUVector(), up(), 1e-5f, what);
        expectNear(cube().getCamera().GetLocation(), direction() * -2.0f, 1e-5f, what);
    }

    QGraphicsScene scene;
    IllustrateData* illustrate = nullptr;
};

TEST_F(OrientationCube, EdgeAndCornerMapLinksTheRegionsThatMeet)
{
    const std::map<int, std::vector<int>>& links = cube().getEdgeAndCornerMap();
    ASSERT_EQ(links.size(), 48u);
    // Even regions are corners, odd ones edges. Key 1 is region 1 of face 0, and 37 is region 5 of
    // face 4. Corner 0 meets region 6 of face 4 (38) and region 2 of face 3 (26).
    EXPECT_EQ(links.at(1), std::vector<int>{37});
    EXPECT_EQ(links.at(37), std::vector<int>{1});
    EXPECT_EQ(links.at(0), (std::vector<int>{38, 26}));
    EXPECT_EQ(links.at(38), (std::vector<int>{0, 26}));
    for (const auto& [key, linked] : links) {
        EXPECT_EQ(linked.size(), key % 2 == 1 ? 1u : 2u) << "key " << key << ": edges pair, corners triple";
        for (const int other : linked) {
            EXPECT_NE(other / 8, key / 8) << "key " << key << " links its own face";
            // Links must run both ways, or an edge would light up from one of its faces and not
            // from the other.
            const std::vector<int>& back = links.at(other);
            EXPECT_NE(std::find(back.begin(), back.end(), key), back.end()) << key << " <-> " << other;
            // Regions on one cube corner start at that corner; on one edge
            // they share the two points on it.
            const QPolygonF& mine = cube().getSubPlane(key)->polygon();
            const QPolygonF& theirs = cube().getSubPlane(other)->polygon();
            const auto near = [](const QPointF& a, const QPointF& b) { return QLineF(a, b).length() < 1e-3; };
            if (key % 2 == 0) {
                EXPECT_TRUE(near(mine[0], theirs[0])) << key << " and " << other;
            } else {
                // Two faces may list the points of their shared edge in opposite orders, so both
                // orders are accepted.
                const bool same = (near(mine[0], theirs[0]) && near(mine[1], theirs[1])) ||
                                  (near(mine[0], theirs[1]) && near(mine[1], theirs[0]));
                EXPECT_TRUE(same) << key << " and " << other;
            }
        }
    }
}

TEST_F(OrientationCube, NormalsLookFromTheRegionTowardsTheCentre)
{
    struct Row {
        const char* name;
        int plane;
        int subPlane;
        Vec3 normal;
    };
    const float s2 = 1.0f / std::sqrt(2.0f), s3 = 1.0f / std::sqrt(3.0f);
    // The normals point into the cube. An edge has the normalised sum of its two face normals: -X
    // and -Z give (-s2, 0, -s2). A corner adds a third face, so keys 0 and 38, on the same corner,
    // agree. Face number 7 does not exist and gives +X.
    for (const Row& row : {Row{"face x+", 0, -1, -Vec3::UNIT_X}, Row{"face z+", 1, -1, Vec3::UNIT_Y},
                           Row{"face x-", 2, -1, Vec3::UNIT_X}, Row{"face z-", 3, -1, -Vec3::UNIT_Y},
                           Row{"top", 4, -1, -Vec3::UNIT_Z}, Row{"ground", 5, -1, Vec3::UNIT_Z},
                           Row{"outside the cube", 7, -1, Vec3::UNIT_X},
                           Row{"edge strip 1 with 37", 0, 1, Vec3(-s2, 0, -s2)},
                           Row{"corner 0 with 38 and 26", 0, 0, Vec3(-s3, -s3, -s3)},
                           Row{"corner 38 with 0 and 26", 4, 6, Vec3(-s3, -s3, -s3)}}) {
        const Vec3 normal = row.subPlane < 0 ? cube().getPlaneNormal(row.plane)
                                             : cube().getNormal(row.plane, row.subPlane);
        // Region -1 stands for the whole face, so both calls must agree. The row outside the cube
        // is checked through getPlaneNormal() only.
        if (row.subPlane < 0 && row.plane < 6)
            expectNear(cube().getNormal(row.plane, -1), row.normal, 1e-6f, row.name);
        expectNear(normal, row.normal, 1e-6f, row.name);
    }
}

TEST_F(OrientationCube, TheGroundSquareLiesUnderTheCube)
{
    struct Row {
        const char* name;
        Vec3 up;
        bool shown;
        float level;
    };
    const Vec3 skew = Vec3(0.0f, 0.6f, 0.8f);
    // Levels are in cube coordinates, where y is world Z. The cube reaches 0.5 from its centre, so
    // the square lies 0.15 beyond the face and, reaching 0.75, sticks out 0.25 on each side. An up
    // along no cube axis hides the lines, and the points are then not checked.
    for (const Row& row : {Row{"up +Y: under face 5", Vec3::UNIT_Z, true, -0.65f},
                           Row{"up -Y: over face 4", -Vec3::UNIT_Z, true, 0.65f}, Row{"skew", skew, false, 0.0f}}) {
        app.manager().setReferenceFrame(Vec3::UNIT_X, row.up, Vec3::UNIT_X.Cross(row.up), false);
        for (int line = 0; line < 6; ++line)
            EXPECT_EQ(cube().getPlaneLine(line)->isVisible(), row.shown) << "case " << row.name << " line " << line;
        if (!row.shown)
            continue;
        for (const Vec3& p : cube().getGroundPlanePoints()) {
            EXPECT_FLOAT_EQ(p.Y(), row.level) << "case " << row.name;
            EXPECT_FLOAT_EQ(std::fabs(p.X()), 0.75f) << "case " << row.name;
            EXPECT_FLOAT_EQ(std::fabs(p.Z()), 0.75f) << "case " << row.name;
        }
    }
}

TEST_F(OrientationCube, FacesTurnedAwayGoBehindTheGroundLines)
{
    struct Row {
        const char* name;
        Vec3 direction;
        std::set<int> front;
    };
    // A face is in front when the overlay camera, 2 units back, is beyond its plane; facing it at
    // a slant is not enough. From above, the camera is at about (-0.20, -0.39, 1.95), which is
    // short of face 1 at y = -0.5, so only the top at z = 0.5 counts.
    for (const Row& row : {Row{"head on", Vec3::UNIT_Y, {1}}, Row{"from a corner", Vec3(1, 1, 1), {1, 2, 5}},
                           Row{"from above", Vec3(0.1f, 0.2f, -1.0f), {4}}}) {
        Vec3 d = row.direction;
        d.Normalize();
        // World Z less its part along the view gives an up at right angles to it. Normalize()
        // returns the old length, so a nearly vertical view, where little is left, would take +Y
        // instead.
        Vec3 u = Vec3::UNIT_Z - d * d.Dot(Vec3::UNIT_Z);
        if (u.Normalize() < 1e-3f)
            u = Vec3::UNIT_Y;
        cube().setCameraOrientation(d, u, d.Cross(u));
        // The drawing order from back to front is: regions of hidden faces at -2, those faces at
        // -1, the ground lines at 0, front faces at 1 and their regions at 2.
        for (int plane = 0; plane < 6; ++plane) {
            const bool front = row.front.count(plane) > 0;
            EXPECT_EQ(cube().getFace(plane)->zValue(), front ? 1.0 : -1.0) << "case " << row.name << " face " << plane;
            for (int sub = 0; sub < 8; ++sub)
                EXPECT_EQ(cube().getSubPlane(plane * 8 + sub)->zValue(), front ? 2.0 : -2.0)
                    << "case " << row.name << " key " << plane * 8 + sub;
        }
        for (int line = 0; line < 6; ++line)
            EXPECT_EQ(cube().getPlaneLine(line)->zValue(), 0.0) << "case " << row.name;
    }
}

TEST_F(OrientationCube, LeftClicksLookFromTheRegionAtTheSameDistance)
{
    struct Row {
        const char* name;
        int plane;
        int subPlane;
        Vec3 cameraUp;
        Vec3 direction;
        // Zero where the right vector is not checked.
        Vec3 right;
    };
    const float s2 = 1.0f / std::sqrt(2.0f), s3 = 1.0f / std::sqrt(3.0f);
    const Vec3 skewUp = Vec3(0.2f, 0.3f, 1.0f);
    const Vec3 centre(1.0f, 2.0f, 3.0f);
    for (const Row& row : {
             // Face 0 is on the +X side, so the camera ends up looking along -X. From (0, -10, 0)
             // the distance to the centre (1, 2, 3) is sqrt(154), about 12.41, so it stops near
             // (13.41, 2, 3).
             Row{"side face: right across the reference up", 0, -1, Vec3::UNIT_Z, -Vec3::UNIT_X, Vec3::UNIT_Y},
             Row{"vertical edge", 0, 7, Vec3::UNIT_Z, Vec3(-s2, -s2, 0), Vec3(-s2, s2, 0)},
             Row{"edge with the top", 0, 1, Vec3::UNIT_Z, Vec3(-s2, 0, -s2), Vec3::ZERO},
             Row{"corner", 0, 0, Vec3::UNIT_Z, Vec3(-s3, -s3, -s3), Vec3::ZERO},
             Row{"top: camera up snapped to +X", 4, -1, skewUp, -Vec3::UNIT_Z, Vec3::UNIT_X},
             Row{"ground: camera up snapped to -X", 5, -1, skewUp, Vec3::UNIT_Z, -Vec3::UNIT_X},
         }) {
        Vec3 cameraUp = row.cameraUp;
        cameraUp.Normalize();
        // The starting view only has to be at right angles to the up: +Y for the rows with up +Z,
        // otherwise +X less its part along the up. The camera is placed again for each row because
        // the previous click moved it.
        Vec3 look = std::fabs(cameraUp.X()) < 1e-6f ? Vec3::UNIT_Y : Vec3::UNIT_X - cameraUp * cameraUp.X();
        look.Normalize();
        placeCamera(Vec3(0.0f, -10.0f, 0.0f), look, cameraUp);
        mode().setTargetCOI(centre);
        const float distance = (location() - centre).Length();

        click(row.subPlane < 0 ? *cube().getFace(row.plane) : *cube().getSubPlane(row.plane * 8 + row.subPlane),
              Qt::LeftButton);
        ASSERT_TRUE(navigation->isMoving()) << "case " << row.name;
        finishMove();
        expectNear(direction(), row.direction, 1e-5f, row.name);
        expectNear(location(), centre - row.direction * distance, 1e-3f, row.name);
        EXPECT_NEAR(up().Dot(direction()), 0.0f, 1e-5f) << "case " << row.name;
        if (row.right != Vec3::ZERO)
            expectNear(right(), row.right, 1e-5f, row.name);
    }
}

TEST_F(OrientationCube, DragsAndOtherButtonsAreNoClicks)
{
    struct Row {
        const char* name;
        Qt::MouseButton button;
        QPointF drag;
        bool clicks;
    };
    // The drag is measured as the sum of both axes, not as a straight line: (2, 1) counts 3 and is
    // a click, (2, 2) counts 4 and is a drag although its straight length is only about 2.83.
    for (const Row& row : {Row{"still", Qt::LeftButton, QPointF(), true},
                           Row{"3 px is still a click", Qt::LeftButton, QPointF(2, 1), true},
                           Row{"4 px is a drag", Qt::LeftButton, QPointF(2, 2), false},
                           Row{"middle", Qt::MiddleButton, QPointF(), false}}) {
        // Ends the move begun by the previous row, so that isMoving() tells of this click alone.
        navigation->clearController();
        click(*cube().getFace(0), row.button, row.drag);
        EXPECT_EQ(navigation->isMoving(), row.clicks) << "case " << row.name;
    }
    navigation->clearController();
    navigation->setNavigationEnabled(false);
    click(*cube().getFace(0), Qt::LeftButton);
    EXPECT_FALSE(navigation->isMoving()) << "navigation disabled";
}

TEST_F(OrientationCube, RightClicksTurnTheGroundByWholeQuarterTurns)
{
    struct Row {
        const char* name;
        Vec3 up;
        int plane;
        bool changes;
        Vec3 newUp;
        Vec3 newFirst;
    };
    const Vec3 skew = Vec3(0.0f, 0.6f, 0.8f);
    // The clicked face becomes the ground, so its inward normal becomes the new up: face 0 gives
    // -X, face 4 gives -Z. Face 5 is the ground already. With a skew up nothing turns, not even
    // for face 0, whose normal is at a right angle to that up.
    for (const Row& row : {Row{"side face: quarter turn", Vec3::UNIT_Z, 0, true, -Vec3::UNIT_X, Vec3::UNIT_Z},
                           Row{"top face: half turn about the next axis", Vec3::UNIT_Z, 4, true, -Vec3::UNIT_Z,
                               -Vec3::UNIT_X},
                           Row{"ground face", Vec3::UNIT_Z, 5, false, {}, {}},
                           Row{"skew up, side face", skew, 0, false, {}, {}},
                           Row{"skew up, top face", skew, 4, false, {}, {}},
                           Row{"skew up, face across", skew, 3, false, {}, {}}}) {
        illustrate->setReferenceFrame(Wm4::Matrix3<float>(Vec3::UNIT_X, row.up, Vec3::UNIT_X.Cross(row.up), true));
        // Created after the frame is reset for the row, so the reset is not counted.
        QSignalSpy changed(illustrate, &IllustrateData::referenceFrameChanged);
        click(*cube().getFace(row.plane), Qt::RightButton);
        // The clicked face is recorded even in the rows where the frame stays as it was.
        EXPECT_EQ(cube().getCurrentGroundPlaneId(), row.plane) << "case " << row.name;
        ASSERT_EQ(changed.count(), row.changes ? 1 : 0) << "case " << row.name;
        if (!row.changes) {
            expectNear(app.manager().getReferenceAxe(), row.up, 1e-6f, row.name);
            continue;
        }
        const Wm4::Matrix3<float>& frame = illustrate->getReferenceFrame();
        expectNear(frame.GetColumn(1), row.newUp, 1e-5f, row.name);
        expectNear(frame.GetColumn(0), row.newFirst, 1e-5f, row.name);
        expectNear(app.manager().getReferenceAxe(), row.newUp, 1e-5f, row.name);
        EXPECT_FALSE(cube().isModelCleared());
    }
}

TEST_F(OrientationCube, HoveringAStripLightsItsEdgeAcrossFaces)
{
    hover(*cube().getSubPlane(1), true);
    EXPECT_EQ(hoveredKeys(), (std::set<int>{1, 37}));
    EXPECT_EQ(cube().getSubPlane(37)->brush().color(), QColor(Qt::white));
    // Entering a second region without leaving the first adds its links and keeps the old ones
    // lit.
    hover(*cube().getSubPlane(0), true);
    EXPECT_EQ(hoveredKeys(), (std::set<int>{0, 1, 26, 37, 38}));
    hover(*cube().getSubPlane(47), false);
    EXPECT_EQ(hoveredKeys(), std::set<int>{}) << "leaving any strip clears all";
    EXPECT_EQ(cube().getSubPlane(37)->brush().style(), Qt::NoBrush);

    hover(*cube().getFace(2), true);
    EXPECT_TRUE(cube().getFace(2)->isHovered());
    EXPECT_EQ(cube().getFace(2)->pen().color(), QColor(Qt::white));
    hover(*cube().getFace(2), false);
    EXPECT_EQ(cube().getFace(2)->pen().color(), QColor(0, 0, 0, 92));
}

TEST_F(OrientationCube, PlacedInTheCornerAndTurnedWithTheCamera)
{
    EXPECT_EQ(cube().getPosition(), QPoint(710, 509));
    // Face 1 is seen head on: its centre projects onto the anchor.
    const QPointF centre = cube().getFace(1)->polygon().boundingRect().center();
    EXPECT_NEAR(centre.x(), 710.0, 1e-3);
    EXPECT_NEAR(centre.y(), 509.0, 1e-3);
    // The near face is magnified by 2 / 1.5: a unit length is 36 pixels at the distance of the
    // cube's centre and 48 on this face.
    EXPECT_NEAR(cube().getFace(1)->polygon().boundingRect().width(), 36.0 * 4.0 / 3.0, 1e-2)
        << "a unit face 1.5 from a camera 2 from the centre";

    MoveDelta orbit;
    orbit[3] = 0.1f;
    ASSERT_TRUE(mode().setDeltaInputs(orbit));
    // The cube itself is not called: updating the camera's node has to be enough to bring it
    // along.
    node->UpdateWorldData();
    expectOverlayFollows("orbit");

    navigation->setCurrentCouple("LaserSight");
    MoveDelta look;
    look[3] = 0.2f;
    look[4] = -0.1f;
    ASSERT_TRUE(navigation->getLaserSightMode()->setDeltaInputs(look));
    node->UpdateWorldData();
    expectOverlayFollows("look");
    navigation->setCurrentCouple("ArcBall");

    // A move of 500 ms in steps of 70 ms takes about eight frames. The overlay is checked after
    // each one, so a cube that caught up only at the end would fail.
    navigation->moveToFrame(Vec3(10.0f, 5.0f, 3.0f), Vec3::ZERO, 500);
    for (int i = 0; navigation->isMoving() && i < 20; ++i) {
        frame(70);
        expectOverlayFollows(("move frame " + std::to_string(i)).c_str());
    }
}

TEST_F(OrientationCube, TheFaceUnderAStillCursorLightsAsTheCubeTurns)
{
    // The centre of face 1, seen head on, is no corner or edge region.
    QCursor::setPos(view.mapToGlobal(QPoint(710, 509)));
    // No hover event is sent; the face is found from the cursor's position when the positions are
    // updated.
    cube().updatePositions();
    for (int plane = 0; plane < 6; ++plane)
        EXPECT_EQ(cube().getFace(plane)->isHovered(), plane == 1) << "face " << plane;

    // Turned to look down, the top face is under the cursor instead.
    cube().setCameraOrientation(-Vec3::UNIT_Z, Vec3::UNIT_Y, Vec3::UNIT_X);
    // Turning the cube is enough to move the hover: the cursor has not moved and updatePositions()
    // is not called.
    for (int plane = 0; plane < 6; ++plane)
        EXPECT_EQ(cube().getFace(plane)->isHovered(), plane == 4) << "face " << plane;

    QCursor::setPos(view.mapToGlobal(QPoint(10, 10)));
    cube().updatePositions();
    EXPECT_FALSE(cube().getFace(4)->isHovered());
}

TEST_F(OrientationCube, ShowingTwiceReloadsOnce)
{
    cube().setVisible(false);
    EXPECT_FALSE(cube().getFace(0)->isVisible());
    EXPECT_FALSE(cube().getPlaneLine(0)->isVisible());
    EXPECT_TRUE(cube().scene() == &scene) << "the item itself stays";
    // The new up is -Z, which puts the ground at 0.65, but the old -0.65 has to stay until the
    // cube is shown.
    app.manager().setReferenceFrame(Vec3::UNIT_X, -Vec3::UNIT_Z, Vec3::UNIT_Y, false);
    EXPECT_FLOAT_EQ(cube().getGroundPlanePoints()[0].Y(), -0.65f) << "hidden: the ground waits";

    cube().setVisible(true);
    EXPECT_TRUE(cube().getSubPlane(47)->isVisible());
    EXPECT_FLOAT_EQ(cube().getGroundPlanePoints()[0].Y(), 0.65f) << "showing reloads the ground";
    {
        // With the manager's signals blocked, the cube is not told that up is +Z again. A reload
        // would give -0.65, so the 0.65 read below shows that showing a visible cube loads
        // nothing. The inner scope lifts the block before that call.
        const QSignalBlocker quiet(&app.manager());
        app.manager().setReferenceFrame(Vec3::UNIT_X, Vec3::UNIT_Z, -Vec3::UNIT_Y, false);
    }
    cube().setVisible(true);
    EXPECT_FLOAT_EQ(cube().getGroundPlanePoints()[0].Y(), 0.65f) << "already shown: nothing reloads";
}

} // namespace
} // namespace kyd::test
