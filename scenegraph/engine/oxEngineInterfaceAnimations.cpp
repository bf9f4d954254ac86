// The engine's default animations and the trimming of keyframe controllers.
#include "scenegraph/engine/oxEngineInterface.h"

#include "scenegraph/animation/oxAnimationManager.h"
#include "scenegraph/animation/oxKeyframeController.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <type_traits>

namespace ox {

namespace {

// Pre-order walk with an explicit stack (a scene may nest deeper than the
// call stack allows). visit answers whether to descend into the node's
// children.
template <class Visit>
void walk(oxSpatial* root, Visit visit)
{
    std::vector<oxSpatial*> stack{root};
    while (!stack.empty()) {
        oxSpatial* node = stack.back();
        stack.pop_back();
        if (!node || !visit(node))
            continue;
        if (oxNode* group = oxStaticCast<oxNode>(node))
            for (int i = group->getNbChildren() - 1; i >= 0; --i)
                stack.push_back(group->getChild(i));
    }
}

template <class T>
bool sameKey(const T& a, const T& b);

template <>
bool sameKey(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

template <>
bool sameKey(const Wm4::Quaternion<float>& a, const Wm4::Quaternion<float>& b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// Keys after the first of the trailing run equal to the last key.
template <class Array>
int trailingRun(const Array& array)
{
    const int n = array.GetQuantity();
    const auto* keys = array.GetData();
    int run = 0;
    while (run < n - 1 && sameKey(keys[n - 2 - run], keys[n - 1]))
        ++run;
    return run;
}

template <class Array>
void keepFirst(Array& array, int count)
{
    using Element = std::remove_pointer_t<decltype(array.GetData())>;
    if (count >= array.GetQuantity())
        return;
    std::unique_ptr<Element[]> kept(new Element[size_t(count)]);
    std::copy(array.GetData(), array.GetData() + count, kept.get());
    array.SetData(count, kept.release());
}

std::vector<oxKeyframeController*> keyframeControllers(const oxSpatial* node)
{
    std::vector<oxKeyframeController*> controllers;
    const int quantity = node->GetControllerQuantity();
    for (int i = 0; i < quantity; ++i)
        if (oxKeyframeController* controller = oxStaticCast<oxKeyframeController>(node->GetController(i)))
            controllers.push_back(controller);
    return controllers;
}

template <class Array>
bool present(const oxPointer<Array>& array)
{
    return array && array->GetQuantity() > 0 && array->GetData();
}

void trimNode(oxSpatial* node)
{
    const std::vector<oxKeyframeController*> controllers = keyframeControllers(node);
    int removable = std::numeric_limits<int>::max();
    bool measured = false;
    for (const oxKeyframeController* c : controllers) {
        if (present(c->translationData)) {
            removable = std::min(removable, trailingRun(*c->translationData));
            measured = true;
        }
        if (present(c->rotationData)) {
            removable = std::min(removable, trailingRun(*c->rotationData));
            measured = true;
        }
        if (present(c->scaleData)) {
            removable = std::min(removable, trailingRun(*c->scaleData));
            measured = true;
        }
    }
    if (!measured || removable <= 0)
        return;

    // Arrays may be shared between controllers and channels: each is cut
    // once. A times array is cut to the length its channels' keys keep, so
    // that no channel is left with fewer keys than times.
    std::set<const oxObject*> cut;
    std::map<oxFloatArray*, int> timesLength;
    auto noteTimes = [&](const oxPointer<oxFloatArray>& times, int keys) {
        if (!times)
            return;
        auto [it, inserted] = timesLength.emplace(times.get(), keys);
        if (!inserted)
            it->second = std::min(it->second, keys);
    };
    for (oxKeyframeController* c : controllers) {
        // The duration shrinks once per controller, in proportion to its
        // first shortened array.
        float ratio = 0.0f;
        auto shorten = [&](auto& data, const oxPointer<oxFloatArray>& times) {
            if (!present(data))
                return;
            const int n = data->GetQuantity();
            if (ratio == 0.0f)
                ratio = float(n - removable) / float(n);
            if (cut.insert(data.get()).second)
                keepFirst(*data, n - removable);
            noteTimes(times, data->GetQuantity());
        };
        shorten(c->translationData, c->translationTimes);
        shorten(c->rotationData, c->rotationTimes);
        shorten(c->scaleData, c->scaleTimes);
        if (ratio > 0.0f)
            c->maxTime *= double(ratio);
    }
    for (auto& [times, length] : timesLength)
        keepFirst(*times, std::max(length, 1));
}

} // namespace

void oxEngineInterface::buildDefaultAnimations(std::vector<oxAnimationInterface*>& out, oxAnimationManager* manager)
{
    if (mScene)
        buildDefaultAnimations(out, manager, mScene);
}

void oxEngineInterface::buildDefaultAnimations(std::vector<oxAnimationInterface*>& out, oxAnimationManager* manager,
                                               oxSpatial* node)
{
    if (!manager)
        return;
    walk(node, [&](oxSpatial* spatial) {
        // Material and texture states (whose controllers count here too)
        // belong to geometries, and skin controllers (which alone earn no
        // animation) to the skinning classes; neither is in the library yet,
        // so every controller of the node counts.
        if (spatial->GetControllerQuantity() == 0)
            return true;
        out.push_back(manager->getOrCreateAnimation(spatial));
        return false;
    });
}

void oxEngineInterface::optimizeControllers()
{
    if (mScene)
        optimizeControllers(mScene);
}

void oxEngineInterface::optimizeControllers(oxSpatial* node)
{
    walk(node, [](oxSpatial* spatial) {
        trimNode(spatial);
        return true;
    });
}

} // namespace ox
