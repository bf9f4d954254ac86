#pragma once

#include "kernel/kydKernelApi.h"

#include "scenegraph/engine/oxGenericControllerInterface.h"

#include <QtCore/QObject>

#include <array>

class QGraphicsEllipseItem;
class QGraphicsLineItem;
class QGraphicsScene;
class QGraphicsTextItem;

namespace kyd {

class oxDMIApplication;

// The world axes drawn as a small trihedron in the bottom-left corner of the
// 3D view, and a dot where the navigation's centre of interest lies while
// the navigation shows it. An engine controller (priority 42), so both
// follow the camera on every frame. The scene must outlive it. GUI thread only.
class KYD_KERNEL_API ReferenceGraphicFrame : public QObject, public ox::oxGenericControllerInterface {
    Q_OBJECT
public:
    ReferenceGraphicFrame(QGraphicsScene* scene, oxDMIApplication* application);
    ~ReferenceGraphicFrame() override;

    void updateController(ox::oxGenericRenderingContext* context) override;
    void clearController() override {}

    // X, Y, Z.
    const QGraphicsLineItem* getAxisLine(int axis) const { return mLines[axis]; }
    const QGraphicsTextItem* getAxisLabel(int axis) const { return mLabels[axis]; }
    const QGraphicsEllipseItem* getMarker() const { return mMarker; }

private:
    oxDMIApplication* mApplication;
    std::array<QGraphicsLineItem*, 3> mLines{};
    std::array<QGraphicsTextItem*, 3> mLabels{};
    QGraphicsEllipseItem* mMarker;
};

} // namespace kyd
