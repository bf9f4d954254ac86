#ifdef TEMPLATE_MIX_MAP
uniform float TEMPLATE_MixAmount;
uniform vec3 TEMPLATE_MixColor1;
uniform vec3 TEMPLATE_MixColor2;
uniform int TEMPLATE_MixChannelFirst;
uniform int TEMPLATE_MixChannelSecond;
uniform int TEMPLATE_MixChannelCache;
#ifdef TEMPLATE_MIXMAP1
uniform sampler2D TEMPLATE_MixFirstMap;
uniform vec2 TEMPLATE_MixUVOffsetFirst;
#if defined(TEMPLATE_MIXMAP1_MAP_CHANNEL_0)
#define TEMPLATE_MIXMAP1_COORD vTexCoord0
#elif defined(TEMPLATE_MIXMAP1_MAP_CHANNEL_1)
#define TEMPLATE_MIXMAP1_COORD vTexCoord1
#elif defined(TEMPLATE_MIXMAP1_MAP_CHANNEL_2)
#define TEMPLATE_MIXMAP1_COORD vTexCoord2
#else
#define TEMPLATE_MIXMAP1_COORD gGeneratedCoord
#endif
#endif
#ifdef TEMPLATE_MIXMAP2
uniform sampler2D TEMPLATE_MixSecondMap;
uniform vec2 TEMPLATE_MixUVOffsetSecond;
#if defined(TEMPLATE_MIXMAP2_MAP_CHANNEL_0)
#define TEMPLATE_MIXMAP2_COORD vTexCoord0
#elif defined(TEMPLATE_MIXMAP2_MAP_CHANNEL_1)
#define TEMPLATE_MIXMAP2_COORD vTexCoord1
#elif defined(TEMPLATE_MIXMAP2_MAP_CHANNEL_2)
#define TEMPLATE_MIXMAP2_COORD vTexCoord2
#else
#define TEMPLATE_MIXMAP2_COORD gGeneratedCoord
#endif
#endif
#ifdef TEMPLATE_MIXCACHE
uniform sampler2D TEMPLATE_MixCache;
uniform vec2 TEMPLATE_MixUVOffsetCache;
#if defined(TEMPLATE_MIXCACHE_MAP_CHANNEL_0)
#define TEMPLATE_MIXCACHE_COORD vTexCoord0
#elif defined(TEMPLATE_MIXCACHE_MAP_CHANNEL_1)
#define TEMPLATE_MIXCACHE_COORD vTexCoord1
#elif defined(TEMPLATE_MIXCACHE_MAP_CHANNEL_2)
#define TEMPLATE_MIXCACHE_COORD vTexCoord2
#else
#define TEMPLATE_MIXCACHE_COORD gGeneratedCoord
#endif
#endif
#endif
