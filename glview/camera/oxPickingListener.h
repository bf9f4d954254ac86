#pragma once

#include "glview/oxGlViewApi.h"

#include "scenegraph/engine/oxCoreGPUPickingListener.h"
// Complete: Qt inspects the signal's pointer types when it is connected.
#include "scenegraph/nodes/oxSpatial.h"

#include <QtCore/QObject>

namespace ox {

// Re-emits a picking result as a Qt signal, synchronously: a direct
// connection sees the caller's vector while it is valid, a queued one must
// copy it.
class OX_GLVIEW_API oxPickingListener : public QObject, public oxCoreGPUPickingListener {
    Q_OBJECT
public:
    explicit oxPickingListener(QObject* parent = nullptr) : QObject(parent) {}
    ~oxPickingListener() override;

signals:
    void objectPickedSignal(const ox::oxCoreGPUPickingListener::oxPickedVector& hits, int x, int y, void* userData);

protected:
    void onObjectPicked(const oxPickedVector& hits, int x, int y, void* userData) override
    {
        emit objectPickedSignal(hits, x, y, userData);
    }
};

} // namespace ox
