/*
 * Shades the covered pixels of a tiled draw buffer from its depth, normal and surface planes.
 * computeLighting turns the lights that are on into view-space records, each value repeated over
 * four lanes, and starts one pool job per tile. lightTile rebuilds position and normal quad by
 * quad, gathers diffuse and specular light in a tGroup, applies the tone curve and dither, and
 * stores the colour. The records are read-only while jobs run, and a tile writes only its own
 * pixels. Draw buffer and camera must be set first, or the call does nothing.
 */
#include "softrenderer/effects/srLightingComputation.h"

#include "softrenderer/raster/srDrawBuffer.h"
#include "softrenderer/raster/srThreadPool.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/lights/oxDisplayTone.h"
#include "scenegraph/lights/oxLight.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace sr {

namespace {

struct tAmbientRecord {
    __m128 color[3];
};
struct tDirectionalRecord {
    __m128 color[3];
    __m128 direction[3];
};
struct tPointRecord {
    __m128 color[3];
    __m128 position[3];
    __m128 range;
    __m128 rangeSquared;
    __m128 inverseSpan;
    bool farAttenuation;
};
// The cone is kept as cosines of half angles, so a larger value lies nearer the axis.
struct tSpotRecord {
    __m128 color[3];
    __m128 position[3];
    __m128 direction[3];
    __m128 range;
    __m128 rangeSquared;
    __m128 inverseSpan;
    __m128 cosInner;
    __m128 cosOuter;
    __m128 inverseConeSpan;
    bool farAttenuation;
};

struct tLightRecords {
    std::vector<tAmbientRecord> ambient;
    std::vector<tDirectionalRecord> directional;
    std::vector<tPointRecord> point;
    std::vector<tSpotRecord> spot;
};

struct tLightingJob {
    std::uint32_t* colorData;
    const float* depth;
    const std::uint32_t* normals;
    const std::uint32_t* surfaces;
    // m00, m30, m11, m31, m22, m32 of the screen-to-view matrix.
    float m00, m30, m11, m31, m22, m32;
    const tLightRecords* records;
    __m128 ambient[3];
    float exposure;
    unsigned tileSize;
    unsigned tilesX;
    bool perspective;
};

// The ordered dither in 17ths, by (Y mod 4, X mod 4), Y from the bottom row.
constexpr float kDither[4][4] = {{1, 9, 3, 11}, {13, 5, 15, 7}, {4, 12, 16, 8}, {2, 10, 14, 6}};

inline __m128 splat(float v)
{
    return _mm_set1_ps(v);
}

// One Newton step on the hardware estimate.
inline __m128 refinedRsqrt(__m128 x)
{
    // For x = 4 an estimate of 0.499 becomes 0.499 * (1.5 - 2 * 0.249001), about 0.499997. At x =
    // 0 the estimate is infinite and the result NaN, so callers have to keep x positive or absorb
    // the NaN.
    const __m128 y = _mm_rsqrt_ps(x);
    return _mm_mul_ps(y, _mm_sub_ps(splat(1.5f), _mm_mul_ps(_mm_mul_ps(splat(0.5f), x), _mm_mul_ps(y, y))));
}

// The operand order matters: max returns its second operand when the first is NaN, so a NaN comes
// out as 0.
inline __m128 clamp01(__m128 v)
{
    return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), splat(1.0f));
}

inline __m128 dot3(const __m128 a[3], const __m128 b[3])
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a[0], b[0]), _mm_mul_ps(a[1], b[1])), _mm_mul_ps(a[2], b[2]));
}

// Working values of one quad. eye is the unit vector towards the viewer and is filled only when
// specularGroup is true.
struct tGroup {
    __m128 n[3];
    __m128 eye[3];
    __m128 exponent;
    __m128 diffuse[3];
    __m128 specular[3];
    bool specularGroup;
};

// The highlight of one light: L unit towards the light, R = max(0, n.L).
inline void addSpecular(tGroup& group, const __m128 L[3], __m128 nDotL, __m128 R, __m128 att, const __m128 color[3])
{
    // The flag is tested before anything reads eye, which is not set for a dull quad. The sign
    // bits then skip a light that is behind the surface in all four pixels.
    if (!group.specularGroup || _mm_movemask_ps(nDotL) == 0xF)
        return;
    // The half vector stays unnormalised: the sign of h is enough for the early return, and x
    // divides the length out afterwards with the Newton step written into the product.
    const __m128 half[3] = {_mm_add_ps(L[0], group.eye[0]), _mm_add_ps(L[1], group.eye[1]),
                            _mm_add_ps(L[2], group.eye[2])};
    const __m128 h = dot3(group.n, half);
    if (_mm_movemask_ps(_mm_cmpgt_ps(h, _mm_setzero_ps())) == 0)
        return;
    const __m128 halfSquared = dot3(half, half);
    const __m128 estimate = _mm_rsqrt_ps(halfSquared);
    __m128 x = _mm_max_ps(_mm_mul_ps(h, estimate), _mm_setzero_ps());
    x = _mm_mul_ps(
        x, _mm_sub_ps(splat(1.5f), _mm_mul_ps(_mm_mul_ps(splat(0.5f), halfSquared), _mm_mul_ps(estimate, estimate))));
    // min(v, 0) with v first: a NaN from 0 x infinity gives 0, not NaN.
    const __m128 power = _mm_mul_ps(_mm_mul_ps(group.exponent, _mm_sub_ps(x, splat(1.0f))), _mm_rsqrt_ps(x));
    // Approximates x to the power of the exponent as (1 + p / 16) ^ 16 with p = exponent * (x - 1)
    // / sqrt(x); the four squarings below make the 16th power. Exponent 40 and x = 0.98 give p =
    // -0.81 and a result near 0.44, against 0.446 for the true power. For p at or below -16 the
    // outer max makes it 0.
    __m128 y = _mm_max_ps(_mm_add_ps(splat(1.0f), _mm_mul_ps(splat(0.0625f), _mm_min_ps(power, _mm_setzero_ps()))),
                          _mm_setzero_ps());
    y = _mm_mul_ps(y, y);
    y = _mm_mul_ps(y, y);
    y = _mm_mul_ps(y, y);
    y = _mm_mul_ps(y, y);
    // Equals 1 - (1 - R)^2: 0 for a light behind the surface, 0.75 at R = 0.5 and 1 head-on, so
    // the highlight fades out where the diffuse light ends.
    const __m128 grazing = _mm_sub_ps(_mm_mul_ps(splat(2.0f), R), _mm_mul_ps(R, R));
    const __m128 factor = _mm_mul_ps(_mm_mul_ps(grazing, att), y);
    for (int c = 0; c < 3; ++c)
        group.specular[c] = _mm_add_ps(group.specular[c], _mm_mul_ps(color[c], factor));
}

inline void addDiffuse(tGroup& group, const __m128 color[3], __m128 R, __m128 att)
{
    const __m128 factor = _mm_mul_ps(R, att);
    for (int c = 0; c < 3; ++c)
        group.diffuse[c] = _mm_add_ps(group.diffuse[c], _mm_mul_ps(color[c], factor));
}

void lightTile(unsigned tile, const tLightingJob& job)
{
    const unsigned T = job.tileSize;
    const unsigned x0 = (tile % job.tilesX) * T;
    const unsigned y0 = (tile / job.tilesX) * T;
    const std::size_t base = std::size_t(tile) * T * T;
    const tLightRecords& records = *job.records;
    const __m128 zero = _mm_setzero_ps();
    const __m128 code = splat(0.000488519785f);
    for (unsigned q = 0; q < T * T / 4; ++q) {
        const std::size_t index = base + 4 * q;
        const __m128 depth = _mm_load_ps(job.depth + index);
        // Depth 0 marks background. A quad with no covered pixel is skipped; in a mixed quad the
        // empty lanes are computed as well, may become infinite or NaN, and are replaced by the
        // old colour at the store.
        const __m128 covered = _mm_cmpgt_ps(depth, zero);
        const int coveredMask = _mm_movemask_ps(covered);
        if (coveredMask == 0)
            continue;
        // Separates the Morton index into its even bits, u, and its odd bits, v: for q = 3 the
        // index is 12 and both are 2. Both are even for each quad, as the two lowest index bits
        // are 0.
        unsigned u = 0, v = 0;
        for (unsigned bit = 0; bit < 16; ++bit) {
            u |= ((4 * q >> (2 * bit)) & 1u) << bit;
            v |= ((4 * q >> (2 * bit + 1)) & 1u) << bit;
        }
        const float X = float(x0 + u);
        const float Y = float(y0 + v);
        const __m128 px = _mm_setr_ps(X, X + 1, X, X + 1);
        const __m128 py = _mm_setr_ps(Y, Y, Y + 1, Y + 1);

        __m128 P[3];
        // In perspective the stored depth is the reciprocal of view z, so x and y at unit depth
        // are scaled by its inverse; otherwise the inverse is mapped linearly to z through m22 and
        // m32.
        const __m128 inverseDepth = _mm_rcp_ps(depth);
        if (job.perspective) {
            P[0] = _mm_mul_ps(inverseDepth, _mm_add_ps(_mm_mul_ps(px, splat(job.m00)), splat(job.m30)));
            P[1] = _mm_mul_ps(inverseDepth, _mm_add_ps(_mm_mul_ps(py, splat(job.m11)), splat(job.m31)));
            P[2] = inverseDepth;
        } else {
            P[0] = _mm_add_ps(_mm_mul_ps(px, splat(job.m00)), splat(job.m30));
            P[1] = _mm_add_ps(_mm_mul_ps(py, splat(job.m11)), splat(job.m31));
            P[2] = _mm_add_ps(_mm_mul_ps(inverseDepth, splat(job.m22)), splat(job.m32));
        }

        // Bits 12 to 23 and 0 to 11 hold the two normal codes, centred on 2047; the top byte holds
        // a quarter of the highlight exponent, so 10 means 40.
        const __m128i normalWords = _mm_load_si128(reinterpret_cast<const __m128i*>(job.normals + index));
        const __m128i mask12 = _mm_set1_epi32(0xFFF);
        const __m128i centre = _mm_set1_epi32(2047);
        const __m128 a = _mm_mul_ps(
            _mm_cvtepi32_ps(_mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(normalWords, 12), mask12), centre)), code);
        const __m128 b = _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(_mm_and_si128(normalWords, mask12), centre)), code);
        const __m128 t = _mm_add_ps(_mm_mul_ps(a, a), _mm_mul_ps(b, b));
        // 1 - t reaches 0 only for a normal facing straight away; it never
        // becomes an infinite factor.
        const __m128 oneMinusT = _mm_max_ps(_mm_sub_ps(splat(1.0f), t), splat(1e-30f));
        // (1 - t) times the reciprocal root of (1 - t) is the square root. With a = b = 0 the
        // normal becomes (0, 0, -1), facing the viewer.
        const __m128 f = _mm_mul_ps(_mm_mul_ps(splat(2.0f), oneMinusT), refinedRsqrt(oneMinusT));
        tGroup group;
        group.n[0] = _mm_mul_ps(f, a);
        group.n[1] = _mm_mul_ps(f, b);
        group.n[2] = _mm_sub_ps(_mm_mul_ps(splat(2.0f), t), splat(1.0f));
        const __m128 inverseLength = refinedRsqrt(dot3(group.n, group.n));
        for (int c = 0; c < 3; ++c)
            group.n[c] = _mm_mul_ps(group.n[c], inverseLength);
        group.exponent = _mm_mul_ps(splat(4.0f), _mm_cvtepi32_ps(_mm_srli_epi32(normalWords, 24)));

        // The colours stay in 0 to 255, the scale of the output bytes, so light of 1.0 returns the
        // paint's own byte before exposure and tone. The top byte is the highlight strength, and 0
        // means dull.
        const __m128i surfaceWords = _mm_load_si128(reinterpret_cast<const __m128i*>(job.surfaces + index));
        const __m128i byteMask = _mm_set1_epi32(0xFF);
        __m128 surface[3];
        surface[0] = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(surfaceWords, 16), byteMask));
        surface[1] = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(surfaceWords, 8), byteMask));
        surface[2] = _mm_cvtepi32_ps(_mm_and_si128(surfaceWords, byteMask));
        const __m128 strength = _mm_cvtepi32_ps(_mm_srli_epi32(surfaceWords, 24));
        // One shiny lane makes the whole quad gather highlights; this mask removes them from the
        // dull lanes when the values are summed.
        const __m128 shiny = _mm_cmpneq_ps(strength, zero);
        group.specularGroup = _mm_movemask_ps(shiny) != 0;
        for (int c = 0; c < 3; ++c) {
            group.diffuse[c] = zero;
            group.specular[c] = zero;
        }
        if (group.specularGroup) {
            // View space has the eye at the origin, so -P / |P| points at it; in a parallel
            // projection the direction is the same for every pixel.
            if (job.perspective) {
                const __m128 inverse = refinedRsqrt(dot3(P, P));
                for (int c = 0; c < 3; ++c)
                    group.eye[c] = _mm_sub_ps(zero, _mm_mul_ps(P[c], inverse));
            } else {
                group.eye[0] = zero;
                group.eye[1] = zero;
                group.eye[2] = splat(-1.0f);
            }
        }

        for (const tDirectionalRecord& light : records.directional) {
            // The record holds the direction in which the light travels, hence the sign. It is not
            // normalised here, so it must arrive with unit length.
            const __m128 L[3] = {_mm_sub_ps(zero, light.direction[0]), _mm_sub_ps(zero, light.direction[1]),
                                 _mm_sub_ps(zero, light.direction[2])};
            const __m128 nDotL = dot3(group.n, L);
            const __m128 R = _mm_max_ps(nDotL, zero);
            addDiffuse(group, light.color, R, splat(1.0f));
            addSpecular(group, L, nDotL, R, splat(1.0f), light.color);
        }
        for (const tPointRecord& light : records.point) {
            const __m128 D[3] = {_mm_sub_ps(light.position[0], P[0]), _mm_sub_ps(light.position[1], P[1]),
                                 _mm_sub_ps(light.position[2], P[2])};
            const __m128 distanceSquared = dot3(D, D);
            // Skips the light only when it reaches none of the four pixels. Lanes out of range in
            // a mixed quad need no mask: range minus distance is negative there and clamps to 0.
            if (_mm_movemask_ps(_mm_cmplt_ps(distanceSquared, light.rangeSquared)) == 0)
                continue;
            const __m128 r = refinedRsqrt(distanceSquared);
            const __m128 L[3] = {_mm_mul_ps(D[0], r), _mm_mul_ps(D[1], r), _mm_mul_ps(D[2], r)};
            // distanceSquared * r is the distance. With a start of 50 and an end of 100, a
            // distance of 80 gives (100 - 80) / 50 = 0.4.
            const __m128 att =
                light.farAttenuation
                    ? clamp01(_mm_mul_ps(_mm_sub_ps(light.range, _mm_mul_ps(distanceSquared, r)), light.inverseSpan))
                    : splat(1.0f);
            const __m128 nDotL = dot3(group.n, L);
            // With nDotL as first operand, the NaN of a pixel exactly at the light's position
            // gives R = 0 and adds no light.
            const __m128 R = _mm_max_ps(nDotL, zero);
            addDiffuse(group, light.color, R, att);
            addSpecular(group, L, nDotL, R, att, light.color);
        }
        for (const tSpotRecord& light : records.spot) {
            const __m128 D[3] = {_mm_sub_ps(light.position[0], P[0]), _mm_sub_ps(light.position[1], P[1]),
                                 _mm_sub_ps(light.position[2], P[2])};
            const __m128 distanceSquared = dot3(D, D);
            const __m128 inRange = _mm_cmplt_ps(distanceSquared, light.rangeSquared);
            if (_mm_movemask_ps(inRange) == 0)
                continue;
            // The raw estimate differs from one processor make to another by
            // more than a cone's edge can take: refined, every machine draws the same.
            const __m128 r = refinedRsqrt(distanceSquared);
            const __m128 L[3] = {_mm_mul_ps(D[0], r), _mm_mul_ps(D[1], r), _mm_mul_ps(D[2], r)};
            // L points to the light and direction away from it, so the negated product is the
            // cosine of the angle off the axis.
            const __m128 cosine = _mm_sub_ps(zero, dot3(light.direction, L));
            const __m128 lit = _mm_and_ps(inRange, _mm_cmpgt_ps(cosine, light.cosOuter));
            if (_mm_movemask_ps(lit) == 0)
                continue;
            // Hot spot 40 and falloff 60 degrees give cosines 0.940 and 0.866; a pixel 25 degrees
            // off the axis, 0.906, gets 0.040 / 0.074, about 0.55.
            __m128 att = clamp01(_mm_mul_ps(_mm_sub_ps(cosine, light.cosOuter), light.inverseConeSpan));
            if (light.farAttenuation)
                att = _mm_mul_ps(att, clamp01(_mm_mul_ps(_mm_sub_ps(light.range, _mm_mul_ps(distanceSquared, r)),
                                                         light.inverseSpan)));
            att = _mm_and_ps(att, lit);
            const __m128 nDotL = dot3(group.n, L);
            const __m128 R = _mm_max_ps(nDotL, zero);
            addDiffuse(group, light.color, R, att);
            addSpecular(group, L, nDotL, R, att, light.color);
        }

        const float* ditherRow[2] = {kDither[unsigned(Y) % 4], kDither[(unsigned(Y) + 1) % 4]};
        // Either 0 or 2, because quads start on even pixels, so dx + 1 stays inside the row.
        const unsigned dx = unsigned(X) % 4;
        // The offsets run from 1/17 to 16/17: a level of 100.25 ends as 100 with the lowest and
        // 101 with the highest, which breaks up bands in smooth gradients.
        const __m128 dither =
            _mm_mul_ps(_mm_setr_ps(ditherRow[0][dx], ditherRow[0][dx + 1], ditherRow[1][dx], ditherRow[1][dx + 1]),
                       splat(1.0f / 17.0f));
        // The display tone (oxDisplayTone.h), lane by lane: exposed, levels
        // up to the knee on their gentle quadratic, the brightest channel
        // above it rolled off and the other two scaled with it, which keeps
        // the paint's hue.
        const __m128 exposure = splat(job.exposure);
        __m128 values[3];
        for (int c = 0; c < 3; ++c) {
            // The paint colours ambient and diffuse light, while the highlight keeps the light's
            // own colour.
            values[c] = _mm_mul_ps(_mm_add_ps(job.ambient[c], group.diffuse[c]), surface[c]);
            values[c] = _mm_add_ps(values[c], _mm_and_ps(shiny, _mm_mul_ps(group.specular[c], strength)));
            values[c] = _mm_mul_ps(values[c], exposure);
        }
        const __m128 peak = _mm_max_ps(_mm_max_ps(values[0], values[1]), values[2]);
        const float knee = ox::kDisplayToneKnee * 255.0f;
        const float span = (1.0f - ox::kDisplayToneKnee) * 255.0f;
        const __m128 bright = _mm_cmpgt_ps(peak, splat(knee));
        // A value of 1 lands halfway between the knee and 255, and larger ones approach 255.
        // Dividing the span by 1 + contrast gives this branch the slope 1 + contrast at the knee,
        // the same as the lower branch has there, so the two join without a kink.
        const __m128 over = _mm_div_ps(_mm_sub_ps(peak, splat(knee)), splat(span / (1.0f + ox::kDisplayToneContrast)));
        const __m128 shown =
            _mm_add_ps(splat(knee), _mm_mul_ps(splat(span), _mm_div_ps(over, _mm_add_ps(splat(1.0f), over))));
        // Only bright lanes divide by their peak: a dark one may have none.
        const float contrast = ox::kDisplayToneContrast;
        // A factor rather than a level: 1 - contrast for black, rising to 1 at the knee, where the
        // level is left unchanged.
        const __m128 below = _mm_add_ps(splat(1.0f - contrast),
                                        _mm_mul_ps(splat(contrast / knee), _mm_max_ps(peak, _mm_setzero_ps())));
        const __m128 fit = _mm_or_ps(_mm_and_ps(bright, _mm_div_ps(shown, _mm_max_ps(peak, splat(knee)))),
                                     _mm_andnot_ps(bright, below));
        __m128i channels[3];
        for (int c = 0; c < 3; ++c) {
            // The clamp stops the dither from lifting a channel to 256, which would carry into the
            // next byte of the pixel.
            const __m128 value = _mm_min_ps(_mm_add_ps(_mm_mul_ps(values[c], fit), dither), splat(255.0f));
            // The rounding mode is to nearest, ties to even.
            channels[c] = _mm_cvtps_epi32(value);
        }
        const __m128i pixel =
            _mm_or_si128(_mm_or_si128(_mm_set1_epi32(int(0xFF000000u)), _mm_slli_epi32(channels[0], 16)),
                         _mm_or_si128(_mm_slli_epi32(channels[1], 8), channels[2]));
        __m128i* target = reinterpret_cast<__m128i*>(job.colorData + index);
        const __m128i keep = _mm_castps_si128(covered);
        _mm_store_si128(target,
                        _mm_or_si128(_mm_and_si128(keep, pixel), _mm_andnot_si128(keep, _mm_load_si128(target))));
    }
}

__m128 vectorOf(float v)
{
    return _mm_set1_ps(v);
}

void setVector3(__m128 out[3], const Wm4::Vector4<float>& v)
{
    for (int c = 0; c < 3; ++c)
        out[c] = vectorOf(v[c]);
}

void setColor(__m128 out[3], const Wm4::ColorRGB& color, float intensity)
{
    out[0] = vectorOf(color.R() * intensity);
    out[1] = vectorOf(color.G() * intensity);
    out[2] = vectorOf(color.B() * intensity);
}

// Range, inverse span and flag; a NaN switch counts as on.
bool setFarAttenuation(const ox::oxLight& light, __m128& range, __m128& rangeSquared, __m128& inverseSpan)
{
    const float farOn = light.getFarOn();
    const bool on = !(farOn == 0.0f);
    // When attenuation is off, the square of the largest float overflows to infinity, so the range
    // tests in lightTile pass at every finite distance.
    const float r = on ? light.getFarAttenuationEnd() : std::numeric_limits<float>::max();
    range = vectorOf(r);
    rangeSquared = vectorOf(r * r);
    inverseSpan = vectorOf(on ? 1.0f / (light.getFarAttenuationEnd() - light.getFarAttenuationStart()) : 0.0f);
    return on;
}

} // namespace

struct tLightingFunctor {
    void operator()(unsigned tile, unsigned, void* data) const
    {
        lightTile(tile, *static_cast<const tLightingJob*>(data));
    }
};

struct srLightingComputation::State {
    // Lights are held through oxPointer; drawBuffer and camera are plain pointers and must outlive
    // the runs that use them.
    std::vector<ox::oxPointer<const ox::oxLight>> lights;
    tLightRecords records;
    srDrawBuffer* drawBuffer = nullptr;
    const ox::oxCamera* camera = nullptr;
    Wm4::Vector2<float> subPixelOffset{0.5f, 0.5f};
    srThreadPool<tLightingFunctor> pool{tLightingFunctor(), 1, nullptr};
    unsigned threadCount = 1;
    float exposure = ox::kDisplayToneExposure;
};

srLightingComputation::srLightingComputation() : mState(std::make_unique<State>())
{}

srLightingComputation::~srLightingComputation() = default;

void srLightingComputation::setLights(const std::vector<const ox::oxLight*>& lights)
{
    mState->lights.resize(lights.size());
    for (std::size_t i = 0; i < lights.size(); ++i)
        if (mState->lights[i].get() != lights[i])
            mState->lights[i] = lights[i];
}

void srLightingComputation::setDrawBuffer(srDrawBuffer* buffer)
{
    mState->drawBuffer = buffer;
}

void srLightingComputation::setCamera(const ox::oxCamera* camera)
{
    mState->camera = camera;
}

const ox::oxCamera* srLightingComputation::getCamera() const
{
    return mState->camera;
}

void srLightingComputation::setSubPixelOffset(const Wm4::Vector2<float>& offset)
{
    mState->subPixelOffset = offset;
}

void srLightingComputation::setNoThreads(unsigned n)
{
    if (n == mState->threadCount)
        return;
    mState->pool.setNoThreads(n);
    mState->threadCount = n;
}

unsigned srLightingComputation::getNoThreads() const
{
    return mState->threadCount;
}

void srLightingComputation::setExposure(float exposure)
{
    // Zero, negative, infinite and NaN values are ignored and the former exposure stays; the
    // negated comparison is what catches NaN.
    if (!(exposure > 0.0f) || !std::isfinite(exposure))
        return;
    mState->exposure = exposure;
}

float srLightingComputation::getExposure() const
{
    return mState->exposure;
}

void srLightingComputation::computeLighting()
{
    State& state = *mState;
    srDrawBuffer* buffer = state.drawBuffer;
    if (!buffer || !state.camera)
        return;
    srScreenBuffer& screen = buffer->editScreenBuffer();
    if (!screen.getPlane(0) || !screen.getPlane(2) || !screen.getPlane(3) || !buffer->editColorBuffer().editData() ||
        buffer->getNoTiles() == 0)
        return;

    const Wm4::Matrix4<float>& view = state.camera->getView();
    tLightRecords& records = state.records;
    // Emptied and refilled on each run, because lights and view may have changed; the vectors keep
    // their storage.
    records.ambient.clear();
    records.directional.clear();
    records.point.clear();
    records.spot.clear();
    for (const auto& held : state.lights) {
        const ox::oxLight* light = held.get();
        if (!light || !light->getOn())
            continue;
        const float intensity = light->getIntensity();
        const Wm4::Vector3<float>& p = light->getPosition();
        const Wm4::Vector3<float>& d = light->getDVector();
        // Row vector times matrix. With w = 1 the position takes the view's translation; with w =
        // 0 the direction does not.
        const Wm4::Vector4<float> position = Wm4::Vector4<float>(p[0], p[1], p[2], 1.0f) * view;
        const Wm4::Vector4<float> direction = Wm4::Vector4<float>(d[0], d[1], d[2], 0.0f) * view;
        switch (int(light->getType())) {
        case ox::oxLight::LT_AMBIENT: {
            tAmbientRecord record;
            setColor(record.color, light->getAmbient(), intensity);
            records.ambient.push_back(record);
            break;
        }
        case ox::oxLight::LT_DIRECTIONAL: {
            tDirectionalRecord record;
            setColor(record.color, light->getDiffuse(), intensity);
            setVector3(record.direction, direction);
            records.directional.push_back(record);
            break;
        }
        case ox::oxLight::LT_POINT: {
            tPointRecord record;
            setColor(record.color, light->getDiffuse(), intensity);
            setVector3(record.position, position);
            record.farAttenuation = setFarAttenuation(*light, record.range, record.rangeSquared, record.inverseSpan);
            records.point.push_back(record);
            break;
        }
        case ox::oxLight::LT_SPOT: {
            tSpotRecord record;
            setColor(record.color, light->getDiffuse(), intensity);
            setVector3(record.position, position);
            setVector3(record.direction, direction);
            record.farAttenuation = setFarAttenuation(*light, record.range, record.rangeSquared, record.inverseSpan);
            // The cone angles are full angles in degrees; half of each, in radians, is measured
            // from the axis.
            const float inner = std::cos(light->getHotSpot() * 0.5f * 0.017453292f);
            const float outer = std::cos(light->getFalloff() * 0.5f * 0.017453292f);
            record.cosInner = vectorOf(inner);
            record.cosOuter = vectorOf(outer);
            // Equal angles make a hard edge: the huge factor clamps to 1 just inside the cone, and
            // unlike infinity it gives 0 rather than NaN for a difference of 0.
            record.inverseConeSpan =
                vectorOf(inner == outer ? std::numeric_limits<float>::max() : 1.0f / (inner - outer));
            records.spot.push_back(record);
            break;
        }
        default: break;
        }
    }

    const float W = float(buffer->getScreenWidth());
    const float H = float(buffer->getScreenHeight());
    const float ox = state.subPixelOffset[0];
    const float oy = state.subPixelOffset[1];
    // Takes a screen position to clip space, and the inverse projection then takes it to view
    // space. With H = 600 and oy = 0.5, y = 300.5 maps to 0.
    const Wm4::Matrix4<float> toClip(2.0f / W, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f / H, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                                     -(2.0f * ox / W + 1.0f), -(2.0f * oy / H + 1.0f), -1.0f, 1.0f);
    const Wm4::Matrix4<float> M = toClip * state.camera->getProjectionInverse();

    tLightingJob job;
    job.colorData = reinterpret_cast<std::uint32_t*>(buffer->editColorBuffer().editData());
    job.depth = screen.getDepth();
    job.normals = screen.getPlane(3);
    job.surfaces = screen.getPlane(2);
    job.m00 = M[0][0];
    job.m30 = M[3][0];
    job.m11 = M[1][1];
    job.m31 = M[3][1];
    job.m22 = M[2][2];
    job.m32 = M[3][2];
    job.records = &records;
    for (int c = 0; c < 3; ++c) {
        job.ambient[c] = _mm_setzero_ps();
        for (const tAmbientRecord& ambient : records.ambient)
            job.ambient[c] = _mm_add_ps(job.ambient[c], ambient.color[c]);
    }
    job.exposure = state.exposure;
    job.tileSize = buffer->getTilePixelSize();
    job.tilesX = buffer->getNoTilesX();
    job.perspective = state.camera->isPerspective();
    // The jobs read job and records by address, so neither may change or go away until they have
    // finished.
    state.pool.setJobsData(buffer->getNoTiles(), &job);
    state.pool.start();
}

} // namespace sr
