#pragma once

#include "drivers/openctm/detail/CtmBuffer.h"
#include "drivers/openctm/oxOpenCTMApi.h"

#include "scenegraph/core/oxObject.h"
#include "scenegraph/core/oxPointer.h"

#include <cstdint>

namespace ox {

class oxIndexBuffer;
class oxVertexBuffer;

// A vertex and an index buffer with the OpenCTM settings they are written
// under. In memory nothing is compressed: the image is made when the object
// is sized for a save (and kept until that save wrote it), and decoded when
// it is loaded. Buffers whose bytes are out of core are read back from their
// stream file for the compression. A mesh without triangles is written as an
// empty image; a mesh that cannot be compressed fails the stream. The method and level are not part of the stream: a loaded
// object has the defaults.
class OX_OPENCTM_API oxCtmData : public oxObject {
    OX_DECLARE_RTTI
public:
    // MG2, the fixed-point lossless method; MG1 is 514.
    static constexpr int32_t kDefaultMethod = 515;

    oxCtmData();
    ~oxCtmData() override;

    OX_NO_CONTROLLERS_NO_NAME()

    oxVertexBuffer* getVertexBuffer() const { return mVertexBuffer.get(); }
    oxIndexBuffer* getIndexBuffer() const { return mIndexBuffer.get(); }
    void setVertexBuffer(oxVertexBuffer* buffer);
    void setIndexBuffer(oxIndexBuffer* buffer);

    int32_t getCompressionMethod() const { return mMethod; }
    void setCompressionMethod(int32_t method) { mMethod = method; }
    int getCompressionLevel() const { return mLevel; }
    void setCompressionLevel(int level) { mLevel = level; }
    int getBufferSize() const { return mBufferSize; }
    void setBufferSize(int size) { mBufferSize = size; }
    unsigned getNbFloatsForTextureChannels() const { return mFloatsPerTexCoord; }
    // Only 1 or 2.
    bool setNbFloatsForTextureChannels(int count);

    // Bytes of the payload, compressing the current buffers when no image is held.
    int64_t getDiskData(const oxBaseStream& stream) const;
    void saveData(oxBaseStream& stream) const;
    void loadData(oxBaseStream& stream, oxLink* link);

    void Load(oxBaseStream& stream, oxLink* link) override;
    bool PostLink() override { return true; }
    // Drops the image of the last save: a new save compresses again.
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    // Buffers and settings are not copied.
    bool Clone(oxRttiInterface*& target) const override;

private:
    void compress() const;

    oxPointer<oxVertexBuffer> mVertexBuffer;
    oxPointer<oxIndexBuffer> mIndexBuffer;
    int32_t mLevel = 1;
    mutable int32_t mBufferSize = 0;
    int32_t mMethod = kDefaultMethod;
    uint8_t mFloatsPerTexCoord = 2;
    mutable oxCtm::CtmBuffer mImage;
    mutable bool mImageReady = false;
    // The last compression had a mesh and could not make its image.
    mutable bool mFailed = false;
};

} // namespace ox
