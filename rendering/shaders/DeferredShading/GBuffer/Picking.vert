#version 120
#ifdef SKINNING
#define SKINNING_SHADOW
#include "Common/skinning.inc"
#endif
#include "DeferredShading/GBuffer/classicFatb.inc"
attribute vec3 vertexPosition;
attribute vec3 vertexNormal;
attribute vec4 vertexTCoord0;
attribute vec4 vertexTCoord1;
attribute vec4 vertexTCoord2;
uniform mat4 TransMatrix;
uniform mat4 ViewMatrix;
uniform mat4 WorldMatrix;
uniform vec3 CameraPos;

void main()
{
    vec3 position = vertexPosition;
#ifdef SKINNING
    blendNoNormal(position);
#endif
    vec4 homogeneous = vec4(position, 1.0);
    gl_Position = TransMatrix * homogeneous;
    vViewPosition = (ViewMatrix * homogeneous).xyz;
    vViewNormal = vertexNormal;
    vTexCoord0 = vertexTCoord0.xy;
    vTexCoord1 = vertexTCoord1.xy;
    vTexCoord2 = vertexTCoord2.xy;
#ifdef CUT_PLANES
    vWorldPosition = (WorldMatrix * homogeneous).xyz;
#endif
#ifdef NO_MAP_CHANNEL
    vModelPosition = position;
    vModelNormal = vertexNormal;
#endif
#ifdef SPHERICAL_TEX_COORD
    vWorldNormal = normalize(mat3(WorldMatrix) * vertexNormal);
    vEyeVector = normalize((WorldMatrix * homogeneous).xyz - CameraPos);
#endif
}
