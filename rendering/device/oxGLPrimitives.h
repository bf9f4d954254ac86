#pragma once

#include "rendering/oxRenderingApi.h"

#include <cstdint>
#include <memory>

namespace ox {

// The fixed shapes that passes draw again and again: screen quads (plain or
// textured) and the unit shapes used as light volumes and gizmo bodies. Each
// shape lives in its own vertex and index buffer, made on its first draw on
// the current context; the screen quads keep their corners so that drawing
// the same quad every frame uploads nothing after the first time. Destroying the primitives
// deletes their buffers, so it must happen while their context is current.
// A location of -1 draws positions through the fixed-function vertex array.
class OX_RENDERING_API oxGLPrimitives {
public:
    oxGLPrimitives();
    ~oxGLPrimitives();
    oxGLPrimitives(const oxGLPrimitives&) = delete;
    oxGLPrimitives& operator=(const oxGLPrimitives&) = delete;

    // Corners (x0, y0), (x1, y0), (x1, y1), (x0, y1). The depth is the one of
    // the first call: later calls with other corners keep it.
    void drawQuad(int32_t positionLocation, float x0, float x1, float y0, float y1, float depth);
    // Texture coordinates follow the corners: (s0, t0), (s1, t0), (s1, t1), (s0, t1).
    void drawTexturedQuad(int32_t positionLocation, int32_t texCoordLocation, float x0, float x1, float y0, float y1,
                          float s0, float s1, float t0, float t1);
    // The whole screen, (-1, 1) x (-1, 1), with texture coordinates (0, 1) x (0, 1).
    void drawTexturedQuad(int32_t positionLocation, int32_t texCoordLocation);
    // Corners (0, 0), (1, 0), (1, 1), (0, 1) at depth 0.
    void drawUnitQuad(int32_t positionLocation);
    // Apex at the origin, base of radius 1 in the plane z = 1.
    void drawUnitCone();
    // Radius 1 around the origin, `getTessellation` subdivisions each way;
    // drawn through the fixed-function vertex array.
    void drawUnitSphere();
    // The y >= 0 half, closed by its flat face.
    void drawUnitHalfSphere();
    // Along z, centred, height 1, with caps.
    void drawUnitCylinder();
    // In the plane z = 0, facing +z.
    void drawUnitDisk();

    // GL buffer uploads so far (for the tests of the upload rule).
    uint32_t getUploadCount() const;

    int32_t getTessellation() const { return mTessellation; }

    // Sides of the curved shapes. The cone's polygon is inscribed in its unit
    // circle: between two corners it comes only cos(pi / kTessellation) of the
    // way out, which its users widen for.
    static constexpr int32_t kTessellation = 20;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
    int32_t mTessellation = kTessellation;
};

} // namespace ox
