#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/illustrate/IllustrateId.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace kyd {

class CameraData;

namespace detail {

// The mime type of a dragged view (its id) and of a camera on the clipboard.
KYD_VIEWER_API QString viewMimeType();

// One unsigned 32-bit id, big-endian: 4 bytes.
KYD_VIEWER_API QByteArray writeViewIdPayload(const IllustrateId& id);
// False, leaving id alone, unless the bytes are exactly one id.
[[nodiscard]] KYD_VIEWER_API bool readViewIdPayload(const QByteArray& bytes, IllustrateId& id);

KYD_VIEWER_API QByteArray writeCameraPayload(const CameraData& camera);
// Reads into `camera` only when the bytes are one whole camera and nothing
// else: foreign data under the same mime type must not move a view.
[[nodiscard]] KYD_VIEWER_API bool readCameraPayload(const QByteArray& bytes, CameraData& camera);

} // namespace detail
} // namespace kyd
