#version 130
in vec3 vertexPosition;
in vec3 vertexNormal;
uniform mat4 MVMatrix;
uniform mat4 TransMatrix;
uniform mat4 TransMatrixInvTrans;
out vec3 vNormal;
out vec4 vViewPosition;

void main()
{
    vNormal = normalize((TransMatrixInvTrans * vec4(vertexNormal, 0.0)).xyz);
    vViewPosition = MVMatrix * vec4(vertexPosition, 1.0);
    gl_Position = TransMatrix * vec4(vertexPosition, 1.0);
}
