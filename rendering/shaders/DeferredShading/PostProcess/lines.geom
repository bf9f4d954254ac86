#version 330 compatibility
layout(lines) in;
layout(line_strip, max_vertices = 2) out;
uniform mat4 TransMatrix;
uniform mat4 TransNearMatrix;
uniform mat4 MVMatrix;
#ifdef USE_VERTEX_COLOR
in vec4 vColor[];
out vec4 gColor;
#endif
out vec4 gScenePosition;
out vec3 gEyePosition;
out float gLength;

void emitEnd(int end, float lengthSoFar)
{
    vec4 p = gl_in[end].gl_Position;
    gl_Position = TransNearMatrix * p;
    gScenePosition = TransMatrix * p;
    vec4 eye = MVMatrix * p;
    gEyePosition = eye.xyz / eye.w;
    gLength = lengthSoFar;
#ifdef USE_VERTEX_COLOR
    gColor = vColor[end];
#endif
    EmitVertex();
}

void main()
{
    vec4 first = TransNearMatrix * gl_in[0].gl_Position;
    vec4 second = TransNearMatrix * gl_in[1].gl_Position;
    vec3 firstWindow = first.xyz / first.w * 0.5 + 0.5;
    vec3 secondWindow = second.xyz / second.w * 0.5 + 0.5;
    emitEnd(0, 0.0);
    // Dashes restart at every segment.
    emitEnd(1, length(secondWindow - firstWindow));
    EndPrimitive();
}
