#pragma once

#include "rendering/oxRenderingApi.h"

#include "scenegraph/animation/oxSkinControllerBase.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ox {

// A skin deformed in the vertex shader: the bones' current matrices go into a
// small float texture (the matrix palette) on every update, and the geometry's
// vertex buffer is rebuilt once so that each vertex carries its bone indices,
// weights and bone-space positions. A skin with too many bones or a vertex with
// too many influences falls back to the CPU skinning of the base for good
// (until enableGPUacceleration), and so does a skin whose palette cannot be
// allocated. Main thread only: updates call OpenGL.
//
// Palette layout, read by the skinning include of the shaders: a 512 x 2
// GL_RGB32F texture filled row by row from texel 0; bone b owns texels 7b to
// 7b + 6: the four rows of its position matrix (first three components each),
// then the three rows of its normal matrix.
class OX_RENDERING_API oxSkinController : public oxSkinControllerBase {
    OX_DECLARE_RTTI
public:
    static constexpr int sMaxNbBones = 146;
    static constexpr int sMatrixPalettePerBoneNbTriplets = 7;
    static constexpr int sMatrixPalettePerVertexNbMaxBones = 4;
    static constexpr int sMatrixPalettePerVertexNbTriplets = 2;
    static constexpr int sPaletteWidth = 512;
    static constexpr int sPaletteHeight = 2;
    static constexpr int sPaletteFloats = sPaletteWidth * sPaletteHeight * 3;

    oxSkinController(int vertexQuantity, int boneQuantity, std::vector<oxNode*> bones, std::vector<float> weights,
                     std::vector<Wm4::Vector3<float>> offsets);
    explicit oxSkinController(const oxSkinControllerBase* source);
    // Deletes the palette texture: the context that made it must be current.
    ~oxSkinController() override;

    // The default every new controller starts with (true at start).
    static void enableStaticGPUacceleration(bool enable);
    static bool isStaticGPUaccelerationEnabled();
    void enableGPUacceleration(bool enable) { mGPUAcceleration = enable; }
    bool isGPUAccelerationEnabled() const override { return mGPUAcceleration; }
    uint32_t getOpenGLTexID() const { return mPaletteTexture; }
    // The palette as last written (null before the first GPU update).
    const float* getPalette() const { return mPalette.get(); }

    bool Update(double applicationTime) override;
    bool PostLink() override { return true; }

    // Culls the skinned geometry itself.
    void hideSkinning();
    void hideBoneGeodes() override;

protected:
    oxSkinController();

private:
    bool allocatePalette();
    bool convertVertexBuffer();
    void setInitialBounds();
    void writePalette();
    void updateModelBoundFromBones();
    void uploadPalette();

    bool mGPUAcceleration;
    std::unique_ptr<float[]> mPalette;
    uint32_t mPaletteTexture = 0;
};

} // namespace ox
