/*
 * Holds one user cut plane both as stored data (a placement relative to the model root, plane
 * transforms, flags, excluded ids) and, once instanced, as a scene node with the section planes as
 * its children. Placement edits write to the scene nodes first; refreshTransformAndPlaneData then
 * copies the result back into the members and signals the change. Those members outlive the nodes,
 * so an object can be destroyed in the scene and instanced again in the same place, or copied into
 * another object. Throughout, a plane's normal is the first column of its rotation.
 */
#include "kernel/cutplanes/CutPlaneObject.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/cutplanes/detail/CutPlaneScene.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/nodes/oxCutPlane.h"
#include "scenegraph/nodes/oxCutPlaneManager.h"
#include "scenegraph/nodes/oxNode.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <cmath>

namespace kyd {

namespace {

using Vec3 = Wm4::Vector3<float>;
using Mat3 = Wm4::Matrix3<float>;
using Transform = ox::oxGenericTransformation<float>;

constexpr size_t kMaxPlanes = 6;

// The six fixed plane rotations, row by row; the first column is the normal.
const Mat3& fixedRotation(size_t index)
{
    static const float rows[6][9] = {
        {1, 0, 0, 0, 1, 0, 0, 0, 1},   {0, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 0, -1, 0, 1, 0, 1, 0, 0},
        {-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 1, 0, -1, 0, 0, 0, 0, 1}, {0, 0, 1, 0, 1, 0, -1, 0, 0},
    };
    // The flag makes Mat3 read the nine numbers as rows. The second entry, for example, has (0, 1,
    // 0) as its first column and so faces +Y.
    static const Mat3 matrices[6] = {Mat3(rows[0], true), Mat3(rows[1], true), Mat3(rows[2], true),
                                     Mat3(rows[3], true), Mat3(rows[4], true), Mat3(rows[5], true)};
    return matrices[index];
}

// A section faces +X then -X; every other type takes -X, -Y, -Z, +X, +Y, +Z in turn.
size_t layoutIndex(CutPlaneType type, size_t plane)
{
    if (type == CUTPLANE_SECTION)
        return plane == 0 ? 0 : 3;
    // The values index fixedRotation, where 0 to 2 face +X, +Y, +Z and 3 to 5 face the opposite
    // ways. Planes i and i + 3 of a boxing therefore oppose each other, which getExtent and
    // setExtent rely on. A quarter takes 3 and 4, giving -X and -Y at a right angle.
    static const size_t order[kMaxPlanes] = {3, 4, 5, 0, 1, 2};
    return order[plane];
}

// The literals are only marked for translation here; the constructor translates them at run time.
// A value outside the enumeration gives null, which the constructor turns into an empty prefix.
const char* typeWord(CutPlaneType type)
{
    switch (type) {
    case CUTPLANE_SINGLE: return QT_TRANSLATE_NOOP("", "Cut Plane");
    case CUTPLANE_SECTION: return QT_TRANSLATE_NOOP("", "Section");
    case CUTPLANE_QUARTER: return QT_TRANSLATE_NOOP("", "Quarter");
    case CUTPLANE_BOXING: return QT_TRANSLATE_NOOP("", "Boxing");
    }
    return nullptr;
}

Vec3 normalOf(const Transform& transform)
{
    return transform.GetRotate().GetColumn(0);
}

} // namespace

// Creates no scene nodes; that is left to instanciateCutPlaneNodes. A section with id 3 is named
// "Section #3" when no translation applies.
CutPlaneObject::CutPlaneObject(oxDMIApplication* application, CutPlaneId id, CutPlaneType type)
    : mId(id), mType(type), mApplication(application)
{
    const char* word = typeWord(type);
    const QString prefix = word ? QCoreApplication::translate("", word) : QString();
    mName = prefix + QStringLiteral(" #%1").arg(id);
}

CutPlaneObject::~CutPlaneObject()
{
    destroyCutPlaneNodes();
}

// Sets how many scene planes instancing creates. A value outside the enumeration gives 0, so such
// an object gets a node without planes.
uint32_t CutPlaneObject::PlaneCount(CutPlaneType type)
{
    switch (type) {
    case CUTPLANE_SINGLE: return 1;
    case CUTPLANE_SECTION:
    case CUTPLANE_QUARTER: return 2;
    case CUTPLANE_BOXING: return 6;
    }
    return 0;
}

// The object deletes itself with the last reference, so it must live on the heap and a caller must
// not touch it after giving up its own reference.
void CutPlaneObject::DecrementReferences()
{
    if (--mReferences == 0)
        delete this;
}

void CutPlaneObject::setName(const QString& name)
{
    if (name != mName)
        mName = name;
}

QString CutPlaneObject::getIconPath() const
{
    switch (mType) {
    case CUTPLANE_SINGLE: return QStringLiteral(":/icons/icons/cutplane_singlePlane.png");
    case CUTPLANE_SECTION: return QStringLiteral(":/icons/icons/cutplane_section.png");
    case CUTPLANE_QUARTER: return QStringLiteral(":/icons/icons/cutplane_quarter.png");
    case CUTPLANE_BOXING: return QStringLiteral(":/icons/icons/cutplane_boxing.png");
    }
    return QStringLiteral(":/icons/icons/cutplane_cutplane.png");
}

// Combines the planes' ids into one mask: ids 1 and 4 give 5. Planes that hold no id yet are
// skipped so that the kNoId marker does not leak into the mask.
uint16_t CutPlaneObject::getInternalCutPlaneIds() const
{
    uint16_t bits = 0;
    for (const auto& plane : mPlanes)
        if (plane && plane->getCutPlaneId() != ox::oxCutPlane::kNoId)
            bits = uint16_t(bits | plane->getCutPlaneId());
    return bits;
}

Transform CutPlaneObject::modelRootTransform() const
{
    return detail::modelRootTransform(mApplication);
}

Vec3 CutPlaneObject::getPositionWorld() const
{
    return modelRootTransform().ApplyForward(mTransformation.GetTranslate(), true);
}

// Each axis is transformed as a direction, unlike the position above, so the root's translation
// does not enter the result.
Mat3 CutPlaneObject::getOrientationWorld() const
{
    const Transform M = modelRootTransform();
    const Mat3& R = mTransformation.GetRotate();
    return Mat3(M.ApplyForward(R.GetColumn(0), false), M.ApplyForward(R.GetColumn(1), false),
                M.ApplyForward(R.GetColumn(2), false), true);
}

void CutPlaneObject::markCutNodeDirty()
{
    if (mCutNode)
        mCutNode->setDirty(detail::kCutNodeDirty, true, false);
}

void CutPlaneObject::updateCutNode()
{
    if (mCutNode)
        mCutNode->UpdateGS_Flags();
}

// Does nothing before instancing, since the placement is written to the node and only then read
// back.
void CutPlaneObject::initializeCutPlane(const Vec3& worldPosition, const Mat3& worldRotation)
{
    if (!mCutNode)
        return;
    Transform placement;
    placement.SetRotate(worldRotation);
    placement.SetTranslate(worldPosition);
    Transform inverseRoot;
    // The node hangs below the model root, so the world placement is multiplied by the root's
    // inverse. With a root moved by (10, 0, 0) and no rotation, world position (12, 0, 0) is
    // stored as (2, 0, 0).
    modelRootTransform().Inverse(inverseRoot);
    Transform local;
    local.Product(inverseRoot, placement);
    mCutNode->editLocalTransform(true) = local;
    updateCutNode();
    refreshTransformAndPlaneData();
}

// Must follow each change to the node or plane transforms, because world queries, copying and
// later instancing read these members and not the scene. The list takes the size of mPlanes, so
// without planes it ends up empty.
void CutPlaneObject::refreshTransformAndPlaneData()
{
    if (mCutNode)
        mTransformation = mCutNode->getLocalTransform();
    mLocalPlaneTransforms.resize(mPlanes.size());
    for (size_t i = 0; i < mPlanes.size(); ++i)
        mLocalPlaneTransforms[i] = mPlanes[i] ? mPlanes[i]->getLocalTransform() : Transform();
    emit cutplaneNormalChanged(mId);
}

void CutPlaneObject::setLocalPlanesTransforms(const std::vector<Transform>& transforms)
{
    // Surplus transforms are ignored, and planes beyond the end of a shorter list keep theirs.
    const size_t count = std::min({transforms.size(), mPlanes.size(), kMaxPlanes});
    for (size_t i = 0; i < count; ++i)
        if (mPlanes[i])
            mPlanes[i]->editLocalTransform(true) = transforms[i];
    updateCutNode();
    refreshTransformAndPlaneData();
}

void CutPlaneObject::setLocalPlanesTransform(const Mat3& base)
{
    const bool keepsThickness = mType == CUTPLANE_SECTION;
    // Read before the rotations change, because the extent is measured along the normals. Take a
    // section of thickness 10 with planes at +5 and -5 on X, turned a quarter about Z: the normals
    // now lie on Y while the offsets still lie on X, so measuring now would give 0. Setting 10
    // again moves the planes to +5 and -5 on Y.
    const Vec3 extent = keepsThickness ? getExtent() : Vec3::ZERO;
    const size_t count = std::min(mPlanes.size(), kMaxPlanes);
    for (size_t i = 0; i < count; ++i)
        if (mPlanes[i])
            mPlanes[i]->editLocalTransform(true).SetRotate(base * fixedRotation(layoutIndex(mType, i)));
    if (keepsThickness)
        setExtent(extent);
    updateCutNode();
    refreshTransformAndPlaneData();
}

// Gives the distance between opposing planes along their normals, in X for a section and in all
// three components for a boxing; single and quarter types give zero. A missing plane counts as an
// identity transform.
Vec3 CutPlaneObject::getExtent() const
{
    auto plane = [this](size_t i) -> const Transform& {
        return mPlanes[i] ? mPlanes[i]->getLocalTransform() : ox::oxSpatial::identityTransform();
    };
    Vec3 extent = Vec3::ZERO;
    if (mType == CUTPLANE_SECTION && mPlanes.size() >= 2) {
        // The normals' difference has length 2, hence the factor 0.5. With planes at +5 and -5
        // facing +X and -X, this is 0.5 * (-10 * -2) = 10. The sign is kept, so planes that have
        // passed each other give a negative value.
        extent.X() = 0.5f * (plane(1).GetTranslate() - plane(0).GetTranslate()).Dot(normalOf(plane(1)) -
                                                                                      normalOf(plane(0)));
    } else if (mType == CUTPLANE_BOXING && mPlanes.size() >= 6) {
        // Here the normals are subtracted in the reverse order to the positions, so planes placed
        // by setExtent give a negative product, and fabs makes it a size.
        for (size_t i = 0; i < 3; ++i)
            extent[int(i)] = std::fabs(0.5f * (plane(i).GetTranslate() - plane(i + 3).GetTranslate())
                                                  .Dot(normalOf(plane(i + 3)) - normalOf(plane(i))));
    }
    return extent;
}

void CutPlaneObject::setExtent(const Vec3& extent)
{
    // Moves planes a and b symmetrically about their midpoint, each half the
    // extent along its own normal.
    auto place = [this](size_t a, size_t b, float size) {
        if (!mPlanes[a] || !mPlanes[b])
            return;
        Transform& ta = mPlanes[a]->editLocalTransform(true);
        Transform& tb = mPlanes[b]->editLocalTransform(true);
        // Taken before either plane moves, so the pair keeps its centre. Section planes at 2 and 8
        // on X with size 10 have their midpoint at 5 and go to 10 and 0.
        const Vec3 mid = 0.5f * (ta.GetTranslate() + tb.GetTranslate());
        const float r = 0.5f * size;
        ta.SetTranslate(mid + r * normalOf(ta));
        tb.SetTranslate(mid + r * normalOf(tb));
    };
    if (mType == CUTPLANE_SECTION && mPlanes.size() >= 2) {
        place(0, 1, extent.X());
    } else if (mType == CUTPLANE_BOXING && mPlanes.size() >= 6) {
        for (size_t i = 0; i < 3; ++i)
            place(i, i + 3, extent[int(i)]);
    }
    updateCutNode();
    refreshTransformAndPlaneData();
}

void CutPlaneObject::setActive(bool active)
{
    if (active == mActive)
        return;
    mActive = active;
    // Without instanced planes only the flag is stored; instanciateCutPlaneNodes applies it to the
    // planes it creates.
    for (const auto& plane : mPlanes)
        if (plane)
            plane->setCutPlaneEnabled(active);
    markCutNodeDirty();
    emit activeChanged();
}

void CutPlaneObject::setIsRenderable(bool renderable)
{
    if (renderable == mRenderable)
        return;
    mRenderable = renderable;
    markCutNodeDirty();
}

// For types other than a quarter, or without a controller, nothing happens and mGrouped keeps its
// value.
void CutPlaneObject::setCutPlaneGrouped(ox::oxCutPlaneManager* controller, bool grouped)
{
    if (mType != CUTPLANE_QUARTER || !controller)
        return;
    if (grouped)
        controller->groupCutPlanes(mPlanes);
    else
        controller->ungroupCutPlanes(mPlanes);
    mGrouped = grouped;
}

void CutPlaneObject::setExcludedInstanceIds(const std::vector<oxDMInstanceId>& ids, bool exclude)
{
    if (exclude) {
        // Copied first: the caller may hand in this object's own list.
        const std::vector<oxDMInstanceId> added = ids;
        mExcludedIds.insert(mExcludedIds.end(), added.begin(), added.end());
        // std::unique drops only adjacent duplicates, so the sort must come first. Adding {7, 5}
        // to {3, 7} gives {3, 5, 7}.
        std::sort(mExcludedIds.begin(), mExcludedIds.end());
        mExcludedIds.erase(std::unique(mExcludedIds.begin(), mExcludedIds.end()), mExcludedIds.end());
    } else {
        const std::vector<oxDMInstanceId> removed = ids;
        // Erasing one match per id is enough, because adding keeps the list free of duplicates.
        // Ids not in the list are ignored.
        for (const oxDMInstanceId id : removed) {
            const auto found = std::find(mExcludedIds.begin(), mExcludedIds.end(), id);
            if (found != mExcludedIds.end())
                mExcludedIds.erase(found);
        }
    }
    emit excludedInstancesChanged();
}

void CutPlaneObject::request3DViewRefresh()
{
    markCutNodeDirty();
}

// Builds the planes and their node from the stored transforms and flags. Returns false if the
// controller is missing while planes are needed, or if it fails to create one; planes made before
// such a failure are still attached.
bool CutPlaneObject::instanciateCutPlaneNodes(ox::oxCutPlaneManager* controller)
{
    const size_t count = PlaneCount(mType);
    mController = controller;
    mLocalPlaneTransforms.resize(count);
    bool complete = true;
    for (size_t i = 0; i < count && controller; ++i) {
        ox::oxCutPlane* plane = controller->createCutplane();
        if (!plane) {
            complete = false;
            break;
        }
        plane->editLocalTransform(true) = mLocalPlaneTransforms[i];
        mPlanes.emplace_back(plane);
    }
    if (!controller)
        complete = count == 0;

    if (mCutNode)
        mCutNode->DecrementReferences();
    mCutNode = new ox::oxNode;
    // This is the object's own reference on the node, given up in destroyCutPlaneNodes or when a
    // later instancing replaces the node.
    mCutNode->IncrementReferences();
    mCutNode->editLocalTransform(true) = mTransformation;
    if (ox::oxNode* root = detail::cutPlaneRoot(mApplication)) {
        root->attachChild(mCutNode);
        root->setDirty(ox::SF_WORLD_BOUND, false, false);
    }
    for (const auto& plane : mPlanes) {
        plane->setCutPlaneEnabled(mActive);
        plane->setCutPlaneRenderable(mRenderable);
        mCutNode->attachChild(plane);
    }
    markCutNodeDirty();
    updateCutNode();
    return complete;
}

// Can be called repeatedly, as the destructor may run after an explicit call: a second call finds
// neither node nor planes. The stored transforms and flags stay for the next instancing.
void CutPlaneObject::destroyCutPlaneNodes()
{
    if (mCutNode) {
        markCutNodeDirty();
        mCutNode->removeAllChildren();
        if (auto* parent = dynamic_cast<ox::oxNode*>(mCutNode->editParent())) {
            parent->removeChild(mCutNode);
            parent->setDirty(ox::SF_WORLD_BOUND, false, false);
        }
        mCutNode->DecrementReferences();
        mCutNode = nullptr;
    }
    if (mController && !mPlanes.empty()) {
        // The group is dissolved while all its planes are still registered, and mPlanes is cleared
        // only after the loop has read their ids.
        mController->ungroupCutPlanes(mPlanes);
        ox::oxScene* scene = detail::engineScene(mApplication);
        for (const auto& plane : mPlanes)
            if (plane)
                mController->removeCutPlane(plane->getCutPlaneId(), scene);
    }
    mPlanes.clear();
    // The controller may go before this object: only instancing needs it.
    mController = nullptr;
}

// Leaves this object without scene nodes, so the caller must instance it to make it visible. It
// takes the other object's id as well, and emits no signals.
void CutPlaneObject::copyCutPlaneData(const CutPlaneObject& other)
{
    if (mCutNode)
        destroyCutPlaneNodes();
    mId = other.mId;
    mType = other.mType;
    mName = other.mName;
    mLocalPlaneTransforms = other.mLocalPlaneTransforms;
    mTransformation = other.mTransformation;
    mExcludedIds = other.mExcludedIds;
    mGrouped = other.mGrouped;
    mRenderable = other.mRenderable;
    mActive = other.mActive;
}

} // namespace kyd
