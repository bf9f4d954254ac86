#version 120
attribute vec3 vertexPosition;
uniform mat4 TransMatrix;

void main()
{
    gl_Position = TransMatrix * vec4(vertexPosition, 1.0);
}
