#pragma once

#include "meshlib/oxMeshLibApi.h"

#include "system/oxProgressNotifier.h"

#include "platform/wm4/Wm4Matrix3.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ox {

class oxImage;
class oxTriMesh;

// Transfers the detail of a high-detail mesh into the texture space of a
// low-detail one: every texel the low-detail mesh's texture coordinates
// cover is sampled, rays go from the low-detail surface into the
// high-detail one, and a shader turns each hit into a texel value (a colour
// of the high-detail mesh's own texture, or a normal). Several mesh pairs
// may be baked into one texture before it is finalised into an 8-bit image
// of 1 (red), 3 (RGB) or 4 (RGBA) channels.
class OX_MESHLIB_API oxTextureBaker : public oxProgressMonitorable {
public:
    // The high-detail mesh's own texture: rows of width pixels, each of
    // channels x bytesPerChannel bytes; the shaders read one byte a channel.
    struct tImgData {
        const unsigned char* data = nullptr;
        uint64_t width = 0;
        uint64_t height = 0;
        uint64_t channels = 0;
        uint64_t bytesPerChannel = 0;
    };

    // The low-detail side of a sample.
    struct tNativeTriangleData {
        // Columns: the triangle's texture-space tangent, bitangent, normal.
        Wm4::Matrix3<float> tangentFrame;
        // Zero when the frame is singular.
        Wm4::Matrix3<float> inverseTangentFrame;
        const oxTriMesh* lowMesh = nullptr;
        const tImgData* inputImage = nullptr;
        uint32_t triangle = 0;
        // Weights of corners 0 and 1; corner 2 weighs the rest.
        float barycentric0 = 0.0f;
        float barycentric1 = 0.0f;
    };

    // (high-detail mesh, its triangle, weights a and b of the triangle's
    // corners 0 and 1, the low-detail side, channel count, output): writes
    // the texel value, meant in [0, 1], into output[0 .. channels - 1]. The
    // output holds at least three floats whatever the channel count.
    using tShaderFunction = void (*)(const oxTriMesh& high, unsigned triangle, float a, float b,
                                     const tNativeTriangleData& data, unsigned channels, float* output);

    // channels must be 1, 3 or 4; any other count leaves the baker unusable
    // (isValid false, a line on the standard error stream).
    oxTextureBaker(unsigned width, unsigned height, unsigned channels, unsigned texCoordSet, tShaderFunction shader,
                   const std::string& imageName);
    ~oxTextureBaker();
    // The working state is the baker's alone.
    oxTextureBaker(const oxTextureBaker&) = delete;
    oxTextureBaker& operator=(const oxTextureBaker&) = delete;

    bool isValid() const;

    // Both meshes must outlive the next bakeCurrentMesh. The low-detail mesh
    // needs normals and the chosen texture coordinates; its normals are
    // replaced by the bake.
    void setCurrentMeshPair(const oxTriMesh& high, const oxTriMesh& low);
    void setInputImageData(const tImgData& image);
    // Adds the current pair's contribution; pairs accumulate.
    void bakeCurrentMesh();
    // Normalises the accumulated values, optionally remaps channels (entry j
    // names source channel |entry| - 1, inverted when negative, 0 for none)
    // and fills the uncovered texels from their covered neighbours, then
    // writes the output image's bytes. Call once.
    void finalizeTexture(bool fillEmpty, const int* channelMap);
    // A copy of the output image the caller owns; null for an unusable baker.
    oxImage* getImage() const;

    // Accumulated state, for inspection.
    const std::vector<float>& getAccumulation() const;
    const std::vector<float>& getWeights() const;

    static void RGBTextureShader(const oxTriMesh& high, unsigned triangle, float a, float b,
                                 const tNativeTriangleData& data, unsigned channels, float* output);
    static void NormalMapShaderWorldSpace(const oxTriMesh& high, unsigned triangle, float a, float b,
                                          const tNativeTriangleData& data, unsigned channels, float* output);
    // Tangent space of the low-detail mesh.
    static void NormalMapShader(const oxTriMesh& high, unsigned triangle, float a, float b,
                                const tNativeTriangleData& data, unsigned channels, float* output);

    // One unit normal per vertex, each triangle adding its normal weighted
    // by its corner angle; zero for a vertex no proper triangle uses.
    static void computeAngleWeightedNormals(const oxTriMesh& mesh, std::vector<Wm4::Vector3<float>>& normals);

private:
    struct tBakingState;
    void fillEmptySpace();

    std::unique_ptr<tBakingState> mState;
};

} // namespace ox
