// Feeds arbitrary bytes to the readers of what the view list takes from
// outside: the dragged view's id and a camera from the clipboard, both under
// the view mime type, where any program may put anything. A camera that
// reads whole must write back and read again to the same bytes.
//
// Built with the other fuzz targets (clang, -DOX_BUILD_FUZZ=ON):
//   cmake --build build-fuzz --target KydViewer_fuzz_ViewPayloads
//   mkdir -p /tmp/kyd-fuzz-views && cp viewer/fuzz/corpus/ViewPayloads/* /tmp/kyd-fuzz-views
//   build-fuzz/viewer/KydViewer_fuzz_ViewPayloads -max_total_time=600 /tmp/kyd-fuzz-views
#include "viewer/illustrate/detail/IllustrateViewPayload.h"

#include "kernel/illustrate/CameraData.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    kyd::IllustrateId id = 0;
    if (kyd::detail::readViewIdPayload(bytes, id) && kyd::detail::writeViewIdPayload(id) != bytes)
        std::abort();
    kyd::CameraData camera;
    if (kyd::detail::readCameraPayload(bytes, camera)) {
        const QByteArray written = kyd::detail::writeCameraPayload(camera);
        kyd::CameraData again;
        if (!kyd::detail::readCameraPayload(written, again) || kyd::detail::writeCameraPayload(again) != written)
            std::abort();
    }
    return 0;
}
