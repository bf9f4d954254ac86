#version 130
#extension GL_EXT_gpu_shader4 : enable
// The light variants carry only the far-attenuation, diffuse and specular
// switches: without this the program lit like an unattenuated point light at
// the light's position, ignoring its direction.
#ifndef DIRECTIONNAL
#define DIRECTIONNAL
#endif
uniform vec3 lightPosition;
uniform vec3 lightDirection;
uniform vec3 lightDiffuseColor;
uniform float lightIntensity;
uniform vec2 viewport;
uniform vec4 pAttenuationData;
#include "DeferredShading/Light/LightStruct.inc"
#include "DeferredShading/Light/LightingComputation.inc"
#include "DeferredShading/Light/shadowDirectionnal.inc"
#ifdef LIGHTING_DATA
LIGHTING_DATA_DECLARE_INTERFACE
#endif

uniform sampler2D DepthMap;
uniform vec2 rviewport;
uniform Light uLight;
out vec4 oFinalColor;

void main()
{
    vec2 texCoord = gl_FragCoord.xy * rviewport;
    vec4 position = texture(DepthMap, texCoord);
    vec3 P = position.xyz;
    float lShadowCoeff = 1.0;
#ifdef SHADOW_MAP
    lShadowCoeff = computeShadow(P);
    if (lShadowCoeff == 0.0)
        discard;
#endif
#if defined(OX_DEBUG_MODE) && defined(OX_DEBUG_OVERLIGHTING)
    oFinalColor = vec4(0.05, 0.0, 0.0, 0.0);
    return;
#endif
#if defined(OX_DEBUG_MODE) && defined(OX_DEBUG_MODE_CASCADE) && defined(SHADOW_MAP) && defined(CASCADED_SHADOW_MAP)
    const vec4 cascadeColours[4] = vec4[4](vec4(1.0, 0.0, 0.0, 1.0), vec4(0.0, 1.0, 0.0, 1.0), vec4(0.0, 0.0, 1.0, 1.0),
                                           vec4(0.0, 1.0, 1.0, 1.0));
    oFinalColor = cascadeColours[clamp(gCascade, 0, 3)];
    return;
#endif
#ifdef LIGHTING_DATA
    vec3 lColor = getColor(texCoord);
    vec3 lNormal = getNormal(texCoord);
    float lSI = getSI(texCoord);
    float lShininess = getShininess(texCoord);
    vec3 lSpecular = getSpecular(texCoord);
    float lFlags = getFlags(texCoord);
#ifdef ILLUMINATION_MODEL
ILLUMINATION_TEMPLATE
#else
    oFinalColor = vec4(0.0);
#endif
#else
    // Missing G-buffer inputs show.
    oFinalColor = vec4(1.0, 0.0, 0.0, 1.0);
#endif
}
