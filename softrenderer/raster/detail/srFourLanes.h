#pragma once

// Four single-precision lanes, in one SSE2 register or as four plain floats.
// Code written once against either type does the same IEEE operations in the
// same order, so both give the same bytes: the plain one is the reference
// the vector code is checked against. Comparisons and sign tests answer with
// a 4-bit mask, bit l for lane l.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

namespace sr::detail {

struct srScalarLanes {
    struct F {
        float v[4];
    };
    static F load(const float* p) { return F{{p[0], p[1], p[2], p[3]}}; }
    static void store(float* p, const F& x) { std::memcpy(p, x.v, sizeof x.v); }
    static F set1(float x) { return F{{x, x, x, x}}; }
    template <int k>
    static F lane(const F& x)
    {
        return set1(x.v[k]);
    }
    template <class Op>
    static F map(const F& x, const F& y, Op op)
    {
        return F{{op(x.v[0], y.v[0]), op(x.v[1], y.v[1]), op(x.v[2], y.v[2]), op(x.v[3], y.v[3])}};
    }
    static F add(const F& x, const F& y)
    {
        return map(x, y, [](float p, float q) { return p + q; });
    }
    static F sub(const F& x, const F& y)
    {
        return map(x, y, [](float p, float q) { return p - q; });
    }
    static F mul(const F& x, const F& y)
    {
        return map(x, y, [](float p, float q) { return p * q; });
    }
    static F div(const F& x, const F& y)
    {
        return map(x, y, [](float p, float q) { return p / q; });
    }
    // As maxps and minps: the second operand unless the first is strictly
    // beyond it (so a NaN in either gives the second).
    static F max(const F& x, const F& y)
    {
        return map(x, y, [](float p, float q) { return p > q ? p : q; });
    }
    static F min(const F& x, const F& y)
    {
        return map(x, y, [](float p, float q) { return p < q ? p : q; });
    }
    static F sqrt(const F& x)
    {
        return F{{std::sqrt(x.v[0]), std::sqrt(x.v[1]), std::sqrt(x.v[2]), std::sqrt(x.v[3])}};
    }
    static F abs(const F& x) { return F{{std::fabs(x.v[0]), std::fabs(x.v[1]), std::fabs(x.v[2]), std::fabs(x.v[3])}}; }
    static F select(int mask, const F& ifSet, const F& ifClear)
    {
        F out;
        for (int l = 0; l < 4; ++l)
            out.v[l] = (mask >> l) & 1 ? ifSet.v[l] : ifClear.v[l];
        return out;
    }
    // float((word >> shift) & bits) of four words; the field must fit 31 bits.
    static F field(const std::uint32_t* words, int shift, std::uint32_t bits)
    {
        F out;
        for (int l = 0; l < 4; ++l)
            out.v[l] = float(std::int32_t((words[l] >> shift) & bits));
        return out;
    }
    static int anySignMask(const F& p, const F& q, const F& r, const F& t)
    {
        int mask = 0;
        for (int l = 0; l < 4; ++l)
            if (std::signbit(p.v[l]) || std::signbit(q.v[l]) || std::signbit(r.v[l]) || std::signbit(t.v[l]))
                mask |= 1 << l;
        return mask;
    }
    template <class Op>
    static int compare(const F& x, const F& y, Op op)
    {
        int mask = 0;
        for (int l = 0; l < 4; ++l)
            mask |= int(op(x.v[l], y.v[l])) << l;
        return mask;
    }
    static int greaterMask(const F& x, const F& y)
    {
        return compare(x, y, [](float p, float q) { return p > q; });
    }
    static int greaterEqualMask(const F& x, const F& y)
    {
        return compare(x, y, [](float p, float q) { return p >= q; });
    }
    static int lessMask(const F& x, const F& y)
    {
        return compare(x, y, [](float p, float q) { return p < q; });
    }
    static int notEqualMask(const F& x, const F& y)
    {
        return compare(x, y, [](float p, float q) { return p != q; });
    }
    static int bitMask(const F& x, int bit)
    {
        int mask = 0;
        for (int l = 0; l < 4; ++l)
            mask |= int((std::bit_cast<std::uint32_t>(x.v[l]) >> bit) & 1u) << l;
        return mask;
    }
    // Signed 32-bit comparisons of four integers.
    static int intEqualMask(const std::int32_t* x, const std::int32_t* y)
    {
        int mask = 0;
        for (int l = 0; l < 4; ++l)
            mask |= int(x[l] == y[l]) << l;
        return mask;
    }
    static int intLessMask(const std::int32_t* x, const std::int32_t* y)
    {
        int mask = 0;
        for (int l = 0; l < 4; ++l)
            mask |= int(x[l] < y[l]) << l;
        return mask;
    }
    static int intZeroMask(const std::int32_t* x)
    {
        int mask = 0;
        for (int l = 0; l < 4; ++l)
            mask |= int(x[l] == 0) << l;
        return mask;
    }
    static void write(std::uint32_t* pixels, int mask, std::uint32_t color)
    {
        for (int l = 0; l < 4; ++l)
            if (mask & (1 << l))
                pixels[l] = color;
    }
};

struct srSse2Lanes {
    using F = __m128;
    static F load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, F x) { _mm_storeu_ps(p, x); }
    static F set1(float x) { return _mm_set1_ps(x); }
    template <int k>
    static F lane(F x)
    {
        return _mm_shuffle_ps(x, x, _MM_SHUFFLE(k, k, k, k));
    }
    static F add(F x, F y) { return _mm_add_ps(x, y); }
    static F sub(F x, F y) { return _mm_sub_ps(x, y); }
    static F mul(F x, F y) { return _mm_mul_ps(x, y); }
    static F div(F x, F y) { return _mm_div_ps(x, y); }
    static F max(F x, F y) { return _mm_max_ps(x, y); }
    static F min(F x, F y) { return _mm_min_ps(x, y); }
    static F sqrt(F x) { return _mm_sqrt_ps(x); }
    static F abs(F x) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), x); }
    static __m128i laneMask(int mask)
    {
        return _mm_set_epi32(mask & 8 ? -1 : 0, mask & 4 ? -1 : 0, mask & 2 ? -1 : 0, mask & 1 ? -1 : 0);
    }
    static F select(int mask, F ifSet, F ifClear)
    {
        const F lanes = _mm_castsi128_ps(laneMask(mask));
        return _mm_or_ps(_mm_and_ps(lanes, ifSet), _mm_andnot_ps(lanes, ifClear));
    }
    static F field(const std::uint32_t* words, int shift, std::uint32_t bits)
    {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
        const __m128i f = _mm_and_si128(_mm_srl_epi32(w, _mm_cvtsi32_si128(shift)), _mm_set1_epi32(int(bits)));
        return _mm_cvtepi32_ps(f);
    }
    static int anySignMask(F p, F q, F r, F t) { return _mm_movemask_ps(_mm_or_ps(_mm_or_ps(p, q), _mm_or_ps(r, t))); }
    static int greaterMask(F x, F y) { return _mm_movemask_ps(_mm_cmpgt_ps(x, y)); }
    static int greaterEqualMask(F x, F y) { return _mm_movemask_ps(_mm_cmpge_ps(x, y)); }
    static int lessMask(F x, F y) { return _mm_movemask_ps(_mm_cmplt_ps(x, y)); }
    static int notEqualMask(F x, F y) { return _mm_movemask_ps(_mm_cmpneq_ps(x, y)); }
    static int bitMask(F x, int bit)
    {
        // The tested bit moved into the sign position of each lane.
        const __m128i shifted = _mm_sll_epi32(_mm_castps_si128(x), _mm_cvtsi32_si128(31 - bit));
        return _mm_movemask_ps(_mm_castsi128_ps(shifted));
    }
    static __m128i loadInts(const std::int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static int intEqualMask(const std::int32_t* x, const std::int32_t* y)
    {
        return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(loadInts(x), loadInts(y))));
    }
    static int intLessMask(const std::int32_t* x, const std::int32_t* y)
    {
        return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(loadInts(x), loadInts(y))));
    }
    static int intZeroMask(const std::int32_t* x)
    {
        return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(loadInts(x), _mm_setzero_si128())));
    }
    static void write(std::uint32_t* pixels, int mask, std::uint32_t color)
    {
        const __m128i lanes = laneMask(mask);
        __m128i* target = reinterpret_cast<__m128i*>(pixels);
        const __m128i old = _mm_loadu_si128(target);
        _mm_storeu_si128(target,
                         _mm_or_si128(_mm_and_si128(lanes, _mm_set1_epi32(int(color))), _mm_andnot_si128(lanes, old)));
    }
};

} // namespace sr::detail
