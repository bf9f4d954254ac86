/*
 * Checks the way of resource data into OpenGL and out again, through synchronous renderer calls,
 * request objects and fragment uploaders. The data tests fill a buffer or texture with known
 * values, load it, read it back through OpenGL and compare. GL names come from the resource's
 * identifier, so they are fetched after the load and kept in a local for the check after deletion.
 * Other tests compare requests without running them, or let a load fail and watch its client being
 * told.
 */
#include "rendering/device/oxGLResourceIdentifier.h"
#include "rendering/streaming/GLResourceUploader.h"
#include "rendering/streaming/GeometryUploader.h"
#include "rendering/streaming/oxGPULoadListener.h"
#include "rendering/streaming/oxGPURequestBuilders.h"
#include "rendering/streaming/oxIndexBufferGPUDeleteRequest.h"
#include "rendering/streaming/oxIndexBufferGPULoadRequest.h"
#include "rendering/streaming/oxTextureGPUDeleteRequest.h"
#include "rendering/streaming/oxTextureGPULoadRequest.h"
#include "rendering/streaming/oxVertexBufferGPUDeleteRequest.h"
#include "rendering/streaming/oxVertexBufferGPULoadRequest.h"
#include "rendering/testsupport/oxTestGLRenderer.h"

#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/images/oxMipMapImage.h"
#include "scenegraph/textures/oxCubeTexture.h"
#include "scenegraph/textures/oxTexture.h"
#include "system/oxSystem.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// A client that only listens for loads that ended without upload.
class LoadListenerClient : public ox::oxResourceRequestClientInterface, public ox::oxGPULoadListener {
public:
    // The request-client methods are stubs that report no work and deliver no data; the tests
    // create and run requests themselves, without a scheduler.
    void schedulingthread_buildRequests(RequestList&) override {}
    void schedulingthread_getClientStatus(bool& hasWork, bool& updateQueued) override
    {
        hasWork = updateQueued = false;
    }
    void mainthread_onEngineUpdate(ox::oxEngineInterface*) override {}
    bool mainthread_retrieveData(ox::oxEngineInterface*) override { return false; }
    void schedulingthread_updateRequest(ox::oxRequestInterface*) const override {}
    void schedulingthread_pickRequests(RequestList&, FinalizeQueue&, FinalizeQueue&) override {}
    void mainthread_onLoadWithoutUpload(uint64_t id) override { failed.push_back(id); }

    // Resource ids in order of arrival, so a repeated notice would show up as a second entry.
    std::vector<uint64_t> failed;
};

using GLGPURequests = ox::test::oxTestGLRequestFixture;

} // namespace

TEST_F(GLGPURequests, SynchronousLoadAndDeleteOfBuffersKeepMemoryOnlyData)
{
    // False tells that the builders were already in place when the test body began.
    EXPECT_FALSE(ox::registerGPURequestBuilders()) << "a second registration changes nothing";
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    ox::oxPointer<ox::oxVertexBuffer> vertices = new ox::oxVertexBuffer(layout, 4);
    // Four vertices of three floats are 12 floats, 48 bytes, the size read back below.
    for (int i = 0; i < 12; ++i)
        reinterpret_cast<float*>(vertices->getDataByte())[i] = float(i);
    EXPECT_FALSE(mRenderer->loadGPUData(vertices.get(), false));
    ASSERT_TRUE(vertices->isGPUResident());
    ASSERT_TRUE(vertices->isCPUResident()) << "data that cannot be read back stays in memory";
    const GLuint name = ox::oxGLResourceIdentifier::NameOf(vertices->getIdentifier());
    // Filled with a value the buffer never holds, so a read that delivers nothing cannot look like
    // a match.
    std::vector<float> read(12, -1.0f);
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, 48, read.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(read[11], 11.0f);
    EXPECT_FALSE(mRenderer->deleteGPUData(vertices.get()));
    EXPECT_FALSE(vertices->isGPUResident());
    EXPECT_FALSE(glIsBuffer(name));
    EXPECT_TRUE(vertices->isCPUResident());

    ox::oxPointer<ox::oxIndexBuffer> indices = new ox::oxIndexBuffer(6, ox::oxIndexBuffer::IBT_32);
    // The vertex buffer is off the GPU again at this point, so the load call would have something
    // to do; the state alone makes it hold back. The uncontrolled index buffer then goes up
    // through the same call.
    vertices->setResourceState(ox::oxDynamicLoadingResource::DRS_CONTROLLED);
    mRenderer->loadGPUData(vertices.get(), true);
    EXPECT_FALSE(vertices->isGPUResident()) << "the resource controller's resources are left to it";
    mRenderer->loadGPUData(indices.get(), true);
    EXPECT_TRUE(indices->isGPUResident());
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLGPURequests, TextureLoadsThroughItsImageAndDeletesItsGLTexture)
{
    std::vector<uint8_t> texels(64);
    // 4 by 4 texels of four bytes make 64. The highest value is 63 * 3 = 189, so nothing wraps and
    // no two bytes are equal, which exposes swapped channels or rows.
    for (std::size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint8_t(i * 3);
    // The image gets its own heap array, while texels stays with the test as the reference for the
    // comparison.
    auto* pixels = new unsigned char[64];
    std::memcpy(pixels, texels.data(), 64);
    ox::oxPointer<ox::oxImage> image = new ox::oxImage(ox::oxImage::IT_RGBA8888, 4, 4, pixels, "checker");
    ox::oxPointer<ox::oxTexture> texture = new ox::oxTexture("checker", image.get(), ox::oxTexture::CT_NONE, false);
    // The physical id is set up before the load and asserted, so a failure here is not mistaken
    // for a failed upload.
    texture->updatePhysicalID();
    ASSERT_TRUE(texture->GetPhysicalId());
    mRenderer->loadGPUData(texture.get(), true);
    ASSERT_TRUE(texture->isGPUResident());
    const GLuint name = ox::oxGLResourceIdentifier::NameOf(texture->getIdentifier());
    std::vector<uint8_t> read(64, 0);
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(read, texels);
    mRenderer->deleteGPUData(texture.get());
    EXPECT_FALSE(texture->isGPUResident());
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLGPURequests, DepthImagesGoUpAsTheFloatsTheyHold)
{
    // Includes both ends of the depth range and two values between them that need rounding.
    const float depths[4] = {0.7037f, 0.0f, 1.0f, 0.25f};
    // The tolerance is one step of the depth format. At 16 bits, 0.25 * 65535 is 16383.75; stored
    // as 16384 it reads back as about 0.250004, a quarter of a step off.
    for (const auto& [format, step] : {std::pair{ox::oxImage::IT_DEPTH16, 1.0f / 65535.0f},
                                       std::pair{ox::oxImage::IT_DEPTH24, 1.0f / 16777215.0f}}) {
        const std::string label = ox::oxImage::GetFormatName(format);
        // Both formats keep a four-byte float per texel in memory, whatever bit depth their names
        // give: 2 by 2 texels take 16 bytes.
        auto* pixels = new unsigned char[sizeof(depths)];
        std::memcpy(pixels, depths, sizeof(depths));
        ox::oxPointer<ox::oxImage> image = new ox::oxImage(format, 2, 2, pixels, "depth");
        ox::oxPointer<ox::oxTexture> texture = new ox::oxTexture("depth", image.get(), ox::oxTexture::CT_NONE, false);
        texture->updatePhysicalID();
        ASSERT_TRUE(texture->GetPhysicalId()) << label;
        mRenderer->loadGPUData(texture.get(), true);
        ASSERT_TRUE(texture->isGPUResident()) << label;
        // -1 lies outside the depth range, so a texel that was not read is noticed.
        float read[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
        glBindTexture(GL_TEXTURE_2D, ox::oxGLResourceIdentifier::NameOf(texture->getIdentifier()));
        glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, read);
        glBindTexture(GL_TEXTURE_2D, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(read[i], depths[i], step) << label << " texel " << i;
        mRenderer->deleteGPUData(texture.get());
        EXPECT_EQ(ox::test::takeGLErrors(), "") << label;
    }
}

TEST_F(GLGPURequests, OppositeRequestsCancelAndDuplicatesAreDropped)
{
    // The requests share the id 7, so the kind of request alone decides the outcomes below.
    // Clients and handlers can be null because nothing is executed.
    ox::oxVertexBufferGPULoadRequest vertexLoad(7, nullptr, nullptr);
    ox::oxVertexBufferGPULoadRequest vertexLoad2(7, nullptr, nullptr);
    ox::oxVertexBufferGPUDeleteRequest vertexDelete(7, nullptr);
    ox::oxIndexBufferGPULoadRequest indexLoad(7, nullptr, nullptr);
    ox::oxIndexBufferGPUDeleteRequest indexDelete(7, nullptr);
    ox::oxTextureGPULoadRequest textureLoad(7, nullptr, nullptr);
    ox::oxTextureGPUDeleteRequest textureDelete(7, nullptr, nullptr);
    using C = ox::oxRequestInterface;
    EXPECT_EQ(vertexLoad.compare(&vertexLoad2), C::RCT_ALREADY_QUEUED);
    // A load and a delete of the same resource undo each other, whichever of the two is asked.
    EXPECT_EQ(vertexLoad.compare(&vertexDelete), C::RCT_CANCEL_BOTH);
    EXPECT_EQ(vertexDelete.compare(&vertexLoad), C::RCT_CANCEL_BOTH);
    EXPECT_EQ(vertexDelete.compare(&vertexDelete), C::RCT_ALREADY_QUEUED);
    // An equal id is not enough: a vertex and an index request stay unrelated and neither may
    // displace the other.
    EXPECT_EQ(vertexLoad.compare(&indexLoad), C::RCT_UNRELATED);
    EXPECT_EQ(vertexDelete.compare(&indexLoad), C::RCT_UNRELATED);
    EXPECT_EQ(indexDelete.compare(&indexLoad), C::RCT_CANCEL_BOTH);
    EXPECT_EQ(textureLoad.compare(&textureDelete), C::RCT_CANCEL_BOTH);
    EXPECT_EQ(textureDelete.compare(&textureLoad), C::RCT_CANCEL_BOTH);
    EXPECT_EQ(textureLoad.compare(&vertexLoad), C::RCT_UNRELATED);
    EXPECT_GT(vertexDelete.getRequestPriority().level, vertexLoad.getRequestPriority().level)
        << "deletes rank above loads";
}

TEST_F(GLGPURequests, ALoadThatUploadsNothingTellsItsClient)
{
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    ox::oxPointer<ox::oxVertexBuffer> vertices = new ox::oxVertexBuffer(layout, 4);
    // The handler is made while the buffer still has its data; dropping the data afterwards forces
    // the request to read.
    std::unique_ptr<ox::oxDynamicLoadingResourceHandler> handler(vertices->createHandler());
    vertices->replaceRawData(nullptr);
    // Declared before the request, which holds its address, and so destroyed after it.
    LoadListenerClient client;
    // Out of core, with no file to read from: the read fails.
    ox::oxVertexBufferGPULoadRequest load(vertices->getResourceID(), &client,
                                          dynamic_cast<const ox::oxVertexBufferHandler*>(handler.get()));
    // Executing does the read, and finalizing then finds nothing to upload. Finalize still returns
    // true: the request is finished, and the client learns of the failure through its callback.
    load.execute(nullptr);
    EXPECT_TRUE(load.finalizeDynamicResourceRequest(vertices.get(), false, false));
    EXPECT_FALSE(vertices->isGPUResident());
    EXPECT_EQ(client.failed, std::vector<uint64_t>{vertices->getResourceID()});
}

TEST_F(GLGPURequests, UploadersSendBuffersInBoundedFragments)
{
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    ox::oxPointer<ox::oxVertexBuffer> vertices = new ox::oxVertexBuffer(layout, 9); // 108 bytes
    for (int i = 0; i < 27; ++i)
        reinterpret_cast<float*>(vertices->getDataByte())[i] = float(i);
    ox::GLResourceUploader uploader;
    bool failed = false;
    // Without a resource the uploader sends nothing and reports 0 bytes.
    EXPECT_EQ(uploader.uploadFragment(40, failed), 0u) << "idle";
    uploader.reset(vertices.get());
    EXPECT_EQ(uploader.getState(), ox::GLResourceUploader::S_READY);
    // The bound of 10 ends the loop if the uploader never reaches its final state.
    std::vector<uint64_t> fragments;
    while (uploader.getState() != ox::GLResourceUploader::S_DONE && fragments.size() < 10)
        fragments.push_back(uploader.uploadFragment(40, failed));
    // 108 bytes in pieces of at most 40: two full ones, then the remaining 28.
    EXPECT_EQ(fragments, (std::vector<uint64_t>{40, 40, 28}));
    EXPECT_FALSE(failed);
    ASSERT_TRUE(vertices->isGPUResident());
    std::vector<float> read(27, -1.0f);
    glBindBuffer(GL_ARRAY_BUFFER, ox::oxGLResourceIdentifier::NameOf(vertices->getIdentifier()));
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, 108, read.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Float 26 fills bytes 104 to 107, the end of the last fragment. Float 10 starts at byte 40,
    // the first of the second fragment, so a wrong offset between fragments would show.
    EXPECT_EQ(read[26], 26.0f);
    EXPECT_EQ(read[10], 10.0f);
    uploader.reset(vertices.get());
    EXPECT_EQ(uploader.getState(), ox::GLResourceUploader::S_DONE) << "a resident buffer is not sent twice";

    // Nine vertices take 108 bytes and nine 32-bit indices take 36, so 144 bytes have to go up in
    // total.
    ox::oxPointer<ox::oxGeometry> geometry = new ox::oxGeometry(
        ox::oxPointer<ox::oxVertexBuffer>(new ox::oxVertexBuffer(layout, 9)).get(),
        ox::oxPointer<ox::oxIndexBuffer>(new ox::oxIndexBuffer(9, ox::oxIndexBuffer::IBT_32)).get(), false, -2);
    ox::GeometryUploader geometryUploader;
    EXPECT_EQ(geometryUploader.uploadFragment(100), 0u) << "no geometry";
    geometryUploader.attachToGeometry(geometry.get());
    uint64_t total = 0;
    int calls = 0;
    // The drawable geometry stays null until the upload is complete. At 50 bytes per call that
    // takes at least three calls, and ten is the limit against an endless loop.
    while (!geometryUploader.getDrawableGeometry() && calls < 10) {
        const uint64_t sent = geometryUploader.uploadFragment(50);
        // A call may send less than its budget but never more.
        EXPECT_LE(sent, 50u);
        total += sent;
        ++calls;
    }
    EXPECT_EQ(geometryUploader.getDrawableGeometry(), geometry.get());
    // An exact sum shows that no byte was sent twice or left out.
    EXPECT_EQ(total, 108u + 36u);
    EXPECT_TRUE(geometry->getVertexBuffer()->isGPUResident());
    EXPECT_TRUE(geometry->getIndexBuffer()->isGPUResident());
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLGPURequests, CubeMapWithAMipChainIsCompleteAndKeepsItsFaces)
{
    ox::oxCubeTexture::Faces faces;
    for (int face = 0; face < 6; ++face) {
        ox::oxPointer<ox::oxMipMapImage> image = new ox::oxMipMapImage(ox::oxImage::IT_RGBA8888, 2, 2, "face");
        char* pixels = new char[16];
        // Each face gets its own range of values: face 0 holds 0 to 15, face 5 holds 80 to 95.
        // Mixed-up faces are visible, and the values fit a signed char.
        for (int i = 0; i < 16; ++i)
            pixels[i] = char(face * 16 + i);
        image->replaceRawData(pixels);
        // A 2 by 2 image needs one further level of 1 by 1, four bytes. Its first byte is the face
        // number.
        auto* level = new unsigned char[4]{uint8_t(face), 1, 2, 3};
        image->addMipMapLevel(new ox::oxImage(ox::oxImage::IT_RGBA8888, 1, 1, level, "level"));
        faces[std::size_t(face)] = image.get();
    }
    ox::oxPointer<ox::oxCubeTexture> cube = new ox::oxCubeTexture("sky", faces);
    // This filter samples between mip levels, so the texture needs a complete chain on its six
    // faces to be usable.
    cube->SetFilterType(ox::oxTexture::LINEAR_LINEAR);
    cube->updatePhysicalID();
    ASSERT_TRUE(cube->GetPhysicalId());
    mRenderer->loadGPUData(cube.get(), true);
    ASSERT_TRUE(cube->isGPUResident());
    const GLuint name = ox::oxGLResourceIdentifier::NameOf(cube->getIdentifier());
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    GLint maxLevel = -1;
    // OpenGL starts with a maximum level of 1000. The value 1 therefore has to come from the
    // upload: level 0 is 2 by 2 and level 1 is 1 by 1.
    glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    EXPECT_EQ(maxLevel, 1) << "the chain ends at the last level uploaded";
    for (int face = 0; face < 6; ++face) {
        std::vector<uint8_t> top(16), last(4);
        // The six face targets are consecutive constants, so adding the face index selects the
        // face in the order used for filling.
        glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA, GL_UNSIGNED_BYTE, top.data());
        glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 1, GL_RGBA, GL_UNSIGNED_BYTE, last.data());
        EXPECT_EQ(top[15], face * 16 + 15) << "face " << face;
        EXPECT_EQ(last[0], face) << "face " << face;
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    mRenderer->deleteGPUData(cube.get());
    EXPECT_FALSE(cube->isGPUResident());
    // The name was saved before the deletion; OpenGL no longer knows it afterwards.
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}
