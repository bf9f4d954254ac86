#pragma once

#include "platform/com/oxCom.h"

#include <string>

namespace ox {

// Writes a 32-bit bitmap as an RGB PNG, read as a desktop shell reads it:
// bytes 0 to 2 of each pixel blue, green and red, and for a positive height
// the last row in memory on top. False when the bitmap or the file fails.
bool WriteBitmapAsPng(HBITMAP bitmap, const std::string& path);

// The thumbnail of a project document, through the class factory of the
// proxy library at proxyPath, no larger than size a side, written as a PNG.
// 0 on success; a message on standard error and a non-zero code otherwise.
int MakeDocumentThumbnail(const std::string& proxyPath, const std::string& document, uint32_t size,
                          const std::string& png);

} // namespace ox
