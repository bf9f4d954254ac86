#version 130
// Between two finished pictures of the same view, pixel for pixel: both are
// toned and anti-aliased already, so the mix is all there is to do.
uniform sampler2D uLow;
uniform sampler2D uHigh;
uniform float uWeight;
uniform float uScale;
in vec2 texCoord;
out vec4 fragColor;

void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec4 colour = mix(texelFetch(uLow, pixel, 0), texelFetch(uHigh, pixel, 0), uWeight);
    fragColor = vec4(colour.rgb * uScale, colour.a);
}
