#version 130
#ifdef LIGHTING_DATA
LIGHTING_DATA_DECLARE_INTERFACE
#else
uniform sampler2D tex0;
#endif
uniform float rt_w;
uniform float rt_h;
uniform float FXAA_SUBPIX_SHIFT;
uniform float FXAA_REDUCE_MUL;
in vec2 texCoord;
in vec4 posPos;
out vec4 oFinalColor;

vec4 aaRead(vec2 coord)
{
#ifdef LIGHTING_DATA
    return getIn(coord);
#else
    return texture(tex0, coord);
#endif
}

float aaLuma(vec4 colour)
{
    return colour.g * 1.963 + colour.r;
}

vec4 premultiplied(vec4 colour)
{
    return vec4(colour.rgb * colour.a, colour.a);
}

#ifdef FXAA_CLASSIC
// The classic form: a blur along the edge direction found on the diagonals,
// at most FXAA_SPAN_MAX texels long.
#define FXAA_SPAN_MAX 8.0
vec4 classicFxaa(vec2 r)
{
    vec4 M = aaRead(posPos.xy);
    float lNW = aaLuma(aaRead(posPos.zw));
    float lNE = aaLuma(aaRead(posPos.zw + vec2(r.x, 0.0)));
    float lSW = aaLuma(aaRead(posPos.zw + vec2(0.0, r.y)));
    float lSE = aaLuma(aaRead(posPos.zw + r));
    float lM = aaLuma(M);
    float lMin = min(lM, min(min(lNW, lNE), min(lSW, lSE)));
    float lMax = max(lM, max(max(lNW, lNE), max(lSW, lSE)));
    vec2 dir = vec2(-((lNW + lNE) - (lSW + lSE)), (lNW + lSW) - (lNE + lSE));
    float reduce = max((lNW + lNE + lSW + lSE) * 0.25 * FXAA_REDUCE_MUL, 1.0 / 128.0);
    float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * scale, vec2(-FXAA_SPAN_MAX), vec2(FXAA_SPAN_MAX)) * r;
    vec4 a = 0.5 * (aaRead(posPos.xy + dir * (1.0 / 3.0 - 0.5)) + aaRead(posPos.xy + dir * (2.0 / 3.0 - 0.5)));
    vec4 b = a * 0.5 + 0.25 * (aaRead(posPos.xy - dir * 0.5) + aaRead(posPos.xy + dir * 0.5));
    float lB = aaLuma(b);
    return (lB < lMin || lB > lMax) ? a : b;
}
#endif

#ifdef SMOOTHAA_FLAT_STEP
// The first of two draws: a texel whose cross of neighbours shows no edge is
// written here from five reads, and the filter then runs on the others only.
// The test is the filter's own, term for term, so that both draws agree on
// which texels are flat. The filter's five reads fall on texel centres, where
// the linear filter returns the texel itself: they are fetched unfiltered,
// clamped to the edge as the filter's wrap mode does.
#ifdef LIGHTING_DATA
vec4 aaTexel(ivec2 texel)
{
    return getInTexel(clamp(texel, ivec2(0, 0), ivec2(int(rt_w) - 1, int(rt_h) - 1)));
}
#else
vec4 aaTexel(ivec2 texel)
{
    return texelFetch(tex0, clamp(texel, ivec2(0, 0), ivec2(int(rt_w) - 1, int(rt_h) - 1)), 0);
}
#endif

bool flatTexel(out vec4 M)
{
    // The target covers the image texel for texel.
    ivec2 x = ivec2(gl_FragCoord.xy);
    M = aaTexel(x);
    vec4 N = aaTexel(x - ivec2(0, 1));
    vec4 S = aaTexel(x + ivec2(0, 1));
    vec4 E = aaTexel(x + ivec2(1, 0));
    vec4 W = aaTexel(x - ivec2(1, 0));
    float lM = aaLuma(M);
    float lN = aaLuma(N);
    float lS = aaLuma(S);
    float lE = aaLuma(E);
    float lW = aaLuma(W);
    float lMin = min(lM, min(min(lN, lS), min(lE, lW)));
    float lMax = max(lM, max(max(lN, lS), max(lE, lW)));
    float range = lMax - lMin;
    return range < max(1.0 / 8.0, lMax / 8.0);
}
#endif

vec4 smoothAA()
{
    vec2 r = vec2(1.0 / rt_w, 1.0 / rt_h);
    vec2 x = posPos.xy;
    vec4 M = aaRead(x);
    vec4 N = aaRead(x - vec2(0.0, r.y));
    vec4 S = aaRead(x + vec2(0.0, r.y));
    vec4 E = aaRead(x + vec2(r.x, 0.0));
    vec4 W = aaRead(x - vec2(r.x, 0.0));
    float lM = aaLuma(M);
    float lN = aaLuma(N);
    float lS = aaLuma(S);
    float lE = aaLuma(E);
    float lW = aaLuma(W);
    float lMin = min(lM, min(min(lN, lS), min(lE, lW)));
    float lMax = max(lM, max(max(lN, lS), max(lE, lW)));
    float range = lMax - lMin;
    if (range < max(1.0 / 8.0, lMax / 8.0))
        return premultiplied(M);

    float blend = clamp(abs(lM - (lN + lS + lW + lE) / 4.0) / range - 0.25, 0.0, 0.75);
    vec4 NE = aaRead(x + vec2(r.x, -r.y));
    vec4 NW = aaRead(x + vec2(-r.x, -r.y));
    vec4 SE = aaRead(x + vec2(r.x, r.y));
    vec4 SW = aaRead(x + vec2(-r.x, r.y));
    vec4 average = (M + N + S + E + W + NE + NW + SE + SW) / 9.0;
    float lNE = aaLuma(NE);
    float lNW = aaLuma(NW);
    float lSE = aaLuma(SE);
    float lSW = aaLuma(SW);
    float vertical = abs(0.25 * lNW - 0.5 * lN + 0.25 * lNE) + abs(0.5 * lW - lM + 0.5 * lE) +
                     abs(0.25 * lSW - 0.5 * lS + 0.25 * lSE);
    float horizontal = abs(0.25 * lNW - 0.5 * lW + 0.25 * lSW) + abs(0.5 * lN - lM + 0.5 * lS) +
                       abs(0.25 * lNE - 0.5 * lE + 0.25 * lSE);
    bool isHorizontal = horizontal > vertical;
    vec4 first = isHorizontal ? N : W;
    vec4 second = isHorizontal ? S : E;
    vec2 across = isHorizontal ? vec2(0.0, -r.y) : vec2(-r.x, 0.0);
    vec2 o = r + across;

    float lFirst = aaLuma(first);
    float lSecond = aaLuma(second);
    float g0 = abs(lFirst - lM);
    float g1 = abs(lSecond - lM);
    vec4 C0 = first;
    float lSide = lFirst;
    float gSide = g0;
    if (g0 < g1) {
        C0 = second;
        lSide = lSecond;
        gSide = g1;
        across = -across;
    }
    float l0 = (lSide + lM) / 2.0;
    float g = gSide / 4.0;
    float limit = g / 2.0;

    vec2 p = x + across / 2.0;
    vec2 p0 = p + o / 2.0;
    vec2 p1 = p - o / 2.0;
    float i0 = 0.5;
    float i1 = -0.5;
    bool done0 = false;
    bool done1 = false;
    float end0 = l0;
    float end1 = l0;
    for (int k = 0; k < 8; ++k) {
        if (!done0) {
            p0 -= 2.0 * o;
            i0 -= 2.0;
            end0 = aaLuma(aaRead(p0));
            done0 = abs(end0 - l0) >= limit;
        }
        if (!done1) {
            p1 += 2.0 * o;
            i1 += 2.0;
            end1 = aaLuma(aaRead(p1));
            done1 = abs(end1 - l0) >= limit;
        }
        if (done0 && done1)
            break;
    }
    if (done0 && abs(aaLuma(aaRead(p0 + o / 2.0)) - l0) >= g)
        i0 += 1.0;
    if (done1 && abs(aaLuma(aaRead(p1 - o / 2.0)) - l0) >= g)
        i1 -= 1.0;

    M = premultiplied(M);
    average = premultiplied(average);
    C0 = premultiplied(C0);

    bool s = lM < l0;
    bool s0 = (end0 < l0) == s;
    bool s1 = (end1 < l0) == s;
    float h0 = 0.5;
    float h1 = 0.5;
    float d = 0.0;
    if (i1 - i0 < 3.5 && s0 != s1) {
        // A short diagonal edge: follow it again one texel at a time.
        d = s1 ? 1.0 : -1.0;
        bool started0 = i0 < -1.0;
        bool started1 = i1 > 1.0;
        done0 = started0;
        done1 = started1;
        p0 = p - o / 2.0;
        p1 = p + o / 2.0;
        i0 = -0.5;
        i1 = 0.5;
        float reference0 = aaLuma(aaRead(p0));
        float reference1 = aaLuma(aaRead(p1));
        end0 = reference0;
        end1 = reference1;
        vec2 diagonal = s1 ? o + across : o - across;
        for (int k = 0; k < 7; ++k) {
            if (!done0) {
                p0 -= diagonal;
                i0 -= 1.0;
                h0 -= d;
                end0 = aaLuma(aaRead(p0));
                done0 = abs(end0 - reference0) >= limit;
            }
            if (!done1) {
                p1 += diagonal;
                i1 += 1.0;
                h1 += d;
                end1 = aaLuma(aaRead(p1));
                done1 = abs(end1 - reference1) >= limit;
            }
            if (done0 && done1)
                break;
        }
        if (!started0 && (((end0 < reference0) == s) == s0))
            i0 += 1.0;
        if (!started1 && (((end1 < reference1) == s) == s1))
            i1 -= 1.0;
    } else {
        h0 += s0 ? 0.5 : -0.5;
        h1 += s1 ? 0.5 : -0.5;
    }

    float q1 = clamp((i1 - 1.0) / 15.0, 0.0, 1.0);
    float q0 = clamp((-i0 - 1.0) / 15.0, 0.0, 1.0);
    h0 += q0 * (d * i0 + 0.5 - h0);
    h1 += q1 * (d * i1 + 0.5 - h1);
    float slope = (h1 - h0) / max(i1 - i0, 0.001);
    float offset = (h1 + h0 - slope * (i0 + i1)) / 2.0;
    float e0 = offset - slope / 2.0;
    float e1 = offset + slope / 2.0;
    if (e0 > 0.5 && e1 > 0.5)
        return M + (average - M) * blend;
    float low = min(e0, e1);
    float high = max(e0, e1);
    float coverage = high > 0.5 ? (0.5 - low) * (0.5 - low) / (2.0 * (high - low)) : (1.0 - e0 - e1) / 2.0;
    vec4 c = M + (C0 - M) * coverage;
    return c + (average - c) * blend;
}

void main()
{
#ifdef FXAA_CLASSIC
    vec4 result = premultiplied(classicFxaa(vec2(1.0 / rt_w, 1.0 / rt_h)));
#elif defined(SMOOTHAA_FLAT_STEP)
    vec4 result;
    if (!flatTexel(result))
        discard;
    result = premultiplied(result);
#else
    vec4 result = smoothAA();
#endif
    if (result.a > 0.0)
        result.rgb /= result.a;
    oFinalColor = result;
}
