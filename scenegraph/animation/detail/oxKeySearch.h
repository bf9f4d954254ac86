#pragma once

namespace ox::detail {

// Cached key search of the keyframe controllers, on an ascending times array
// of quantity > 0 entries: the two keys around controlTime and the fraction
// between them. The walk starts at lastIndex and moves it, so that a playback
// costs the distance travelled since the previous update. lastIndex is
// brought back into the array first: a cache from a longer array (the arrays
// were replaced) must not index past this one.
inline void searchKeys(float controlTime, int quantity, const float* times, int& lastIndex, float& normTime, int& i0,
                       int& i1)
{
    if (lastIndex < 0 || lastIndex >= quantity)
        lastIndex = 0;
    if (controlTime <= times[0]) {
        normTime = 0.0f;
        lastIndex = i0 = i1 = 0;
        return;
    }
    if (controlTime >= times[quantity - 1]) {
        normTime = 0.0f;
        lastIndex = i0 = i1 = quantity - 1;
        return;
    }
    if (controlTime > times[lastIndex]) {
        int next = lastIndex + 1;
        while (controlTime >= times[next]) {
            lastIndex = next;
            ++next;
        }
        i0 = lastIndex;
        i1 = next;
    } else if (controlTime < times[lastIndex]) {
        int next = lastIndex - 1;
        while (controlTime <= times[next]) {
            lastIndex = next;
            --next;
        }
        i0 = next;
        i1 = lastIndex;
    } else {
        normTime = 0.0f;
        i0 = i1 = lastIndex;
        return;
    }
    const float span = times[i1] - times[i0];
    // Equal neighbouring times (a damaged or hand-made array) give the first key.
    normTime = span > 0.0f ? (controlTime - times[i0]) / span : 0.0f;
}

} // namespace ox::detail
