#version 120
uniform sampler2D DepthMap;
uniform mat4 cameraProjectionInverse;
uniform mat4 viewportToTextureMatrix;
varying vec2 texCoord;

void main()
{
    vec2 depthCoord = (viewportToTextureMatrix * vec4(texCoord, 0.0, 1.0)).xy;
    float depth = texture2D(DepthMap, depthCoord).r;
    // Nothing was drawn there: the background keeps its cleared position.
    if (depth == 1.0)
        discard;
    vec4 view = cameraProjectionInverse * (2.0 * (vec4(texCoord, depth, 1.0) - 0.5));
    gl_FragColor = vec4(view.xyz / view.w, 1.0);
}
