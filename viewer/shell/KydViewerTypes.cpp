/*
 * Defines two runtime type records, each given the address of its base type's record, and the two
 * MIME type strings that tell view drags from tag drags.
 */
#include "viewer/shell/KydViewerTypes.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/metadata/oxMetadataInterface.h"

namespace kyd {

const ox::oxRtti kCutPlaneGeometryType("oxCore.CutPlaneGeometry", &ox::oxGeometry::TYPE);
const ox::oxRtti kExportTmpMetadataType("oxCore.ExportTmpMetadata", &ox::oxMetadataInterface::TYPE);

const QString kViewMimeType = QStringLiteral("application/x-com.3dtrelk:view");
const QString kTagMimeType = QStringLiteral("application/x-com.3dtrelk:tag");

} // namespace kyd
