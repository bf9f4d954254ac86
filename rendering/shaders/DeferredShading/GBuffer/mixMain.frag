#ifdef TEMPLATE_MIX_MAP
vec4 TEMPLATE_special()
{
#ifdef TEMPLATE_MIXMAP1
    vec4 first = texture2D(TEMPLATE_MixFirstMap, TEMPLATE_MIXMAP1_COORD - TEMPLATE_MixUVOffsetFirst);
#else
    vec4 first = vec4(TEMPLATE_MixColor1, 1.0);
#endif
#ifdef TEMPLATE_MIXMAP2
    vec4 second = texture2D(TEMPLATE_MixSecondMap, TEMPLATE_MIXMAP2_COORD - TEMPLATE_MixUVOffsetSecond);
#else
    vec4 second = vec4(TEMPLATE_MixColor2, 1.0);
#endif
#ifdef TEMPLATE_MIXCACHE
    float amount = texture2D(TEMPLATE_MixCache, TEMPLATE_MIXCACHE_COORD - TEMPLATE_MixUVOffsetCache).r;
#else
    float amount = TEMPLATE_MixAmount;
#endif
    return mix(first, second, amount);
}
#define TEMPLATE_SPECIAL
#endif
