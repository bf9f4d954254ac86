#version 130
in vec3 vertexPosition;
in vec3 vertexNormal;
uniform mat4 TransMatrix;
uniform float PointWidth;
out vec4 vScenePosition;

void main()
{
    vec4 s = TransMatrix * vec4(vertexPosition, 1.0);
    vScenePosition = s;
    // On the near plane: never clipped by the camera's planes.
    gl_Position = vec4(s.x, s.y, -s.w, s.w);
    gl_PointSize = PointWidth;
}
