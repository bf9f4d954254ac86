#version 120
#extension GL_EXT_gpu_shader4 : enable
#include "Common/cutplane.inc"
// One point per item, placed on the item's texel of the results texture:
// r = uVisibleOutputValue when the item's box may be seen and no enabled cut
// plane removes it, g = uCutOutputValue when it may be seen but is cut. An
// item found hidden is moved off the target and writes nothing.
//
// The test is conservative: the box is hidden only when it lies wholly
// outside one frustum plane, or when its nearest depth lies beyond the
// farthest depth of the pyramid over every texel its screen rectangle
// touches. A box crossing the near plane is always seen.
attribute vec2 vertexPosition;
attribute vec3 vertexTCoord0;
attribute vec3 vertexTCoord1;
uniform sampler2D uDepthPyramid0;
uniform sampler2D uDepthPyramid1;
uniform sampler2D uDepthPyramid2;
uniform sampler2D uDepthPyramid3;
uniform sampler2D uDepthPyramid4;
uniform sampler2D uDepthPyramid5;
uniform sampler2D uDepthPyramid6;
uniform sampler2D uDepthPyramid7;
uniform mat4 TransMatrix;
uniform vec2 viewport;
struct Plane {
    vec3 Normal;
    float Constant;
};
uniform Plane Planes[6];
uniform float uYOffset;
uniform float uVisibleOutputValue;
uniform float uCutOutputValue;
varying vec2 vResult;

vec3 boxCorner(int c, vec3 low, vec3 high)
{
    return vec3(mod(float(c), 2.0) >= 1.0 ? high.x : low.x, mod(float(c / 2), 2.0) >= 1.0 ? high.y : low.y,
                c >= 4 ? high.z : low.z);
}

float farthestAt(int level, vec2 texel)
{
    float scale = exp2(float(level));
    vec2 size = viewport / scale;
    vec2 uv = (floor(clamp(texel / scale, vec2(0.0), size - 1.0)) + 0.5) / size;
    if (level == 0)
        return texture2DLod(uDepthPyramid0, uv, 0.0).r;
    if (level == 1)
        return texture2DLod(uDepthPyramid1, uv, 0.0).r;
    if (level == 2)
        return texture2DLod(uDepthPyramid2, uv, 0.0).r;
    if (level == 3)
        return texture2DLod(uDepthPyramid3, uv, 0.0).r;
    if (level == 4)
        return texture2DLod(uDepthPyramid4, uv, 0.0).r;
    if (level == 5)
        return texture2DLod(uDepthPyramid5, uv, 0.0).r;
    if (level == 6)
        return texture2DLod(uDepthPyramid6, uv, 0.0).r;
    return texture2DLod(uDepthPyramid7, uv, 0.0).r;
}

bool boxMayBeSeen(vec3 low, vec3 high)
{
    for (int j = 0; j < 6; ++j) {
        vec3 n = Planes[j].Normal;
        // The corner farthest along the inward normal.
        vec3 p = vec3(n.x > 0.0 ? high.x : low.x, n.y > 0.0 ? high.y : low.y, n.z > 0.0 ? high.z : low.z);
        if (dot(n, p) - Planes[j].Constant < 0.0)
            return false;
    }
    vec2 lowScreen = vec2(1e30);
    vec2 highScreen = vec2(-1e30);
    float nearest = 1.0;
    for (int c = 0; c < 8; ++c) {
        vec3 corner = boxCorner(c, low, high);
        vec4 clip = TransMatrix * vec4(corner, 1.0);
        if (clip.w <= 1e-6 || clip.z < -clip.w)
            return true;
        vec3 ndc = clip.xyz / clip.w;
        lowScreen = min(lowScreen, ndc.xy);
        highScreen = max(highScreen, ndc.xy);
        nearest = min(nearest, ndc.z * 0.5 + 0.5);
    }
    // In level-0 texels, widened by half a texel against rounding at the
    // edges.
    vec2 a = clamp((lowScreen * 0.5 + 0.5) * viewport - 0.5, vec2(0.0), viewport - 0.001);
    vec2 b = clamp((highScreen * 0.5 + 0.5) * viewport + 0.5, vec2(0.0), viewport - 0.001);
    float span = max(b.x - a.x, b.y - a.y);
    // The level where the rectangle is at most one texel wide: its four
    // corners then touch every texel it covers.
    int level = int(clamp(ceil(log2(max(span, 1.0))), 0.0, 7.0));
    float farthest = max(max(farthestAt(level, a), farthestAt(level, b)),
                         max(farthestAt(level, vec2(a.x, b.y)), farthestAt(level, vec2(b.x, a.y))));
    // Wider than a texel of the coarsest level (4 x 2 texels of 128): every
    // texel of that level it touches.
    if (span > 128.0) {
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 4; ++i) {
                vec2 low = vec2(float(i), float(j)) * 128.0;
                if (low.x <= b.x && low.x + 128.0 > a.x && low.y <= b.y && low.y + 128.0 > a.y)
                    farthest = max(farthest, farthestAt(7, low + 64.0));
            }
    }
    // The depth buffer rounds a face drawn at the box's own nearest depth to
    // 24 bits: a little slack keeps the box from hiding itself.
    return nearest <= farthest + 1e-5;
}

void main()
{
#ifdef OCCLUSION_LIGHT
    // The sphere's box holds the sphere.
    vec3 low = vertexTCoord0 - vertexTCoord1;
    vec3 high = vertexTCoord0 + vertexTCoord1;
#else
    vec3 low = vertexTCoord0;
    vec3 high = vertexTCoord1;
#endif
    vResult = vec2(0.0);
    bool seen = high.x >= low.x && boxMayBeSeen(low, high);
    gl_PointSize = 1.0;
    if (!seen) {
        gl_Position = vec4(2.0, 2.0, 0.0, 1.0);
        return;
    }
    bool cut = false;
#if defined(CUT_PLANES) && !defined(OCCLUSION_LIGHT)
    vec3 corners[8];
    for (int c = 0; c < 8; ++c)
        corners[c] = boxCorner(c, low, high);
    cut = cutPlaneBoxTest(0, corners);
#endif
    vResult = cut ? vec2(0.0, uCutOutputValue) : vec2(uVisibleOutputValue, 0.0);
    gl_Position = vec4(vertexPosition.x, vertexPosition.y * uYOffset - 1.0, 0.0, 1.0);
}
