#version 130
// The full-screen quad of the layer programs, in the GLSL version of their
// fragment stages.
in vec3 vertexPosition;
in vec4 vertexTCoord0;
out vec2 texCoord;

void main()
{
    texCoord = vertexTCoord0.xy;
    gl_Position = vec4(vertexPosition, 1.0);
}
