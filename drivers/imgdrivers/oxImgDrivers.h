#pragma once

#include "drivers/imgdrivers/oxImgDriversApi.h"

#include "system/oxVersionRecord.h"

namespace ox {

class LibInitCounter;

// The first call registers the image file driver with the I/O manager's image
// reader/writer registry and the DXT and JPEG/PNG compressors, in that order,
// with its image compressor registry; the scene graph must be started before.
// Later calls only count.
OX_IMGDRIVERS_API void initializeOxImgDrivers();
// The last call unregisters and deletes them, so that a later start makes new ones.
OX_IMGDRIVERS_API void terminateOxImgDrivers();
OX_IMGDRIVERS_API LibInitCounter& imgDriversInitCounter();

namespace oxImgDrivers {
// Version numbers and texts of the image-driver library.
OX_DECLARE_VERSION_RECORD(OX_IMGDRIVERS_API);
} // namespace oxImgDrivers

} // namespace ox
