#pragma once

#include "rendering/device/oxGLRenderer.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/testsupport/oxTestGLContext.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/engine/oxStatisticsCollector.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ox {
class oxIndexBuffer;
class oxShader;
class oxVertexBuffer;
} // namespace ox

namespace ox::test {

// A started GL renderer installed as the process-wide hardware renderer, with
// a pass context on its shader manager; removed and finalised after the test.
class oxTestGLRendererFixture : public oxTestGL {
protected:
    void SetUp() override;
    void TearDown() override;

    oxStatisticsCollector mStatistics;
    std::unique_ptr<oxGLRenderer> mRenderer;
    oxOpenGLPassRenderingContext mContext;
};

// The same with the system and scene-graph libraries started and the GPU
// request builders registered, for tests whose resources reach GL through
// requests.
class oxTestGLRequestFixture : public oxTestGLRendererFixture {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A program from GLSL 1.20 texts, compiled with every check; null (and a
// test failure) when it does not build.
std::unique_ptr<oxShader> makeProgram(const std::string& name, const std::string& vertex, const std::string& fragment);
// Writes "vertexPosition" (vec3) through and paints the uniform colour
// "paint" (vec4).
std::unique_ptr<oxShader> makeFlatProgram(const std::string& name = "flat");

// Position-only vertices, uploaded and bound to the buffer's bindable.
oxPointer<oxVertexBuffer> makeUploadedPositions(oxGLRenderer& renderer, const std::vector<float>& xyz);
// Uploaded indices, 32-bit or 16-bit.
oxPointer<oxIndexBuffer> makeUploadedIndices(oxGLRenderer& renderer, const std::vector<int>& indices, bool wide);

} // namespace ox::test
