#version 120
// Level 0 of the depth pyramid (512 x 256): each texel keeps the farthest
// (r) and the nearest (g) depth of every source pixel it overlaps, whatever
// the source size, so that a test against it never hides what the source
// shows.
uniform sampler2D uDepthMap;
uniform vec2 uViewportSrc;
uniform vec2 uViewportSrcHalfNormalizePixelSize;
uniform vec2 uViewportSrcNormalizePixelSize;
uniform vec2 uViewportDstHalfNormalizePixelSize;
varying vec2 texCoord;

// Enough for sources up to 8 times the level in each direction, plus the
// pixels cut by the texel's edges.
const int kMaxSpan = 10;

void main()
{
    // The destination texel's edges in source pixels.
    vec2 low = (texCoord - uViewportDstHalfNormalizePixelSize) * uViewportSrc;
    vec2 high = (texCoord + uViewportDstHalfNormalizePixelSize) * uViewportSrc;
    vec2 first = floor(low + 1e-4);
    vec2 last = min(ceil(high - 1e-4) - 1.0, uViewportSrc - 1.0);
    float farthest = 0.0;
    float nearest = 1.0;
    for (int j = 0; j < kMaxSpan; ++j) {
        float y = first.y + float(j);
        if (y > last.y)
            break;
        for (int i = 0; i < kMaxSpan; ++i) {
            float x = first.x + float(i);
            if (x > last.x)
                break;
            float depth = texture2D(uDepthMap, vec2(x, y) * uViewportSrcNormalizePixelSize +
                                                   uViewportSrcHalfNormalizePixelSize).r;
            farthest = max(farthest, depth);
            nearest = min(nearest, depth);
        }
    }
    gl_FragColor = vec4(farthest, nearest, 0.0, 1.0);
}
