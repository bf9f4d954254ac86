#version 130
uniform vec3 PointColorVisible;
uniform vec3 PointColorHided;
uniform sampler2D DepthTexture;
uniform vec2 InvDepthSize;
in vec4 vScenePosition;
out vec4 exit;

void main()
{
    vec3 window = vScenePosition.xyz / vScenePosition.w * 0.5 + 0.5;
    if (window.z > texture(DepthTexture, window.xy).r)
        exit = vec4(PointColorHided, 1.0);
    else
        exit = vec4(PointColorVisible, 1.0);
}
