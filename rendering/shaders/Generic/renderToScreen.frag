#version 120
#ifdef IOS
precision highp float;
#endif
uniform sampler2D DiffuseMap;
varying vec2 texCoord;

void main()
{
    gl_FragColor = texture2D(DiffuseMap, texCoord);
}
