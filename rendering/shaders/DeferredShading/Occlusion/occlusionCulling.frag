#version 120
varying vec2 vResult;

void main()
{
    gl_FragColor = vec4(vResult, 0.0, 1.0);
}
