/*
 * Supplies what time-driven controllers share: a gate that lets one application time through once,
 * the mapping of application time to control time, and the stored timing settings. Subclasses call
 * Update first and do their work only when it answers true. The object a controller acts on is a
 * weak reference, resolved in Link and confirmed in PostLink.
 */
#include "scenegraph/animation/oxController.h"

#include "scenegraph/core/oxLink.h"
#include "scenegraph/stream/oxBaseStream.h"

#include <cmath>

namespace ox {

OX_IMPLEMENT_RTTI(oxController, "oxCore.oxController", oxObject)
OX_IMPLEMENT_ABSTRACT_FACTORY(oxController)

const char* const oxController::ms_aacRepeatType[3] = {"RT_CLAMP", "RT_WRAP", "RT_CYCLE"};

namespace {
constexpr double kTimeTolerance = 1e-6;
}

bool oxController::Update(double applicationTime)
{
    if (!active)
        return false;
    // A forced update passes even when repeated, but not on an inactive controller. A refusal for
    // inactivity returns before the time is recorded, so a controller activated later can still
    // run at that same time.
    if (applicationTime != kForceUpdate && applicationTime == mLastApplicationTime)
        return false;
    mLastApplicationTime = applicationTime;
    return true;
}

double oxController::GetControlTime(double applicationTime) const
{
    const double t = applicationTime * frequency + phase;
    if (repeatType == RT_CLAMP) {
        if (t < minTime)
            return minTime;
        if (t > maxTime)
            return maxTime;
        return t;
    }
    const double range = maxTime - minTime;
    // Written as a negation so that NaN limits end here too, along with an empty or reversed
    // range, before the division below.
    if (!(range > 0.0))
        return minTime;
    // Split into whole periods i and the fraction f within one. For limits 0 to 2 and t = 2.5, m =
    // 1.25, i = 1 and f = 0.25: wrapping gives 0.5, while cycling runs the odd period backwards
    // and gives 1.5. Since floor rounds down, f stays non-negative for times before minTime: t =
    // -0.5 gives i = -1 and f = 0.75, which wraps to 1.5.
    const double m = (t - minTime) / range;
    const double i = std::floor(m);
    const double f = m - i;
    // fmod keeps the sign of its first argument, so without fabs an odd negative period would
    // yield -1 and miss the test.
    if (repeatType == RT_CYCLE && std::fmod(std::fabs(i), 2.0) == 1.0)
        return maxTime - f * range;
    return minTime + f * range;
}

void oxController::Load(oxBaseStream& stream, oxLink* link)
{
    oxObject::Load(stream, link);
    int32_t repeat = RT_CLAMP;
    stream.Read(repeat);
    // An unknown rule from a damaged record behaves as the clamp.
    repeatType = repeat == RT_WRAP || repeat == RT_CYCLE ? RepeatType(repeat) : RT_CLAMP;
    stream.Read(minTime);
    stream.Read(maxTime);
    stream.Read(phase);
    stream.Read(frequency);
    stream.Read(active);
    oxRttiInterface* id = nullptr;
    stream.Read(id);
    stream.addObjectReference(link, id, oxLinkKind::Weak);
}

void oxController::Link(oxBaseStream& stream, oxLink* link)
{
    oxObject::Link(stream, link);
    mObject = stream.ResolveLink<oxObject>(link);
}

bool oxController::PostLink()
{
    if (mObject) {
        bool listed = false;
        const int quantity = mObject->GetControllerQuantity();
        // The object is kept only if one of its controller slots holds this controller, so those
        // slots must be linked before this runs.
        for (int i = 0; i < quantity && !listed; ++i)
            listed = mObject->GetController(i) == this;
        if (!listed)
            mObject = nullptr;
    }
    return oxObject::PostLink();
}

bool oxController::Register(oxBaseStream& stream) const
{
    if (!oxObject::Register(stream))
        return false;
    if (mObject)
        mObject->Register(stream);
    return true;
}

void oxController::Save(oxBaseStream& stream) const
{
    oxObject::Save(stream);
    stream.Write(int32_t(repeatType));
    stream.Write(minTime);
    stream.Write(maxTime);
    stream.Write(phase);
    stream.Write(frequency);
    stream.Write(active);
    stream.Write(static_cast<const oxRttiInterface*>(mObject));
}

int64_t oxController::GetDiskUsed(const oxBaseStream& stream) const
{
    // 4 bytes of repeat type, four 8-byte doubles, 1 byte of active flag and 8 of link id.
    return oxObject::GetDiskUsed(stream) + 45;
}

bool oxController::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE) || !oxObject::Equals(other))
        return false;
    const oxController* c = static_cast<const oxController*>(other);
    // Only the time limits get a real tolerance; repeat types are whole numbers, so theirs amounts
    // to equality. The object and the last update time do not count.
    return std::fabs(double(c->repeatType) - double(repeatType)) < kTimeTolerance &&
           std::fabs(c->minTime - minTime) < kTimeTolerance && std::fabs(c->maxTime - maxTime) < kTimeTolerance &&
           c->phase == phase && c->frequency == frequency && c->active == active;
}

bool oxController::Clone(oxRttiInterface*& target) const
{
    // The base is abstract: a subclass creates the target first.
    if (!target || !target->IsDerived(TYPE))
        return false;
    if (!oxObject::Clone(target))
        return false;
    oxController* c = static_cast<oxController*>(target);
    c->repeatType = repeatType;
    c->minTime = minTime;
    c->maxTime = maxTime;
    c->phase = phase;
    c->frequency = frequency;
    c->active = active;
    // The copy also refuses the time its source handled last, unless forced. The object is not
    // copied here.
    c->mLastApplicationTime = mLastApplicationTime;
    return true;
}

} // namespace ox
