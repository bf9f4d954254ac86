#version 130
#ifdef LIGHTING_DATA
LIGHTING_DATA_DECLARE_INTERFACE
#endif
uniform sampler2D SSAOMap;
uniform float Opacity;
in vec2 texCoord;
out vec4 oFinalColor;

void main()
{
#ifdef LIGHTING_DATA
    vec4 image = getIn(texCoord);
#else
    vec4 image = vec4(1.0);
#endif
    float occlusion = (1.0 - texture(SSAOMap, texCoord).r) * Opacity;
#ifdef INCRUSTATION
    // Engraved: the creases lose the same amount of light whatever the
    // surface's own brightness.
    oFinalColor = vec4(max(image.rgb - vec3(occlusion), vec3(0.0)), image.a);
#else
    // Shaded: the light of the creases is scaled down.
    oFinalColor = vec4(image.rgb * (1.0 - occlusion), image.a);
#endif
}
