#version 130
uniform vec3 edgeColor;
in vec3 vNormal;
in vec4 vViewPosition;
out vec4 exit;

void main()
{
    // A head light: the light sits at the eye.
    float diffuse = max(0.0, dot(normalize(-vViewPosition.xyz), normalize(vNormal)));
    exit = vec4(edgeColor * diffuse, 1.0);
}
