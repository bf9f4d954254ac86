#version 120
#ifdef SKINNING
#include "Common/skinning.inc"
#endif
#include "DeferredShading/GBuffer/classicFatb.inc"
attribute vec3 vertexPosition;
attribute vec3 vertexNormal;
attribute vec4 vertexTCoord0;
attribute vec4 vertexTCoord1;
attribute vec4 vertexTCoord2;
#if defined(BUMP_MAP) || defined(VT_BUMP_MAP)
attribute vec3 vertexTangent;
#endif
#ifdef VERTEX_COLOR
attribute vec4 vertexColor0;
#endif
#ifdef VT_MODE
attribute vec4 vertexTCoord7;
attribute vec4 vertexTCoord8;
attribute vec4 vertexTCoord9;
attribute vec4 vertexTCoord10;
#include "DeferredShading/VirtualTexturing/vtFatbVertDeclare.inc" REPLACE(TEMPLATE,DIFFUSE)
#include "DeferredShading/VirtualTexturing/vtFatbVertDeclare.inc" REPLACE(TEMPLATE,BUMP)
#include "DeferredShading/VirtualTexturing/vtFatbVertDeclare.inc" REPLACE(TEMPLATE,LIGHT)
#endif

uniform mat4 TransMatrix;
uniform mat4 ViewMatrix;
uniform mat4 WorldMatrix;
uniform mat4 InvTransViewMatrix;
uniform vec3 CameraPos;

void main()
{
    vec3 position = vertexPosition;
    vec3 normal = vertexNormal;
#if defined(BUMP_MAP) || defined(VT_BUMP_MAP)
    vec3 tangent = vertexTangent;
#else
    vec3 tangent = vec3(1.0, 0.0, 0.0);
#endif
#ifdef SKINNING
    blend(position, normal, tangent);
    normal = normalize(normal);
#if defined(BUMP_MAP) || defined(VT_BUMP_MAP)
    tangent = normalize(tangent);
#endif
#endif
    vec4 homogeneous = vec4(position, 1.0);
    gl_Position = TransMatrix * homogeneous;
    vViewPosition = (ViewMatrix * homogeneous).xyz;
#ifdef CUT_PLANES
    vWorldPosition = (WorldMatrix * homogeneous).xyz;
#endif
#ifdef NO_MAP_CHANNEL
    vModelPosition = position;
    vModelNormal = normal;
#endif
#if defined(BUMP_MAP) || defined(VT_BUMP_MAP)
#ifdef NO_MAP_CHANNEL
    vec3 up = vec3(-normal.z, 0.0, normal.x);
    vTangent = up;
    vBitangent = vec3(normal.y * up.z, normal.z * up.x - normal.x * up.z, -normal.y * up.x);
#else
    vTangent = tangent;
    vBitangent = cross(tangent, normal);
#endif
    vNormal = normal;
#endif
    vec3 viewNormal = (InvTransViewMatrix * vec4(normal, 0.0)).xyz;
    // Normals face the viewer.
    if (viewNormal.z > 0.0)
        viewNormal = -viewNormal;
    vViewNormal = viewNormal;
    vTexCoord0 = vertexTCoord0.xy;
    vTexCoord1 = vertexTCoord1.xy;
    vTexCoord2 = vertexTCoord2.xy;
#ifdef VT_MODE
#include "DeferredShading/VirtualTexturing/vtFatbVertMain.inc" REPLACE(TEMPLATE,DIFFUSE)
#include "DeferredShading/VirtualTexturing/vtFatbVertMain.inc" REPLACE(TEMPLATE,BUMP)
#include "DeferredShading/VirtualTexturing/vtFatbVertMain.inc" REPLACE(TEMPLATE,LIGHT)
#endif
#ifdef SPHERICAL_TEX_COORD
    vec3 worldPosition = (WorldMatrix * homogeneous).xyz;
    vWorldNormal = normalize(mat3(WorldMatrix) * normal);
    vEyeVector = normalize(worldPosition - CameraPos);
#endif
#ifdef VERTEX_COLOR
    vColor = vertexColor0;
#endif
}
