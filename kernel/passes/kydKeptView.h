#pragma once

#include "platform/wm4/Wm4ColorRGBA.h"

#include <array>
#include <cstdint>

namespace ox {
class oxOpenGLPassRenderingContext;
} // namespace ox

namespace kyd {

// What a frame draws with besides the scene itself: a picture kept from one
// frame may stand for a later one only if the later one finds all of it again.
struct kydKeptView {
    std::array<float, 16> viewProjection{};
    std::array<float, 16> view{};
    std::array<int32_t, 4> viewport{};
    Wm4::ColorRGBA clearColour;
    bool wireframe = false;
    bool backFaceCulling = true;

    static kydKeptView Of(const ox::oxOpenGLPassRenderingContext& context);
    bool operator==(const kydKeptView& other) const;
};

} // namespace kyd
