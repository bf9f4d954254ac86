/*
 * Copies, streams and relinks the list of annotation views a node carries. Saving writes a count
 * and one object id per view, while Register passes the stream on to the views themselves. Reading
 * takes two steps: Load sizes the list with empty slots and hands the ids to the link, then Link
 * fills the slots in the same order. Null entries are left out of copies and of the stream, so the
 * size, the count and the ids must all skip them alike.
 */
#include "scenegraph/annotation/oxAnnotationMetaData.h"

#include "scenegraph/stream/oxBaseStream.h"

#include <algorithm>

namespace ox {

OX_IMPLEMENT_RTTI(oxAnnotationMetaData, "oxCore.oxAnnotationMetaData", oxMetadataInterface)
OX_IMPLEMENT_FACTORY(oxAnnotationMetaData)

namespace {

constexpr uint32_t kVersion613 = 0x6000D;

// Makes a new view for each live entry; since nulls are skipped, the result can be shorter than
// the source.
std::vector<oxPointer<oxAnnotationView>> copyViews(const std::vector<oxPointer<oxAnnotationView>>& views)
{
    std::vector<oxPointer<oxAnnotationView>> copies;
    copies.reserve(views.size());
    for (const oxPointer<oxAnnotationView>& view : views)
        if (view)
            copies.emplace_back(new oxAnnotationView(*view));
    return copies;
}

} // namespace

oxAnnotationMetaData::oxAnnotationMetaData() : oxMetadataInterface(MetadataTypeId)
{}

oxAnnotationMetaData::oxAnnotationMetaData(const oxAnnotationMetaData& other) : oxMetadataInterface(MetadataTypeId)
{
    mViews = copyViews(other.mViews);
}

oxAnnotationMetaData& oxAnnotationMetaData::operator=(const oxAnnotationMetaData& other)
{
    // The old views go once the copies are in place, so assigning a metadata
    // to itself leaves it with fresh copies.
    std::vector<oxPointer<oxAnnotationView>> copies = copyViews(other.mViews);
    mViews.swap(copies);
    return *this;
}

oxAnnotationMetaData::~oxAnnotationMetaData() = default;

bool oxAnnotationMetaData::Clone(oxRttiInterface*& target) const
{
    // A null target is created here; an existing one must be of this class or derived from it,
    // otherwise it is refused unchanged. The copies are complete before they replace the target's
    // list.
    if (!target)
        target = new oxAnnotationMetaData;
    else if (!target->IsDerived(TYPE))
        return false;
    static_cast<oxAnnotationMetaData*>(target)->mViews = copyViews(mViews);
    return oxMetadataInterface::Clone(target);
}

int64_t oxAnnotationMetaData::GetDiskUsed(const oxBaseStream& stream) const
{
    if (!stream.IsVersionAtLeast(kVersion613))
        return 0;
    // Must count as Save does: 4 bytes for the count and 8 per id. Two views and a null entry give
    // 4 + 16 = 20 bytes on top of the base.
    const auto views = std::count_if(mViews.begin(), mViews.end(), [](const auto& view) { return view != nullptr; });
    return oxMetadataInterface::GetDiskUsed(stream) + 4 + 8 * int64_t(views);
}

void oxAnnotationMetaData::Save(oxBaseStream& stream) const
{
    if (!stream.IsVersionAtLeast(kVersion613))
        return;
    oxMetadataInterface::Save(stream);
    const auto views = std::count_if(mViews.begin(), mViews.end(), [](const auto& view) { return view != nullptr; });
    stream.Write(uint32_t(views));
    for (const oxPointer<oxAnnotationView>& view : mViews)
        if (view)
            stream.Write(static_cast<const oxRttiInterface*>(view.get()));
}

bool oxAnnotationMetaData::Register(oxBaseStream& stream) const
{
    if (!oxMetadataInterface::Register(stream))
        return false;
    for (const oxPointer<oxAnnotationView>& view : mViews)
        if (view)
            view->Register(stream);
    return true;
}

void oxAnnotationMetaData::Load(oxBaseStream& stream, oxLink* link)
{
    oxMetadataInterface::Load(stream, link);
    mViews.clear();
    uint32_t count = 0;
    stream.Read(count);
    // The count comes from the stream, so it is checked at 8 bytes per id before the list is sized
    // by it; on failure the list stays empty.
    if (!stream.CheckRemaining(int64_t(count), 8))
        return;
    // The null slots record how many ids Link has to resolve.
    mViews.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        oxRttiInterface* id = nullptr;
        stream.Read(id);
        stream.addObjectReference(link, id);
    }
}

void oxAnnotationMetaData::Link(oxBaseStream& stream, oxLink* link)
{
    // The base goes first, as in Load: ResolveLink is given no index, so references must be taken
    // in the order they were added.
    oxMetadataInterface::Link(stream, link);
    // Only views are taken: an id naming an object of another class resolves
    // to null, and null entries are dropped, so readers of the list never
    // meet one.
    for (oxPointer<oxAnnotationView>& view : mViews)
        view = stream.ResolveLink<oxAnnotationView>(link);
    mViews.erase(std::remove(mViews.begin(), mViews.end(), nullptr), mViews.end());
}

} // namespace ox
