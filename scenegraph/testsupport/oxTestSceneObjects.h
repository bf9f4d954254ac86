#pragma once

#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/metadata/oxMetadataInterface.h"
#include "scenegraph/nodes/oxRenderableSpatial.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ox::test {

// A drawable leaf for scene tests: a model bound, an optional vertex buffer
// (its world bound follows the buffer's positions when there is one) and its
// own name and controllers. Marks itself like the geometry leaves of the
// library: 0x9 for a plain mark, 0x40 when the whole subtree is marked.
// Record after the spatial part: name, model bound extent and centre (six
// floats), buffer link.
class oxTestLeaf : public oxRenderableSpatial {
    OX_DECLARE_RTTI
public:
    oxTestLeaf() = default;
    ~oxTestLeaf() override;

    void setModelBound(const oxBoundingVolume& bound) { mModelBound = bound; }
    const oxBoundingVolume& getModelBound() const { return mModelBound; }
    void setBuffer(oxVertexBuffer* buffer);
    oxVertexBuffer* getBuffer() const { return mBuffer.get(); }

    int GetControllerQuantity() const override { return 0; }
    oxController* GetController(int) const override { return nullptr; }
    void SetControllerQuantity(int) override {}
    bool SetController(int, oxController*) override { return false; }
    bool AttachController(oxController*) override { return false; }
    bool DetachController(oxController*) override { return false; }
    void DetachAllControllers() override {}
    void SetName(const std::string& name) override { mName = name; }
    const std::string& GetName() const override { return mName; }

    uint32_t setDirtyDown(bool all) override;
    void UpdateWorldBound() override;
    void GetVisibleSet(oxCuller& culler, bool noCull, bool flag) override;
    void checkRenderable(bool) override {}
    void getResources(std::vector<oxDynamicLoadingResource*>&) override {}

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;

    int boundUpdates() const { return mBoundUpdates; }
    static int liveCount() { return sLive; }

private:
    static int sLive;
    struct LiveCounter {
        LiveCounter() { ++sLive; }
        ~LiveCounter() { --sLive; }
    } mLiveCounter;
    std::string mName;
    oxBoundingVolume mModelBound;
    oxPointer<oxVertexBuffer> mBuffer;
    int mBoundUpdates = 0;
};

// Metadata of a fixed type id with an int payload (record: int32 value).
template <int Id>
class oxTestMetadata : public oxMetadataInterface {
public:
    static const oxRtti TYPE;
    static constexpr int MetadataTypeId = Id;
    const oxRtti& GetType() const override { return TYPE; }
    static oxRttiInterface* Factory(oxBaseStream& stream);
    static bool RegisterFactory() { return RegisterFactoryFunction(TYPE.GetName(), &Factory); }
    static bool UnRegisterFactory() { return UnregisterFactoryFunction(TYPE.GetName()); }

    explicit oxTestMetadata(int value = 0) : oxMetadataInterface(Id), mValue(value) {}
    OX_NO_CONTROLLERS_NO_NAME()

    int value() const { return mValue; }
    int updates() const { return mUpdates; }
    void updateMetaData(oxSpatial*) override { ++mUpdates; }

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override
    {
        return oxMetadataInterface::GetDiskUsed(stream) + 4;
    }
    bool Equals(const oxRttiInterface* other) const override
    {
        return oxMetadataInterface::Equals(other) && other->IsDerived(TYPE) &&
               static_cast<const oxTestMetadata*>(other)->mValue == mValue;
    }

private:
    int32_t mValue;
    int mUpdates = 0;
};

using oxTestMetadataA = oxTestMetadata<1>;
using oxTestMetadataB = oxTestMetadata<3>;
using oxTestMetadataC = oxTestMetadata<-3>;
// The type id of decal metadata.
using oxTestMetadataDecal = oxTestMetadata<7>;

// The core and test factories plus the scene test classes; safe to call repeatedly.
void ensureSceneTestFactories();

// Whole-stream helpers over a memory device. save answers the bytes (empty
// when the save failed, ok set accordingly).
std::vector<char> saveStream(const std::vector<oxRttiInterface*>& topLevel, uint32_t version, bool* ok = nullptr);
bool loadStream(const std::vector<char>& bytes, std::vector<oxPointer<oxObject>>& topLevel,
                const std::string& fileName = "scene.veb");

// The spatial part of a record as a writer of the writer's version laid it
// out: identity transforms but for the translation, the culling mode, the
// bound in the version's form (the current form, the older sphere form, or the
// legacy-object link below 6.06) and the metadata links.
struct oxTestSpatialFields {
    std::string name;
    Wm4::Vector3<float> translate{0.0f, 0.0f, 0.0f};
    int32_t cullingMode = 0;
    float sphereRadius = 1.0f;          // the 6.06 to 6.27 form is written as a sphere
    uint64_t legacyBound = 0;           // below 6.06
    std::vector<uint64_t> globalStates; // below 6.06
    std::vector<uint64_t> metadata;     // ten slots are padded from 5.01 to 5.12
};
class oxTestRecordWriter;
void writeSpatialPart(oxTestRecordWriter& w, const oxTestSpatialFields& fields);
void writeTransform(oxTestRecordWriter& w, const Wm4::Vector3<float>& translate);

// A vertex buffer of three-float positions.
oxPointer<oxVertexBuffer> makePositionBuffer(const std::vector<Wm4::Vector3<float>>& points);

} // namespace ox::test
