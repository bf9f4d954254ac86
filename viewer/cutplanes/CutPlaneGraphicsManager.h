#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/cutplanes/CutPlaneObject.h"

#include "scenegraph/engine/oxGenericControllerInterface.h"

#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Vector3.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QGraphicsScene>

#include <map>
#include <vector>

class QGraphicsLineItem;
class QGraphicsPolygonItem;

namespace ox {
class oxCamera;
} // namespace ox

namespace kyd {

class CutPlaneGraphicsElement;
class CutPlaneManager;
class PluginManager;
class ViewerApp;

// Keeps one handle per plane of every cut plane of the active view in the
// 3D view's graphics scene, in step with the cut-plane manager, and lays
// them out once per frame as an engine controller: a square of 95 pixels in
// the plane, centred on its origin and cut back by the other planes of its
// cut plane. While a handle is dragged, guide lines show the direction of
// the move or the axis of the turn.
class KYD_VIEWER_API CutPlaneGraphicsManager : public QObject, public ox::oxGenericControllerInterface {
    Q_OBJECT
public:
    static constexpr float kHandlePixels = 95.0f;

    CutPlaneGraphicsManager(ViewerApp* controller, CutPlaneManager* manager);
    ~CutPlaneGraphicsManager() override;

    void updateController(ox::oxGenericRenderingContext* context) override;
    void clearController() override {}

    // The handles of a cut plane in plane order; empty for an unknown id.
    std::vector<CutPlaneGraphicsElement*> getHandles(CutPlaneId id) const;
    size_t getHandledCutPlaneCount() const { return mHandles.size(); }
    // Green along the normal while moving (both halves), red along the axis
    // while turning (B only).
    QGraphicsLineItem* getGuideLineA() const { return mGuideA; }
    QGraphicsLineItem* getGuideLineB() const { return mGuideB; }
    // At the end of a drag: the view draws no frame while nothing moves, so
    // the next frame update may be long in coming.
    void hideGuideLines();

    // A box is also drawn whole, one outline per face wherever its extents
    // put it, under its handles and deaf to the mouse: the handle of a face
    // cut down by the other planes shows how far they cut, not the box. A
    // square of this half side reaches past every face of the box, and the
    // other planes cut it down to the face that cuts.
    static float BoxFaceReach(const CutPlaneObject& object);
    // The faces' outlines of a box in plane order; empty for another kind.
    std::vector<QGraphicsPolygonItem*> getBoxOutline(CutPlaneId id) const;
    // The world corners of one plane's handle of half side halfSide: the
    // square in the plane cut by the object's other planes, then by the
    // camera's near plane, so that nothing behind the eye is projected.
    static std::vector<Wm4::Vector3<float>> HandleCorners(const CutPlaneObject& object, int planeIndex,
                                                          float halfSide, const ox::oxCamera* camera);

public slots:
    void onCutPlaneObjectCreated(int id, int selectedId);
    void onCutPlaneObjectRemoved(int id, int selectedId);
    void onCutPlaneSelectedIdChanged();
    void onCutPlanesChanged();

private:
    PluginManager* application() const;
    // The 3D view's scene, once the view exists; the guide lines join it
    // then.
    QGraphicsScene* scene();
    void createHandles(CutPlaneId id);
    void clearHandles();
    void updateHandles(const CutPlaneObject* object, const ox::oxCamera* camera, int viewportHeight,
                       const std::vector<CutPlaneGraphicsElement*>& handles);
    void updateBoxOutline(const CutPlaneObject* object, const ox::oxCamera* camera,
                          const std::vector<QGraphicsPolygonItem*>& faces);
    void updateGuideLines(const CutPlaneObject& object, const CutPlaneGraphicsElement& handle,
                          const Wm4::Matrix3<float>& rotation);

    ViewerApp* mController;
    CutPlaneManager* mManager;
    // The scene deletes its items when it goes first.
    QPointer<QGraphicsScene> mScene;
    std::map<CutPlaneId, std::vector<CutPlaneGraphicsElement*>> mHandles;
    std::map<CutPlaneId, std::vector<QGraphicsPolygonItem*>> mBoxOutlines;
    QGraphicsLineItem* mGuideA = nullptr;
    QGraphicsLineItem* mGuideB = nullptr;
};

} // namespace kyd
