#version 130
// The frame's picture from the lit layers: the opaque picture where opaque
// geometry was drawn, else the background colour. With USE_BLENDING the lit
// ghost layer is mixed over it wherever the ghost surface lies in front of
// the opaque one (the G-buffer depth then holds the ghost's). The opaque
// picture, lit in floats, goes through the display tone here; the ghost
// layer was lit straight into its 8-bit picture, and the background colour
// is shown as chosen.
#include "Common/displayTone.inc"
uniform sampler2D uOpaqueTexMap;
uniform sampler2D uOpaqueDepth;
uniform vec4 uBackgroundColor;
#ifdef USE_BLENDING
uniform sampler2D uGhostTexMap;
uniform sampler2D uGhostDepth;
uniform float uLerpFactor;
#endif
in vec2 texCoord;
out vec4 fragColor;

void main()
{
    float opaqueDepth = texture(uOpaqueDepth, texCoord).r;
    vec4 colour = uBackgroundColor;
    if (opaqueDepth != 1.0) {
        colour = texture(uOpaqueTexMap, texCoord);
        colour.rgb = displayTone(colour.rgb);
    }
#ifdef USE_BLENDING
    float ghostDepth = texture(uGhostDepth, texCoord).r;
    // The opaque depth went through a float on its way into its copy and
    // comes back a step of the 24-bit buffer off wherever the float could
    // not hold it (the far half of the depth range): a ghost counts only
    // when it lies more than that in front.
    const float depthStep = 1.0 / 16777215.0;
    if (opaqueDepth - ghostDepth > 2.0 * depthStep) {
        vec4 ghost = texture(uGhostTexMap, texCoord);
        float g = ghost.a * (1.0 - uLerpFactor);
        float o = colour.a - g * colour.a;
        float t = g + o;
        if (t > 0.0) {
            g /= t;
            o /= t;
        }
        colour = vec4(ghost.rgb * g + colour.rgb * o, t);
    }
#endif
    fragColor = colour;
}
