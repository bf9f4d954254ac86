#version 130
in vec3 vertexPosition;
in int vertexUserInt0;
uniform mat4 TransMatrix;
uniform mat4 TransNearMatrix;
flat out int vFace;
out vec4 vScenePosition;

void main()
{
    vFace = vertexUserInt0;
    vScenePosition = TransMatrix * vec4(vertexPosition, 1.0);
    gl_Position = TransNearMatrix * vec4(vertexPosition, 1.0);
}
