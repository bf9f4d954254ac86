#ifdef TEMPLATE_FALLOFF_MAP
vec4 TEMPLATE_special()
{
#ifdef TEMPLATE_FALLOFFMAP1
    vec3 firstMap = texture2D(TEMPLATE_FalloffFirstMap, TEMPLATE_FALLOFFMAP1_COORD - TEMPLATE_FalloffUVOffsetFirst).rgb;
    vec4 first = vec4(mix(TEMPLATE_FalloffColor1, firstMap, TEMPLATE_FalloffAmount1), 1.0);
#else
    vec4 first = vec4(TEMPLATE_FalloffColor1, 1.0);
#endif
#ifdef TEMPLATE_FALLOFFMAP2
    vec3 secondMap =
        texture2D(TEMPLATE_FalloffSecondMap, TEMPLATE_FALLOFFMAP2_COORD - TEMPLATE_FalloffUVOffsetSecond).rgb;
    vec4 second = vec4(mix(TEMPLATE_FalloffColor2, secondMap, TEMPLATE_FalloffAmount2), 1.0);
#else
    vec4 second = vec4(TEMPLATE_FalloffColor2, 1.0);
#endif
#ifdef TEMPLATE_FRESNEL
    float along = 1.0 - pow(clamp(1.0 + dot(normalize(gViewPosition), gNormal), 0.0, 2.0), 5.0);
#else
    float along = max(dot(normalize(-gViewPosition), gNormal), 0.0);
#endif
    return mix(second, first, along);
}
#define TEMPLATE_SPECIAL
#endif
