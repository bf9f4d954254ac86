#version 120
attribute vec3 vertexPosition;
attribute vec4 vertexTCoord0;
varying vec2 texCoord;

void main()
{
    texCoord = vertexTCoord0.xy;
    gl_Position = vec4(vertexPosition, 1.0);
}
