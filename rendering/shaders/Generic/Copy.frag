#version 120
uniform sampler2D InTexture;
varying vec2 texCoord;

void main()
{
    gl_FragColor = texture2D(InTexture, texCoord);
}
