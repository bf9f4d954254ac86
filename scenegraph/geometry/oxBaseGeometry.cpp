/*
 * Ties the buffers, model bound, material and texture states of a drawable leaf to what is derived
 * from them: the world matrix, the world bound and the pick tree. World updates run the spatial
 * part first, then store the matrix, as a mere flag while it is the identity or in a block
 * allocated on demand. Replacing buffers moves a process-wide revision counter. In streaming,
 * Register has to precede Save, and Load precede Link, and the links are read and resolved in the
 * order they were written. Versions before 6.06 carry the bound as a separate legacy object, held
 * by a record on the stream.
 */
#include "scenegraph/geometry/oxBaseGeometry.h"

#include "scenegraph/bounds/detail/oxTriangleTree.h"
#include "scenegraph/bounds/oxCuller.h"
#include "scenegraph/bounds/oxLegacyBoundingVolume.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/detail/oxSmallObjectPool.h"
#include "scenegraph/core/oxLink.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/textures/oxTexture.h"

#include <atomic>
#include <cstring>
#include <memory>

namespace ox {

OX_IMPLEMENT_RTTI(oxBaseGeometry, "oxCore.oxBaseGeometry", oxRenderableSpatial)
OX_IMPLEMENT_ABSTRACT_FACTORY(oxBaseGeometry)

namespace {

// Geometry is built and linked on loader threads too.
std::atomic<uint64_t> gBufferRevision{1};

// The major number sits above the low 16 bits and the minor number in them: 0x6001C is 6 and 0x1C,
// that is 6.28.
constexpr uint32_t kVersion606 = 0x60006;
constexpr uint32_t kVersion628 = 0x6001C;

// Finds the stream's record for the object or makes one. It has to run before the spatial part
// does its own lookup, so that the record has the geometry type; a record of another type gives
// null here.
oxRttiCustomBaseGeometryInformation* geometryInformation(oxBaseStream& stream, const oxRttiInterface* object)
{
    if (oxRttiCustomInformation* found = stream.getInformations(object))
        return dynamic_cast<oxRttiCustomBaseGeometryInformation*>(found);
    auto created = std::make_unique<oxRttiCustomBaseGeometryInformation>();
    // The stream takes the record over only when it accepts it. On refusal the unique_ptr still
    // owns the record and frees it.
    if (!stream.registerInformations(object, created.get()))
        return nullptr;
    return created.release();
}

// Returned by reference, so that getWorldMatrix can answer for a geometry that stores no matrix of
// its own.
const Wm4::Matrix4<float>& zeroMatrix()
{
    static const Wm4::Matrix4<float> zero(true);
    return zero;
}

// What the world transform of an unmoved node turns into, as the update
// writes it.
const Wm4::Matrix4<float>& identityMatrix()
{
    // Built with the same GetHomogeneous call as storeWorldMatrix, so its bytes match a stored
    // identity. Equals relies on that, since it compares matrices with memcmp.
    static const Wm4::Matrix4<float> identity = [] {
        Wm4::Matrix4<float> matrix;
        oxSpatial::identityTransform().GetHomogeneous(matrix);
        return matrix;
    }();
    return identity;
}

} // namespace

// The header only declares this type, so whatever destroys the unique_ptr to it, the destructor
// above all, has to be defined below this point.
struct oxBaseGeometry::Extras {
    // Every placed geometry keeps its world matrix here.
    OX_SMALL_OBJECT_POOLED
    Wm4::Matrix4<float> worldMatrix{true};
    detail::oxControllerList controllers;
    std::unique_ptr<detail::oxTriangleTree> pickTree;
};

oxBaseGeometry::oxBaseGeometry()
{
    markAsCullingLeaf();
}

oxBaseGeometry::oxBaseGeometry(oxVertexBuffer* vertices, oxIndexBuffer* indices)
    : mVertexBuffer(vertices), mIndexBuffer(indices)
{
    markAsCullingLeaf();
    // Only the bound is derived here. The world matrix reads as zero until the first world update.
    mModelBound.computeFromDataBox(vertices);
}

oxBaseGeometry::~oxBaseGeometry()
{
    // Controllers were attached with a pointer to this geometry, so they are detached first, while
    // the object is still whole.
    if (mExtras)
        mExtras->controllers.detachAll();
    mMaterialState = nullptr;
    mTextureState = nullptr;
    mIndexBuffer = nullptr;
    mVertexBuffer = nullptr;
}

// Creates the block on first use. Callers that only want to read test mExtras instead, so that a
// query never allocates.
oxBaseGeometry::Extras& oxBaseGeometry::editExtras()
{
    if (!mExtras) {
        mExtras = std::make_unique<Extras>();
        // Seeds the matrix with what getWorldMatrix answered until now. Attaching a controller to
        // an unmoved geometry must not turn its identity into zero.
        mExtras->worldMatrix = mWorldMatrixIdentity ? identityMatrix() : zeroMatrix();
    }
    return *mExtras;
}

std::unique_ptr<detail::oxTriangleTree>& oxBaseGeometry::editPickTree()
{
    return editExtras().pickTree;
}

void oxBaseGeometry::dropPickTree()
{
    if (mExtras)
        mExtras->pickTree.reset();
}

// The block wins once it exists; the flag counts only without it. A reference taken before the
// block was created keeps showing the shared constant, so fetch it again after an update.
const Wm4::Matrix4<float>& oxBaseGeometry::getWorldMatrix() const
{
    if (mExtras)
        return mExtras->worldMatrix;
    return mWorldMatrixIdentity ? identityMatrix() : zeroMatrix();
}

// Expects the world transform to be up to date. An unmoved leaf costs one flag. Once the block
// exists the matrix is written there even for the identity: a node moved to x = 5 and back to 0
// keeps its block, now holding the identity.
void oxBaseGeometry::storeWorldMatrix()
{
    const oxGenericTransformation<float>& world = getWorldTransform();
    if (!mExtras && world == identityTransform()) {
        mWorldMatrixIdentity = true;
        return;
    }
    world.GetHomogeneous(editExtras().worldMatrix);
}

// Relaxed order is enough for a number that is only compared with an earlier reading; it does not
// make the buffers themselves visible to another thread.
uint64_t oxBaseGeometry::getBufferRevision()
{
    return gBufferRevision.load(std::memory_order_relaxed);
}

// The pick tree was built from the old vertices, so it goes with them. The model bound is left
// alone: call UpdateModelBound when the new buffer covers another box.
void oxBaseGeometry::setVertexBuffer(oxVertexBuffer* buffer)
{
    gBufferRevision.fetch_add(1, std::memory_order_relaxed);
    mVertexBuffer = buffer;
    dropPickTree();
}

void oxBaseGeometry::setIndexBuffer(oxIndexBuffer* buffer)
{
    gBufferRevision.fetch_add(1, std::memory_order_relaxed);
    mIndexBuffer = buffer;
    dropPickTree();
}

void oxBaseGeometry::markMaterialDirty()
{
    setDirty(SF_MATERIAL, true, false);
    setResourcesUpToDate(false);
}

// The marking happens up front, before the caller has changed anything, and also when there is no
// state and the answer is null.
oxMaterialState* oxBaseGeometry::editMaterialState(bool mark)
{
    if (mark)
        markMaterialDirty();
    return mMaterialState.get();
}

oxTextureState* oxBaseGeometry::editTextureState(bool mark)
{
    if (mark)
        markMaterialDirty();
    return mTextureState.get();
}

// Null is accepted and removes the state. Without mark, neither the material flag nor the resource
// flag changes.
void oxBaseGeometry::setMaterialState(oxMaterialState* state, bool mark)
{
    mMaterialState = state;
    if (mark)
        markMaterialDirty();
}

void oxBaseGeometry::setTextureState(oxTextureState* state, bool mark)
{
    mTextureState = state;
    if (mark)
        markMaterialDirty();
}

// Null is ignored, so this call cannot remove a state; setMaterialState and setTextureState can.
// Types other than material and texture are ignored too, and nothing is marked dirty.
void oxBaseGeometry::setGlobalState(oxGlobalState* state)
{
    if (!state)
        return;
    if (state->GetStateType() == oxGlobalState::MATERIAL)
        mMaterialState = static_cast<oxMaterialState*>(state);
    else if (state->GetStateType() == oxGlobalState::TEXTURE)
        mTextureState = static_cast<oxTextureState*>(state);
}

// Indices are packed over the states present. With only a texture state, index 1 gives it and
// index 2 gives null; with both, 1 is the material and 2 the texture. Index 0 gives null.
oxGlobalState* oxBaseGeometry::getGlobalState(int index) const
{
    if (index == 1)
        return mMaterialState ? static_cast<oxGlobalState*>(mMaterialState.get()) : mTextureState.get();
    if (index == 2 && mMaterialState)
        return mTextureState.get();
    return nullptr;
}

int oxBaseGeometry::getGlobalStateQuantity() const
{
    return (mMaterialState ? 1 : 0) + (mTextureState ? 1 : 0);
}

// Inserts itself without a test of its own and ignores both flags.
void oxBaseGeometry::GetVisibleSet(oxCuller& culler, bool, bool)
{
    culler.Insert(this);
}

void oxBaseGeometry::UpdateWorldData()
{
    // The spatial part computes the world transform that storeWorldMatrix then reads, so the order
    // matters.
    oxRenderableSpatial::UpdateWorldData();
    storeWorldMatrix();
}

void oxBaseGeometry::UpdateWorldData_Flags()
{
    oxRenderableSpatial::UpdateWorldData_Flags();
    storeWorldMatrix();
}

void oxBaseGeometry::UpdateWorldBound()
{
    // Works on a copy and hands it back through setWorldBound, the result being the model bound's
    // box carried through the world transform.
    oxBoundingVolume bound = getWorldBound();
    mModelBound.transformBoxBy(getWorldTransform(), bound);
    setWorldBound(bound);
}

void oxBaseGeometry::UpdateModelBound()
{
    mModelBound.computeFromDataBox(mVertexBuffer.get());
    dropPickTree();
}

// The bound is refreshed in every case. An invert request ends the call, so the normals flag then
// has no effect. Normals come before the tangent space, and a tangentMode of -2 skips the latter.
// In this class the passes after the bound are empty hooks for subclasses.
void oxBaseGeometry::UpdateMS(bool normals, bool invert, int tangentMode)
{
    UpdateModelBound();
    if (invert) {
        UpdateModelInvert(tangentMode);
        return;
    }
    if (normals)
        UpdateModelNormals();
    if (tangentMode >= -1)
        UpdateModelTangentSpace(tangentMode);
}

// Updates only the flag asked for: the second for the GPU, the first for the CPU. Both buffers
// have to be resident.
void oxBaseGeometry::checkRenderable(bool gpu)
{
    const bool both = mVertexBuffer && mIndexBuffer;
    if (gpu)
        mRenderableSecond = both && mVertexBuffer->isGPUResident() && mIndexBuffer->isGPUResident();
    else
        mRenderableFirst = both && mVertexBuffer->isCPUResident() && mIndexBuffer->isCPUResident();
}

// Replaces the list's former content. The pointers carry no reference, so they last only as long
// as the geometry and its states keep the objects.
void oxBaseGeometry::getResources(std::vector<oxDynamicLoadingResource*>& resources)
{
    resources.clear();
    if (mVertexBuffer)
        resources.push_back(mVertexBuffer.get());
    if (mIndexBuffer)
        resources.push_back(mIndexBuffer.get());
    if (!mTextureState)
        return;
    for (unsigned i = 0; i < mTextureState->getNbTexture(); ++i) {
        oxTexture* texture = mTextureState->editTexture(i);
        // A texture that answers true has dealt with the list itself; otherwise the texture is
        // listed as the resource.
        if (texture && !texture->getResources(resources))
            resources.push_back(texture);
    }
}

// The first match wins: the spatial part, then the vertex buffer, then the index buffer.
oxObject* oxBaseGeometry::GetObjectByName(const std::string& name)
{
    if (oxObject* found = oxRenderableSpatial::GetObjectByName(name))
        return found;
    if (mVertexBuffer)
        if (oxObject* found = mVertexBuffer->GetObjectByName(name))
            return found;
    return mIndexBuffer ? mIndexBuffer->GetObjectByName(name) : nullptr;
}

void oxBaseGeometry::GetAllObjectsByName(const std::string& name, std::vector<oxObject*>& objects)
{
    oxRenderableSpatial::GetAllObjectsByName(name, objects);
    if (mVertexBuffer)
        mVertexBuffer->GetAllObjectsByName(name, objects);
    if (mIndexBuffer)
        mIndexBuffer->GetAllObjectsByName(name, objects);
}

// Same search order as GetObjectByName.
oxObject* oxBaseGeometry::GetObjectByID(uint32_t id)
{
    if (oxObject* found = oxRenderableSpatial::GetObjectByID(id))
        return found;
    if (mVertexBuffer)
        if (oxObject* found = mVertexBuffer->GetObjectByID(id))
            return found;
    return mIndexBuffer ? mIndexBuffer->GetObjectByID(id) : nullptr;
}

int oxBaseGeometry::GetControllerQuantity() const
{
    return mExtras ? mExtras->controllers.quantity() : 0;
}

oxController* oxBaseGeometry::GetController(int index) const
{
    return mExtras ? mExtras->controllers.at(index) : nullptr;
}

void oxBaseGeometry::SetControllerQuantity(int quantity)
{
    // Asking for zero controllers on a geometry without extras has nothing to shrink, so it does
    // not allocate the block.
    if (mExtras || quantity > 0)
        editExtras().controllers.resize(quantity);
}

bool oxBaseGeometry::SetController(int index, oxController* controller)
{
    // Without extras there are no slots, so the answer is false; make them first with
    // SetControllerQuantity.
    return mExtras && mExtras->controllers.set(index, controller);
}

// Refuses null, and refuses when this object is itself a controller. A controller already attached
// counts as success, but is not added twice and marks nothing dirty.
bool oxBaseGeometry::AttachController(oxController* controller)
{
    if (!controller || IsDerived(oxController::TYPE))
        return false;
    detail::oxControllerList& controllers = editExtras().controllers;
    if (controllers.contains(controller))
        return true;
    controllers.attach(controller, this);
    setDirty(SF_CONTROLLER, false, false);
    return true;
}

bool oxBaseGeometry::DetachController(oxController* controller)
{
    return mExtras && mExtras->controllers.detach(controller);
}

void oxBaseGeometry::DetachAllControllers()
{
    if (mExtras)
        mExtras->controllers.detachAll();
}

// Streaming.

bool oxBaseGeometry::Register(oxBaseStream& stream) const
{
    oxRttiCustomBaseGeometryInformation* information = nullptr;
    // The spatial part finds and fills the same record.
    if (!stream.IsVersionAtLeast(kVersion606))
        information = geometryInformation(stream, this);
    // A false answer stops here, before the states and buffers are registered.
    if (!oxRenderableSpatial::Register(stream))
        return false;
    if (stream.IsVersionAtLeast(kVersion606)) {
        if (mMaterialState)
            mMaterialState->Register(stream);
        if (mTextureState)
            mTextureState->Register(stream);
    } else if (information) {
        // The record keeps this legacy volume alive until Save, which has to write a link to the
        // very object registered here.
        information->mModelBoundingVolume = mModelBound.createLegacyVolume();
        if (information->mModelBoundingVolume)
            information->mModelBoundingVolume->Register(stream);
    }
    return oxBaseGeometryRegister(stream);
}

bool oxBaseGeometry::oxBaseGeometryRegister(oxBaseStream& stream) const
{
    if (mVertexBuffer)
        mVertexBuffer->Register(stream);
    if (mIndexBuffer)
        mIndexBuffer->Register(stream);
    return true;
}

// Load mirrors this field order. For old versions the bound's link comes from the record that
// Register filled; without a record a null link is written.
void oxBaseGeometry::Save(oxBaseStream& stream) const
{
    oxRenderableSpatial::Save(stream);
    if (stream.IsVersionAtLeast(kVersion606)) {
        mModelBound.writeToStream(stream);
        stream.Write(static_cast<const oxRttiInterface*>(mMaterialState.get()));
        stream.Write(static_cast<const oxRttiInterface*>(mTextureState.get()));
        stream.Write(mCastShadow);
        stream.Write(mReceiveShadow);
    } else {
        const auto* information =
            dynamic_cast<const oxRttiCustomBaseGeometryInformation*>(stream.getInformations(this));
        stream.Write(
            static_cast<const oxRttiInterface*>(information ? information->mModelBoundingVolume.get() : nullptr));
    }
    oxBaseGeometrySave(stream);
}

void oxBaseGeometry::oxBaseGeometrySave(oxBaseStream& stream) const
{
    stream.Write(static_cast<const oxRttiInterface*>(mVertexBuffer.get()));
    stream.Write(static_cast<const oxRttiInterface*>(mIndexBuffer.get()));
}

// Must agree with what Save writes. From 6.06 on the figure includes 16 bytes for the two state
// links, so 46 leaves 30 for the bound and the shadow switches. Before that, 8 is the single link
// to the legacy bound. The buffer links add 16: 46 + 16 = 62 bytes on top of the spatial part.
int64_t oxBaseGeometry::GetDiskUsed(const oxBaseStream& stream) const
{
    int64_t size = oxRenderableSpatial::GetDiskUsed(stream);
    if (stream.IsVersionAtLeast(kVersion628))
        size += 46;
    else if (stream.IsVersionAtLeast(kVersion606))
        size += hasBoxBoundForm() ? 79 : 35;
    else
        size += 8;
    return size + oxBaseGeometryGetDiskUsed(stream);
}

int64_t oxBaseGeometry::oxBaseGeometryGetDiskUsed(const oxBaseStream&) const
{
    return 16;
}

void oxBaseGeometry::Load(oxBaseStream& stream, oxLink* link)
{
    // Attached before the spatial part loads, so that it meets a record of the geometry type.
    if (!stream.IsVersionAtLeast(kVersion606))
        geometryInformation(stream, this);
    oxRenderableSpatial::Load(stream, link);
    oxRttiInterface* id = nullptr;
    if (stream.IsVersionAtLeast(kVersion606)) {
        setBoxBoundForm(mModelBound.readFromStream(stream));
        // The value read is only queued on the link, not used as an object. Material comes first,
        // then texture, and Link resolves them in that order.
        stream.Read(id);
        stream.addObjectReference(link, id);
        stream.Read(id);
        stream.addObjectReference(link, id);
        stream.Read(mCastShadow);
        stream.Read(mReceiveShadow);
    } else {
        stream.Read(id);
        stream.addObjectReference(link, id);
    }
    oxBaseGeometryLoad(stream, link);
}

void oxBaseGeometry::oxBaseGeometryLoad(oxBaseStream& stream, oxLink* link)
{
    for (int i = 0; i < 2; ++i) {
        oxRttiInterface* id = nullptr;
        stream.Read(id);
        stream.addObjectReference(link, id);
    }
}

// Takes the references in the order Load queued them: spatial part, states or legacy bound, then
// buffers. Swapping two lines would resolve a reference as the wrong type.
void oxBaseGeometry::Link(oxBaseStream& stream, oxLink* link)
{
    oxRenderableSpatial::Link(stream, link);
    if (stream.IsVersionAtLeast(kVersion606)) {
        mMaterialState = stream.ResolveLink<oxMaterialState>(link);
        mTextureState = stream.ResolveLink<oxTextureState>(link);
    } else {
        mModelBound.assign(stream.ResolveLink<oxLegacyBoundingVolume>(link));
    }
    oxBaseGeometryLink(stream, link);
}

void oxBaseGeometry::oxBaseGeometryLink(oxBaseStream& stream, oxLink* link)
{
    // Linking gives the geometry other buffers just as the setters do, so triangle counts read
    // earlier may be stale.
    gBufferRevision.fetch_add(1, std::memory_order_relaxed);
    mVertexBuffer = stream.ResolveLink<oxVertexBuffer>(link);
    mIndexBuffer = stream.ResolveLink<oxIndexBuffer>(link);
}

bool oxBaseGeometry::PostLink()
{
    oxRenderableSpatial::PostLink();
    return true;
}

bool oxBaseGeometry::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE) || !oxRenderableSpatial::Equals(other))
        return false;
    const auto* geometry = static_cast<const oxBaseGeometry*>(other);
    // The matrices are compared byte by byte, so 0.0 and -0.0 differ. Going through getWorldMatrix
    // makes a flagged identity equal to one stored in extras.
    return mGeometryType == geometry->mGeometryType &&
           std::memcmp(static_cast<const float*>(getWorldMatrix()),
                       static_cast<const float*>(geometry->getWorldMatrix()), sizeof(float) * 16) == 0 &&
           mCastShadow == geometry->mCastShadow && mReceiveShadow == geometry->mReceiveShadow;
}

// A null target gets a new base geometry; a subclass can pass its own object to have this part
// filled in. A target of an unrelated type is refused untouched.
bool oxBaseGeometry::Clone(oxRttiInterface*& target) const
{
    if (target && !target->IsDerived(TYPE))
        return false;
    if (!target)
        target = new oxBaseGeometry;
    if (!oxRenderableSpatial::Clone(target))
        return false;
    auto* geometry = static_cast<oxBaseGeometry*>(target);
    geometry->mGeometryType = mGeometryType;
    if (geometry != this) {
        // Without extras on the source, a target that has them still needs its matrix overwritten,
        // because getWorldMatrix reads the block before the flag. If neither has extras, the flag
        // below carries the whole state. Controllers are not copied.
        if (mExtras)
            geometry->editExtras().worldMatrix = mExtras->worldMatrix;
        else if (geometry->mExtras)
            geometry->mExtras->worldMatrix = getWorldMatrix();
        geometry->mWorldMatrixIdentity = mWorldMatrixIdentity;
    }
    gBufferRevision.fetch_add(1, std::memory_order_relaxed);
    geometry->mVertexBuffer = mVertexBuffer.get();
    geometry->mIndexBuffer = mIndexBuffer.get();
    geometry->mCastShadow = mCastShadow;
    geometry->mReceiveShadow = mReceiveShadow;
    // An invalid source bound leaves the target's own bound in place.
    if (mModelBound.isValid())
        geometry->mModelBound = mModelBound;
    return true;
}

} // namespace ox
