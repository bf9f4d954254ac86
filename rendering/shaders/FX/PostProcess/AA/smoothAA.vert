#version 120
attribute vec3 vertexPosition;
attribute vec4 vertexTCoord0;
uniform float rt_w;
uniform float rt_h;
uniform float FXAA_SUBPIX_SHIFT;
varying vec2 texCoord;
varying vec4 posPos;

void main()
{
    texCoord = vertexTCoord0.xy;
    posPos.xy = texCoord;
    posPos.zw = texCoord - vec2(1.0 / rt_w, 1.0 / rt_h) * (0.5 + FXAA_SUBPIX_SHIFT);
    gl_Position = vec4(vertexPosition, 1.0);
}
