#version 120
#extension GL_EXT_gpu_shader4 : enable
// G-buffer fill through the GPU material table: one program draws every
// geometry of a batch, each reading its shading by "materialId". What
// changes from draw to draw is read here and handed on flat: with llvmpipe,
// a fragment program's uniform changed at each draw is copied into every
// tile the draw touches.
attribute vec3 vertexPosition;
attribute vec3 vertexNormal;
attribute vec4 vertexTCoord0;
attribute vec4 vertexColor0;

uniform mat4 WorldMatrix;
uniform mat4 CameraViewProj;
uniform mat3 CameraView;
uniform int ModelIsUniformScale;
uniform int materialId;
flat varying int vMaterialId;
#ifdef CUT_PLANES
uniform int ExcludedCutPlaneFlags;
flat varying int vExcludedCutPlaneFlags;
#endif

varying vec3 vViewNormal;
// The view's rotation of the world position: enough for the face normal.
varying vec3 vViewPosition;
varying vec2 vTexCoord0;
varying vec4 vColor;
#ifdef CUT_PLANES
varying vec3 vWorldPosition;
#endif

// GLSL 1.20 has no inverse(); the adjugate over the determinant.
mat3 inverse3(mat3 m)
{
    vec3 a = m[0];
    vec3 b = m[1];
    vec3 c = m[2];
    vec3 r0 = cross(b, c);
    vec3 r1 = cross(c, a);
    vec3 r2 = cross(a, b);
    float determinant = dot(a, r0);
    return mat3(vec3(r0.x, r1.x, r2.x), vec3(r0.y, r1.y, r2.y), vec3(r0.z, r1.z, r2.z)) / determinant;
}

void main()
{
    vec4 world = WorldMatrix * vec4(vertexPosition, 1.0);
    gl_Position = CameraViewProj * world;
#ifdef CUT_PLANES
    vWorldPosition = world.xyz;
    vExcludedCutPlaneFlags = ExcludedCutPlaneFlags;
#endif
    vMaterialId = materialId;
    mat3 linear = mat3(WorldMatrix);
    // Under a non-uniform scale a normal follows the inverse transpose:
    // the inverse applied to the normal as a row vector.
    vec3 normal = ModelIsUniformScale != 0 ? linear * vertexNormal : vertexNormal * inverse3(linear);
    // A layout without normals reads the zero constant: left at zero, the
    // fragment takes its face's normal instead.
    vViewNormal = dot(normal, normal) > 0.0 ? normalize(CameraView * normal) : vec3(0.0);
    vViewPosition = CameraView * world.xyz;
    vTexCoord0 = vertexTCoord0.xy;
    vColor = vertexColor0;
}
