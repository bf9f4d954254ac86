/*
 * Tests srDepthDrivenBlending, which mixes a ghost picture half and half into the main one where
 * the ghost is nearer, and the render pass around it. Depths are stored so that larger is nearer
 * and 0 is empty. The first test writes one case per pixel, blends once and checks the main
 * colours; the second runs the pass in a context that was given no ghost buffer.
 */
#include "softrenderer/effects/oxSoftwareRendererPassBlendWithGhost.h"
#include "softrenderer/effects/srDepthDrivenBlending.h"
#include "softrenderer/engine/oxSoftwareRenderingContext.h"
#include "softrenderer/raster/srDrawBuffer.h"

#include <gtest/gtest.h>

namespace {

struct GhostRow {
    const char* name;
    float ghostDepth;
    std::uint32_t ghostColor;
    float mainDepth;
    std::uint32_t mainColor;
    std::uint32_t expected;
};

std::uint32_t* colorsOf(sr::srDrawBuffer& buffer)
{
    return reinterpret_cast<std::uint32_t*>(buffer.editColorBuffer().editData());
}

TEST(GhostBlending, HalfOpacityOnlyWhereTheGhostIsInFront)
{
    // The mean is taken per byte, alpha included: 0xFF with 0x00 gives 0x7F, which turns blue over
    // green into 0xFF007F7F. Over an empty pixel the alpha drops to 0x7F as well. The ghost must
    // be strictly nearer, so equal depths leave the main colour.
    const GhostRow rows[] = {
        {"ghost in front", 0.5f, 0xFF0000FFu, 0.25f, 0xFF00FF00u, 0xFF007F7Fu},
        {"ghost over the background", 0.5f, 0xFFFFFFFFu, 0.0f, 0x00000000u, 0x7F7F7F7Fu},
        {"ghost behind", 0.25f, 0xFF0000FFu, 0.5f, 0xFF00FF00u, 0xFF00FF00u},
        {"equal depths", 0.5f, 0xFF0000FFu, 0.5f, 0xFF00FF00u, 0xFF00FF00u},
        {"both empty", 0.0f, 0xFF0000FFu, 0.0f, 0xFF123456u, 0xFF123456u},
    };
    sr::srDrawBuffer ghost, main;
    ghost.editScreenBuffer().setContents(sr::srScreenBuffer::eDepth);
    for (sr::srDrawBuffer* buffer : {&ghost, &main}) {
        buffer->setTilePixelSize(4);
        buffer->setScreenSize(6, 5);
    }
    // Each row on a pixel of its own, the rest of the padded 8 x 8 empty.
    const unsigned count = sizeof(rows) / sizeof(rows[0]);
    for (unsigned i = 0; i < count; ++i) {
        // One index serves both buffers because they share tile and screen size.
        const std::size_t p = main.pixelIndex(i, i % 5);
        ghost.editScreenBuffer().editDepth()[p] = rows[i].ghostDepth;
        colorsOf(ghost)[p] = rows[i].ghostColor;
        main.editScreenBuffer().editDepth()[p] = rows[i].mainDepth;
        colorsOf(main)[p] = rows[i].mainColor;
    }
    sr::srDepthDrivenBlending blending;
    blending.setNoThreads(3);
    blending.setBuffers(&ghost, &main);
    blending.blendBuffers();
    for (unsigned i = 0; i < count; ++i)
        EXPECT_EQ(colorsOf(main)[main.pixelIndex(i, i % 5)], rows[i].expected) << rows[i].name;
    EXPECT_EQ(main.getScreenBuffer().getDepth()[main.pixelIndex(0, 0)], 0.25f) << "depth unchanged";
}

TEST(GhostBlending, PassWithoutGhostBufferChangesNothing)
{
    ox::oxSoftwareRenderingContext context(nullptr);
    context.drawBuffer->setTilePixelSize(4);
    context.drawBuffer->setScreenSize(4, 4);
    context.drawBuffer->editColorBuffer().clear(Wm4::ColorRGBA(1, 0, 0, 1));
    ox::oxSoftwareRendererPassBlendWithGhost pass("standard");
    pass.setCurrentContext(&context);
    pass.run();
    EXPECT_EQ(colorsOf(*context.drawBuffer)[5], 0xFFFF0000u);
}

} // namespace
