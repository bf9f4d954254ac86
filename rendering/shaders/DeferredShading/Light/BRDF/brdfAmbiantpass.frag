#version 130
#ifdef LIGHTING_DATA
LIGHTING_DATA_DECLARE_INTERFACE
#endif
uniform sampler2D DepthMap;
uniform samplerCube CubeMap;
uniform vec3 Ambiant;
uniform mat4 ViewMatrix;
uniform float MipNumber;
uniform float uBGAlpha;
in vec2 texCoord;
out vec4 oFinalColor;

void main()
{
#if defined(LIGHTING_DATA) && defined(AMBIENT_BACKGROUND)
    // Drawn only where the scene depth is clear: the background's colour.
    oFinalColor = vec4(getColor(texCoord), uBGAlpha);
#elif defined(LIGHTING_DATA)
    vec3 P = texture(DepthMap, texCoord).xyz;
    vec3 colour = getColor(texCoord);
    if (P.z == 0.0) {
        oFinalColor = vec4(colour, uBGAlpha);
        return;
    }
    vec3 N = getNormal(texCoord);
    float selfIllumination = getSI(texCoord);
    vec3 specularColour = getSpecular(texCoord);
    float gloss = getShininess(texCoord) * 0.01;
    vec3 v = normalize(-P);
    float s = pow(1.0 - clamp(dot(N, v), 0.0, 1.0), 5.0);
    vec3 specular = specularColour + (max(vec3(gloss), specularColour) - specularColour) * s;
    vec3 reflected = reflect(v, (ViewMatrix * vec4(N, 0.0)).xyz);
    vec3 environment = specular * textureLod(CubeMap, reflected, (1.0 - gloss) * MipNumber).rgb;
    oFinalColor = vec4(selfIllumination * colour + (1.0 - selfIllumination) * (Ambiant * colour + environment), 1.0);
#else
    oFinalColor = vec4(1.0, 0.0, 0.0, 1.0);
#endif
}
