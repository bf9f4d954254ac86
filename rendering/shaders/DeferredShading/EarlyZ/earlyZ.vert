#version 120
#ifdef SKINNING
#include "Common/skinning.inc"
#endif
attribute vec3 vertexPosition;
uniform mat4 TransMatrix;

// Depth only: the position as the G-buffer programs place it, so that the
// fill pass can test with GL_LEQUAL against this depth.
void main()
{
    vec3 position = vertexPosition;
#ifdef SKINNING
    blendNoNormal(position);
#endif
    gl_Position = TransMatrix * vec4(position, 1.0);
}
