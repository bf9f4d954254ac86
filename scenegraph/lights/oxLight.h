/*
 * Holds the state of one light source and gives renderers access to it. The plain setters only
 * store: they neither derive other fields nor touch the dirty flag, so whoever changes a light
 * calls setDirty to reach the bound shadow map. setDirection and setAngle are the exceptions that
 * keep dependent fields in step. The streaming overrides save and restore part of this state; some
 * switches exist only at run time.
 */
#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxObject.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/resources/oxBindable.h"

#include "platform/wm4/Wm4ColorRGB.h"
#include "platform/wm4/Wm4Vector3.h"
#include "platform/wm4/Wm4Vector4.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ox {

class oxGeometry;

// A light source with its frame (position, direction D, up U, right R),
// colours, attenuation, spot cone and shadow-map settings. A renderer binds
// its shadow map through the bindable part. Setters store values as given.
class OX_SCENEGRAPH_API oxLight : public oxObject, public oxBindable {
    OX_DECLARE_RTTI
public:
    // The numbers are written to streams from version 4.7 on and index ms_aacType, so existing
    // values must not be renumbered.
    enum LightType : int32_t { LT_AMBIENT = 0, LT_DIRECTIONAL = 1, LT_POINT = 2, LT_SPOT = 3 };
    static const char* const ms_aacType[4];

    // Gives a usable light with a valid frame, unlike the protected default constructor.
    explicit oxLight(LightType type);
    // Copies are made through Clone instead, which copies chosen fields into a new or existing
    // light.
    oxLight(const oxLight&) = delete;
    oxLight& operator=(const oxLight&) = delete;
    ~oxLight() override;

    LightType getType() const { return mType; }
    // Changes the type alone; the frame, angle and ranges keep their values.
    void setType(LightType type) { mType = type; }

    const Wm4::Vector3<float>& getPosition() const { return mPosition; }
    void setPosition(const Wm4::Vector3<float>& position) { mPosition = position; }
    const Wm4::Vector3<float>& getDVector() const { return mDirection; }
    // Replaces one axis and leaves U and R alone. A caller that sets the axes singly must supply
    // all three so that they fit together; isValidFrame tells whether they do.
    void setDVector(const Wm4::Vector3<float>& d) { mDirection = d; }
    const Wm4::Vector3<float>& getUVector() const { return mUp; }
    void setUVector(const Wm4::Vector3<float>& u) { mUp = u; }
    const Wm4::Vector3<float>& getRVector() const { return mRight; }
    void setRVector(const Wm4::Vector3<float>& r) { mRight = r; }
    // D := direction normalised; U and R rebuilt around it (R = D x U).
    void setDirection(const Wm4::Vector3<float>& direction);
    // An orthonormal frame with D = U x R.
    bool isValidFrame() const;

    const Wm4::ColorRGB& getAmbient() const { return mAmbient; }
    // Gives direct access to the stored colour. The reference is valid only as long as the light
    // lives.
    Wm4::ColorRGB& editAmbient() { return mAmbient; }
    void setAmbient(const Wm4::ColorRGB& color) { mAmbient = color; }
    const Wm4::ColorRGB& getDiffuse() const { return mDiffuse; }
    Wm4::ColorRGB& editDiffuse() { return mDiffuse; }
    void setDiffuse(const Wm4::ColorRGB& color) { mDiffuse = color; }
    const Wm4::ColorRGB& getSpecular() const { return mSpecular; }
    Wm4::ColorRGB& editSpecular() { return mSpecular; }
    void setSpecular(const Wm4::ColorRGB& color) { mSpecular = color; }

// Writes a getter and setter pair around one float member: OX_LIGHT_FLOAT(Bias, mBias) gives
// getBias and setBias. The values are not checked or clamped.
#define OX_LIGHT_FLOAT(Name, member) \
    float get##Name() const          \
    {                                \
        return member;               \
    }                                \
    void set##Name(float value)      \
    {                                \
        member = value;              \
    }
    OX_LIGHT_FLOAT(Constant, mConstant)
    OX_LIGHT_FLOAT(Linear, mLinear)
    OX_LIGHT_FLOAT(Quadratic, mQuadratic)
    OX_LIGHT_FLOAT(Intensity, mIntensity)
    OX_LIGHT_FLOAT(Exponent, mExponent)
    OX_LIGHT_FLOAT(FarAttenuationStart, mFarStart)
    OX_LIGHT_FLOAT(FarAttenuationEnd, mFarEnd)
    OX_LIGHT_FLOAT(NearAttenuationStart, mNearStart)
    OX_LIGHT_FLOAT(NearAttenuationEnd, mNearEnd)
    OX_LIGHT_FLOAT(HotSpot, mHotSpot)
    OX_LIGHT_FLOAT(Falloff, mFalloff)
    OX_LIGHT_FLOAT(NearOn, mNearOn)
    OX_LIGHT_FLOAT(FarOn, mFarOn)
    OX_LIGHT_FLOAT(Bias, mBias)
    OX_LIGHT_FLOAT(SampleRange, mSampleRange)
    OX_LIGHT_FLOAT(ShadowDegradation, mShadowDegradation)
    OX_LIGHT_FLOAT(BleedValue, mBleedValue)
    OX_LIGHT_FLOAT(Offset, mOffset)
    OX_LIGHT_FLOAT(CascadeScattering, mCascadeScattering)
    OX_LIGHT_FLOAT(ForcedShadowNear, mForcedShadowNear)
#undef OX_LIGHT_FLOAT
    bool isShadowNearForced() const
    {
        // Zero and negative values mean that nothing is forced; the initial -1 is such a value.
        return mForcedShadowNear > 0.0f;
    }

    float getAngle() const
    {
        // In radians, as setAngle passes it to the cosine and sine functions.
        return mAngle;
    }
    // Stores the cosine and sine as well.
    void setAngle(float angle);
    float getCosAngle() const
    {
        // The stored value, not computed on request: it comes from setAngle, a constructor, a
        // stream or a clone.
        return mCosAngle;
    }
    float getSinAngle() const
    {
        return mSinAngle;
    }

    int32_t getShape() const
    {
        return mShape;
    }
    void setShape(int32_t shape)
    {
        mShape = shape;
    }
    int32_t getSizeShadowMap() const
    {
        return mShadowMapSize;
    }
    void setSizeShadowMap(int32_t size)
    {
        mShadowMapSize = size;
    }
    bool getHighQualityShadow() const
    {
        return mHighQualityShadow;
    }
    void setHighQualityShadow(bool on)
    {
        mHighQualityShadow = on;
    }
    bool getCastShadow() const
    {
        return mCastShadow;
    }
    void setCastShadow(bool on)
    {
        mCastShadow = on;
    }
    bool getIsCascaded() const
    {
        return mCascaded;
    }
    void setIsCascaded(bool on)
    {
        // Save does not write this switch, so a light made by loading starts with the initial
        // true.
        mCascaded = on;
    }
    bool getOn() const
    {
        return mOn;
    }
    void setOn(bool on)
    {
        mOn = on;
    }
    bool getDiffuseUsed() const
    {
        return mDiffuseUsed;
    }
    void setDiffuseUsed(bool on)
    {
        mDiffuseUsed = on;
    }
    bool getSpecularUsed() const
    {
        return mSpecularUsed;
    }
    void setSpecularUsed(bool on)
    {
        mSpecularUsed = on;
    }
    bool isIgnored() const
    {
        return mIgnored;
    }
    void forceIgnore(bool ignored)
    {
        // A run-time switch beside mOn: it is not streamed, compared or cloned, and leaves mOn as
        // it is.
        mIgnored = ignored;
    }
    bool shouldUpdateShadow() const
    {
        // Belongs to this light alone; it starts from the class-wide default and can then be
        // changed freely.
        return mShouldUpdateShadow;
    }
    void setShouldUpdateShadow(bool update)
    {
        mShouldUpdateShadow = update;
    }
    bool isDirty() const
    {
        // True from construction on, until setDirty(false) is called.
        return mDirty;
    }
    // Stores the flag and tells the bound shadow map, whatever the flag.
    void setDirty(bool dirty);

    static void setShouldAllNewShadowsBeUpdated(bool update)
    {
        // Affects lights constructed from now on; those that exist keep their own flag.
        msShouldUpdateShadows = update;
    }
    static bool shouldAllNewShadowsBeUpdated()
    {
        return msShouldUpdateShadows;
    }

    const oxGeometry* getBoundingVolume() const
    {
        // The light keeps its hold on the geometry; the caller gets a plain pointer, null when
        // none is set.
        return mBoundingVolume.get();
    }
    float getMaxVisibleDepth() const
    {
        // As computed by setBoundingVolume or read from a stream. Moving or turning the light does
        // not update it.
        return mMaxVisibleDepth;
    }
    // With computeDepth, the max visible depth becomes the farthest reach of
    // the geometry's vertices along D (0 when none is in front, or without
    // a geometry or resident vertices).
    void setBoundingVolume(oxGeometry* geometry, bool computeDepth);

    // Shadow casters first; the order within each group is not kept.
    static void sortLightVector(std::vector<oxLight*>& lights);
    // Appends the planes (inward normals, a.x + b.y + c.z + d >= 0 inside)
    // that enclose the lit region of a point or spot light.
    void computeBoundingVolume(int count, std::vector<Wm4::Vector4<double>>& planes) const;

    OX_NO_CONTROLLERS()
    void SetName(const std::string& name) override
    {
        mName = name;
    }
    const std::string& GetName() const override
    {
        return mName;
    }

    // Load comes first and queues the geometry reference; Link then resolves it, once the objects
    // of the stream can be found.
    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    // Runs before Save, so that the geometry is known to the stream when its reference is written.
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    // Must return exactly the bytes that Save writes for the stream's version.
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    // Compares most floats within a small tolerance, but flags, integers, mNearOn and mFarOn
    // exactly.
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

protected:
    // For lights whose fields are filled in afterwards, as Clone does.
    oxLight();

private:
    static bool msShouldUpdateShadows;

    // Shares ownership, so the geometry lives at least as long as this light refers to it.
    oxPointer<oxGeometry> mBoundingVolume;
    // Measured along D from the light's position, and never negative when setBoundingVolume
    // computes it.
    float mMaxVisibleDepth = 0.0f;
    float mForcedShadowNear = -1.0f;
    Wm4::Vector3<float> mPosition{0.0f, 0.0f, 0.0f};
    // The zero axes are no valid frame; the public constructor replaces all three.
    Wm4::Vector3<float> mDirection{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> mUp{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> mRight{0.0f, 0.0f, 0.0f};
    std::string mName;
    Wm4::ColorRGB mAmbient{0.0f, 0.0f, 0.0f};
    Wm4::ColorRGB mDiffuse{0.0f, 0.0f, 0.0f};
    Wm4::ColorRGB mSpecular{0.0f, 0.0f, 0.0f};
    float mConstant = 0.0f;
    float mLinear = 0.0f;
    float mQuadratic = 0.0f;
    float mIntensity = 0.0f;
    float mAngle = 0.0f;
    // Cosine and sine of mAngle, streamed as separate values and not recomputed on loading.
    float mCosAngle = 0.0f;
    float mSinAngle = 0.0f;
    float mExponent = 1.0f;
    float mFarStart = 0.0f;
    // Also the reach of the volume that computeBoundingVolume builds. Load pushes it just past a
    // positive mFarStart when it is not beyond it.
    float mFarEnd = 0.0f;
    float mNearStart = 0.0f;
    float mNearEnd = 0.0f;
    float mHotSpot = 0.0f;
    float mFalloff = 0.0f;
    // Stored and streamed as floats, despite the names that sound like switches.
    float mNearOn = 0.0f;
    float mFarOn = 0.0f;
    float mBias = 0.0f;
    float mSampleRange = 1.0f;
    float mShadowDegradation = 2.0f;
    float mBleedValue = 50.0f;
    float mOffset = 0.001f;
    // In streams from version 5.20 on; loading an older one leaves the value as it is.
    float mCascadeScattering = 0.022f;
    int32_t mShape = 1;
    // The public constructor raises this to 512; the 16 remains only for a light made by the
    // default constructor.
    int32_t mShadowMapSize = 16;
    LightType mType = LT_AMBIENT;
    bool mHighQualityShadow = true;
    bool mCastShadow = false;
    bool mCascaded = true;
    bool mOn = true;
    bool mDiffuseUsed = true;
    bool mSpecularUsed = true;
    bool mIgnored = false;
    bool mShouldUpdateShadow = false;
    bool mDirty = true;
};

} // namespace ox
