#include "viewer/shell/KydViewerVersion.h"

#include <cstdio>

namespace kyd::KydViewer {

OX_DEFINE_VERSION_RECORD(2, 4, 4380, 0, 2020, 3)

namespace {
// The updater reads the installed version of the viewer from the library's
// bytes; it follows the record above.
[[gnu::used]] const char kFileVersionMarker[] = "FileVersion=2.4.4380.0";
} // namespace

} // namespace kyd::KydViewer

const char* Get3DTrelkVersion()
{
    static char text[32];
    std::snprintf(text, sizeof(text), "%u.%u.0.0", kyd::KydViewer::Version::GetMajor(),
                  kyd::KydViewer::Version::GetMinor());
    return text;
}
