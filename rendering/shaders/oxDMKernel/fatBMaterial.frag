#version 120
#extension GL_EXT_gpu_shader4 : enable
#include "Common/cutplane.inc"
// Shading of a material-table batch, written to the G-buffer's three
// targets: (normal, shininess), (specular x level, flags), (colour,
// self-illumination). The table holds what materials share; a geometry's
// diffuse map and vertex colours come per draw.
uniform sampler2D MaterialTable;
uniform vec2 MaterialMapSize;
uniform int PixelPerMaterial;
uniform int MaterialPerRow;
flat varying int vMaterialId;
uniform float Pulse;
#ifdef CUT_PLANES
flat varying int vExcludedCutPlaneFlags;
#endif
uniform int DiffuseMapUsed;
uniform sampler2D DiffuseMap;
uniform float DiffAmount;
uniform vec2 UVOffset;
uniform float VertexColorBlendAmount;

varying vec3 vViewNormal;
varying vec3 vViewPosition;
varying vec2 vTexCoord0;
varying vec4 vColor;
#ifdef CUT_PLANES
varying vec3 vWorldPosition;
#endif

void main()
{
    PERFORM_CUT_PLANE_TEST(vExcludedCutPlaneFlags, vWorldPosition)
    vec3 colour;
    float selfIllumination;
    vec3 specular;
    float shininess;
    // Slot 0 of the table is never written: ids up to 0 are the selection
    // highlight, which pulses.
    if (vMaterialId <= 0) {
        colour = vec3(1.0, 0.7, 0.0) * (0.5 + 0.5 * Pulse);
        selfIllumination = clamp(3.0 * 0.5 * Pulse * 0.33, 0.0, 0.99);
        specular = vec3(0.0);
        shininess = 0.0;
    } else {
        int row = vMaterialId / MaterialPerRow;
        int column = vMaterialId - row * MaterialPerRow;
        vec2 texel = vec2(1.0 / MaterialMapSize.x, 1.0 / MaterialMapSize.y);
        vec2 first = vec2((float(column * PixelPerMaterial) + 0.5) * texel.x, (float(row) + 0.5) * texel.y);
        vec4 shading = texture2D(MaterialTable, first);
        vec4 highlights = texture2D(MaterialTable, first + vec2(texel.x, 0.0));
        colour = shading.rgb;
        selfIllumination = shading.a;
        specular = highlights.rgb;
        shininess = highlights.a;
        if (DiffuseMapUsed != 0)
            colour = mix(colour, texture2D(DiffuseMap, vTexCoord0 - UVOffset).rgb, DiffAmount);
        colour = mix(colour, vColor.rgb, VertexColorBlendAmount);
    }
#ifdef MATERIAL_GHOST
    float grey = dot(colour, vec3(0.299, 0.587, 0.114));
    colour = mix(vec3(grey), vec3(0.3, 0.3, 1.0), 0.8);
    specular = vec3(0.8);
    shininess = 60.0;
    selfIllumination = 0.0;
#endif
    vec3 normal = vViewNormal;
    // A mesh read without vertex normals is shaded flat, with its face's
    // normal: in the pipeline's targets y by x is the side facing the viewer.
    if (dot(normal, normal) < 1e-12)
        normal = cross(dFdy(vViewPosition), dFdx(vViewPosition));
    gl_FragData[0] = vec4(normalize(normal), shininess);
    gl_FragData[1] = vec4(specular * 0.04, 0.0);
    gl_FragData[2] = vec4(colour, selfIllumination);
}
