#pragma once

#include "glview/oxGlViewApi.h"

#include "glview/annotation/oxAnnotationItems.h"

#include "scenegraph/annotation/oxAnnotationRendererInterface.h"
#include "scenegraph/engine/oxGenericControllerInterface.h"

#include <QtCore/QString>
#include <QtGui/QPixmap>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QGraphicsScene;
class QGraphicsView;

namespace ox {

// Shows a scene's 3D annotations as Qt items in the scene of a view laid over
// the 3D view. Items are made once per view instance; each frame the engine's
// update projects, scales, hides and colours them for the current camera.
// Destroy it before the view's scene.
class OX_GLVIEW_API oxQtAnnotationRenderer : public oxGenericControllerInterface,
                                             public oxAnnotationRendererInterface {
public:
    enum ProjectionPolicy { ClampAndMirrorBehind = 0, ClampInFront = 1, NoClamping = 2 };
    enum ProjectionResult { NotProjected = 0, ProjectedOnBorder = 1, ProjectedInside = 2 };

    // Item data key holding the annotation instance id on every item.
    static constexpr int kAnnotationIdKey = 1025;
    // The leader-symbol sheet, beside the program, not in the working folder.
    static QString LeaderShapePath();

    oxQtAnnotationRenderer(QGraphicsView* view, oxPointer<oxNode> root, float zValue);
    ~oxQtAnnotationRenderer() override;

    MyQGraphicsNodeItem* getRootItem() const;

    // Reference-counted: each get is balanced by a release.
    void getPixmap(const std::string& rasterName, QPixmap& out);
    void releasePixmap(const std::string& rasterName);
    // Cached raster names and their counts, for tests.
    int pixmapCount(const std::string& rasterName) const;
    // The 24 x 24 symbol of a leader end type; null when there is none.
    QPixmap getEndSymbol(int endType) const;

    static ProjectionResult ProjectPointToScreen(const Wm4::Vector3<float>& point,
                                                 const Wm4::Matrix4<float>& viewProjection, int width, int height,
                                                 ProjectionPolicy policy, Wm4::Vector3<float>& out);

    // The annotation under a view position, topmost first.
    bool pickAnnotationAt(int x, int y, unsigned int& annotationIndex, Wm4::Vector3<float>& position) const;

    void updateController(oxGenericRenderingContext* context) override;
    void clearController() override {}

    // The items of one annotation of a view instance, for tests; null when
    // the slot or index is out of range.
    const QtAnnotationItems* getItems(uint32_t slot, size_t record) const;
    size_t slotCount() const;

protected:
    uint32_t createSubClassData(const ViewInstance& instance) override;
    bool updateSubClassDataPositions(uint32_t slot, const ViewInstance& instance) override;
    void releaseSubClassData(uint32_t slot) override;

private:
    struct Private;
    std::unique_ptr<Private> mPrivate;
};

} // namespace ox
