#version 120
attribute vec3 vertexPosition;
uniform mat4 TransMatrix;
uniform mat4 WorldMatrix;
varying vec3 vWorldPosition;

void main()
{
    vec4 homogeneous = vec4(vertexPosition, 1.0);
    gl_Position = TransMatrix * homogeneous;
    vWorldPosition = (WorldMatrix * homogeneous).xyz;
}
