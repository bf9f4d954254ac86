#pragma once

// The viewer started in this process with its engine controllers, one view,
// and a model of placed scene nodes built by code (assemblies several
// levels deep), registered with the real model manager as a load does. The
// 3D view takes mouse events as the window system hands them over, with
// the pointer moved along, and frames run one by one.

#include "kydIllustrateFixture.h"

#include "viewer/mainwindow/Q3DWnd.h"
#include "viewer/transformation/TransformationHelper.h"
#include "viewer/transformation/TransformationHistoryWidget.h"
#include "viewer/transformation/TransformationManager.h"

#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/selection/oxDMSelection.h"
#include "kernel/tools/GizmoManager.h"

#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/geometry/oxLine.h"
#include "scenegraph/nodes/oxNode.h"

#include "platform/wm4/Wm4Matrix4.h"

#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QGraphicsView>

#include <cmath>

namespace kyd::test {

// The manager's own registration of a placed node, as the loader uses it.
struct ManagerAccess : oxDMManager {
    using oxDMManager::registerInstance;
};

using Transform = ox::oxGenericTransformation<float>;
using Vec3 = Wm4::Vector3<float>;

inline Transform translation(const Vec3& by)
{
    Transform t;
    t.SetTranslate(by);
    return t;
}

inline Transform rotation(const Vec3& axis, float degrees, const Vec3& by = Vec3::ZERO)
{
    Transform t;
    t.SetRotate(Wm4::Matrix3<float>(axis, degrees * 3.14159265f / 180.0f));
    t.SetTranslate(by);
    return t;
}

inline Transform product(const Transform& a, const Transform& b)
{
    Transform out;
    out.Product(a, b);
    return out;
}

// Largest difference of the homogeneous matrices.
inline float distance(const Transform& a, const Transform& b)
{
    Wm4::Matrix4<float> ma, mb;
    a.GetHomogeneous(ma);
    b.GetHomogeneous(mb);
    float worst = 0.0f;
    for (int i = 0; i < 16; ++i)
        worst = std::max(worst, std::fabs(ma[i / 4][i % 4] - mb[i / 4][i % 4]));
    return worst;
}

class TransformationTest : public IllustrateTest {
protected:
    void SetUp() override
    {
        IllustrateTest::SetUp();
        if (HasFatalFailure())
            return;
        controller->installEngineControllers();
        // Millimetres, as a load of a model in them leaves it.
        app().getDMManager()->setSceneUnits(0.001);
        // A laptop's window rather than the suite's whole screen: every frame
        // of the software rasteriser costs a fraction.
        app().getMainWidget()->showNormal();
        app().getMainWidget()->resize(1200, 800);
        QCoreApplication::processEvents();
        views = setViews({QStringLiteral("Front"), QStringLiteral("Back")});
        manager = controller->getTransformationManager();
        ASSERT_NE(manager, nullptr);
    }

    PluginManager& app() { return application(); }
    IllustrateData& view(size_t index = 0) { return *app().editIllustrateData(views.at(index)); }
    GizmoManager& gizmos() { return *app().getGizmoManager(); }
    ox::oxNode* modelRoot() { return app().getDMRenderer()->getModelRoot(); }
    ox::oxSpatial* spatial(oxDMInstanceId id) { return app().getDMManager()->getInstanceSpatial(id); }
    Transform world(oxDMInstanceId id) { return spatial(id)->getWorldTransform(); }

    // A placed instance below parent (the model root for the null id).
    oxDMInstanceId add(const Vec3& at, oxDMInstanceId parent = oxDMInstanceId())
    {
        oxDMManager& dm = *app().getDMManager();
        ox::oxVariantMapImpl attributes;
        // Children hang under their parent's component: one each.
        const oxDMComponentId component = dm.editDatabase().createComponent(nullptr, false);
        const oxDMInstanceId id = dm.editDatabase().createInstance(component, "", attributes);
        EXPECT_TRUE(dm.editDatabase().addChildInstanceToParent(id, parent));
        auto* node = new ox::oxNode;
        auto* metadata = new RendererMetaData;
        metadata->setInstanceId(id);
        node->setMetadata(metadata);
        node->editLocalTransform(true).SetTranslate(at);
        ox::oxNode* parentNode = parent.id ? static_cast<ox::oxNode*>(spatial(parent)) : modelRoot();
        parentNode->attachChild(node);
        EXPECT_TRUE((dm.*(&ManagerAccess::registerInstance))(node, id));
        node->UpdateGS(true);
        return id;
    }
    void placeModelRoot(const Transform& placement)
    {
        modelRoot()->editLocalTransform(true) = placement;
        modelRoot()->UpdateGS(true);
    }
    void select(const std::vector<oxDMInstanceId>& ids)
    {
        (void)app().editSelection().setSelectionInstances(ids, Qt::NoModifier, false, false);
        ASSERT_EQ(app().getSelection().getInstances(), ids);
    }

    // ---- the real view ----
    Q3DWnd& view3D() { return *app().getMainWidget()->get3DWnd(); }
    void frame(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            QCoreApplication::processEvents();
            controller->onEngineUpdate();
        }
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        const QPoint global = view3D().mapToGlobal(at);
        QCursor::setPos(global);
        QMouseEvent event(type, QPointF(at), QPointF(global), button, held, Qt::NoModifier);
        event.setAccepted(false);
        QCoreApplication::sendEvent(static_cast<QObject*>(view3D().getBackgroundEventHandler()), &event);
    }
    void press(QPoint at) { mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    void moveTo(QPoint at) { mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    void release(QPoint at) { mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }

    QPointF screen(const Vec3& point)
    {
        QPointF out;
        EXPECT_TRUE(app().projectToScreen(point, out));
        return out;
    }
    // A point of the gizmo's own space (unit handles) on the screen.
    QPoint gizmoPoint(const Vec3& local)
    {
        return screen(gizmos().getGizmoNode()->getWorldTransform().ApplyForward(local, true)).toPoint();
    }
    // Selects the instance with the tool on and lets the gizmo settle on it.
    void grab(oxDMInstanceId id)
    {
        manager->setActive(true);
        select({id});
        lookAt(world(id).GetTranslate());
    }
    // The camera framed on a box of 10 units around the point.
    void lookAt(const Vec3& centre)
    {
        ox::oxBoundingVolume volume;
        volume.setCenter(centre);
        (void)volume.setBoxExtent(Vec3(5.0f, 5.0f, 5.0f));
        app().getNavigationManager()->centerCamera(volume);
        frame(2);
        for (int i = 0; i < 100 && app().getNavigationManager()->isMoving(); ++i)
            frame();
        frame();
    }
    // A drag of the X arrow by the pixels given, released or held.
    QPoint dragArrow(QPoint by, bool releaseIt = true)
    {
        const QPoint start = gizmoPoint(Vec3(0.7f, 0.0f, 0.0f));
        press(start);
        frame();
        const int steps = 4;
        for (int i = 1; i <= steps; ++i) {
            moveTo(start + by * i / steps);
            frame();
        }
        if (releaseIt) {
            release(start + by);
            frame(2);
        }
        return start;
    }

    std::vector<IllustrateId> views;
    TransformationManager* manager = nullptr;
};

} // namespace kyd::test
