/*
 * Gives scene objects their identity, lifetime and common stream behaviour. Each construction
 * takes the next id from one shared counter while holding the installed lock hooks, and the last
 * released reference deletes the object. In a load, Load records the controller ids and Link later
 * turns them into pointers in the same order; Register, Save and the searches walk the same
 * controller slots. The rest writes a debug line to a per-user file, after checking that the
 * folder and the file belong to that user alone.
 */
#include "scenegraph/core/oxObject.h"

#include "scenegraph/core/detail/oxSmallObjectPool.h"

#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/animation/oxController.h"
#include "system/oxDirUtils.h"
#include "system/oxLog.h"
#include "system/oxMutex.h"

#include <fcntl.h>
#include <memory>
#include <mutex>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace ox {

namespace {

// Null until CreateObjectMutex runs. The mutex hooks test it on each call, so they may be
// installed before it exists and lock nothing until then.
std::unique_ptr<oxMutex> sObjectMutex;

bool defaultLock()
{
    return true;
}
void defaultUnlock()
{}
// Answers false, so IdLock skips the matching unlock; the default pair answers true and has its
// empty unlock called.
bool noLock()
{
    return false;
}
void noUnlock()
{}

bool mutexLock()
{
    if (sObjectMutex)
        sObjectMutex->lock();
    return true;
}

// Tests the pointer afresh, so the mutex must not be created or destroyed between a lock and its
// unlock.
void mutexUnlock()
{
    if (sObjectMutex)
        sObjectMutex->unlock();
}

// Holds the id lock hooks for a scope: a hook that took nothing (answered
// false) is not released.
class IdLock {
public:
    IdLock()
    {
        // Both hooks are copied here, so the unlock that runs later belongs to the same pair even
        // if other hooks are installed in between.
        oxObject::getLockFunctions(mLock, mUnlock);
        mLocked = mLock();
    }
    ~IdLock()
    {
        if (mLocked)
            mUnlock();
    }

    IdLock(const IdLock&) = delete;
    IdLock& operator=(const IdLock&) = delete;

private:
    oxObject::LockFunction mLock = nullptr;
    oxObject::UnlockFunction mUnlock = nullptr;
    bool mLocked = false;
};

} // namespace

void* oxObject::operator new(std::size_t size)
{
    return detail::allocateSmallObject(size);
}

// Bypasses the pool, and the aligned delete below must do the same: memory has to go back to the
// allocator it came from.
void* oxObject::operator new(std::size_t size, std::align_val_t alignment)
{
    return ::operator new(size, alignment);
}

void oxObject::operator delete(void* object, std::size_t size) noexcept
{
    detail::freeSmallObject(object, size);
}

void oxObject::operator delete(void* object, std::size_t, std::align_val_t alignment) noexcept
{
    // The sized aligned global form exists in clang only with -fsized-deallocation.
    ::operator delete(object, alignment);
}

const oxRtti oxObject::TYPE("oxCore.oxObject", &oxRttiInterface::TYPE);
// The counter and the two hook pointers are constant-initialised, so a static object built in
// another source file can already take an id. The first id is 0.
std::atomic<uint64_t> oxObject::ms_uiNextID{0};
oxObject::LockFunction oxObject::mLockFunction = &defaultLock;
oxObject::UnlockFunction oxObject::mUnlockFunction = &defaultUnlock;

OX_IMPLEMENT_ABSTRACT_FACTORY(oxObject)

bool oxObject::RegisterFactory()
{
    return RegisterFactoryFunction(TYPE.GetName(), &Factory);
}

bool oxObject::UnRegisterFactory()
{
    return UnregisterFactoryFunction(TYPE.GetName());
}

oxObject::oxObject()
{
    IdLock lock;
    // Relaxed order is enough: ids need only be unique, and nothing else is published through the
    // counter.
    mID = ms_uiNextID.fetch_add(1, std::memory_order_relaxed);
}

// A copy is a new object: fresh id, no references.
oxObject::oxObject(const oxObject& other) : oxRttiInterface(other)
{
    IdLock lock;
    mID = ms_uiNextID.fetch_add(1, std::memory_order_relaxed);
}

void oxObject::DecrementReferences() const
{
    // Only reaching exactly 0 deletes. A decrement on a new object gives -1 and leaves it alive.
    // After the delete no member may be touched.
    if (--mReferences == 0)
        delete this;
}

void oxObject::setLockFunctions(LockFunction lock, UnlockFunction unlock)
{
    // A null hook would crash every construction: keep the old one.
    if (lock)
        mLockFunction = lock;
    // Each hook is tested on its own, so a call with one null replaces half of the pair; the
    // caller must see that the two halves still fit together.
    if (unlock)
        mUnlockFunction = unlock;
}

void oxObject::getLockFunctions(LockFunction& lock, UnlockFunction& unlock)
{
    lock = mLockFunction;
    unlock = mUnlockFunction;
}

void oxObject::setDefaultLockFunctions()
{
    setLockFunctions(&defaultLock, &defaultUnlock);
}

void oxObject::setNoLockFunctions()
{
    setLockFunctions(&noLock, &noUnlock);
}

void oxObject::setMutexLockFunctions()
{
    setLockFunctions(&mutexLock, &mutexUnlock);
}

bool oxObject::CreateObjectMutex()
{
    // An existing mutex is kept, since a thread may be holding it.
    if (sObjectMutex)
        return false;
    sObjectMutex = std::make_unique<oxMutex>();
    return true;
}

void oxObject::DestroyObjectMutex()
{
    sObjectMutex.reset();
}

bool oxObject::HasObjectMutex()
{
    return sObjectMutex != nullptr;
}

void oxObject::Load(oxBaseStream& stream, oxLink* link)
{
    oxRttiInterface::Load(stream, link);

    std::string name;
    stream.Read(name);
    if (!name.empty())
        SetName(name);

    int32_t quantity = 0;
    stream.Read(quantity);
    // Eight bytes is the stored size of one reference. On failure no slot is made and no id is
    // recorded.
    if (!stream.CheckRemaining(quantity, 8))
        return;
    // The check above trusts the size the stream states, which damage can
    // reach (a universal stream reads it from its own header): the slots grow
    // only with the references that really arrive.
    std::vector<oxRttiInterface*> ids;
    // If the stream states 1000 references but the data ends after 3, three ids are kept and three
    // slots are made.
    for (int32_t i = 0; i < quantity && !stream.HasReadFailed(); ++i) {
        oxRttiInterface* id = nullptr;
        stream.Read(id);
        if (!stream.HasReadFailed())
            ids.push_back(id);
    }
    // Link takes one id per slot, so the slot count and the number of recorded ids must agree.
    SetControllerQuantity(int(ids.size()));
    for (oxRttiInterface* id : ids)
        stream.addObjectReference(link, id);
}

// Ids come back in the order Load recorded them. A derived class that records ids after calling
// this Load must also call this Link before resolving its own.
void oxObject::Link(oxBaseStream& stream, oxLink* link)
{
    oxRttiInterface::Link(stream, link);
    const int quantity = GetControllerQuantity();
    for (int i = 0; i < quantity; ++i)
        SetController(i, stream.ResolveLink<oxController>(link));
}

bool oxObject::PostLink()
{
    return oxRttiInterface::PostLink();
}

bool oxObject::Register(oxBaseStream& stream) const
{
    // When the base answers false the controllers are not visited.
    if (!oxRttiInterface::Register(stream))
        return false;
    const int quantity = GetControllerQuantity();
    for (int i = 0; i < quantity; ++i)
        if (oxController* controller = GetController(i))
            controller->Register(stream);
    return true;
}

void oxObject::Save(oxBaseStream& stream) const
{
    oxRttiInterface::Save(stream);
    stream.Write(GetName());
    const int quantity = GetControllerQuantity();
    stream.Write(int32_t(quantity));
    // Empty slots are written as null references, so the count above stays true and the slots keep
    // their positions.
    for (int i = 0; i < quantity; ++i)
        stream.Write(static_cast<const oxRttiInterface*>(GetController(i)));
}

int64_t oxObject::GetDiskUsed(const oxBaseStream& stream) const
{
    // The two fours are the name length and the controller count. A name of 3 characters with two
    // controllers adds 3 + 4 + 4 + 16 = 27 bytes to the base size.
    return oxRttiInterface::GetDiskUsed(stream) + int64_t(GetName().size()) + 4 + 4 +
           8 * int64_t(GetControllerQuantity());
}

// Shallow: only the number of controllers is compared, not the controllers themselves.
bool oxObject::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(oxObject::TYPE))
        return false;
    const oxObject* object = static_cast<const oxObject*>(other);
    return object->GetName() == GetName() && object->GetControllerQuantity() == GetControllerQuantity();
}

// This class is abstract and cannot make a target, so a derived class must create one before
// calling here. Controllers are not carried over.
bool oxObject::Clone(oxRttiInterface*& target) const
{
    if (!target || !target->IsDerived(oxObject::TYPE))
        return false;
    static_cast<oxObject*>(target)->SetName(GetName());
    return true;
}

// Depth first: the object itself, then each controller's own search in slot order. The first match
// wins, so with duplicate names the slot order decides.
oxObject* oxObject::GetObjectByName(const std::string& name)
{
    if (GetName() == name)
        return this;
    const int quantity = GetControllerQuantity();
    for (int i = 0; i < quantity; ++i)
        if (oxController* controller = GetController(i))
            if (oxObject* found = controller->GetObjectByName(name))
                return found;
    return nullptr;
}

void oxObject::GetAllObjectsByName(const std::string& name, std::vector<oxObject*>& objects)
{
    if (GetName() == name)
        objects.push_back(this);
    const int quantity = GetControllerQuantity();
    for (int i = 0; i < quantity; ++i)
        if (oxController* controller = GetController(i))
            controller->GetAllObjectsByName(name, objects);
}

oxObject* oxObject::GetObjectByID(uint32_t id)
{
    // Compared at full width, so the object with id 2^32 + 5 is not mistaken for the one with id
    // 5.
    if (mID == uint64_t(id))
        return this;
    const int quantity = GetControllerQuantity();
    for (int i = 0; i < quantity; ++i)
        if (oxController* controller = GetController(i))
            if (oxObject* found = controller->GetObjectByID(id))
                return found;
    return nullptr;
}

bool oxObject::UpdateControllers(double time)
{
    bool changed = false;
    const int quantity = GetControllerQuantity();
    for (int i = 0; i < quantity; ++i)
        if (oxController* controller = GetController(i))
            if (controller->Update(time))
                changed = true;
    return changed;
}

oxPointer<oxObject> oxObject::Copy(bool) const
{
    return oxPointer<oxObject>();
}

std::string oxObject::DebugLogPath()
{
    // The temporary folder is shared by every user: the log lies in a folder
    // of this user's own there, where nobody else can plant the file or a
    // link in its place (a fixed drive path elsewhere).
    std::string folder = oxDirUtils::GetTempFolderUtf8();
    // For user 1000 and the folder "/tmp" the result is "/tmp/oxDebug-1000/log.txt". If no
    // temporary folder is given, the path is relative to the working directory.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + "oxDebug-" + std::to_string(::geteuid()) + "/log.txt";
}

namespace {

// Only this user may create, replace or rename entries in the folder.
bool isPrivateFolder(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    // lstat does not follow a link, so a link to a folder fails the directory test. The mask
    // covers write access for group and others: 0755 passes, 0775 does not.
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 022) == 0;
}

void reportDebugLogRefused(const std::string& path, const char* why)
{
    oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
        << "The debug log " << path << " is not written: " << why;
}

} // namespace

void oxObject::debugObject(int kind) const
{
    // Shared by all objects, so threads of this process check the folder and append one at a time.
    static std::mutex appendMutex;
    std::lock_guard<std::mutex> guard(appendMutex);
    const std::string path = DebugLogPath();
    const std::string folder = path.substr(0, path.rfind('/'));
    ::mkdir(folder.c_str(), 0700);
    // The result of mkdir is not needed: the folder usually exists already, and this check decides
    // whether it may be used, whoever made it.
    if (!isPrivateFolder(folder)) {
        reportDebugLogRefused(path, "its folder is not private to the user");
        return;
    }
    // No link is followed, and a planted FIFO must not block the caller.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        reportDebugLogRefused(path, "it cannot be opened as a file");
        return;
    }
    struct stat info {};
    // Asks the open descriptor, not the path, so the file checked is the very one written to, even
    // if the name is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        reportDebugLogRefused(path, "it is not a regular file of the user");
        return;
    }
    // One write per line: appends of other processes never cut into it.
    const std::string line = "debug type " + std::to_string(kind) + ' ' + std::to_string(mID) + '\n';
    const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
    // A partial write counts as a failure too and is reported, not retried.
    if (written != static_cast<ssize_t>(line.size()))
        reportDebugLogRefused(path, "the line could not be written");
}

} // namespace ox
