/*
 * Keeps screen coordinates as two parallel lists, x and y, next to a total size, and streams them
 * as two counted integer arrays followed by the width and height. Load, Save and GetDiskUsed
 * describe the same layout, so a change to one needs the same change in the other two. The master
 * flag takes no part in streaming, comparison or cloning.
 */
#include "scenegraph/metadata/oxMultiScreenMetaData.h"

#include "scenegraph/stream/oxBaseStream.h"

#include <algorithm>

namespace ox {

OX_IMPLEMENT_RTTI(oxMultiScreenMetaData, "oxCore.oxMultiScreenMetaData", oxMetadataInterface)
OX_IMPLEMENT_FACTORY(oxMultiScreenMetaData)

namespace {

void loadInts(oxBaseStream& stream, std::vector<int32_t>& values)
{
    int32_t count = 0;
    stream.Read(count);
    // The count comes from the stream, so it is checked against the bytes left before it sizes the
    // list: a count of 1000 needs 4000 bytes. A rejected count leaves the list empty.
    if (!stream.CheckRemaining(count, 4)) {
        values.clear();
        return;
    }
    values.assign(size_t(count), 0);
    stream.Read(count, values.data());
}

void saveInts(oxBaseStream& stream, const std::vector<int32_t>& values)
{
    stream.Write(int32_t(values.size()));
    stream.Write(int(values.size()), values.data());
}

} // namespace

oxMultiScreenMetaData::oxMultiScreenMetaData() : oxMetadataInterface(MetadataTypeId)
{}

oxMultiScreenMetaData::~oxMultiScreenMetaData() = default;

void oxMultiScreenMetaData::addCoordinates(int x, int y)
{
    // Both lists grow together, so index i in each belongs to the same screen.
    mXs.push_back(x);
    mYs.push_back(y);
}

void oxMultiScreenMetaData::getCoordinates(std::vector<int>& xs, std::vector<int>& ys) const
{
    // Whatever the caller's vectors held before is replaced.
    xs.assign(mXs.begin(), mXs.end());
    ys.assign(mYs.begin(), mYs.end());
}

void oxMultiScreenMetaData::setTotalSize(int width, int height)
{
    mTotalWidth = width;
    mTotalHeight = height;
}

void oxMultiScreenMetaData::getTotalSize(int& width, int& height) const
{
    width = mTotalWidth;
    height = mTotalHeight;
}

void oxMultiScreenMetaData::clear()
{
    mXs.clear();
    mYs.clear();
    mTotalWidth = 0;
    mTotalHeight = 0;
}

void oxMultiScreenMetaData::Load(oxBaseStream& stream, oxLink* link)
{
    oxMetadataInterface::Load(stream, link);
    loadInts(stream, mXs);
    loadInts(stream, mYs);
    stream.Read(mTotalWidth);
    stream.Read(mTotalHeight);
}

void oxMultiScreenMetaData::Save(oxBaseStream& stream) const
{
    oxMetadataInterface::Save(stream);
    saveInts(stream, mXs);
    saveInts(stream, mYs);
    stream.Write(mTotalWidth);
    stream.Write(mTotalHeight);
}

int64_t oxMultiScreenMetaData::GetDiskUsed(const oxBaseStream& stream) const
{
    // The 16 bytes are two list counts and two total sizes of 4 bytes each; three screens add 6
    // coordinates, giving 16 + 24 = 40 on top of the base.
    return oxMetadataInterface::GetDiskUsed(stream) + 16 + 4 * int64_t(mXs.size() + mYs.size());
}

bool oxMultiScreenMetaData::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE) || !oxMetadataInterface::Equals(other))
        return false;
    const oxMultiScreenMetaData* screens = static_cast<const oxMultiScreenMetaData*>(other);
    return mXs == screens->mXs && mYs == screens->mYs && mTotalWidth == screens->mTotalWidth &&
           mTotalHeight == screens->mTotalHeight;
}

bool oxMultiScreenMetaData::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxMultiScreenMetaData;
    else if (!target->IsDerived(TYPE))
        return false;
    oxMultiScreenMetaData* screens = static_cast<oxMultiScreenMetaData*>(target);
    // Lists of different lengths come only from a damaged stream: pairs exist
    // up to the shorter one.
    const size_t pairs = std::min(mXs.size(), mYs.size());
    // The target's own pairs stay in front, so cloning a two-screen layout into a target with one
    // pair leaves three.
    for (size_t i = 0; i < pairs; ++i)
        screens->addCoordinates(mXs[i], mYs[i]);
    screens->mTotalWidth = mTotalWidth;
    screens->mTotalHeight = mTotalHeight;
    return oxMetadataInterface::Clone(target);
}

} // namespace ox
