#include "scenegraph/core/detail/oxSmallObjectPool.h"

#include "system/oxHugePages.h"

#include <cstdint>
#include <mutex>
#include <new>

namespace ox::detail {

namespace {

constexpr std::size_t kGranule = 16;
constexpr std::size_t kLargest = 512;
constexpr std::size_t kClasses = kLargest / kGranule;
// A size class takes its slots a slab at a time; all classes share the
// regions, so a program that makes few objects touches one huge page, not
// one per class.
constexpr std::size_t kSlabBytes = std::size_t(64) << 10;
constexpr std::size_t kRegionBytes = 4 * kHugePageBytes;

struct FreeSlot {
    FreeSlot* next;
};

struct SizeClass {
    std::mutex mutex;
    FreeSlot* free = nullptr;
    char* next = nullptr;
    char* end = nullptr;
};

struct Regions {
    std::mutex mutex;
    char* next = nullptr;
    char* end = nullptr;
};

// Plain globals with constant initialisation: objects may be made and freed
// from static constructors and destructors of other libraries.
constinit SizeClass gClasses[kClasses];
constinit Regions gRegions;

// A region on huge-page boundaries, so that every one of its pages can be a
// huge page.
char* mapRegion()
{
    void* region = mapHugePagesAligned(kRegionBytes);
    if (!region)
        throw std::bad_alloc();
    return static_cast<char*>(region);
}

char* takeSlab()
{
    std::lock_guard<std::mutex> lock(gRegions.mutex);
    if (gRegions.next == gRegions.end) {
        gRegions.next = mapRegion();
        gRegions.end = gRegions.next + kRegionBytes;
    }
    char* slab = gRegions.next;
    gRegions.next += kSlabBytes;
    return slab;
}

} // namespace

void* allocateSmallObject(std::size_t size)
{
#ifndef OX_SMALL_OBJECT_POOL_BYPASSED
    if (size > 0 && size <= kLargest) {
        const std::size_t index = (size - 1) / kGranule;
        const std::size_t slot = (index + 1) * kGranule;
        SizeClass& sizeClass = gClasses[index];
        std::lock_guard<std::mutex> lock(sizeClass.mutex);
        if (FreeSlot* reused = sizeClass.free) {
            sizeClass.free = reused->next;
            return reused;
        }
        if (std::size_t(sizeClass.end - sizeClass.next) < slot) {
            // The tail of the slab before, smaller than a slot, stays unused.
            sizeClass.next = takeSlab();
            sizeClass.end = sizeClass.next + kSlabBytes;
        }
        void* fresh = sizeClass.next;
        sizeClass.next += slot;
        return fresh;
    }
#endif
    return ::operator new(size);
}

void freeSmallObject(void* object, std::size_t size) noexcept
{
    if (!object)
        return;
#ifndef OX_SMALL_OBJECT_POOL_BYPASSED
    if (size > 0 && size <= kLargest) {
        SizeClass& sizeClass = gClasses[(size - 1) / kGranule];
        auto* slot = static_cast<FreeSlot*>(object);
        std::lock_guard<std::mutex> lock(sizeClass.mutex);
        slot->next = sizeClass.free;
        sizeClass.free = slot;
        return;
    }
#endif
    ::operator delete(object);
}

} // namespace ox::detail
