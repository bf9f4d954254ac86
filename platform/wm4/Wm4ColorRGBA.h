/*
 * Stores a colour with alpha as four floats. Arithmetic and comparison treat alpha like the other
 * channels, so adding two opaque colours gives an alpha of 2 until it is limited. Only ScaleByMax
 * sets alpha apart, because it normalises the three colour channels together. The compound
 * operators go through the value-returning ones, and the accessors and pointer conversions share
 * one array.
 */
#pragma once

#include "platform/wm4/Wm4Math.h"

namespace Wm4 {

// Colour with float red, green, blue and alpha channels, nominally in [0, 1].
class ColorRGBA {
public:
    constexpr ColorRGBA() : m_afTuple{0.0f, 0.0f, 0.0f, 0.0f} {}
    constexpr ColorRGBA(float r, float g, float b, float a) : m_afTuple{r, g, b, a} {}
    // Reads four consecutive floats with no null check, so a three-channel tuple is too short for
    // it.
    explicit ColorRGBA(const float* tuple) : m_afTuple{tuple[0], tuple[1], tuple[2], tuple[3]} {}
    ColorRGBA(const ColorRGBA&) = default;
    ColorRGBA& operator=(const ColorRGBA&) = default;

    operator const float*() const { return m_afTuple; }
    operator float*() { return m_afTuple; }
    float R() const { return m_afTuple[0]; }
    float& R() { return m_afTuple[0]; }
    float G() const { return m_afTuple[1]; }
    float& G() { return m_afTuple[1]; }
    float B() const { return m_afTuple[2]; }
    float& B() { return m_afTuple[2]; }
    float A() const { return m_afTuple[3]; }
    float& A() { return m_afTuple[3]; }

    // Exact comparison, alpha included: two colours that differ only in alpha are unequal. Equals
    // is the form that allows for rounding.
    bool operator==(const ColorRGBA& c) const
    {
        return m_afTuple[0] == c.m_afTuple[0] && m_afTuple[1] == c.m_afTuple[1] && m_afTuple[2] == c.m_afTuple[2] &&
               m_afTuple[3] == c.m_afTuple[3];
    }
    bool operator!=(const ColorRGBA& c) const { return !(*this == c); }
    // Each channel within the tolerance (absolute difference).
    bool Equals(const ColorRGBA& c, float tolerance = Math<float>::ZERO_TOLERANCE) const
    {
        for (int i = 0; i < 4; ++i)
            if (!(Math<float>::FAbs(m_afTuple[i] - c.m_afTuple[i]) <= tolerance))
                return false;
        return true;
    }

    ColorRGBA operator+(const ColorRGBA& c) const
    {
        return ColorRGBA(m_afTuple[0] + c[0], m_afTuple[1] + c[1], m_afTuple[2] + c[2], m_afTuple[3] + c[3]);
    }
    ColorRGBA operator-(const ColorRGBA& c) const
    {
        return ColorRGBA(m_afTuple[0] - c[0], m_afTuple[1] - c[1], m_afTuple[2] - c[2], m_afTuple[3] - c[3]);
    }
    // Channel by channel.
    ColorRGBA operator*(const ColorRGBA& c) const
    {
        return ColorRGBA(m_afTuple[0] * c[0], m_afTuple[1] * c[1], m_afTuple[2] * c[2], m_afTuple[3] * c[3]);
    }
    // Scales alpha together with the colour, so halving an opaque colour also leaves its alpha at
    // 0.5.
    ColorRGBA operator*(float s) const
    {
        return ColorRGBA(s * m_afTuple[0], s * m_afTuple[1], s * m_afTuple[2], s * m_afTuple[3]);
    }
    ColorRGBA& operator+=(const ColorRGBA& c) { return *this = *this + c; }
    ColorRGBA& operator-=(const ColorRGBA& c) { return *this = *this - c; }
    ColorRGBA& operator*=(const ColorRGBA& c) { return *this = *this * c; }
    ColorRGBA& operator*=(float s) { return *this = *this * s; }

    // Channels into [0, 1].
    void Clamp()
    {
        for (float& c : m_afTuple)
            c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    }
    // Negative channels to 0, colour channels divided by their largest when it exceeds 1;
    // alpha is clamped to [0, 1] on its own.
    void ScaleByMax()
    {
        // Starting at 0 means a colour with no positive channel ends with max at 0 and skips the
        // division. For example, (4, 2, -1, 3) becomes (1, 0.5, 0, 1).
        float max = 0.0f;
        for (int i = 0; i < 3; ++i) {
            if (m_afTuple[i] < 0.0f)
                m_afTuple[i] = 0.0f;
            if (m_afTuple[i] > max)
                max = m_afTuple[i];
        }
        if (max > 1.0f) {
            float inv = 1.0f / max;
            for (int i = 0; i < 3; ++i)
                m_afTuple[i] *= inv;
        }
        // Alpha stays out of the maximum, so a large alpha can't darken the colour and a bright
        // colour can't lower the alpha.
        m_afTuple[3] = m_afTuple[3] < 0.0f ? 0.0f : (m_afTuple[3] > 1.0f ? 1.0f : m_afTuple[3]);
    }

    static const ColorRGBA BLACK;
    static const ColorRGBA WHITE;
    static const ColorRGBA INVALID;

private:
    float m_afTuple[4];
};

// Opaque black and white.
inline const ColorRGBA ColorRGBA::BLACK(0.0f, 0.0f, 0.0f, 1.0f);
inline const ColorRGBA ColorRGBA::WHITE(1.0f, 1.0f, 1.0f, 1.0f);
// Alpha is -1 as well, and the comparison is exact, so a colour that has been through Clamp or
// ScaleByMax no longer matches this value.
inline const ColorRGBA ColorRGBA::INVALID(-1.0f, -1.0f, -1.0f, -1.0f);

inline ColorRGBA operator*(float s, const ColorRGBA& c)
{
    return c * s;
}

} // namespace Wm4
