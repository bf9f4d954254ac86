/*
 * Keeps named per-worker objects in a map whose unique pointers delete whatever is still stored
 * when it is cleared.
 */
#include "scenegraph/requests/oxRC_WorkingThreadContext.h"

namespace ox {

bool oxRC_WorkingThreadContext::setThreadData(const std::string& name, ThreadData* data)
{
    if (mData.count(name))
        return false;
    mData[name].reset(data);
    return true;
}

oxRC_WorkingThreadContext::ThreadData* oxRC_WorkingThreadContext::getThreadData(const std::string& name) const
{
    auto entry = mData.find(name);
    return entry == mData.end() ? nullptr : entry->second.get();
}

oxRC_WorkingThreadContext::ThreadData* oxRC_WorkingThreadContext::removeThreadData(const std::string& name)
{
    auto entry = mData.find(name);
    if (entry == mData.end())
        return nullptr;
    // Release comes before erase: erasing an entry that still owned the object would delete what
    // the caller receives.
    ThreadData* data = entry->second.release();
    mData.erase(entry);
    return data;
}

} // namespace ox
