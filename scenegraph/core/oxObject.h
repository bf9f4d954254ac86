#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/core/oxRttiInterface.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace ox {

class oxController;

// Base of every shared scene object: a process-unique id and a plain
// (non-atomic) reference count. A new object has count 0; the decrement that
// brings it back to exactly 0 deletes it.
class OX_SCENEGRAPH_API oxObject : public oxRttiInterface {
public:
    static const oxRtti TYPE;
    using LockFunction = bool (*)();
    using UnlockFunction = void (*)();

    ~oxObject() override = default;

    // Scene objects are many and small, and a load makes hundreds of
    // thousands at once: they come from the small-object pool on huge pages
    // (core/detail/oxSmallObjectPool.h), whichever library defines the class.
    // Over-aligned classes keep the global allocator. The delete is sized:
    // the deleting destructor passes the size of the dynamic type, which
    // picks the pool's size class again.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, std::align_val_t alignment);
    static void operator delete(void* object, std::size_t size) noexcept;
    static void operator delete(void* object, std::size_t size, std::align_val_t alignment) noexcept;

    const oxRtti& GetType() const override { return TYPE; }
    void IncrementReferences() const override { ++mReferences; }
    void DecrementReferences() const override;
    int GetReferences() const override { return mReferences; }

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    bool PostLink() override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

    virtual oxObject* GetObjectByName(const std::string& name);
    virtual void GetAllObjectsByName(const std::string& name, std::vector<oxObject*>& objects);
    // Ids are compared after zero extension of the argument: objects with ids
    // of 2^32 and above are never found.
    virtual oxObject* GetObjectByID(uint32_t id);

    // Name and controllers belong to the concrete classes.
    virtual int GetControllerQuantity() const = 0;
    virtual oxController* GetController(int index) const = 0;
    virtual void SetControllerQuantity(int quantity) = 0;
    virtual bool SetController(int index, oxController* controller) = 0;
    virtual bool AttachController(oxController* controller) = 0;
    virtual bool DetachController(oxController* controller) = 0;
    virtual void DetachAllControllers() = 0;
    virtual void SetName(const std::string& name) = 0;
    virtual const std::string& GetName() const = 0;

    // Appends "debug type <kind> <id>" to the debug log file, a file of mode
    // 0600 in a folder private to the user; a link, or a folder others can
    // write to, is not written through (a WARNING record instead).
    virtual void debugObject(int kind) const;

    uint64_t GetID() const { return mID; }
    static uint64_t GetNextID() { return ms_uiNextID.load(std::memory_order_relaxed); }
    void ClearReferences() { mReferences = 0; }
    bool UpdateControllers(double time);
    // No copy is made at this level: always an empty pointer.
    oxPointer<oxObject> Copy(bool deep) const;

    // Id lock hooks. The default pair guards nothing; the mutex pair serialises
    // the taking of ids on the object mutex once the application installs it.
    static void setLockFunctions(LockFunction lock, UnlockFunction unlock);
    static void getLockFunctions(LockFunction& lock, UnlockFunction& unlock);
    static void setDefaultLockFunctions();
    static void setNoLockFunctions();
    static void setMutexLockFunctions();

    // The object mutex used by the mutex pair; created and deleted by the
    // library's start-up and shut-down.
    static bool CreateObjectMutex();
    static void DestroyObjectMutex();
    static bool HasObjectMutex();

    // Path of the file debugObject appends to: "oxDebug-<user id>/log.txt" in
    // the temporary folder.
    static std::string DebugLogPath();

    static oxRttiInterface* Factory(oxBaseStream& stream);
    static bool RegisterFactory();
    static bool UnRegisterFactory();

protected:
    oxObject();
    oxObject(const oxObject& other);
    oxObject& operator=(const oxObject&) { return *this; }

private:
    // Atomic so that ids stay unique when objects are made on several threads
    // before the application installs its lock hooks (the default pair locks nothing).
    static std::atomic<uint64_t> ms_uiNextID;
    static LockFunction mLockFunction;
    static UnlockFunction mUnlockFunction;

    uint64_t mID;
    mutable int32_t mReferences = 0;
};

} // namespace ox

// For named objects that are never animated (images, textures): no
// controllers. Place in a public section.
#define OX_NO_CONTROLLERS()                             \
    int GetControllerQuantity() const override          \
    {                                                   \
        return 0;                                       \
    }                                                   \
    ox::oxController* GetController(int) const override \
    {                                                   \
        return nullptr;                                 \
    }                                                   \
    void SetControllerQuantity(int) override            \
    {}                                                  \
    bool SetController(int, ox::oxController*) override \
    {                                                   \
        return false;                                   \
    }                                                   \
    bool AttachController(ox::oxController*) override   \
    {                                                   \
        return false;                                   \
    }                                                   \
    bool DetachController(ox::oxController*) override   \
    {                                                   \
        return false;                                   \
    }                                                   \
    void DetachAllControllers() override                \
    {}

// For objects that are never animated or named (settings, arrays, metadata,
// legacy states): no controllers and an empty name. Place in a public section.
#define OX_NO_CONTROLLERS_NO_NAME()             \
    OX_NO_CONTROLLERS()                         \
    void SetName(const std::string&) override   \
    {}                                          \
    const std::string& GetName() const override \
    {                                           \
        return sEmptyString;                    \
    }
