/*
 * Holds the parameters of a fall-off between two inputs and hands them out by reference; no
 * blending is computed here. The streaming of the maps, their linking and the GPU residency test
 * come from oxMappedTexture, which reaches them through maps().
 */
#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/textures/oxMappedTexture.h"

#include "platform/wm4/Wm4ColorRGB.h"

namespace ox {

// Blends two sub-textures or colours under a fall-off mode.
class OX_SCENEGRAPH_API oxFalloffTexture : public oxMappedTexture {
    OX_DECLARE_RTTI
public:
    // The values are written to streams as they are, so renumbering them would change the meaning
    // of saved records.
    enum FalloffMode : int32_t { PERPENDICULAR = 0, FRESNEL = 1 };

    oxFalloffTexture();
    ~oxFalloffTexture() override;

    float& getFalloffAmount1() { return mAmount1; }
    const float& getFalloffAmount1() const { return mAmount1; }
    float& getFalloffAmount2() { return mAmount2; }
    const float& getFalloffAmount2() const { return mAmount2; }
    oxPointer<oxTexture>& getMap1() { return mMap1; }
    const oxPointer<oxTexture>& getMap1() const { return mMap1; }
    oxPointer<oxTexture>& getMap2() { return mMap2; }
    const oxPointer<oxTexture>& getMap2() const { return mMap2; }
    Wm4::ColorRGB& getColor1() { return mColor1; }
    const Wm4::ColorRGB& getColor1() const { return mColor1; }
    Wm4::ColorRGB& getColor2() { return mColor2; }
    const Wm4::ColorRGB& getColor2() const { return mColor2; }
    // Gives write access to the member itself, so assigning through it equals calling
    // setFalloffMode.
    FalloffMode& getFalloffMode() { return mMode; }
    const FalloffMode& getFalloffMode() const { return mMode; }
    void setFalloffMode(FalloffMode mode) { mMode = mode; }

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    // Amounts, colours and mode; not the maps.
    bool Equals(const oxRttiInterface* other) const override;
    // Amounts, colours and mode; the maps are not copied.
    bool Clone(oxRttiInterface*& target) const override;

protected:
    // The order is that of the links in a record: swapping the entries would swap the maps of
    // saved files.
    std::vector<oxPointer<oxTexture>*> maps() override { return {&mMap1, &mMap2}; }

private:
    float mAmount1 = 0.0f;
    float mAmount2 = 0.0f;
    oxPointer<oxTexture> mMap1;
    oxPointer<oxTexture> mMap2;
    Wm4::ColorRGB mColor1;
    Wm4::ColorRGB mColor2;
    // Also the mode of records older than 5.24, which store none.
    FalloffMode mMode = PERPENDICULAR;
};

} // namespace ox
