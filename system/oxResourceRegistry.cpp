/*
 * Maps names to blocks of bytes in one process-wide registry, without copying the bytes.
 * CreateRegistry has to run before resources are registered, and MakeRegistryThreadSafe adds the
 * mutex that later lookups and changes take. The pointer gRegistry itself is not guarded, so
 * starting and destroying the registry must not overlap with its use on other threads.
 */
#include "system/oxResourceRegistry.h"

#include "system/detail/oxResourceRegistryLifetime.h"

#include "system/oxLog.h"
#include "system/oxMutex.h"

#include <map>
#include <memory>

namespace ox::rc {

namespace {

struct Entry {
    // Borrowed from the registering code, which must keep the block alive while it is registered
    // or a caller still uses it.
    const char* data = nullptr;
    std::uint64_t size = 0;
};

struct Registry {
    std::map<std::string, Entry> entries; // byte-wise order
    std::unique_ptr<oxMutex> mutex;       // present after the full start
};

std::unique_ptr<Registry> gRegistry;

// Locks the registry's mutex, when it has one, for the scope.
class RegistryLock {
public:
    // The mutex is picked once, here, so a lock taken before the registry had one does not later
    // release a mutex it never locked.
    explicit RegistryLock(Registry& registry) : mMutex(registry.mutex.get())
    {
        if (mMutex)
            mMutex->lock();
    }
    ~RegistryLock() { unlock(); }
    void unlock()
    {
        if (mMutex)
            mMutex->unlock();
        // Makes a second unlock do nothing, so the destructor can follow an early one.
        mMutex = nullptr;
    }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;

private:
    oxMutex* mMutex;
};

void critical(const char* message, const char* name)
{
    oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << message << name;
}

} // namespace

bool GetResource(const char* name, const char*& data, std::uint64_t& size)
{
    data = nullptr;
    size = 0;
    bool found = false;
    // The name is tested too, because the lookup builds a std::string from it, which a null
    // pointer does not allow.
    if (gRegistry && name) {
        RegistryLock lock(*gRegistry);
        auto it = gRegistry->entries.find(name);
        if (it != gRegistry->entries.end()) {
            data = it->second.data;
            size = it->second.size;
            found = true;
        }
    }
    // The lock's scope has ended, so this record is written without holding the mutex.
    if (!found)
        critical("Resource is missing ", name);
    return found;
}

bool GetResource(const char* name, std::string& bytes)
{
    bytes.clear();
    const char* data = nullptr;
    std::uint64_t size = 0;
    if (!GetResource(name, data, size))
        return false;
    // An empty resource is still found: the result is true and bytes stays empty.
    if (size > 0)
        bytes.append(data, static_cast<std::size_t>(size));
    return true;
}

// The arrays run in parallel. Offsets 0 and 120 with sizes 120 and 40 make the second name stand
// for bytes 120 to 159 after base.
void RegisterResources(std::size_t count, const char* base, const char* const* names, const std::uint64_t* sizes,
                       const std::uint64_t* offsets)
{
    if (count == 0)
        return;
    if (!gRegistry) {
        critical("Resource registry is not started, cannot register ", names && names[0] ? names[0] : nullptr);
        return;
    }
    RegistryLock lock(*gRegistry);
    for (std::size_t i = 0; i < count; ++i) {
        if (!names[i]) {
            critical("Resource without a name at index ", std::to_string(i).c_str());
            continue;
        }
        Entry entry{base + offsets[i], sizes[i]};
        // emplace leaves an existing entry alone, so the first registration of a name wins and the
        // rest of the batch still goes in.
        if (!gRegistry->entries.emplace(names[i], entry).second)
            critical("Resource conflict ", names[i]);
    }
}

// Takes the same arguments as RegisterResources but reads only the names. Without a registry it
// returns silently, so it may be called after DestroyRegistry.
void UnRegisterResources(std::size_t count, const char* /*base*/, const char* const* names,
                         const std::uint64_t* /*sizes*/, const std::uint64_t* /*offsets*/)
{
    if (count == 0 || !gRegistry)
        return;
    RegistryLock lock(*gRegistry);
    for (std::size_t i = 0; i < count; ++i) {
        if (!names[i])
            continue;
        if (gRegistry->entries.erase(names[i]) == 0)
            critical("Resource is already unregistered ", names[i]);
    }
}

} // namespace ox::rc

namespace ox::rc::impl {

void CreateRegistry()
{
    if (!gRegistry)
        gRegistry = std::make_unique<Registry>();
}

// Works as the first start or after CreateRegistry, keeping the entries already there. It must
// finish before other threads use the registry; a repeated call keeps the mutex, which may be in
// use.
void MakeRegistryThreadSafe()
{
    CreateRegistry();
    if (!gRegistry->mutex)
        gRegistry->mutex = std::make_unique<oxMutex>();
}

// Takes no lock, since the mutex goes away too. The resource bytes are not freed, and
// CreateRegistry can start an empty registry afterwards.
void DestroyRegistry()
{
    if (!gRegistry)
        return;
    gRegistry->mutex.reset();
    gRegistry->entries.clear();
    gRegistry.reset();
}

// True from CreateRegistry on, so it does not tell whether the mutex exists yet.
bool RegistryExists()
{
    return gRegistry != nullptr;
}

} // namespace ox::rc::impl
