/*
 * Keeps the table that ties small annotation ids to placed views, together with their state bytes
 * and bounding nodes. Adding a view instance builds its bound, takes free table entries and then
 * asks the subclass for drawing data; the remove calls all end in one shared routine that undoes
 * this. State changes mark the owning instance dirty, and updateCumulatedStates later collects
 * them and clears the mark. Table entries point straight at their instance, so they must be reset
 * before it is destroyed.
 */
#include "scenegraph/annotation/oxAnnotationRendererInterface.h"

#include "scenegraph/images/oxImage.h"
#include "scenegraph/nodes/oxDummy.h"
#include "scenegraph/nodes/oxNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ox {

namespace {

constexpr uint32_t kWorldDataDirty = 0x1;
constexpr int kDefaultRasterSide = 32;

void markDirty(oxNode* root)
{
    if (root)
        root->setDirty(kWorldDataDirty, true, false);
}

// NaN fails both comparisons and would pass through unchanged, so it is tested separately and
// becomes 1.
float clampChannel(float value)
{
    if (std::isnan(value) || value >= 1.0f)
        return 1.0f;
    return value <= 0.0f ? 0.0f : value;
}

} // namespace

// Settings ------------------------------------------------------------------------

Wm4::ColorRGB oxAnnotationRendererInterface::AnnotationRenderSettings::computePulsedHighlightColor(
    double milliseconds) const
{
    if (!pulsedHighlight)
        return highlightColor;
    // The factor runs between 0.3 and 1.3 and repeats about every 3.14 seconds. The default yellow
    // (1, 1, 0) stays (1, 1, 0) at 0 ms, after 1.5 and 1.3 are clamped, and falls to about (0.5,
    // 0.3, 0) near 1571 ms, where the cosine is zero.
    const float k = float(std::fabs(std::cos(milliseconds / 1000.0)) + 0.3);
    return Wm4::ColorRGB(clampChannel(highlightColor.R() * k + 0.2f), clampChannel(highlightColor.G() * k),
                         clampChannel(highlightColor.B() * k));
}

// View instances --------------------------------------------------------------------

oxAnnotationRendererInterface::ViewInstance::ViewInstance() = default;

oxAnnotationRendererInterface::ViewInstance::~ViewInstance()
{
    clearBoundingVolume();
}

// Only detaches: both pointers stay set, so updateBoundingVolume nulls them itself when it drops
// the node.
void oxAnnotationRendererInterface::ViewInstance::clearBoundingVolume()
{
    if (boundingNode && boundingParent)
        boundingParent->removeChild(boundingNode.get());
}

void oxAnnotationRendererInterface::ViewInstance::updateBoundingVolume(oxPointer<oxNode> root)
{
    if (!view || view->annotations.empty() || !root) {
        clearBoundingVolume();
        boundingNode = nullptr;
        boundingParent = nullptr;
        return;
    }
    markDirty(root.get());

    bool first = true;
    Wm4::Vector3<float> minimum;
    Wm4::Vector3<float> maximum;
    auto grow = [&](const Wm4::Vector3<float>& point) {
        for (int i = 0; i < 3; ++i) {
            if (first || point[i] < minimum[i])
                minimum[i] = point[i];
            if (first || point[i] > maximum[i])
                maximum[i] = point[i];
        }
        first = false;
    };
    for (const oxPointer<oxAnnotationInterface>& annotation : view->annotations) {
        if (!annotation)
            continue;
        grow(annotation->getPosition());
        for (const oxAnnotationInterface::Leader& leader : annotation->getLeaders())
            grow(leader.point);
        for (const oxAnnotationInterface::MeasureLeader& measure : annotation->getMeasureLeaders()) {
            grow(measure.a);
            grow(measure.b);
            grow(measure.a + measure.offset);
            grow(measure.b + measure.offset);
        }
    }

    oxBoundingVolume local;
    // Half the diagonal of the box serves as the extent on all three axes, so points lying in one
    // plane still get a bound with depth. Corners (0, 0, 0) and (6, 8, 0) give centre (3, 4, 0)
    // and extent 5. A single point has no diagonal and takes extent 1 instead.
    const Wm4::Vector3<float> half = (maximum - minimum) * 0.5f;
    if (half.SquaredLength() > 0.0f) {
        local.setCenter(minimum + half);
        const float extent = half.Length();
        local.setBoxExtent(Wm4::Vector3<float>(extent, extent, extent));
    } else {
        local.setCenter(minimum);
        local.setBoxExtent(Wm4::Vector3<float>(1.0f, 1.0f, 1.0f));
    }

    if (!boundingNode) {
        boundingNode = new oxDummy;
        root->attachChild(boundingNode.get());
        boundingParent = root;
    } else if (boundingParent.get() != root.get()) {
        if (boundingParent)
            boundingParent->removeChild(boundingNode.get());
        root->attachChild(boundingNode.get());
        boundingParent = root;
    }

    // The points were gathered in the view's own coordinates; the view's plane and the instance's
    // transformation together carry the bound into world space.
    oxGenericTransformation<float> plane;
    view->getPlaneTransform(plane);
    oxGenericTransformation<float> placement;
    placement.Product(transformation, plane);
    oxBoundingVolume bound = boundingNode->getWorldBound();
    local.transformBy(placement, bound);
    boundingNode->setWorldBound(bound);
}

// Renderer ----------------------------------------------------------------------------

oxAnnotationRendererInterface::oxAnnotationRendererInterface(oxPointer<oxNode> root) : mRoot(std::move(root))
{
    // Entry 0 belongs to no view and is never free, so id 0 never names an annotation.
    AnnotationInstance reserved;
    // An index other than kFreeIndex makes isNull() false, so the search for a free entry passes
    // over this one, while its null viewInstance keeps lookups and state changes off it.
    reserved.annotationIndex = 1;
    mAnnotationInstances.push_back(reserved);

    // 32 * 32 * 3 gives 3072 bytes of solid red; the four bytes added behind them are zeroed and
    // lie outside the pixels.
    const size_t bytes = size_t(kDefaultRasterSide) * kDefaultRasterSide * 3;
    unsigned char* pixels = new unsigned char[bytes + 4];
    for (size_t i = 0; i < bytes; i += 3) {
        pixels[i] = 255;
        pixels[i + 1] = 0;
        pixels[i + 2] = 0;
    }
    std::memset(pixels + bytes, 0, 4);
    mDefaultRaster = new oxImage(oxImage::IT_RGB888, kDefaultRasterSide, kDefaultRasterSide, pixels, "DefaultRaster");
}

oxAnnotationRendererInterface::~oxAnnotationRendererInterface()
{
    // Destroys the instances, and so detaches their bounding nodes, while mRoot is still held;
    // mRoot is declared after the map and would otherwise be released first. The subclass part is
    // already gone here, so its virtual functions are out of reach.
    mViewInstances.clear();
}

void oxAnnotationRendererInterface::markRootDirty()
{
    markDirty(mRoot.get());
}

bool oxAnnotationRendererInterface::addViewInstance(const oxPointer<oxAnnotationView>& view,
                                                    const oxGenericTransformation<float>& transformation,
                                                    uint32_t id, uint8_t state)
{
    // The id is claimed with an empty pointer that is filled in near the end. Until then, code
    // reached from createSubClassData finds a null instance under this id, so walks over the map
    // have to test the pointer.
    auto [position, inserted] = mViewInstances.try_emplace(id);
    if (!inserted)
        return false;
    auto instance = std::make_unique<ViewInstance>();
    instance->view = view;
    instance->transformation = transformation;
    instance->id = id;
    instance->updateBoundingVolume(mRoot);

    if (view) {
        // The scan position carries over between annotations, so the table is walked once and the
        // ids ascend. With entries 0, 1, 2 and 4 in use and 3 free, two annotations get 3 and a
        // new entry 5.
        size_t scan = 0;
        instance->annotationIds.reserve(view->annotations.size());
        for (size_t k = 0; k < view->annotations.size(); ++k) {
            while (scan < mAnnotationInstances.size() && !mAnnotationInstances[scan].isNull())
                ++scan;
            if (scan == mAnnotationInstances.size())
                mAnnotationInstances.emplace_back();
            // The raw pointer stays valid when the unique_ptr moves into the map. Position k in
            // annotationIds matches position k in the view's list as it is at this moment; null
            // annotations take an id too.
            mAnnotationInstances[scan] = AnnotationInstance(instance.get(), k);
            instance->annotationIds.push_back(uint32_t(scan));
            ++scan;
        }
    }

    // Runs once the ids and the bound are in place, while the new state bytes are still 0; the
    // requested state is set after the instance is in the map.
    instance->subClassDataId = createSubClassData(*instance);
    ViewInstance& placed = *instance;
    position->second = std::move(instance);
    (void)setAnnotationInstanceState(placed.annotationIds, 0xFF, state);
    return true;
}

bool oxAnnotationRendererInterface::setAnnotationInstanceState(const std::vector<uint32_t>& annotationIds,
                                                               uint8_t mask, uint8_t value)
{
    // Checked before anything changes, so that a bad id leaves every state
    // as it was instead of reaching past the table.
    for (uint32_t id : annotationIds)
        if (id >= mAnnotationInstances.size())
            return false;
    bool changed = false;
    for (uint32_t id : annotationIds) {
        AnnotationInstance& entry = mAnnotationInstances[id];
        // The reserved entry and freed ones have no instance; they are passed over and do not turn
        // the result false.
        if (!entry.viewInstance)
            continue;
        // With state 0x12, mask 0x03 and value 0x01 the result is 0x11: the priority level goes
        // from 2 to 1 and the visible bit stays.
        const uint8_t state = uint8_t((mask & value) | (~mask & entry.state));
        if (state == entry.state)
            continue;
        entry.state = state;
        entry.viewInstance->dirty = true;
        changed = true;
    }
    if (changed)
        markRootDirty();
    return true;
}

void oxAnnotationRendererInterface::setViewInstanceState(uint32_t id, uint8_t mask, uint8_t value)
{
    const auto it = mViewInstances.find(id);
    if (it != mViewInstances.end() && it->second)
        (void)setAnnotationInstanceState(it->second->annotationIds, mask, value);
}

void oxAnnotationRendererInterface::updateCumulatedStates(ViewInstanceMap::const_iterator position, bool& changed,
                                                          StateCallback callback, void* userData)
{
    // position must point at a filled entry. changed is overwritten, not accumulated, so a caller
    // walking several instances combines the results itself.
    ViewInstance& instance = *position->second;
    if (!instance.dirty) {
        changed = false;
        return;
    }
    changed = true;
    instance.cumulatedState = 0;
    // Cleared before the callbacks, so a state change made inside one marks the instance dirty
    // again for the next call.
    instance.dirty = false;
    for (uint32_t id : instance.annotationIds) {
        const uint8_t state = mAnnotationInstances[id].state;
        // Each visible annotation sets the bit of its priority level: states 0x10 and 0x12 give
        // 0x01 | 0x04 = 0x05. A hidden one adds nothing but is still passed to the callback.
        if (state & kVisibleState)
            instance.cumulatedState = uint8_t(instance.cumulatedState | ComputePriorityLevelBitPos(state));
        if (callback)
            callback(id, state, userData);
    }
}

bool oxAnnotationRendererInterface::removeViewInstances(const std::vector<ViewInstanceMap::iterator>& positions,
                                                        std::vector<uint32_t>* removedIds)
{
    if (positions.empty())
        return false;
    // positions must not hold the same iterator twice, since erase invalidates the one it is
    // given; std::map keeps the others valid. The ids are copied out and the table entries reset
    // while the instance still exists, and erase then destroys it, which detaches its bounding
    // node.
    for (const ViewInstanceMap::iterator& position : positions) {
        ViewInstance* instance = position->second.get();
        if (instance) {
            if (removedIds)
                removedIds->insert(removedIds->end(), instance->annotationIds.begin(), instance->annotationIds.end());
            for (uint32_t id : instance->annotationIds)
                mAnnotationInstances[id] = AnnotationInstance();
            releaseSubClassData(instance->subClassDataId);
        }
        mViewInstances.erase(position);
    }
    if (mAnnotationInstances.size() > kCompactThreshold) {
        // Entries in use never move, so their ids hold. With 25000 entries and the last used one
        // at 22000, 22001 remain; if the last used one is at 500, the table stops at 20000.
        size_t size = mAnnotationInstances.size();
        while (size > kCompactThreshold && mAnnotationInstances[size - 1].isNull())
            --size;
        if (size != mAnnotationInstances.size()) {
            mAnnotationInstances.resize(size);
            mAnnotationInstances.shrink_to_fit();
        }
    }
    return true;
}

bool oxAnnotationRendererInterface::removeViewInstance(uint32_t id, std::vector<uint32_t>* removedIds)
{
    return removeViewInstances(std::vector<uint32_t>{id}, removedIds);
}

bool oxAnnotationRendererInterface::removeViewInstances(const std::vector<uint32_t>& ids,
                                                        std::vector<uint32_t>* removedIds)
{
    std::vector<ViewInstanceMap::iterator> positions;
    for (uint32_t id : ids) {
        const auto it = mViewInstances.find(id);
        // Each instance once, even when its id is listed twice.
        if (it != mViewInstances.end() && std::find(positions.begin(), positions.end(), it) == positions.end())
            positions.push_back(it);
    }
    return removeViewInstances(positions, removedIds);
}

bool oxAnnotationRendererInterface::removeAllInstanceOfView(const oxPointer<oxAnnotationView>& view,
                                                            std::vector<uint32_t>* removedIds)
{
    // Views are compared by pointer, so a null view matches instances added without one. The
    // iterators are collected first because erasing inside the walk would invalidate the one in
    // use.
    std::vector<ViewInstanceMap::iterator> positions;
    for (auto it = mViewInstances.begin(); it != mViewInstances.end(); ++it)
        if (it->second && it->second->view.get() == view.get())
            positions.push_back(it);
    return removeViewInstances(positions, removedIds);
}

bool oxAnnotationRendererInterface::removeAllInstanceOfAllViews(std::vector<uint32_t>* removedIds)
{
    std::vector<ViewInstanceMap::iterator> positions;
    for (auto it = mViewInstances.begin(); it != mViewInstances.end(); ++it)
        positions.push_back(it);
    return removeViewInstances(positions, removedIds);
}

bool oxAnnotationRendererInterface::recomputeViewPosition(const oxPointer<oxAnnotationView>& view)
{
    // One failing instance does not stop the others; the result is also true when the view has no
    // instance.
    bool ok = true;
    for (auto& [id, instance] : mViewInstances) {
        if (!instance || instance->view.get() != view.get())
            continue;
        if (!updateSubClassDataPositions(instance->subClassDataId, *instance))
            ok = false;
        instance->updateBoundingVolume(mRoot);
    }
    return ok;
}

bool oxAnnotationRendererInterface::updateViewInstanceXForm(uint32_t id,
                                                            const oxGenericTransformation<float>& transformation)
{
    const auto it = mViewInstances.find(id);
    if (it == mViewInstances.end() || !it->second)
        return false;
    // Stored first, since both the bound and the subclass update work from the instance. It stays
    // stored even if the subclass returns false.
    it->second->transformation = transformation;
    it->second->updateBoundingVolume(mRoot);
    return updateSubClassDataPositions(it->second->subClassDataId, *it->second);
}

const std::vector<uint32_t>* oxAnnotationRendererInterface::getAnnotationIdsOfView(uint32_t id) const
{
    const auto it = mViewInstances.find(id);
    // The pointer leads into the instance and holds only until that instance is removed.
    return it != mViewInstances.end() && it->second ? &it->second->annotationIds : nullptr;
}

bool oxAnnotationRendererInterface::getViewInstanceFromAnnotationId(uint32_t annotationId,
                                                                    oxPointer<oxAnnotationView>& view,
                                                                    uint32_t& viewInstanceId,
                                                                    uint64_t& annotationIndex,
                                                                    oxGenericTransformation<float>& transformation) const
{
    view = nullptr;
    viewInstanceId = 0;
    annotationIndex = 0;
    if (annotationId >= mAnnotationInstances.size())
        return false;
    const AnnotationInstance& entry = mAnnotationInstances[annotationId];
    // Entry 0 is not null by its index, so the instance pointer has to be tested as well.
    if (entry.isNull() || !entry.viewInstance)
        return false;
    view = entry.viewInstance->view;
    viewInstanceId = entry.viewInstance->id;
    annotationIndex = entry.annotationIndex;
    transformation = entry.viewInstance->transformation;
    return true;
}

void oxAnnotationRendererInterface::setRasterAccessCallback(RasterAccessCallback callback, void* userData)
{
    mRasterAccessCallback = callback;
    mCallbackUserData = userData;
}

oxPointer<oxImage> oxAnnotationRendererInterface::getRasterData(const std::string& name) const
{
    // A missing callback and a null image both lead to the red default raster.
    if (mRasterAccessCallback)
        if (oxPointer<oxImage> image = mRasterAccessCallback(name, mCallbackUserData))
            return image;
    return mDefaultRaster;
}

} // namespace ox
