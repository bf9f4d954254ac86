/*
 * Keeps the map from type name to factory function and gives the stream protocol its innermost
 * steps. Save writes the type name, a record size from version 600 on and the object's id; a
 * reader takes the name first to pick the factory, which is why Load starts at the size. Derived
 * classes call these versions first, so the fields here lead each record. The registry accepts
 * nothing until CreateFactoryMap has run.
 */
#include "scenegraph/core/oxRttiInterface.h"

#include "scenegraph/stream/oxBaseStream.h"

#include <cstring>

namespace ox {

const oxRtti oxRttiInterface::TYPE("oxCore.oxRttiInterface", nullptr);
const std::string oxRttiInterface::sEmptyString;
std::unique_ptr<oxFactoryMap> oxRttiInterface::ms_pkFactory;

OX_IMPLEMENT_ABSTRACT_FACTORY(oxRttiInterface)

bool oxRttiInterface::RegisterFactory()
{
    return RegisterFactoryFunction(TYPE.GetName(), &Factory);
}

bool oxRttiInterface::UnRegisterFactory()
{
    return UnregisterFactoryFunction(TYPE.GetName());
}

bool oxRttiInterface::CreateFactoryMap()
{
    if (ms_pkFactory)
        return false;
    ms_pkFactory = std::make_unique<oxFactoryMap>();
    return true;
}

bool oxRttiInterface::DestroyFactoryMap()
{
    if (!ms_pkFactory)
        return false;
    ms_pkFactory.reset();
    return true;
}

bool oxRttiInterface::RegisterFactoryFunction(const std::string& name, oxFactoryFunction factory)
{
    // emplace keeps the first factory filed under a name, so a duplicate answers false.
    return ms_pkFactory && ms_pkFactory->emplace(name, factory).second;
}

bool oxRttiInterface::UnregisterFactoryFunction(const std::string& name)
{
    return ms_pkFactory && ms_pkFactory->erase(name) == 1;
}

oxFactoryFunction oxRttiInterface::GetFactory(const std::string& name)
{
    if (!ms_pkFactory)
        return nullptr;
    auto it = ms_pkFactory->find(name);
    // Null means the name is unknown; an abstract class gives a real function, which itself
    // returns null.
    return it == ms_pkFactory->end() ? nullptr : it->second;
}

void oxRttiInterface::Load(oxBaseStream& stream, oxLink* link)
{
    if (stream.IsVersionAtLeast(oxStreamVersion600)) {
        int32_t recordSize = 0;
        stream.Read(recordSize);
        stream.SetLoadingRecordSize(recordSize);
    } else {
        // Older streams store no size; -1 replaces the one left by the previous record.
        stream.SetLoadingRecordSize(-1);
    }
    oxRttiInterface* oldId = nullptr;
    stream.Read(oldId);
    // Always hand the link over, even on a failed read: the stream owns it.
    stream.registerLink(oldId, link);
}

void oxRttiInterface::Link(oxBaseStream&, oxLink*)
{}

bool oxRttiInterface::PostLink()
{
    return true;
}

bool oxRttiInterface::Register(oxBaseStream& stream) const
{
    if (!stream.registerObject(this))
        return false;
    stream.InsertInOrdered(this);
    return true;
}

void oxRttiInterface::Save(oxBaseStream& stream) const
{
    stream.Write(GetType().GetName());
    if (stream.IsVersionAtLeast(oxStreamVersion600))
        // The save checked every record against the 32 bits of this field first.
        stream.Write(int32_t(GetDiskUsed(stream)));
    stream.Write(this);
}

int64_t oxRttiInterface::GetDiskUsed(const oxBaseStream& stream) const
{
    // Four bytes of name length plus eight of object id make the 12: "oxCore.oxRttiInterface" has
    // 22 characters, so 34 bytes, or 38 with the size field.
    int64_t size = int64_t(std::strlen(GetType().GetName())) + 12;
    if (stream.IsVersionAtLeast(oxStreamVersion600))
        size += 4;
    return size;
}

bool oxRttiInterface::Equals(const oxRttiInterface* other) const
{
    return other && other->IsDerived(oxRttiInterface::TYPE);
}

bool oxRttiInterface::Clone(oxRttiInterface*& target) const
{
    return target && target->IsDerived(oxRttiInterface::TYPE);
}

} // namespace ox
