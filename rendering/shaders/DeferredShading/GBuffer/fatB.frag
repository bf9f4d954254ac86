#version 120
#extension GL_EXT_gpu_shader4 : enable
#include "Common/cutplane.inc"
#include "DeferredShading/GBuffer/classicFatb.inc"

uniform mat4 InvTransViewMatrix;
uniform vec4 diffuseMat;
uniform vec4 specularMat;
uniform vec4 emissiveMat;
uniform float glow;
uniform float VertexColorBlendAmount;
uniform int ExcludedCutPlaneFlags;
uniform float nearPlane;
uniform float farPlane;
uniform vec4 PickedObject;
#ifdef DECALS
struct Decal {
    mat4 ToTextureMatrix;
    sampler2D decalTexture;
};
uniform Decal decalList[10];
uniform float DecalNumber;
#endif

#ifdef DIFFUSE_MAP
uniform sampler2D DiffuseMap;
uniform float DiffAmount;
uniform vec2 UVOffset;
uniform float DiffuseTiling;
#if defined(DIFFUSE_MAP_CHANNEL_1)
#define DIFFUSE_COORD vTexCoord1
#elif defined(DIFFUSE_MAP_CHANNEL_2)
#define DIFFUSE_COORD vTexCoord2
#elif defined(DIFFUSE_NO_MAP_CHANNEL)
#define DIFFUSE_COORD (gGeneratedCoord * DiffuseTiling)
#else
#define DIFFUSE_COORD vTexCoord0
#endif
#include "DeferredShading/GBuffer/mixDeclare.frag" REPLACE(TEMPLATE,DIFFUSE)
#include "DeferredShading/GBuffer/mixMain.frag" REPLACE(TEMPLATE,DIFFUSE)
#include "DeferredShading/GBuffer/falloffDeclare.frag" REPLACE(TEMPLATE,DIFFUSE)
#include "DeferredShading/GBuffer/falloffMain.frag" REPLACE(TEMPLATE,DIFFUSE)
vec4 getDiffuseMap()
{
#ifdef DIFFUSE_SPECIAL
    return DIFFUSE_special();
#else
    return texture2D(DiffuseMap, DIFFUSE_COORD - UVOffset);
#endif
}
#endif
#ifdef BUMP_MAP
uniform sampler2D BumpMap;
uniform float BumpAmount;
uniform float BumpTiling;
#if defined(BUMP_MAP_CHANNEL_1)
#define BUMP_COORD vTexCoord1
#elif defined(BUMP_MAP_CHANNEL_2)
#define BUMP_COORD vTexCoord2
#elif defined(BUMP_NO_MAP_CHANNEL)
#define BUMP_COORD (gGeneratedCoord * BumpTiling)
#else
#define BUMP_COORD vTexCoord0
#endif
#include "DeferredShading/GBuffer/mixDeclare.frag" REPLACE(TEMPLATE,BUMP)
#include "DeferredShading/GBuffer/mixMain.frag" REPLACE(TEMPLATE,BUMP)
vec4 getBumpMap()
{
#ifdef BUMP_SPECIAL
    return BUMP_special();
#else
    return texture2D(BumpMap, BUMP_COORD);
#endif
}
#endif
#ifdef SPECULAR_MAP
uniform sampler2D SpecularMap;
uniform float SpecAmount;
uniform float SpecularTiling;
#if defined(SPECULAR_MAP_CHANNEL_1)
#define SPECULAR_COORD vTexCoord1
#elif defined(SPECULAR_MAP_CHANNEL_2)
#define SPECULAR_COORD vTexCoord2
#elif defined(SPECULAR_NO_MAP_CHANNEL)
#define SPECULAR_COORD (gGeneratedCoord * SpecularTiling)
#else
#define SPECULAR_COORD vTexCoord0
#endif
#include "DeferredShading/GBuffer/mixDeclare.frag" REPLACE(TEMPLATE,SPECULAR)
#include "DeferredShading/GBuffer/mixMain.frag" REPLACE(TEMPLATE,SPECULAR)
vec4 getSpecularMap()
{
#ifdef SPECULAR_SPECIAL
    return SPECULAR_special();
#else
    return texture2D(SpecularMap, SPECULAR_COORD);
#endif
}
#endif
#ifdef SPECULAR_LEVEL_MAP
uniform sampler2D SpecularLevelMap;
uniform float SpecLevelAmount;
uniform float SpecularLevelTiling;
#if defined(SPECULAR_LEVEL_MAP_CHANNEL_1)
#define SPECULAR_LEVEL_COORD vTexCoord1
#elif defined(SPECULAR_LEVEL_MAP_CHANNEL_2)
#define SPECULAR_LEVEL_COORD vTexCoord2
#elif defined(SPECULAR_LEVEL_NO_MAP_CHANNEL)
#define SPECULAR_LEVEL_COORD (gGeneratedCoord * SpecularLevelTiling)
#else
#define SPECULAR_LEVEL_COORD vTexCoord0
#endif
#include "DeferredShading/GBuffer/mixDeclare.frag" REPLACE(TEMPLATE,SPECULAR_LEVEL)
#include "DeferredShading/GBuffer/mixMain.frag" REPLACE(TEMPLATE,SPECULAR_LEVEL)
vec4 getSpecularLevelMap()
{
#ifdef SPECULAR_LEVEL_SPECIAL
    return SPECULAR_LEVEL_special();
#else
    return texture2D(SpecularLevelMap, SPECULAR_LEVEL_COORD);
#endif
}
#endif
#ifdef SELF_ILLUM_MAP
uniform sampler2D SelfIllumMap;
uniform float SIAmount;
uniform float SITiling;
#if defined(SELF_ILLUM_MAP_CHANNEL_1)
#define SELF_ILLUM_COORD vTexCoord1
#elif defined(SELF_ILLUM_MAP_CHANNEL_2)
#define SELF_ILLUM_COORD vTexCoord2
#elif defined(SELF_ILLUM_NO_MAP_CHANNEL)
#define SELF_ILLUM_COORD (gGeneratedCoord * SITiling)
#else
#define SELF_ILLUM_COORD vTexCoord0
#endif
#include "DeferredShading/GBuffer/mixDeclare.frag" REPLACE(TEMPLATE,SELF_ILLUM)
#include "DeferredShading/GBuffer/mixMain.frag" REPLACE(TEMPLATE,SELF_ILLUM)
#include "DeferredShading/GBuffer/falloffDeclare.frag" REPLACE(TEMPLATE,SELF_ILLUM)
#include "DeferredShading/GBuffer/falloffMain.frag" REPLACE(TEMPLATE,SELF_ILLUM)
vec4 getSelfIllumMap()
{
#ifdef SELF_ILLUM_SPECIAL
    return SELF_ILLUM_special();
#else
    return texture2D(SelfIllumMap, SELF_ILLUM_COORD);
#endif
}
#endif
#ifdef REFLECTION_MAP
uniform sampler2D ReflectionMap;
uniform float ReflecAmount;
#if defined(REFLECTION_MAP_CHANNEL_1)
#define REFLECTION_COORD vTexCoord1
#elif defined(REFLECTION_MAP_CHANNEL_2)
#define REFLECTION_COORD vTexCoord2
#elif defined(REFLECTION_NO_MAP_CHANNEL)
#define REFLECTION_COORD gGeneratedCoord
#elif defined(SPHERICAL_TEX_COORD)
#define REFLECTION_COORD gSphericalCoord
#else
#define REFLECTION_COORD vTexCoord0
#endif
#include "DeferredShading/GBuffer/falloffDeclare.frag" REPLACE(TEMPLATE,REFLECTION)
#include "DeferredShading/GBuffer/falloffMain.frag" REPLACE(TEMPLATE,REFLECTION)
vec4 getReflectionMap()
{
#ifdef REFLECTION_SPECIAL
    return REFLECTION_special();
#else
    return texture2D(ReflectionMap, REFLECTION_COORD);
#endif
}
#endif
#ifdef OPACITY_MAP
uniform sampler2D OpacityMap;
uniform float OpacityAmount;
uniform vec2 UVOffsetOpacity;
uniform float OpacityTiling;
#if defined(OPACITY_MAP_CHANNEL_1)
#define OPACITY_COORD vTexCoord1
#elif defined(OPACITY_MAP_CHANNEL_2)
#define OPACITY_COORD vTexCoord2
#elif defined(OPACITY_NO_MAP_CHANNEL)
#define OPACITY_COORD (gGeneratedCoord * OpacityTiling)
#else
#define OPACITY_COORD vTexCoord0
#endif
#include "DeferredShading/GBuffer/mixDeclare.frag" REPLACE(TEMPLATE,OPACITY)
#include "DeferredShading/GBuffer/mixMain.frag" REPLACE(TEMPLATE,OPACITY)
#include "DeferredShading/GBuffer/falloffDeclare.frag" REPLACE(TEMPLATE,OPACITY)
#include "DeferredShading/GBuffer/falloffMain.frag" REPLACE(TEMPLATE,OPACITY)
vec4 getOpacityMap()
{
#ifdef OPACITY_SPECIAL
    return OPACITY_special();
#else
    return texture2D(OpacityMap, OPACITY_COORD - UVOffsetOpacity);
#endif
}
#endif

void main()
{
    computeGeneratedCoord();
    computeSphericalCoord();
#ifdef CUT_PLANES
    PERFORM_CUT_PLANE_TEST(ExcludedCutPlaneFlags, vWorldPosition)
#endif
    float flags = floor(mod(glow, 8.0) / 4.0) * 4.0;
#ifdef PICKED
    flags += 2.0;
#endif

    vec3 normal = normalize(vViewNormal);
#if defined(BUMP_MAP)
    vec3 texel = (getBumpMap().rgb - 0.5) * 2.0;
    vec3 bumped = texel.x * vTangent + texel.y * vBitangent + texel.z * vNormal;
    bumped = (InvTransViewMatrix * vec4(bumped, 0.0)).xyz;
    if (dot(bumped, bumped) > 0.0)
        normal = normalize(mix(normal, normalize(bumped), BumpAmount));
#endif
    gViewPosition = vViewPosition;
    gNormal = normal;

#if defined(OPACITY_MAP)
    vec4 opacityTexel = getOpacityMap();
#ifdef ALPHA_CHANNEL
    float mask = opacityTexel.a;
#else
    float mask = (opacityTexel.r + opacityTexel.g + opacityTexel.b) / 3.0;
#endif
    if (mix(diffuseMat.w, mask, OpacityAmount) < 0.5)
        discard;
#elif defined(ALPHA)
    // Transparent items are drawn by the transparency path.
    if (diffuseMat.w < 1.0)
        discard;
#endif

#ifdef DIFFUSE_MAP
    vec3 colour = mix(diffuseMat, getDiffuseMap(), DiffAmount).rgb;
#else
    vec3 colour = diffuseMat.rgb;
#endif

    float selfIllumination = 0.33 * (emissiveMat.r + emissiveMat.g + emissiveMat.b);
#ifdef SELF_ILLUM_MAP
    vec4 siTexel = getSelfIllumMap();
    selfIllumination = mix(selfIllumination, 0.33 * (siTexel.r + siTexel.g + siTexel.b), SIAmount);
#endif

#ifdef REFLECTION_MAP
    colour += getReflectionMap().rgb * ReflecAmount;
#endif

#ifdef SPECULAR_MAP
    vec3 specularColour = mix(specularMat, getSpecularMap(), SpecAmount).rgb;
#else
    vec3 specularColour = specularMat.rgb;
#endif
    float shininess = specularMat.w;
#ifdef SPECULAR_LEVEL_MAP
    float specularLevel = mix(getSpecularLevelMap().r, emissiveMat.w, 1.0 - SpecLevelAmount);
#else
    float specularLevel = emissiveMat.w;
#endif

#ifdef VERTEX_COLOR
    colour = vColor.rgb * VertexColorBlendAmount + colour * (1.0 - VertexColorBlendAmount);
    // Mostly vertex-coloured items are lit flat, facing the camera.
    if (VertexColorBlendAmount > 0.5)
        normal = normalize((InvTransViewMatrix * vec4(0.0, 0.0, 1.0, 0.0)).xyz);
#endif

#ifdef DECALS
    for (int i = 0; i < 10; ++i) {
        if (float(i) >= DecalNumber)
            break;
        vec4 projected = decalList[i].ToTextureMatrix * vec4(vViewPosition, 1.0);
        projected /= projected.w;
        if (projected.x > 0.0 && projected.x < 1.0 && projected.y > 0.0 && projected.y < 1.0 && projected.z < 1.0) {
            vec4 decal = texture2D(decalList[i].decalTexture, projected.xy);
            colour = colour * (1.0 - decal.a) + decal.rgb * decal.a;
        }
    }
#endif

#ifdef MATERIAL_GHOST
    selfIllumination = 0.0;
    specularLevel = 0.04;
    specularColour = vec3(0.8);
    shininess = 60.0;
    float grey = dot(colour, vec3(0.299, 0.587, 0.114));
    colour = mix(vec3(grey), vec3(0.3, 0.3, 1.0), 0.8);
#endif

    gl_FragData[0] = vec4(normal, shininess);
    gl_FragData[1] = vec4(specularColour * specularLevel, flags);
    gl_FragData[2] = vec4(colour, clamp(selfIllumination, 0.0, 1.0));
}
