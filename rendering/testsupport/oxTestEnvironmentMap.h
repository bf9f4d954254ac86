#pragma once

#include "rendering/testsupport/oxTestJpegImageDriver.h"

#include <array>
#include <cstdint>
#include <string>

namespace ox::test {

// The colour of one level of one face of a generated environment map.
using oxTestFaceColours = std::array<std::array<std::array<uint8_t, 3>, 6>, 2>;

// Distinct flat colours: level 0 of face f is (40 f + 20, 200 - 30 f, 90),
// level 1 the same halved.
oxTestFaceColours defaultFaceColours();

// Writes the six faces (8 x 8, then 4 x 4) as "shinyglass_e/shiny_m0<level>_c0<face>.jpg"
// under the directory; false when a file cannot be written.
[[nodiscard]] bool writeEnvironmentMap(const std::string& directory, const oxTestFaceColours& colours);

// The JPEG driver registered with the I/O manager (made for the scope when
// there is none) for the lifetime of the object.
class oxTestJpegDriverScope {
public:
    oxTestJpegDriverScope();
    ~oxTestJpegDriverScope();
    oxTestJpegDriverScope(const oxTestJpegDriverScope&) = delete;
    oxTestJpegDriverScope& operator=(const oxTestJpegDriverScope&) = delete;

private:
    oxTestJpegImageDriver mDriver;
    bool mOwnsIoManager = false;
};

} // namespace ox::test
