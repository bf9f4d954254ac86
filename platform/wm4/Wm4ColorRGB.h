/*
 * Stores a colour as three floats and does channel arithmetic on it. Results aren't limited, so
 * sums, differences and scaled values may leave [0, 1] until Clamp or ScaleByMax brings them back.
 * The value-returning operators do the work and the compound ones assign their result back. The
 * accessors and both pointer conversions reach the same array, so a write through one shows in the
 * others.
 */
#pragma once

#include "platform/wm4/Wm4Math.h"

namespace Wm4 {

// Colour with float red, green and blue channels, nominally in [0, 1].
class ColorRGB {
public:
    constexpr ColorRGB() : m_afTuple{0.0f, 0.0f, 0.0f} {}
    constexpr ColorRGB(float r, float g, float b) : m_afTuple{r, g, b} {}
    explicit ColorRGB(const float* tuple) : m_afTuple{tuple[0], tuple[1], tuple[2]} {}
    ColorRGB(const ColorRGB&) = default;
    ColorRGB& operator=(const ColorRGB&) = default;

    // The operators below rely on this conversion: c[0] indexes the returned pointer, as the class
    // has no subscript operator of its own. The pointer refers into the object and must not
    // outlive it.
    operator const float*() const { return m_afTuple; }
    operator float*() { return m_afTuple; }
    float R() const { return m_afTuple[0]; }
    float& R() { return m_afTuple[0]; }
    float G() const { return m_afTuple[1]; }
    float& G() { return m_afTuple[1]; }
    float B() const { return m_afTuple[2]; }
    float& B() { return m_afTuple[2]; }

    bool operator==(const ColorRGB& c) const
    {
        return m_afTuple[0] == c.m_afTuple[0] && m_afTuple[1] == c.m_afTuple[1] && m_afTuple[2] == c.m_afTuple[2];
    }
    bool operator!=(const ColorRGB& c) const { return !(*this == c); }
    // Each channel within the tolerance (absolute difference).
    bool Equals(const ColorRGB& c, float tolerance = Math<float>::ZERO_TOLERANCE) const
    {
        // Testing !(difference <= tolerance) makes a NaN difference count as a mismatch, since a
        // comparison with NaN is false.
        for (int i = 0; i < 3; ++i)
            if (!(Math<float>::FAbs(m_afTuple[i] - c.m_afTuple[i]) <= tolerance))
                return false;
        return true;
    }

    ColorRGB operator+(const ColorRGB& c) const
    {
        return ColorRGB(m_afTuple[0] + c[0], m_afTuple[1] + c[1], m_afTuple[2] + c[2]);
    }
    ColorRGB operator-(const ColorRGB& c) const
    {
        return ColorRGB(m_afTuple[0] - c[0], m_afTuple[1] - c[1], m_afTuple[2] - c[2]);
    }
    // Channel by channel.
    ColorRGB operator*(const ColorRGB& c) const
    {
        return ColorRGB(m_afTuple[0] * c[0], m_afTuple[1] * c[1], m_afTuple[2] * c[2]);
    }
    ColorRGB operator*(float s) const { return ColorRGB(s * m_afTuple[0], s * m_afTuple[1], s * m_afTuple[2]); }
    ColorRGB& operator+=(const ColorRGB& c) { return *this = *this + c; }
    ColorRGB& operator-=(const ColorRGB& c) { return *this = *this - c; }
    ColorRGB& operator*=(const ColorRGB& c) { return *this = *this * c; }
    ColorRGB& operator*=(float s) { return *this = *this * s; }

    // Channels into [0, 1].
    void Clamp()
    {
        for (float& c : m_afTuple)
            c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    }
    // Negative channels to 0, then all divided by the largest when it exceeds 1.
    void ScaleByMax()
    {
        // Keeps the ratios between non-negative channels, which Clamp does not: (2, 1, -1) becomes
        // (1, 0.5, 0) here but (1, 1, 0) with Clamp.
        float max = 0.0f;
        for (float& c : m_afTuple) {
            if (c < 0.0f)
                c = 0.0f;
            if (c > max)
                max = c;
        }
        if (max > 1.0f) {
            float inv = 1.0f / max;
            for (float& c : m_afTuple)
                c *= inv;
        }
    }

    static const ColorRGB BLACK;
    static const ColorRGB WHITE;
    // Lies outside the nominal range. Clamp and ScaleByMax both turn it into black, so test for it
    // before calling them.
    static const ColorRGB INVALID;

private:
    float m_afTuple[3];
};

inline const ColorRGB ColorRGB::BLACK(0.0f, 0.0f, 0.0f);
inline const ColorRGB ColorRGB::WHITE(1.0f, 1.0f, 1.0f);
inline const ColorRGB ColorRGB::INVALID(-1.0f, -1.0f, -1.0f);

inline ColorRGB operator*(float s, const ColorRGB& c)
{
    return c * s;
}

} // namespace Wm4
