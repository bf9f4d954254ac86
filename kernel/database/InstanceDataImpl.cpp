#include "kernel/database/InstanceDataImpl.h"

#include "kernel/database/detail/DMBlockPool.h"

namespace kyd {

namespace {

// Blocks of the record's own size: rounding each to 16 bytes would cost a
// model 8 bytes per instance for nothing.
detail::DMBlockPool& pool()
{
    static detail::DMBlockPool records(sizeof(InstanceDataImpl), alignof(InstanceDataImpl));
    return records;
}

static_assert(detail::DMBlockPool::roundedSize(sizeof(InstanceDataImpl), alignof(InstanceDataImpl)) ==
                  sizeof(InstanceDataImpl),
              "a record's block is exactly its size");

} // namespace

void* InstanceDataImpl::operator new(std::size_t size)
{
    return size == sizeof(InstanceDataImpl) ? pool().allocate() : ::operator new(size);
}

void InstanceDataImpl::operator delete(void* block, std::size_t size) noexcept
{
    if (size == sizeof(InstanceDataImpl))
        pool().release(block);
    else
        ::operator delete(block);
}

} // namespace kyd
