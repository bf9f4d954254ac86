#version 130
in vec3 vertexPosition;
#ifdef USE_VERTEX_COLOR
in vec4 vertexColor0;
out vec4 vColor;
#endif

void main()
{
#ifdef USE_VERTEX_COLOR
    vColor = vertexColor0;
#endif
    gl_Position = vec4(vertexPosition, 1.0);
}
