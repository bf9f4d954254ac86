#version 120
#extension GL_ARB_draw_instanced : enable
// One geometry drawn many times: each instance takes four vec4 of
// InstanceData (the first three columns of its world matrix, then its
// instance id), and reads its material through two tables: the instance's
// 16-bit material index (RG8 texel at the instance id) and the material's
// two RGBA texels at element 2 x index. MAX_INSTANCES is set by whoever
// creates the program, from the batch's instance maximum.
#ifndef MAX_INSTANCES
#define MAX_INSTANCES 1
#endif
attribute vec3 vertexPosition;
attribute vec3 vertexNormal;
uniform vec4 InstanceData[MAX_INSTANCES * 4];
uniform mat4 ViewMatrix;
uniform mat4 ProjMatrix;
uniform sampler2D MaterialIndexTable;
uniform vec2 MaterialIndexTableSize;
uniform sampler2D MaterialTable;
uniform vec2 MaterialTableSize;
varying vec3 vViewNormal;
varying vec4 vDiffuse;
varying vec4 vSpecular;

vec4 tableTexel(sampler2D table, vec2 size, float element)
{
    float row = floor(element / size.x);
    vec2 uv = vec2(element - row * size.x + 0.5, row + 0.5) / size;
    return texture2DLod(table, uv, 0.0);
}

void main()
{
    int base = gl_InstanceIDARB * 4;
    vec4 position = vec4(vertexPosition, 1.0);
    vec3 world = vec3(dot(position, InstanceData[base]), dot(position, InstanceData[base + 1]),
                      dot(position, InstanceData[base + 2]));
    vec3 normal = vec3(dot(vertexNormal, InstanceData[base].xyz), dot(vertexNormal, InstanceData[base + 1].xyz),
                       dot(vertexNormal, InstanceData[base + 2].xyz));
    vec4 view = ViewMatrix * vec4(world, 1.0);
    gl_Position = ProjMatrix * view;
    vec3 viewNormal = (ViewMatrix * vec4(normal, 0.0)).xyz;
    // Normals face the viewer.
    if (viewNormal.z > 0.0)
        viewNormal = -viewNormal;
    vViewNormal = viewNormal;

    vec2 bytes = tableTexel(MaterialIndexTable, MaterialIndexTableSize, InstanceData[base + 3].x).rg;
    float material = floor(bytes.r * 255.0 + 0.5) + 256.0 * floor(bytes.g * 255.0 + 0.5);
    vDiffuse = tableTexel(MaterialTable, MaterialTableSize, 2.0 * material);
    vSpecular = tableTexel(MaterialTable, MaterialTableSize, 2.0 * material + 1.0);
}
