/*
 * Brings a GL renderer up and down around each test, and builds the small programs and buffers
 * that tests draw with. The fixtures nest: the request fixture starts the libraries before the
 * renderer fixture, which starts after the GL context, and tear-down unwinds in the reverse order.
 * The buffer helpers fill the object's own memory, upload it through the given renderer, and then
 * attach the new GL name to the object.
 */
#include "rendering/testsupport/oxTestGLRenderer.h"

#include "rendering/device/oxGLResourceIdentifier.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/streaming/oxGPURequestBuilders.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "system/oxSystem.h"

#include <GL/glew.h>

namespace ox::test {

void oxTestGLRendererFixture::SetUp()
{
    oxTestGL::SetUp();
    mRenderer = std::make_unique<oxGLRenderer>(&mStatistics);
    // The process-wide slot gets a plain pointer while the fixture keeps ownership, so TearDown
    // must empty the slot before it destroys the renderer.
    oxRendererInterface::SetHardwareRenderer(mRenderer.get());
    mRenderer->initializeHardwareRenderer();
    mContext.mShaderMgr = mRenderer->getShaderManager();
    mContext.mTextureMgr = mRenderer->getTextureManager();
}

void oxTestGLRendererFixture::TearDown()
{
    // GL puts off deleting a program that is still current, so none may be in use when the
    // renderer is finalised.
    glUseProgram(0);
    mRenderer->finalizeHardwareRenderer();
    oxRendererInterface::SetHardwareRenderer(nullptr);
    mRenderer.reset();
    oxTestGL::TearDown();
}

void oxTestGLRequestFixture::SetUp()
{
    initializeOxSystem(InitType::SystemFull);
    initializeOxSceneGraph();
    registerGPURequestBuilders();
    oxTestGLRendererFixture::SetUp();
}

void oxTestGLRequestFixture::TearDown()
{
    oxTestGLRendererFixture::TearDown();
    terminateOxSceneGraph();
    terminateOxSystem();
}

std::unique_ptr<oxShader> makeProgram(const std::string& name, const std::string& vertex, const std::string& fragment)
{
    auto program = std::make_unique<oxShader>(name);
    const bool built = program->loadFromSourceCode(vertex, "", "", "", fragment, nullptr, true, true, false, nullptr);
    // EXPECT_TRUE does not stop the test, so a caller goes on with a null program and has to check
    // for it.
    EXPECT_TRUE(built) << name << " does not build";
    return built ? std::move(program) : nullptr;
}

std::unique_ptr<oxShader> makeFlatProgram(const std::string& name)
{
    // Positions are taken as clip coordinates with w = 1, so x and y from -1 to 1 span the
    // viewport and no matrix is needed.
    return makeProgram(name,
                       "#version 120\n"
                       "attribute vec3 vertexPosition;\n"
                       "void main() { gl_Position = vec4(vertexPosition, 1.0); }\n",
                       "#version 120\n"
                       "uniform vec4 paint;\n"
                       "void main() { gl_FragColor = paint; }\n");
}

oxPointer<oxVertexBuffer> makeUploadedPositions(oxGLRenderer& renderer, const std::vector<float>& xyz)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    // Three floats make one vertex, so `xyz` holds whole triples: 9 floats give 3 vertices and 36
    // bytes.
    oxPointer<oxVertexBuffer> buffer = new oxVertexBuffer(layout, int(xyz.size() / 3));
    for (std::size_t i = 0; i < xyz.size(); ++i)
        reinterpret_cast<float*>(buffer->getDataByte())[i] = xyz[i];
    uint32_t name = 0;
    const std::size_t bytes = xyz.size() * sizeof(float);
    renderer.onLoadVBuffer(name, buffer->getDataByte(), bytes, 0, bytes);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    buffer->onLoad(&oxGLRenderer::ReleaseVBufferFunction, new oxGLResourceIdentifier(name));
    return buffer;
}

oxPointer<oxIndexBuffer> makeUploadedIndices(oxGLRenderer& renderer, const std::vector<int>& indices, bool wide)
{
    oxPointer<oxIndexBuffer> buffer =
        new oxIndexBuffer(int(indices.size()), wide ? oxIndexBuffer::IBT_32 : oxIndexBuffer::IBT_16);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        // The 16-bit form keeps only the low 16 bits of an index: 65535 still fits, 65536 would be
        // stored as 0.
        if (wide)
            buffer->getData()[i] = indices[i];
        else
            buffer->GetShortData()[i] = uint16_t(indices[i]);
    }
    uint32_t name = 0;
    // The byte count must follow the index type chosen above: 6 indices take 24 bytes wide and 12
    // bytes narrow.
    const std::size_t bytes = indices.size() * (wide ? 4u : 2u);
    renderer.onLoadIBuffer(name, buffer->rawData(), bytes, 0, bytes);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    buffer->onLoad(&oxGLRenderer::ReleaseIBufferFunction, new oxGLResourceIdentifier(name));
    return buffer;
}

} // namespace ox::test
