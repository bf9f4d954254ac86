#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/animation/detail/oxControllerList.h"
#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/nodes/oxRenderableSpatial.h"
#include "scenegraph/nodes/oxSpatial.h"

#include "platform/wm4/Wm4Matrix4.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ox {

class oxIndexBuffer;
class oxLegacyBoundingVolume;
class oxMaterialState;
class oxTextureState;
class oxVertexBuffer;
namespace detail {
class oxTriangleTree;
}

// Record a stream attaches to a geometry while it saves or loads a version
// older than 6.06: the spatial's record plus the legacy form of the model bound.
struct OX_SCENEGRAPH_API oxRttiCustomBaseGeometryInformation : oxRttiCustomSpatialInformation {
    oxRttiCustomBaseGeometryInformation() = default;
    oxRttiCustomBaseGeometryInformation(const oxRttiCustomBaseGeometryInformation&) = default;
    oxRttiCustomBaseGeometryInformation& operator=(const oxRttiCustomBaseGeometryInformation&) = default;
    ~oxRttiCustomBaseGeometryInformation() override = default;

    oxPointer<oxLegacyBoundingVolume> mModelBoundingVolume;
};

// The drawable leaf: a vertex and an index buffer, a model-space bound, an
// optional material and texture state, and the shadow switches. Streams never
// create a bare base geometry (its factory answers null).
class OX_SCENEGRAPH_API oxBaseGeometry : public oxRenderableSpatial {
    OX_DECLARE_RTTI
public:
    enum GeometryType : uint8_t { GT_MESH = 4 };

    ~oxBaseGeometry() override;

    oxVertexBuffer* getVertexBuffer() const { return mVertexBuffer.get(); }
    oxIndexBuffer* getIndexBuffer() const { return mIndexBuffer.get(); }
    // The geometry takes a reference on the new buffer, then drops the old one.
    void setVertexBuffer(oxVertexBuffer* buffer);
    void setIndexBuffer(oxIndexBuffer* buffer);
    // Moves whenever any geometry is given other buffers; never moves back.
    // With the index buffers' count revision it tells when triangle counts
    // read earlier may be stale.
    static uint64_t getBufferRevision();
    // Zero until the world data is first updated.
    const Wm4::Matrix4<float>& getWorldMatrix() const;
    const oxBoundingVolume& getModelBound() const { return mModelBound; }
    oxBoundingVolume& editModelBound() { return mModelBound; }
    uint8_t getGeometryType() const { return mGeometryType; }
    bool GetCastShadow() const { return mCastShadow; }
    void SetCastShadow(bool cast) { mCastShadow = cast; }
    bool GetReceiveShadow() const { return mReceiveShadow; }
    void SetReceiveShadow(bool receive) { mReceiveShadow = receive; }

    const oxMaterialState* getMaterialState() const { return mMaterialState.get(); }
    const oxTextureState* getTextureState() const { return mTextureState.get(); }
    // With mark, the node is first marked material-dirty.
    oxMaterialState* editMaterialState(bool mark);
    oxTextureState* editTextureState(bool mark);
    void setMaterialState(oxMaterialState* state, bool mark);
    void setTextureState(oxTextureState* state, bool mark);

    // Global states count from 1: the material state, then the texture state.
    void setGlobalState(oxGlobalState* state) override;
    oxGlobalState* getGlobalState(int index) const override;
    int getGlobalStateQuantity() const override;

    void GetVisibleSet(oxCuller& culler, bool noCull, bool flag) override;
    void UpdateWorldData() override;
    void UpdateWorldData_Flags() override;
    void UpdateWorldBound() override;

    // Without a vertex or an index buffer the geometry is not renderable.
    void checkRenderable(bool gpu) override;
    void getResources(std::vector<oxDynamicLoadingResource*>& resources) override;

    // Bound, then the invert pass alone, or normals and a tangent space
    // (tangentMode >= -1; see oxTriangles).
    virtual void UpdateMS(bool normals, bool invert, int tangentMode);
    // Also drops the picker's triangle tree: whoever changed the vertex data
    // recomputes the bound, so this is where the tree goes stale.
    virtual void UpdateModelBound();
    virtual void UpdateModelNormals() {}
    virtual void UpdateModelTangentSpace(int) {}
    virtual void UpdateModelInvert(int) {}

    oxObject* GetObjectByName(const std::string& name) override;
    void GetAllObjectsByName(const std::string& name, std::vector<oxObject*>& objects) override;
    oxObject* GetObjectByID(uint32_t id) override;

    int GetControllerQuantity() const override;
    oxController* GetController(int index) const override;
    void SetControllerQuantity(int quantity) override;
    bool SetController(int index, oxController* controller) override;
    bool AttachController(oxController* controller) override;
    bool DetachController(oxController* controller) override;
    void DetachAllControllers() override;
    void SetName(const std::string& name) override { mName = name; }
    const std::string& GetName() const override { return mName; }

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    bool PostLink() override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    // Spatial part, geometry type, world matrix and shadow switches.
    bool Equals(const oxRttiInterface* other) const override;
    // Shares the buffers; the states are not copied.
    bool Clone(oxRttiInterface*& target) const override;

protected:
    oxBaseGeometry();
    oxBaseGeometry(oxVertexBuffer* vertices, oxIndexBuffer* indices);

    // The buffer links, written after the rest of the geometry part.
    virtual void oxBaseGeometryLoad(oxBaseStream& stream, oxLink* link);
    virtual void oxBaseGeometryLink(oxBaseStream& stream, oxLink* link);
    virtual void oxBaseGeometrySave(oxBaseStream& stream) const;
    virtual int64_t oxBaseGeometryGetDiskUsed(const oxBaseStream& stream) const;
    virtual bool oxBaseGeometryRegister(oxBaseStream& stream) const;

    void markMaterialDirty();
    uint8_t mGeometryType = GT_MESH;

private:
    // What few geometries have: a world matrix other than zero or the
    // identity, controllers, a picking tree. A large scene is mostly
    // unmoved leaves, and every byte of them is touched on every load.
    struct Extras;
    Extras& editExtras();
    // Built by the picker on the first pick that reaches the geometry.
    std::unique_ptr<detail::oxTriangleTree>& editPickTree();
    void dropPickTree();
    void storeWorldMatrix();

    oxPointer<oxVertexBuffer> mVertexBuffer;
    oxPointer<oxIndexBuffer> mIndexBuffer;
    oxBoundingVolume mModelBound;
    bool mCastShadow = false;
    bool mReceiveShadow = false;
    // Without extras: whether the world matrix is the identity or still zero.
    bool mWorldMatrixIdentity = false;
    oxPointer<oxTextureState> mTextureState;
    oxPointer<oxMaterialState> mMaterialState;
    std::string mName;
    std::unique_ptr<Extras> mExtras;
    friend class oxPicker;
};

} // namespace ox
