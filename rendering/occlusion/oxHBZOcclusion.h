#pragma once

#include "rendering/oxRenderingApi.h"
#include "rendering/targets/TextureReference.h"

#include "scenegraph/bounds/oxCuller.h"
#include "scenegraph/core/oxPointer.h"

#include "platform/wm4/Wm4Vector2.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ox {

class FrameBufferObject;
class oxCamera;
class oxCutPlane;
class oxHBZTestData;
class oxOpenGLPassRenderingContext;
class oxShader;

// Decides on the GPU which items (boxes and light spheres of the registered
// test data) can be seen: builds an eight-level depth pyramid (512 x 256 down
// to 4 x 2, farthest and nearest depth a texel) from a depth texture, draws
// one point per item into a results texture of 256 texels a row combined by
// maximum, and reads it back through a pixel buffer that is mapped one cycle
// later, so that the GPU is never waited for. A cycle is beginTests,
// testVisibility, endTest; getResult in the next frame hands its results
// out. GUI thread, GL context current.
class OX_RENDERING_API oxHBZOcclusion {
public:
    static constexpr int kLevelCount = 8;
    static constexpr uint32_t kResultsWidth = 256;

    // One entry of a cycle: the values written for a visible and for a cut
    // item, and the items.
    struct DataToTest {
        DataToTest() = default;
        DataToTest(int visible, int cut, const oxHBZTestData* data)
            : visibleOutputValue(visible), cutOutputValue(cut), testData(data)
        {}
        int visibleOutputValue = 0;
        int cutOutputValue = 0;
        const oxHBZTestData* testData = nullptr;
    };

    oxHBZOcclusion();
    ~oxHBZOcclusion();
    oxHBZOcclusion(const oxHBZOcclusion&) = delete;
    oxHBZOcclusion& operator=(const oxHBZOcclusion&) = delete;

    // Not owned; a second registration changes nothing.
    void registerHBZTestData(oxHBZTestData* data);
    void unregisterHBZTestData(oxHBZTestData* data);
    static uint32_t getResultsWidth() { return kResultsWidth; }

    void beginTests(oxOpenGLPassRenderingContext* context);
    void testVisibility(const std::vector<DataToTest>& entries, TextureReference depth,
                        oxOpenGLPassRenderingContext* context);
    void testVisibility(int visibleValue, int cutValue, const oxHBZTestData& data, TextureReference depth,
                        oxOpenGLPassRenderingContext* context);
    void endTest(oxOpenGLPassRenderingContext* context);
    // Two bytes an item (first and second channel of its texel); null data
    // and 0 bytes an item while the last cycle's results are withheld.
    void getResult(const unsigned char*& data, int& count, int& bytesPerItem, oxCamera* camera,
                   Wm4::Vector2<unsigned int>* viewport);

    uint32_t getLargestItemCount() const { return mLargestItemCount; }
    uint32_t getResultsHeight() const { return mResultsHeight; }
    bool isDiscarding() const { return mDiscard; }
    const unsigned char* getResultsArray() const { return mResults.get(); }
    // The results buffer mapped and copied into the results array (a failed
    // mapping keeps the last content).
    void readBack();
    // The name of the box program the cut planes of the last cycle chose.
    const std::string& getBoxProgramName() const { return mBoxProgramName; }
    const std::vector<oxCutPlane*>& getCutPlanes() const { return mCutPlanes; }

private:
    struct Level {
        oxPointer<FrameBufferObject> buffer;
        int width = 0;
        int height = 0;
        Wm4::Vector2<float> size;
        Wm4::Vector2<float> pixelSize;
        Wm4::Vector2<float> halfPixelSize;
        std::string sampler;
    };
    enum Program { P_FIRST, P_MIDDLE, P_LAST, P_BOX, P_BOX_CUT, P_BOX_CUT_GROUPED, P_LIGHT, P_COUNT };

    oxShader* program(oxOpenGLPassRenderingContext* context, Program which);
    void sendItemUniforms(oxShader* shader, oxOpenGLPassRenderingContext* context) const;
    void buildPyramid(const TextureReference& depth, oxOpenGLPassRenderingContext* context);

    uint32_t mLargestItemCount = 0;
    uint32_t mResultsHeight = 1;
    oxCuller mCuller;
    oxPointer<oxCamera> mCamera;
    unsigned int mViewportWidth = 0;
    unsigned int mViewportHeight = 0;
    Level mLevels[kLevelCount];
    oxPointer<FrameBufferObject> mResultsBuffer;
    std::string mPlaneNames[12];
    std::set<oxHBZTestData*> mTestData;
    std::vector<oxCutPlane*> mCutPlanes;
    std::unique_ptr<unsigned char[]> mResults;
    bool mDiscard = false;
    oxShader* mPrograms[P_COUNT] = {};
    std::string mBoxProgramName;
};

} // namespace ox
