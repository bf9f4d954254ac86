#version 120
#include "DeferredShading/GBuffer/classicFatb.inc"
#include "DeferredShading/GBuffer/Picking.inc"

uniform vec4 ObjectId;
#ifdef OPACITY_MAP
uniform sampler2D NormalMap;
uniform vec2 viewportOrigin;
uniform vec2 rviewport;
#endif

void main()
{
#if defined(OPACITY_MAP)
    computeGeneratedCoord();
    computeSphericalCoord();
    // The normal the G-buffer holds at this pixel.
    gNormal = texture2D(NormalMap, viewportOrigin + gl_FragCoord.xy * rviewport).rgb;
    gViewPosition = vViewPosition;
    vec4 opacityTexel = getOpacityMap();
#ifdef ALPHA_CHANNEL
    float mask = opacityTexel.a;
#else
    float mask = (opacityTexel.r + opacityTexel.g + opacityTexel.b) / 3.0;
#endif
    if (mix(diffuseMat.w, mask, OpacityAmount) < 0.15)
        discard;
#elif defined(ALPHA)
    if (diffuseMat.w < 1.0)
        discard;
#endif
    gl_FragColor = ObjectId;
}
