#pragma once

#include "glview/oxGlViewApi.h"

#include "scenegraph/engine/oxCoreCameraListener.h"

#include <QtCore/QObject>

namespace ox {

// Re-emits a camera updater's call-back as a Qt signal. Installing it in an
// updater, and removing it before it goes, is the caller's business.
class OX_GLVIEW_API oxCameraListener : public QObject, public oxCoreCameraListener {
    Q_OBJECT
public:
    explicit oxCameraListener(QObject* parent = nullptr) : QObject(parent) {}
    ~oxCameraListener() override;

signals:
    void cameraChangedSignal();

protected:
    void cameraChanged() override { emit cameraChangedSignal(); }
};

} // namespace ox
