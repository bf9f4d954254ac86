/*
 * Holds the inputs of a mix, an amount, two colours and three maps, and gives access to them by
 * reference. It does no mixing itself. Saving, linking and GPU residency of the maps are inherited
 * from oxMappedTexture and work on whatever maps() lists.
 */
#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/textures/oxMappedTexture.h"

#include "platform/wm4/Wm4ColorRGB.h"

namespace ox {

// Mixes two sub-textures or colours by an amount and a third texture, the mix map.
class OX_SCENEGRAPH_API oxMixTexture : public oxMappedTexture {
    OX_DECLARE_RTTI
public:
    oxMixTexture();
    ~oxMixTexture() override;

    // The reference allows direct writes, and no range is enforced on the amount.
    float& getMixAmount() { return mMixAmount; }
    const float& getMixAmount() const { return mMixAmount; }
    oxPointer<oxTexture>& getMap1() { return mMap1; }
    const oxPointer<oxTexture>& getMap1() const { return mMap1; }
    oxPointer<oxTexture>& getMap2() { return mMap2; }
    const oxPointer<oxTexture>& getMap2() const { return mMap2; }
    oxPointer<oxTexture>& getMixMap() { return mMixMap; }
    const oxPointer<oxTexture>& getMixMap() const { return mMixMap; }
    Wm4::ColorRGB& getColor1() { return mColor1; }
    const Wm4::ColorRGB& getColor1() const { return mColor1; }
    Wm4::ColorRGB& getColor2() { return mColor2; }
    const Wm4::ColorRGB& getColor2() const { return mColor2; }

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    // Amount and colours; not the maps.
    bool Equals(const oxRttiInterface* other) const override;
    // Amount and colours; the maps are not copied.
    bool Clone(oxRttiInterface*& target) const override;

protected:
    // The mix map comes last in the record. A map added here would also add 8 bytes to the record,
    // which GetDiskUsed has to count.
    std::vector<oxPointer<oxTexture>*> maps() override { return {&mMap1, &mMap2, &mMixMap}; }

private:
    float mMixAmount = 0.0f;
    // Counted references: a map stays alive while this texture points to it.
    oxPointer<oxTexture> mMap1;
    oxPointer<oxTexture> mMap2;
    oxPointer<oxTexture> mMixMap;
    Wm4::ColorRGB mColor1;
    Wm4::ColorRGB mColor2;
};

} // namespace ox
