#pragma once

#include "viewer/KydViewerApi.h"

#include "scenegraph/core/oxRtti.h"

#include <QtCore/QString>

namespace kyd {

// Type records of the viewer's own scene objects, made when the library is
// loaded. Their names are written before every such object in a scene
// stream, so they never change.
// "oxCore.CutPlaneGeometry": the geometry that shows a cut plane.
KYD_VIEWER_API extern const ox::oxRtti kCutPlaneGeometryType;
// "oxCore.ExportTmpMetadata": the metadata an export leaves on the nodes it
// is working on.
KYD_VIEWER_API extern const ox::oxRtti kExportTmpMetadataType;

// Drag-and-drop payload kinds of illustrate views and of tags.
KYD_VIEWER_API extern const QString kViewMimeType;
KYD_VIEWER_API extern const QString kTagMimeType;

} // namespace kyd
