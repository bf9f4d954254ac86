#version 130
// Copies a depth texture into the depth buffer; colour writes are masked
// out by the caller.
uniform sampler2D depth;
in vec2 texCoord;
out vec4 fragColor;

void main()
{
    gl_FragDepth = texture(depth, texCoord).r;
    fragColor = vec4(1.0, 0.0, 0.0, 0.0);
}
