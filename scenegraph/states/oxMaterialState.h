/*
 * Keeps the surface values of a material in plain fields that the accessors, the stream overrides
 * and both comparisons share. Equality comes in two forms: operator== is exact and includes the
 * name, while Equals takes a base pointer and tolerates small differences. Copying is deleted, so
 * duplicates are made through Clone.
 */
#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/animation/detail/oxControllerList.h"
#include "scenegraph/states/oxGlobalState.h"

#include "platform/wm4/Wm4ColorRGB.h"

#include <cstdint>
#include <string>

namespace ox {

// The surface material of a geometry. Setters store values as given. The
// material id is the application's tag: neither streamed, compared nor cloned.
class OX_SCENEGRAPH_API oxMaterialState : public oxGlobalState {
    OX_DECLARE_RTTI
public:
    oxMaterialState();
    oxMaterialState(const oxMaterialState&) = delete;
    oxMaterialState& operator=(const oxMaterialState&) = delete;
    ~oxMaterialState() override;

    StateType GetStateType() const override { return MATERIAL; }

    // Colours, factors and glow back to their defaults; name, id and
    // controllers stay.
    void setToDefault();

    // The colour getters return references into this object: they show later changes and must not
    // outlive it.
    const Wm4::ColorRGB& getEmissive() const { return mEmissive; }
    void setEmissive(const Wm4::ColorRGB& color) { mEmissive = color; }
    const Wm4::ColorRGB& getAmbient() const { return mAmbient; }
    void setAmbient(const Wm4::ColorRGB& color) { mAmbient = color; }
    const Wm4::ColorRGB& getDiffuse() const { return mDiffuse; }
    void setDiffuse(const Wm4::ColorRGB& color) { mDiffuse = color; }
    const Wm4::ColorRGB& getSpecular() const { return mSpecular; }
    void setSpecular(const Wm4::ColorRGB& color) { mSpecular = color; }
    float getSpecularLevel() const { return mSpecularLevel; }
    void setSpecularLevel(float value) { mSpecularLevel = value; }
    float getAlpha() const { return mAlpha; }
    void setAlpha(float value) { mAlpha = value; }
    float getShininess() const { return mShininess; }
    void setShininess(float value) { mShininess = value; }
    uint32_t getMaterialId() const { return mMaterialId; }
    void setMaterialId(uint32_t id) { mMaterialId = id; }
    bool getGlow() const { return mGlow; }
    void setGlow(bool glow) { mGlow = glow; }

    // Exact: colours, factors, glow and name; not the material id.
    bool operator==(const oxMaterialState& other) const;
    // Defined through operator== so that the two cannot disagree. A NaN factor makes a material
    // unequal even to itself.
    bool operator!=(const oxMaterialState& other) const { return !(*this == other); }

    OX_CONTROLLER_LIST_OPERATIONS()
    void SetName(const std::string& name) override { mName = name; }
    const std::string& GetName() const override { return mName; }

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Save(oxBaseStream& stream) const override;
    // The size depends on the stream's version, because Save leaves out fields that the version
    // does not know.
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    // A null target receives a new material; an existing one is overwritten, or refused with false
    // if it is of another type.
    bool Clone(oxRttiInterface*& target) const override;

private:
    std::string mName;
    detail::oxControllerList mControllers;
    Wm4::ColorRGB mEmissive;
    Wm4::ColorRGB mAmbient;
    Wm4::ColorRGB mDiffuse;
    Wm4::ColorRGB mSpecular;
    // The constructor calls setToDefault after these initialisers, so a changed default has to be
    // changed there to take effect.
    float mSpecularLevel = 0.0f;
    float mAlpha = 1.0f;
    float mShininess = 0.0f;
    // Needs its initialiser, because setToDefault does not touch the id.
    uint32_t mMaterialId = 0;
    bool mGlow = false;
};

} // namespace ox
