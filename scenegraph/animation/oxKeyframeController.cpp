/*
 * Moves a spatial's local translation, rotation and scale to the values its key arrays give for an
 * application time. Update passes the base gate, converts the time, picks a pair of keys per
 * distinct times array and writes the channels whose data can be read. The pair travels as a small
 * struct from the search through a length check to the interpolation, which does no checking of
 * its own. The searches keep their last indices in the controller between updates. Load, Link and
 * Save share one fixed order of the six arrays, and a change to one has to be made in all three.
 */
#include "scenegraph/animation/oxKeyframeController.h"

#include "scenegraph/animation/detail/oxKeySearch.h"
#include "scenegraph/nodes/oxSpatial.h"
#include "scenegraph/stream/oxBaseStream.h"

#include "platform/wm4/Wm4Math.h"

#include <cmath>

namespace ox {

OX_IMPLEMENT_RTTI(oxKeyframeController, "oxCore.oxKeyframeController", oxController)
OX_IMPLEMENT_FACTORY(oxKeyframeController)

using Wm4::Matrix3;
using Wm4::Quaternion;
using Wm4::Vector3;

namespace {

// One selected pair of keys. The defaults name key 0 twice with fraction 0, so interpolating them
// gives the first key unchanged.
struct Keys {
    int i0 = 0;
    int i1 = 0;
    float u = 0.0f;
    // Keys a data array must hold for i0 and i1 to be read.
    int needed = 1;
    // False when a times array is present but has no readable entry; the other fields then mean
    // nothing.
    bool valid = true;
};

// Absent times stand for key 0 of the data; empty times select nothing.
Keys searchChannel(const oxFloatArray* times, int& cache, float controlTime)
{
    Keys keys;
    if (!times)
        return keys;
    const int quantity = times->GetQuantity();
    if (quantity <= 0 || !times->GetData()) {
        keys.valid = false;
        return keys;
    }
    detail::searchKeys(controlTime, quantity, times->GetData(), cache, keys.u, keys.i0, keys.i1);
    // The data must match the whole times array, not merely reach i1. With 5 times and 4 values
    // the channel is skipped at every time, instead of working until the last key comes up.
    keys.needed = quantity;
    return keys;
}

// Has to be asked before GetTranslate, GetRotate or GetScale, which index their arrays unchecked.
// On false the caller leaves that part of the transformation as it was.
template <class Array>
bool readable(const Array* data, const Keys& keys)
{
    return keys.valid && data && data->GetData() && data->GetQuantity() >= keys.needed;
}

// Takes the next reference of the link, so the order of the calls decides which array lands in
// which field.
template <class Array>
void resolve(oxBaseStream& stream, oxLink* link, oxPointer<Array>& field)
{
    field = stream.ResolveLink<Array>(link);
}

template <class Array>
oxObject* findByName(const oxPointer<Array>& array, const std::string& name)
{
    return array ? array->GetObjectByName(name) : nullptr;
}

} // namespace

void oxKeyframeController::GetKeyInfo(float controlTime, int quantity, const float* times, int& lastIndex,
                                      float& normTime, int& i0, int& i1)
{
    detail::searchKeys(controlTime, quantity, times, lastIndex, normTime, i0, i1);
}

// Weights the keys by the sines of their partial angles. With dot 0 the angle is PI/2 and its sine
// 1, so u = 0.5 gives both keys the weight 0.7071. With dot -0.5 the angle is 120 degrees, and the
// path covers all of it.
Quaternion<float> oxKeyframeController::Slerp(float u, const Quaternion<float>& q0, const Quaternion<float>& q1)
{
    const float d = q0.Dot(q1);
    float angle = 0.0f;
    // Rounding can push the dot product of unit quaternions slightly past 1 or -1, where acos
    // returns NaN. Such values are mapped to the end angles; from 1 upwards the angle stays 0.
    if (d <= -1.0f)
        angle = Wm4::Math<float>::PI;
    else if (d < 1.0f)
        angle = std::acos(d);
    const float sine = std::sin(angle);
    // The float sine of PI is tiny but not exactly zero, so a tolerance is needed here; a
    // comparison with zero would let the division through.
    if (std::fabs(angle) < Wm4::Math<float>::ZERO_TOLERANCE || std::fabs(sine) < Wm4::Math<float>::ZERO_TOLERANCE)
        return q0;
    const float inverse = 1.0f / sine;
    const float c0 = std::sin((1.0f - u) * angle) * inverse;
    const float c1 = std::sin(u * angle) * inverse;
    return Quaternion<float>(c0 * q0.W() + c1 * q1.W(), c0 * q0.X() + c1 * q1.X(), c0 * q0.Y() + c1 * q1.Y(),
                             c0 * q0.Z() + c1 * q1.Z());
}

// Linear between the two keys: components 2 and 6 with u = 0.25 give 3. When i0 equals i1 the
// difference is zero and u has no effect.
Vector3<float> oxKeyframeController::GetTranslate(float u, int i0, int i1) const
{
    const Vector3<float>* keys = translationData->GetData();
    return keys[i0] + (keys[i1] - keys[i0]) * u;
}

// Interpolates the quaternions and converts last, because blending two matrices entry by entry
// would not in general give a rotation.
Matrix3<float> oxKeyframeController::GetRotate(float u, int i0, int i1) const
{
    const Quaternion<float>* keys = rotationData->GetData();
    Matrix3<float> rotation;
    Slerp(u, keys[i0], keys[i1]).ToRotationMatrix(rotation);
    return rotation;
}

Vector3<float> oxKeyframeController::GetScale(float u, int i0, int i1) const
{
    const Vector3<float>* keys = scaleData->GetData();
    return keys[i0] + (keys[i1] - keys[i0]) * u;
}

// The result tells whether the time was accepted, not whether anything was written: it is true
// without a spatial and with every channel skipped.
bool oxKeyframeController::Update(double applicationTime)
{
    if (!oxController::Update(applicationTime))
        return false;
    oxSpatial* spatial = oxStaticCast<oxSpatial>(GetObject());
    if (!spatial)
        return true;
    const float c = float(GetControlTime(applicationTime));

    // The three lambdas write one channel each and do nothing when its data cannot be read, so the
    // branches below need only choose the key pair.
    auto translate = [&](oxGenericTransformation<float>& local, const Keys& k) {
        if (readable(translationData.get(), k))
            local.SetTranslate(GetTranslate(k.u, k.i0, k.i1));
    };
    auto rotate = [&](oxGenericTransformation<float>& local, const Keys& k) {
        if (readable(rotationData.get(), k))
            local.SetRotate(GetRotate(k.u, k.i0, k.i1));
    };
    auto scale = [&](oxGenericTransformation<float>& local, const Keys& k) {
        if (readable(scaleData.get(), k))
            local.SetScale(GetScale(k.u, k.i0, k.i1));
    };

    // Compares array identity, not contents; equal times in two separate arrays are searched
    // twice. Two absent arrays also match, and both channels then take key 0 of their data as a
    // constant.
    if (translationTimes.get() == rotationTimes.get()) {
        const Keys k = searchChannel(translationTimes.get(), mTranslationLastIndex, c);
        oxGenericTransformation<float>& local = spatial->editLocalTransform(true);
        translate(local, k);
        rotate(local, k);
        if (scaleTimes.get() == translationTimes.get())
            scale(local, k);
        else if (scaleTimes)
            scale(local, searchChannel(scaleTimes.get(), mScaleLastIndex, c));
        return true;
    }
    // Translation and rotation times differ from here on. The shared search uses the translation
    // index, and the scale index stays untouched.
    if (translationTimes.get() == scaleTimes.get()) {
        const Keys k = searchChannel(translationTimes.get(), mTranslationLastIndex, c);
        oxGenericTransformation<float>& local = spatial->editLocalTransform(true);
        translate(local, k);
        scale(local, k);
        // Absent times that match no other channel's mean skipping, not key 0: rotation data
        // without times is ignored here.
        if (rotationTimes)
            rotate(local, searchChannel(rotationTimes.get(), mRotationLastIndex, c));
        return true;
    }
    // With only translation times set, the two absent arrays match here: rotation and scale take
    // their first keys while translation is searched on its own.
    if (rotationTimes.get() == scaleTimes.get()) {
        const Keys k = searchChannel(rotationTimes.get(), mRotationLastIndex, c);
        oxGenericTransformation<float>& local = spatial->editLocalTransform(true);
        rotate(local, k);
        scale(local, k);
        if (translationTimes)
            translate(local, searchChannel(translationTimes.get(), mTranslationLastIndex, c));
        return true;
    }
    // All three pointers differ, so at most one is null, and that channel is left alone.
    oxGenericTransformation<float>& local = spatial->editLocalTransform(true);
    if (translationTimes)
        translate(local, searchChannel(translationTimes.get(), mTranslationLastIndex, c));
    if (rotationTimes)
        rotate(local, searchChannel(rotationTimes.get(), mRotationLastIndex, c));
    if (scaleTimes)
        scale(local, searchChannel(scaleTimes.get(), mScaleLastIndex, c));
    return true;
}

void oxKeyframeController::Load(oxBaseStream& stream, oxLink* link)
{
    // The base part comes first in the record, so it must be read before the six ids. The pointer
    // variable only carries a link id, which is queued for Link and not dereferenced.
    oxController::Load(stream, link);
    for (int i = 0; i < 6; ++i) {
        oxRttiInterface* id = nullptr;
        stream.Read(id);
        stream.addObjectReference(link, id);
    }
}

void oxKeyframeController::Link(oxBaseStream& stream, oxLink* link)
{
    oxController::Link(stream, link);
    // Same order as the ids were queued in Load; swapping two lines would hand an array to the
    // wrong field.
    resolve(stream, link, translationTimes);
    resolve(stream, link, translationData);
    resolve(stream, link, rotationTimes);
    resolve(stream, link, rotationData);
    resolve(stream, link, scaleTimes);
    resolve(stream, link, scaleData);
}

bool oxKeyframeController::Register(oxBaseStream& stream) const
{
    if (!oxController::Register(stream))
        return false;
    // The casts give the list one element type, as the arrays are of three different classes. An
    // array held by two channels is passed on twice, and the results are ignored.
    for (const oxObject* array :
         {static_cast<const oxObject*>(translationTimes.get()), static_cast<const oxObject*>(translationData.get()),
          static_cast<const oxObject*>(rotationTimes.get()), static_cast<const oxObject*>(rotationData.get()),
          static_cast<const oxObject*>(scaleTimes.get()), static_cast<const oxObject*>(scaleData.get())})
        if (array)
            array->Register(stream);
    return true;
}

void oxKeyframeController::Save(oxBaseStream& stream) const
{
    oxController::Save(stream);
    stream.Write(static_cast<const oxRttiInterface*>(translationTimes.get()));
    stream.Write(static_cast<const oxRttiInterface*>(translationData.get()));
    stream.Write(static_cast<const oxRttiInterface*>(rotationTimes.get()));
    stream.Write(static_cast<const oxRttiInterface*>(rotationData.get()));
    stream.Write(static_cast<const oxRttiInterface*>(scaleTimes.get()));
    stream.Write(static_cast<const oxRttiInterface*>(scaleData.get()));
}

int64_t oxKeyframeController::GetDiskUsed(const oxBaseStream& stream) const
{
    // Six link ids of 8 bytes. Must grow with Save when a field is added.
    return oxController::GetDiskUsed(stream) + 48;
}

bool oxKeyframeController::Equals(const oxRttiInterface* other) const
{
    return other && other->IsDerived(TYPE) && oxController::Equals(other);
}

bool oxKeyframeController::Clone(oxRttiInterface*& target) const
{
    // A null target gets a new controller; an existing one is reused if its type fits, and
    // otherwise left unchanged.
    if (!target)
        target = new oxKeyframeController;
    else if (!target->IsDerived(TYPE))
        return false;
    oxKeyframeController* copy = static_cast<oxKeyframeController*>(target);
    copy->translationTimes = translationTimes;
    copy->translationData = translationData;
    copy->rotationTimes = rotationTimes;
    copy->rotationData = rotationData;
    copy->scaleTimes = scaleTimes;
    copy->scaleData = scaleData;
    // The target is no longer null here, so the base fills in this same object. The search indices
    // are not copied.
    return oxController::Clone(target);
}

oxObject* oxKeyframeController::GetObjectByName(const std::string& name)
{
    if (oxObject* found = oxController::GetObjectByName(name))
        return found;
    // The whole list is built first, so all six lookups run even if the first succeeds. The
    // earliest match in record order wins.
    for (oxObject* found :
         {findByName(translationTimes, name), findByName(translationData, name), findByName(rotationTimes, name),
          findByName(rotationData, name), findByName(scaleTimes, name), findByName(scaleData, name)})
        if (found)
            return found;
    return nullptr;
}

void oxKeyframeController::GetAllObjectsByName(const std::string& name, std::vector<oxObject*>& objects)
{
    oxController::GetAllObjectsByName(name, objects);
    // An array held in several fields is visited once for each of them.
    for (oxObject* array :
         {static_cast<oxObject*>(translationTimes.get()), static_cast<oxObject*>(translationData.get()),
          static_cast<oxObject*>(rotationTimes.get()), static_cast<oxObject*>(rotationData.get()),
          static_cast<oxObject*>(scaleTimes.get()), static_cast<oxObject*>(scaleData.get())})
        if (array)
            array->GetAllObjectsByName(name, objects);
}

oxObject* oxKeyframeController::GetObjectByID(uint32_t id)
{
    if (oxObject* found = oxController::GetObjectByID(id))
        return found;
    // Unlike the lookup by name, this one stops asking at the first array that knows the id.
    for (oxObject* array :
         {static_cast<oxObject*>(translationTimes.get()), static_cast<oxObject*>(translationData.get()),
          static_cast<oxObject*>(rotationTimes.get()), static_cast<oxObject*>(rotationData.get()),
          static_cast<oxObject*>(scaleTimes.get()), static_cast<oxObject*>(scaleData.get())})
        if (array)
            if (oxObject* found = array->GetObjectByID(id))
                return found;
    return nullptr;
}

} // namespace ox
