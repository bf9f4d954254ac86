#pragma once

#include "scenegraph/animation/oxController.h"
#include "scenegraph/core/oxObject.h"
#include "scenegraph/core/oxPointer.h"

#include <string>
#include <vector>

namespace ox::test {

// Name and controller list, the part every concrete scene class keeps itself.
template <class Base>
class oxTestNamed : public Base {
public:
    int GetControllerQuantity() const override { return static_cast<int>(mControllers.size()); }
    oxController* GetController(int index) const override
    {
        return index >= 0 && index < GetControllerQuantity() ? mControllers[size_t(index)].get() : nullptr;
    }
    void SetControllerQuantity(int quantity) override { mControllers.resize(quantity > 0 ? size_t(quantity) : 0); }
    bool SetController(int index, oxController* controller) override
    {
        if (index < 0 || index >= GetControllerQuantity())
            return false;
        mControllers[size_t(index)] = controller;
        return true;
    }
    bool AttachController(oxController* controller) override
    {
        if (!controller)
            return false;
        mControllers.emplace_back(controller);
        return true;
    }
    bool DetachController(oxController* controller) override
    {
        for (auto it = mControllers.begin(); it != mControllers.end(); ++it)
            if (it->get() == controller) {
                mControllers.erase(it);
                return true;
            }
        return false;
    }
    void DetachAllControllers() override { mControllers.clear(); }
    void SetName(const std::string& name) override { mName = name; }
    const std::string& GetName() const override { return mName; }

private:
    std::string mName;
    std::vector<oxPointer<oxController>> mControllers;
};

// A controller that counts its updates and answers a set result. Its record
// is the oxObject part alone (name and controller links), without the timing
// fields of real controllers, so that object-model tests can build it by hand.
class oxFakeController : public oxTestNamed<oxController> {
    OX_DECLARE_RTTI
public:
    bool Update(double time) override;
    void Load(oxBaseStream& stream, oxLink* link) override { oxObject::Load(stream, link); }
    void Link(oxBaseStream& stream, oxLink* link) override { oxObject::Link(stream, link); }
    bool Register(oxBaseStream& stream) const override { return oxObject::Register(stream); }
    void Save(oxBaseStream& stream) const override { oxObject::Save(stream); }
    int64_t GetDiskUsed(const oxBaseStream& stream) const override { return oxObject::GetDiskUsed(stream); }
    int updateCount() const { return mUpdates; }
    double lastTime() const { return mLastTime; }
    void setUpdateResult(bool changed) { mResult = changed; }

private:
    int mUpdates = 0;
    double mLastTime = 0.0;
    bool mResult = false;
};

// A small streamable node: a value, a weight (from 6.20 on) and children held
// by reference. Record after the oxObject part: int32 value, [float weight],
// int32 child count, one link id per child.
class oxTestNode : public oxTestNamed<oxObject> {
    OX_DECLARE_RTTI
public:
    oxTestNode() = default;
    explicit oxTestNode(int value) : mValue(value) {}
    ~oxTestNode() override;

    static int liveCount() { return sLive; }

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;

    int value() const { return mValue; }
    void setValue(int value) { mValue = value; }
    float weight() const { return mWeight; }
    void setWeight(float weight) { mWeight = weight; }
    // Children may be null; a null child is saved as link id 0.
    void addChild(oxObject* child) { mChildren.emplace_back(child); }
    int childCount() const { return static_cast<int>(mChildren.size()); }
    oxObject* child(int index) const { return mChildren[size_t(index)].get(); }

private:
    struct LiveCounter {
        LiveCounter() { ++sLive; }
        LiveCounter(const LiveCounter&) { ++sLive; }
        ~LiveCounter() { --sLive; }
    };
    static inline int sLive = 0;
    LiveCounter mLiveCounter;
    int32_t mValue = 0;
    float mWeight = 1.0f;
    std::vector<oxPointer<oxObject>> mChildren;
};

// Writes `written` bytes after its oxObject part but declares `declared`
// (which may be far more than a record can hold, without the bytes).
class oxTestBadSizeObject : public oxTestNamed<oxObject> {
    OX_DECLARE_RTTI
public:
    explicit oxTestBadSizeObject(int written = 1, int64_t declared = 0) : mWritten(written), mDeclared(declared) {}
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;

private:
    int mWritten;
    int64_t mDeclared;
};

// Watches an object without holding it, the way a parent pointer or a
// controller's target does: a weak reference. Record after the oxObject part:
// the link id of the watched object.
class oxTestObserver : public oxTestNamed<oxObject> {
    OX_DECLARE_RTTI
public:
    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;

    oxObject* watched() const { return mWatched; }
    void watch(oxObject* object) { mWatched = object; }

private:
    oxObject* mWatched = nullptr;
};

// PostLink answers false.
class oxTestPostLinkFails : public oxTestNamed<oxObject> {
    OX_DECLARE_RTTI
public:
    bool PostLink() override { return false; }
};

// Registers and unregisters the factories of the test classes above.
void registerTestTypes();
void unregisterTestTypes();

} // namespace ox::test
