#version 130
uniform vec3 colors[6];
uniform sampler2D DepthTexture;
uniform float frontTransparency;
uniform float backTransparency;
flat in int vFace;
in vec4 vScenePosition;
out vec4 exit;

void main()
{
    vec3 window = vScenePosition.xyz / vScenePosition.w * 0.5 + 0.5;
    float opaqueDepth = texture(DepthTexture, window.xy).r;
    vec3 colour = colors[clamp(vFace, 0, 5)];
    // Over the background (depth 1) the box is never behind anything.
    if (window.z > opaqueDepth && opaqueDepth < 1.0)
        exit = vec4(colour, backTransparency);
    else
        exit = vec4(colour, frontTransparency);
}
