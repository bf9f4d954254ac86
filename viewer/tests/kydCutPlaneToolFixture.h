/*
 * Plays the cut-plane tool from the user's side: boxes go into the model, panel buttons are
 * clicked by object name, and mouse events go to the 3D view's viewport. SetUp activates the tool
 * and stores the managers and the panel that the helpers then use. To aim at something in the
 * scene, a test fixes the camera with setCamera, has the handles laid out by frame, and turns a
 * world point into a mouse position with project.
 */
#pragma once

// The viewer started as the program starts it, with one illustrate view,
// the cut-plane tool active, a model of boxes placed by code, and helpers
// that drive the tool's panel and the handles over the 3D view.

#include "kydGuiFixture.h"
#include "kydIllustrateFixture.h"

#include "viewer/cutplanes/CutPlaneGraphicsElement.h"
#include "viewer/cutplanes/CutPlaneGraphicsManager.h"
#include "viewer/cutplanes/CutPlaneParameters.h"
#include "viewer/illustrate/IllustrateToolInterface.h"
#include "viewer/illustrate/IllustrateToolType.h"
#include "viewer/mainwindow/MainWidget.h"
#include "viewer/mainwindow/Q3DWnd.h"

#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/document/kydProject.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/selection/oxDMSelection.h"

#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxGenericRenderingContext.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/nodes/oxNode.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGraphicsView>

#include <string>
#include <vector>

namespace kyd::test {

// Makes registerInstance callable from box(), which reaches it through a cast of the application's
// own model manager. No object of this type is created here.
class CutPlaneToolModelAccess : public oxDMManager {
public:
    using oxDMManager::registerInstance;
};

class CutPlaneToolTest : public IllustrateTest {
protected:
    void SetUp() override
    {
        IllustrateTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so it has to be
        // checked for before the controller is used.
        if (HasFatalFailure())
            return;
        views = setViews({QStringLiteral("First"), QStringLiteral("Second")});
        planes = controller->getCutPlaneManager();
        handles = controller->getCutPlaneGraphicsManager();
        ASSERT_NE(planes, nullptr);
        ASSERT_NE(handles, nullptr);
        // The tool is activated before its panel is fetched, and the cut-plane manager is expected
        // to be active as a result, which the last assertion checks.
        toolBar().setActiveTool(IllustrateToolCutPlane);
        panel = qobject_cast<CutPlaneParameters*>(toolBar().getTool(IllustrateToolCutPlane)->getWidget());
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(planes->isActive());
        // Asks for a fixed size, as setCamera takes its aspect ratio from the view; the pending
        // events are then handled before the test begins.
        view().resize(800, 600);
        QApplication::processEvents();
    }

    PluginManager& app() { return application(); }
    Q3DWnd& view() { return *app().getMainWidget()->get3DWnd(); }
    ox::oxEngineInterface& engine() { return *app().getDMRenderer()->getEngine(); }

    // A leaf instance with a box bound of the given half size.
    oxDMInstanceId box(const Wm4::Vector3<float>& center, float half = 1.0f)
    {
        return box(center, Wm4::Vector3<float>(half, half, half));
    }
    oxDMInstanceId box(const Wm4::Vector3<float>& center, const Wm4::Vector3<float>& half)
    {
        // A box exists in three places tied together by one id: a component and instance in the
        // database, a scene node under the model root, and the model manager's registration of
        // that node.
        oxDMManager& model = *app().getDMManager();
        oxDMDatabase& database = model.editDatabase();
        const oxDMComponentId component = database.createComponent(nullptr, false);
        ox::oxVariantMapImpl attributes;
        const oxDMInstanceId id = database.createInstance(component, "", attributes);
        EXPECT_TRUE(database.addChildInstanceToParent(id, oxDMInstanceId()));
        auto* node = new ox::oxNode;
        auto* metadata = new RendererMetaData;
        metadata->setInstanceId(id);
        node->setMetadata(metadata);
        ox::oxBoundingVolume bound;
        bound.setCenter(center);
        (void)bound.setBoxExtent(half);
        // The node has no geometry, so its extent is just this bound: center (5, 0, 0) with half
        // size 1 spans 4 to 6 in x.
        node->setWorldBound(bound);
        app().getDMRenderer()->getModelRoot()->attachChild(node);
        EXPECT_TRUE(static_cast<CutPlaneToolModelAccess&>(model).registerInstance(node, id));
        return id;
    }
    void select(const std::vector<oxDMInstanceId>& ids)
    {
        (void)app().editSelection().setSelectionInstances(ids, Qt::NoModifier, false, false);
        // A failed ASSERT leaves only this helper; the calling test runs on with the failure
        // recorded.
        ASSERT_EQ(app().getSelection().getInstances().size(), ids.size());
    }

    template <class Widget = QWidget>
    Widget* child(const char* name) const
    {
        // Searches the panel at any depth and matches class as well as name, so a widget of
        // another class counts as missing. A miss is recorded but doesn't stop the test, and null
        // is returned.
        auto* widget = panel->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void click(const char* name) { child<QAbstractButton>(name)->click(); }
    // Creates through the type chooser; 0 when nothing was made.
    CutPlaneId create(const char* button)
    {
        // The list is compared right after the click, so the type choice must be finished by the
        // time click() returns.
        const size_t before = planes->getCutPlaneObjects()->size();
        click(button);
        return planes->getCutPlaneObjects()->size() > before ? planes->getCutPlaneObjects()->back()->getId() : 0;
    }
    const CutPlaneObject& object(CutPlaneId id) const { return *planes->getCutPlaneObject(id); }

    // The camera at eye looking along direction, perspective (vertical field
    // of view in degrees) or orthographic (half height of the view volume).
    void setCamera(const Wm4::Vector3<float>& eye, Wm4::Vector3<float> direction, bool perspective, float size)
    {
        direction.Normalize();
        // Y can't serve as the up vector when looking nearly along it, since the cross product
        // below would shrink towards zero. Looking straight down, (0, -1, 0) starts from Z and
        // gives right (-1, 0, 0) and up (0, 0, 1). The direction itself must not be zero.
        Wm4::Vector3<float> up = std::fabs(direction.Y()) > 0.9f ? Wm4::Vector3<float>::UNIT_Z
                                                                  : Wm4::Vector3<float>::UNIT_Y;
        Wm4::Vector3<float> right = direction.Cross(up);
        right.Normalize();
        // Both factors are unit length and perpendicular, so this up vector needs no normalizing.
        up = right.Cross(direction);
        engine().setCameraFrame(eye, direction, up, right, false, true);
        ox::oxCamera* camera = engine().getCameraNode()->editCamera(true, true);
        camera->SetFrame(eye, direction, up, right);
        camera->setPerspective(perspective);
        // Converted before dividing: 800 by 600 gives 1.33, where integer division would give 1.
        const float aspect = float(view().width()) / float(view().height());
        if (perspective) {
            camera->SetFrustum(size, aspect, 0.1f, 1000.0f);
        } else {
            // With size 5 and an aspect of 1.33, the volume reaches about 6.67 to either side and
            // 5 up and down. In both projections, the depth range is 0.1 to 1000.
            camera->SetFrustum(-size * aspect, size * aspect, -size, size, 0.1f, 1000.0f);
        }
        // Comes last because the matrices depend on both the frame and the frustum set above.
        camera->updateMatrices();
    }
    const ox::oxCamera& camera() { return *engine().getCamera(); }
    // One frame of the handle layout, as the engine runs it.
    void frame()
    {
        ox::oxGenericRenderingContext context;
        context.mEngine = &engine();
        handles->updateController(&context);
    }
    CutPlaneGraphicsElement& handle(CutPlaneId id, size_t k = 0)
    {
        const std::vector<CutPlaneGraphicsElement*> list = handles->getHandles(id);
        // The check only records a bad index; at() then throws, which ends the test instead of
        // reading past the list.
        EXPECT_LT(k, list.size());
        return *list.at(k);
    }
    QPointF project(const Wm4::Vector3<float>& point)
    {
        QPointF out;
        (void)view().projectToScreen(&camera(), point, out);
        return out;
    }

    // Mouse events on the 3D view's viewport, as the window system sends them.
    void mouse(QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* viewport = view().viewport();
        // button is the one that changed and buttons those held afterwards: Left and Left for a
        // press, none and Left for a move, Left and none for a release. sendEvent delivers at
        // once, so the effects can be checked on return.
        QMouseEvent event(type, at, viewport->mapToGlobal(at.toPoint()), button, buttons, modifiers);
        QApplication::sendEvent(viewport, &event);
    }
    void hover(const QPointF& at) { mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
    // Hover, press, moves in steps, release: one drag of the left button.
    void drag(const std::vector<QPointF>& path, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The path needs at least one point. For a, b, c the view gets a hover and press at a,
        // moves to b and c, and a release at c; a single point makes a plain click. The hover
        // carries no modifiers.
        hover(path.front());
        mouse(QEvent::MouseButtonPress, path.front(), Qt::LeftButton, Qt::LeftButton, modifiers);
        for (size_t i = 1; i < path.size(); ++i)
            mouse(QEvent::MouseMove, path[i], Qt::NoButton, Qt::LeftButton, modifiers);
        mouse(QEvent::MouseButtonRelease, path.back(), Qt::LeftButton, Qt::NoButton, modifiers);
    }

    std::vector<IllustrateId> views;
    // Borrowed from the controller and the tool bar, and null until SetUp has fetched them.
    CutPlaneManager* planes = nullptr;
    CutPlaneGraphicsManager* handles = nullptr;
    CutPlaneParameters* panel = nullptr;
};

} // namespace kyd::test
