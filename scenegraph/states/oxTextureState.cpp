/*
 * Holds a counted array of texture references and restores it from a stream in two phases. Load
 * sizes the array and records one object id per slot; Link later resolves those ids in the same
 * order and gives the textures their images. Adding or removing a texture builds a new array of
 * the exact size, so mCount must always match the array's length.
 */
#include "scenegraph/states/oxTextureState.h"

#include "scenegraph/core/oxLink.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/textures/oxTexture.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxTextureState, "oxCore.oxTextureState", oxGlobalState)
OX_IMPLEMENT_FACTORY(oxTextureState)

oxTextureState::oxTextureState() = default;

// The slots start empty, but they count as slots: getTexture returns null for them until they are
// filled.
oxTextureState::oxTextureState(unsigned count) : mTextures(std::make_unique<Slot[]>(count)), mCount(count)
{}

oxTextureState::~oxTextureState()
{
    mControllers.detachAll();
}

const oxTexture* oxTextureState::getTexture(unsigned index) const
{
    // An index past the end gives null, as an empty slot does, so callers cannot tell the two
    // apart.
    return index < mCount ? mTextures[index].get() : nullptr;
}

oxTexture* oxTextureState::editTexture(unsigned index)
{
    return index < mCount ? mTextures[index].get() : nullptr;
}

void oxTextureState::setTextureArray(std::unique_ptr<Slot[]> textures, unsigned count)
{
    mTextures = std::move(textures);
    // A null array forces the count to 0, so that the index checks never admit a slot that does
    // not exist.
    mCount = mTextures ? count : 0;
}

void oxTextureState::addTexture(oxTexture* texture)
{
    // There is no spare capacity: adding three textures one by one moves 0 + 1 + 2 slots. A null
    // texture still takes up a slot.
    auto grown = std::make_unique<Slot[]>(mCount + 1);
    for (unsigned i = 0; i < mCount; ++i)
        grown[i] = std::move(mTextures[i]);
    grown[mCount] = texture;
    mTextures = std::move(grown);
    ++mCount;
}

void oxTextureState::removeTexture(unsigned index)
{
    if (index >= mCount)
        return;
    // The index check has ensured at least one slot, so the subtraction cannot wrap. Removing
    // index 1 from A, B, C leaves A, C, and later indices drop by one.
    auto shrunk = std::make_unique<Slot[]>(mCount - 1);
    for (unsigned i = 0, j = 0; i < mCount; ++i)
        if (i != index)
            shrunk[j++] = std::move(mTextures[i]);
    mTextures = std::move(shrunk);
    --mCount;
}

void oxTextureState::removeTexture(const oxTexture* texture)
{
    // Only the first slot: dropping every slot holding a texture held twice
    // while the count falls by one would leave an empty slot at the end.
    for (unsigned i = 0; i < mCount; ++i) {
        if (mTextures[i].get() == texture) {
            // Returns right after this call, because the array and count the loop runs over have
            // changed.
            removeTexture(i);
            return;
        }
    }
}

bool oxTextureState::Register(oxBaseStream& stream) const
{
    // If the base declines, the textures are not visited. Their own results are ignored below.
    if (!oxGlobalState::Register(stream))
        return false;
    for (unsigned i = 0; i < mCount; ++i)
        if (mTextures[i])
            mTextures[i]->Register(stream);
    return true;
}

void oxTextureState::Save(oxBaseStream& stream) const
{
    oxGlobalState::Save(stream);
    stream.Write(uint32_t(mCount));
    // Empty slots are written too, as null, so that the number of entries agrees with the count.
    for (unsigned i = 0; i < mCount; ++i)
        stream.Write(static_cast<const oxRttiInterface*>(mTextures[i].get()));
}

int64_t oxTextureState::GetDiskUsed(const oxBaseStream& stream) const
{
    // Four bytes for the count and eight for each slot's id.
    return oxGlobalState::GetDiskUsed(stream) + 4 + 8 * int64_t(mCount);
}

void oxTextureState::Load(oxBaseStream& stream, oxLink* link)
{
    oxGlobalState::Load(stream, link);
    uint32_t count = 0;
    stream.Read(count);
    // Tested before allocating, so a damaged count cannot demand a huge array. A count of 3 needs
    // 24 bytes left; if they are missing, the state loads with no slots.
    if (!stream.CheckRemaining(int64_t(count), 8))
        count = 0;
    mTextures = std::make_unique<Slot[]>(count);
    mCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        oxRttiInterface* id = nullptr;
        stream.Read(id);
        // Recorded for empty slots as well, because Link resolves one reference per slot.
        stream.addObjectReference(link, id);
    }
}

void oxTextureState::Link(oxBaseStream& stream, oxLink* link)
{
    oxGlobalState::Link(stream, link);
    for (unsigned i = 0; i < mCount; ++i) {
        // Must run for each slot, before any skip, to stay in step with the references Load
        // recorded.
        mTextures[i] = stream.ResolveLink<oxTexture>(link);
        oxTexture* texture = mTextures[i].get();
        if (!texture)
            continue;
        // The override wins over the texture's own name and replaces it, so the slots share one
        // catalog image.
        if (!mImageNameOverride.empty()) {
            texture->SetName(mImageNameOverride);
            texture->SetImage(stream.GetImgCatalog().Lookup(mImageNameOverride));
        } else if (!texture->GetName().empty()) {
            texture->SetImage(stream.FindTextureImage(texture, texture->GetName()));
        }
        // An unnamed texture keeps the image it has.
    }
}

bool oxTextureState::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE) || !oxGlobalState::Equals(other))
        return false;
    const auto* state = static_cast<const oxTextureState*>(other);
    return mCount == state->mCount && mImageNameOverride == state->mImageNameOverride;
}

bool oxTextureState::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxTextureState;
    else if (!target->IsDerived(TYPE))
        return false;
    auto* state = static_cast<oxTextureState*>(target);
    // Cloning onto itself has no slots to copy.
    if (state == this)
        return oxGlobalState::Clone(target);
    auto slots = std::make_unique<Slot[]>(mCount);
    // Copies the references, not the textures: the clone shares its texture objects with this
    // state.
    for (unsigned i = 0; i < mCount; ++i)
        slots[i] = mTextures[i];
    state->setTextureArray(std::move(slots), mCount);
    return oxGlobalState::Clone(target);
}

} // namespace ox
