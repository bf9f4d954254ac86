#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/animation/detail/oxControllerList.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/states/oxGlobalState.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ox {

class oxTexture;

// The ordered texture list of a geometry. Slots may be empty. The record
// holds links to the textures only; at link time every named texture is bound
// to its image by name (oxBaseStream::FindTextureImage).
class OX_SCENEGRAPH_API oxTextureState : public oxGlobalState {
    OX_DECLARE_RTTI
public:
    using Slot = oxPointer<oxTexture>;

    oxTextureState();
    explicit oxTextureState(unsigned count);
    oxTextureState(const oxTextureState&) = delete;
    oxTextureState& operator=(const oxTextureState&) = delete;
    ~oxTextureState() override;

    StateType GetStateType() const override { return TEXTURE; }

    unsigned getNbTexture() const { return mCount; }
    // No range check: index below getNbTexture().
    const Slot& operator[](unsigned index) const
    {
        OX_ASSERT(index < mCount);
        return mTextures[index];
    }
    Slot& operator[](unsigned index)
    {
        OX_ASSERT(index < mCount);
        return mTextures[index];
    }
    // Null for an index past the count or an empty slot.
    const oxTexture* getTexture(unsigned index) const;
    oxTexture* editTexture(unsigned index);
    Slot* editTextureArray() { return mTextures.get(); }
    // Releases the current slots and adopts the array of count slots.
    void setTextureArray(std::unique_ptr<Slot[]> textures, unsigned count);
    // Appends a slot; the texture may be null or already present.
    void addTexture(oxTexture* texture);
    void removeTexture(unsigned index);
    // Removes the first slot holding the texture; nothing when absent.
    void removeTexture(const oxTexture* texture);

    // When not empty, every texture of the state is renamed to it at link
    // time and bound to the image of that name. Neither streamed nor cloned.
    const std::string& getImageNameOverride() const { return mImageNameOverride; }
    void setImageNameOverride(const std::string& name) { mImageNameOverride = name; }

    OX_CONTROLLER_LIST_OPERATIONS()
    void SetName(const std::string& name) override { mName = name; }
    const std::string& GetName() const override { return mName; }

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    // Names, counts and overrides; the textures are not compared.
    bool Equals(const oxRttiInterface* other) const override;
    // Shares the textures; neither controllers nor the override.
    bool Clone(oxRttiInterface*& target) const override;

private:
    std::unique_ptr<Slot[]> mTextures;
    unsigned mCount = 0;
    std::string mImageNameOverride;
    std::string mName;
    detail::oxControllerList mControllers;
};

} // namespace ox
