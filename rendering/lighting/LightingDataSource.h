#pragma once

#include "rendering/oxRenderingApi.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ox {

// One input texture of a screen-space pass and the named channels it
// carries. A source without a texture yet (id 0) contributes nothing.
struct OX_RENDERING_API LightingDataSource {
    // A channel: its name ("Normal") and the swizzle that extracts it from a
    // texel ("rgb"), whose length gives its GLSL type.
    struct Descriptor {
        Descriptor() = default;
        Descriptor(std::string channelName, std::string channelSwizzle)
            : name(std::move(channelName)), channels(std::move(channelSwizzle))
        {}
        bool operator==(const Descriptor& other) const = default;

        std::string name;
        std::string channels;
    };

    uint32_t textureId = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<Descriptor> descriptors;
};

} // namespace ox
