#version 130
uniform vec4 lineCenter;
uniform vec3 edgeColor;
uniform sampler2D DepthTexture;
#ifdef USE_VERTEX_COLOR
in vec4 gColor;
#endif
in vec4 gScenePosition;
in vec3 gEyePosition;
in float gLength;
out vec4 exit;

void main()
{
    vec3 window = gScenePosition.xyz / gScenePosition.w * 0.5 + 0.5;
    float opaqueDepth = texture(DepthTexture, window.xy).r;
#if defined(DASH)
    // 100 dashes and gaps per window width.
    bool on = mod(floor(gLength * 100.0), 2.0) == 0.0;
#ifdef ON_DEPTH
    if (window.z > opaqueDepth && !on)
        discard;
#else
    if (!on)
        discard;
#endif
    exit = vec4(edgeColor, 1.0);
#elif defined(LINE_BACK_FACED)
    float facing = dot(normalize(gEyePosition - lineCenter.xyz), normalize(gEyePosition));
    if (facing <= 0.01) {
        exit = vec4(edgeColor, 1.0);
    } else {
        float grey = (edgeColor.r + edgeColor.g + edgeColor.g + edgeColor.b) * 0.75;
        exit = vec4((edgeColor - vec3(grey)) * 0.25 + vec3(grey), 0.2);
    }
#else
    float alpha = 1.0;
#ifdef DEPTH_CULLING
    if (window.z > opaqueDepth && opaqueDepth > -1.0 && opaqueDepth < 1.0)
        discard;
#ifdef USE_VERTEX_COLOR
    alpha = gColor.a;
#endif
#endif
    exit = vec4(edgeColor, alpha);
#endif
}
