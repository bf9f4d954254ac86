#version 130
#ifdef LIGHTING_DATA
LIGHTING_DATA_DECLARE_INTERFACE
#endif
uniform vec2 viewportInv;
uniform float sample_rad;
uniform float intensity;
uniform float scale;
uniform float bias;
uniform float sceneUnit;
in vec2 texCoord;
out vec4 oFinalColor;

#ifdef LIGHTING_DATA
// Not a channel every G-buffer has: without it all parts count as one.
#ifndef getInstanceID
#define getInstanceID(pTexCoord) vec3(0.0)
#endif

// How much the surface point q, seen from p with normal n, hides the sky of
// p: the more it stands in front of the tangent plane and the nearer it is.
// Another part farther away than the sampling radius casts nothing: an
// object in front would otherwise leave a dark halo on what lies behind it.
float occlusionBy(vec3 p, vec3 n, vec3 id, vec2 coord)
{
    vec3 q = getReconstructedDepth(coord);
    if (q.z == 0.0)
        return 0.0;
    vec3 diff = q - p;
    float d = length(diff);
    if (d <= 0.0 || (getInstanceID(coord) != id && d > sample_rad * sceneUnit))
        return 0.0;
    return max(0.0, dot(n, diff / d) - bias) * intensity / (1.0 + d * scale / max(sceneUnit, 1e-6));
}

float ambientOcclusion(vec2 coord)
{
    vec3 p = getReconstructedDepth(coord);
    // Nothing was drawn there.
    if (p.z == 0.0)
        return 1.0;
    vec3 id = getInstanceID(coord);
    vec3 n = getNormal(coord);
    n = dot(n, n) > 0.0 ? normalize(n) : vec3(0.0, 0.0, -1.0);
    // Facing the eye, which sits at the origin.
    if (dot(n, p) > 0.0)
        n = -n;
    // Four directions at four distances, turned by 45 degrees every other
    // ring: a fixed pattern of `sample_rad` pixels at most, without noise.
    const vec2 directions[4] = vec2[4](vec2(1.0, 0.0), vec2(-1.0, 0.0), vec2(0.0, 1.0), vec2(0.0, -1.0));
    float occlusion = 0.0;
    for (int i = 0; i < 4; ++i) {
        vec2 straight = directions[i] * sample_rad * viewportInv;
        vec2 turned = vec2(straight.x - straight.y, straight.x + straight.y) * 0.7071068;
        occlusion += occlusionBy(p, n, id, coord + straight * 0.25);
        occlusion += occlusionBy(p, n, id, coord + turned * 0.5);
        occlusion += occlusionBy(p, n, id, coord + straight * 0.75);
        occlusion += occlusionBy(p, n, id, coord + turned);
    }
    return clamp(1.0 - occlusion / 16.0, 0.0, 1.0);
}
#endif

void main()
{
#ifdef LIGHTING_DATA
    float ao = ambientOcclusion(texCoord);
#else
    // Without inputs nothing is occluded.
    float ao = 1.0;
#endif
    oFinalColor = vec4(ao, ao, ao, 1.0);
}
