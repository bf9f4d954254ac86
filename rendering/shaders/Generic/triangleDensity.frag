#version 130
out vec4 oFinalColor;

void main()
{
    // Added up by the blending: sixteen layers saturate a channel, and the
    // warmer channels fill first so that the count reads as a heat map.
    oFinalColor = vec4(0.25, 0.125, 0.0625, 0.0625);
}
