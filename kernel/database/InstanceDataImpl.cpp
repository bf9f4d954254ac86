#include "kernel/database/InstanceDataImpl.h"

#include "kernel/database/detail/DMBlockPool.h"

namespace kyd {

namespace {

detail::DMBlockPool& pool()
{
    static detail::DMBlockPool records(sizeof(InstanceDataImpl));
    return records;
}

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
