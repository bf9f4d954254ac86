#pragma once

#include "glview/oxGlViewApi.h"

#include "scenegraph/engine/oxCoreCameraFrame.h"

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QVariant>

class QDataStream;

namespace ox {

// A camera pose that Qt can carry in a QVariant, animate, stream and compare.
class OX_GLVIEW_API oxCameraFrame : public oxCoreCameraFrame {
public:
    oxCameraFrame() = default;
    explicit oxCameraFrame(const oxCamera& camera) : oxCoreCameraFrame(camera) {}
    oxCameraFrame(const oxCoreCameraFrame& frame) : oxCoreCameraFrame(frame) {}
    oxCameraFrame(const oxCameraFrame&) = default;
    oxCameraFrame& operator=(const oxCameraFrame&) = default;
    ~oxCameraFrame() override = default;

    // Positions compare as floats (NaN never equal), orientations bit for bit
    // (+0 and -0 differ).
    bool operator==(const oxCameraFrame& other) const;
    bool operator!=(const oxCameraFrame& other) const { return !(*this == other); }

    // "Position [x, y, z] - Orientation [x, y, z, w]".
    QString toString() const;

    // The meta type "oxCameraFrame", its animation interpolator and its stream
    // operators; once per process is enough, more calls do no harm.
    static void Register();
    static int metaTypeId();
    QVariant toVariant() const;

private:
    static QVariant FrameInterpolator(const oxCameraFrame& from, const oxCameraFrame& to, qreal progress);
};

// Seven floats: position x, y, z, orientation x, y, z, w, each at the stream's
// floating-point precision (4 bytes single, 8 bytes double).
OX_GLVIEW_API QDataStream& operator<<(QDataStream& stream, const oxCameraFrame& frame);
OX_GLVIEW_API QDataStream& operator>>(QDataStream& stream, oxCameraFrame& frame);

} // namespace ox

Q_DECLARE_METATYPE(ox::oxCameraFrame)
