#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/animation/oxController.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/core/oxTSharedArray.h"

#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Quaternion.h"
#include "platform/wm4/Wm4Vector3.h"

namespace ox {

// Animates the local transformation of a spatial (translation, rotation and
// non-uniform scale) from keyed samples. Channels that share one times array
// share one key search per update. Arrays are shared objects: several
// controllers, and several channels of one controller, may hold the same one.
//
// A channel whose data array holds fewer keys than its times array has times
// is skipped, as is a channel with an empty times array: a damaged or
// hand-made pair must not be read past its end.
class OX_SCENEGRAPH_API oxKeyframeController : public oxController {
    OX_DECLARE_RTTI
public:
    oxKeyframeController() = default;
    ~oxKeyframeController() override = default;

    // The controlled object must be a spatial; another object passes the gate
    // and is left alone.
    bool Update(double applicationTime) override;

    // Record after the controller part: six link ids (translation times and
    // data, rotation times and data, scale times and data).
    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    // The timing settings only; the arrays are not compared.
    bool Equals(const oxRttiInterface* other) const override;
    // The target shares the six arrays of the source.
    bool Clone(oxRttiInterface*& target) const override;

    oxObject* GetObjectByName(const std::string& name) override;
    void GetAllObjectsByName(const std::string& name, std::vector<oxObject*>& objects) override;
    oxObject* GetObjectByID(uint32_t id) override;

    oxPointer<oxFloatArray> translationTimes;
    oxPointer<oxVector3fArray> translationData;
    oxPointer<oxFloatArray> rotationTimes;
    oxPointer<oxQuaternionfArray> rotationData;
    oxPointer<oxFloatArray> scaleTimes;
    oxPointer<oxVector3fArray> scaleData;

    // Spherical interpolation from q0 to q1 without sign correction. Keys at
    // the ends of one diameter (dot -1, the same rotation) give q0, as equal
    // keys do, instead of dividing by a vanishing sine.
    static Wm4::Quaternion<float> Slerp(float u, const Wm4::Quaternion<float>& q0, const Wm4::Quaternion<float>& q1);

    // The two keys around controlTime and the fraction between them, on an
    // ascending times array of quantity > 0 entries; lastIndex is the cache.
    static void GetKeyInfo(float controlTime, int quantity, const float* times, int& lastIndex, float& normTime,
                           int& i0, int& i1);

protected:
    Wm4::Vector3<float> GetTranslate(float normTime, int i0, int i1) const;
    Wm4::Matrix3<float> GetRotate(float normTime, int i0, int i1) const;
    Wm4::Vector3<float> GetScale(float normTime, int i0, int i1) const;

private:
    int32_t mTranslationLastIndex = 0;
    int32_t mRotationLastIndex = 0;
    int32_t mScaleLastIndex = 0;
};

} // namespace ox
