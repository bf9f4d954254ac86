#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxObject.h"
#include "platform/wm4/Wm4Vector2.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ox {

// Shadow parameters for one light of the scene, named by the light.
struct OX_SCENEGRAPH_API LightItem {
    std::string lightName;
    float shadowDegradation = 0.0f;
    float bleedValue = 0.0f;
    float extraValue = 0.0f; // kept and streamed, not applied
    bool highQualityShadow = false;
};

// A geometry that receives a texture rendered from a named camera.
struct OX_SCENEGRAPH_API RTTItem {
    std::string objectName;
    std::string cameraName;
    int32_t frequency = 0;
    int32_t resX = 0;
    int32_t resY = 0;
};

// Rendering settings carried in a scene stream. This library only stores and
// streams them; the renderers give the values their meaning. It has no name
// and no controllers.
class OX_SCENEGRAPH_API oxCoreSettings : public oxObject {
    OX_DECLARE_RTTI
public:
    enum ParticleQuality : int32_t { PQ_DEFAULT = 0 };

    oxCoreSettings();
    ~oxCoreSettings() override;
    // A copy would need a new id and a choice of fields: use operator= on a new object.
    oxCoreSettings(const oxCoreSettings&) = delete;

    // Copies the three lists and the particle, multiresolution and z-buffer
    // values; flags, modes, viewports and core number stay.
    oxCoreSettings& operator=(const oxCoreSettings& other);

    const std::vector<LightItem>& getLightItems() const { return mLightItems; }
    void setLightItems(const std::vector<LightItem>& items) { mLightItems = items; }
    void addLightItem(const LightItem& item) { mLightItems.push_back(item); }
    const std::vector<std::string>& getGlowingItems() const { return mGlowingItems; }
    void setGlowingItems(const std::vector<std::string>& items) { mGlowingItems = items; }
    void addGlowingItem(const std::string& item) { mGlowingItems.push_back(item); }
    const std::vector<RTTItem>& getRTTItems() const { return mRTTItems; }
    void setRTTItems(const std::vector<RTTItem>& items) { mRTTItems = items; }
    void addRTTItem(const RTTItem& item) { mRTTItems.push_back(item); }

    int32_t getMaxParticleNumber() const { return mParticleNumber; }
    void setParticleNumber(int32_t value) { mParticleNumber = value; }
    ParticleQuality getPQuality() const { return mParticleQuality; }
    void setPQuality(ParticleQuality value) { mParticleQuality = value; }
    float getParticleSoftness() const { return mParticleSoftness; }
    void setParticleSoftness(float value) { mParticleSoftness = value; }
    int32_t getMultiresolutionFactor() const { return mMultiresolutionFactor; }
    void setMultiresolutionFactor(int32_t value) { mMultiresolutionFactor = value; }
    float getMultiresolutionThreshold() const { return mMultiresolutionThreshold; }
    void setMultiresolutionThreshold(float value) { mMultiresolutionThreshold = value; }
    int32_t getZBufferNSampling() const { return mZBufferNSampling; }
    void setZBufferNSampling(int32_t value) { mZBufferNSampling = value; }
    bool getApproximateZBuffer() const { return mApproximateZBuffer; }
    void setApproximateZBuffer(bool value) { mApproximateZBuffer = value; }
    bool getBilinearFiltering() const { return mBilinearFiltering; }
    void setBilinearFiltering(bool value) { mBilinearFiltering = value; }
    bool getAAActivated() const { return mAAActivated; }
    void setAAActivated(bool value) { mAAActivated = value; }
    bool getAircraftVisitReflection() const { return mAircraftVisitReflection; }
    void setAircraftVisitReflection(bool value) { mAircraftVisitReflection = value; }
    bool getUseShadow() const { return mUseShadow; }
    void setUseShadow(bool value) { mUseShadow = value; }
    uint32_t getHDAAMode() const { return mHDAAMode; }
    void setHDAAMode(uint32_t value) { mHDAAMode = value; }
    uint32_t getLDAAMode() const { return mLDAAMode; }
    void setLDAAMode(uint32_t value) { mLDAAMode = value; }
    uint32_t getHDShadowMode() const { return mHDShadowMode; }
    void setHDShadowMode(uint32_t value) { mHDShadowMode = value; }
    uint32_t getLDShadowMode() const { return mLDShadowMode; }
    void setLDShadowMode(uint32_t value) { mLDShadowMode = value; }
    uint32_t getTrianglesPerLeaf() const { return mTrianglesPerLeaf; }
    void setTrianglesPerLeaf(uint32_t value) { mTrianglesPerLeaf = value; }
    uint32_t getShapeThresHold() const { return mShapeThreshold; }
    void setShapeThresHold(uint32_t value) { mShapeThreshold = value; }
    uint32_t getCoreNumber() const { return mCoreNumber; }
    void setCoreNumber(uint32_t value) { mCoreNumber = value; }
    Wm4::Vector2<unsigned int> getHDViewport() const { return mHDViewport; }
    void setHDViewport(const Wm4::Vector2<unsigned int>& value) { mHDViewport = value; }
    Wm4::Vector2<unsigned int> getSDViewport() const { return mSDViewport; }
    void setSDViewport(const Wm4::Vector2<unsigned int>& value) { mSDViewport = value; }

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    // Any two settings objects are equal: the values take no part.
    bool Equals(const oxRttiInterface* other) const override;
    // A null target gets a new default object; no value is copied.
    bool Clone(oxRttiInterface*& target) const override;

    OX_NO_CONTROLLERS_NO_NAME()

private:
    std::vector<LightItem> mLightItems;
    std::vector<std::string> mGlowingItems;
    int32_t mParticleNumber = 100;
    ParticleQuality mParticleQuality = PQ_DEFAULT;
    float mParticleSoftness = 0.001f;
    int32_t mMultiresolutionFactor = 1;
    float mMultiresolutionThreshold = 1.0f;
    int32_t mZBufferNSampling = 0;
    bool mApproximateZBuffer = false;
    std::vector<RTTItem> mRTTItems;
    bool mBilinearFiltering = true;
    bool mAAActivated = false;
    bool mAircraftVisitReflection = false;
    bool mUseShadow = true;
    uint32_t mHDAAMode = 0;
    uint32_t mLDAAMode = 0;
    uint32_t mHDShadowMode = 0;
    uint32_t mLDShadowMode = 0;
    uint32_t mTrianglesPerLeaf = 5;
    uint32_t mShapeThreshold = 30;
    uint32_t mCoreNumber = 2;
    Wm4::Vector2<unsigned int> mHDViewport{800u, 600u};
    Wm4::Vector2<unsigned int> mSDViewport{320u, 240u};
};

} // namespace ox
