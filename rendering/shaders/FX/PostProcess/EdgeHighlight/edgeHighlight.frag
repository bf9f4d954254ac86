#version 130
#ifdef LIGHTING_DATA
LIGHTING_DATA_DECLARE_INTERFACE
#endif
uniform vec2 viewportInv;
uniform vec2 nearFar;
uniform float pixelViewSizeAtNear;
uniform vec3 edgeColor;
uniform float sceneUnit;
uniform float scale;
in vec2 texCoord;
out vec4 oFinalColor;

#ifdef LIGHTING_DATA
vec3 safeDirection(vec3 v)
{
    return dot(v, v) > 0.0 ? normalize(v) : vec3(0.0, 0.0, -1.0);
}

vec3 facingNormal(vec2 coord)
{
    vec3 n = getNormal(coord);
    n = dot(n, n) > 0.0 ? normalize(n) : vec3(0.0, 0.0, -1.0);
    return n.z > 0.0 ? -n : n;
}

// Whether the neighbour Q lies off the tangent plane of P by more than a
// step of one pixel along `side` would explain.
bool depthStep(vec3 P, vec3 Q, vec3 N, vec3 side, float pixelSize)
{
    vec3 onPlane = safeDirection(P + side * pixelSize);
    float c = dot(onPlane, N);
    if (abs(c) <= 0.0)
        return false;
    float threshold = length(dot(N, P) / c * onPlane - P);
    return length(Q - P) >= threshold * (2.0 / abs(N.z));
}

float edgeFactor(vec2 coord)
{
    vec3 P = getReconstructedDepth(coord);
    vec3 L = getReconstructedDepth(coord - vec2(viewportInv.x, 0.0));
    vec3 R = getReconstructedDepth(coord + vec2(viewportInv.x, 0.0));
    vec3 U = getReconstructedDepth(coord + vec2(0.0, viewportInv.y));
    vec3 D = getReconstructedDepth(coord - vec2(0.0, viewportInv.y));
    if (P.z != 0.0 && (L.z == 0.0 || R.z == 0.0 || U.z == 0.0 || D.z == 0.0))
        return 1.0;
    if (P.z == 0.0)
        return 0.0;
    vec3 centre = facingNormal(coord);
    vec3 left = facingNormal(coord - vec2(viewportInv.x, 0.0));
    vec3 up = facingNormal(coord + vec2(0.0, viewportInv.y));
    // 0.866: faces meeting at 30 degrees or more.
    if (min(dot(centre, left), dot(centre, up)) <= 0.866)
        return 1.0;
    float pixelSize = pixelViewSizeAtNear * P.z / nearFar.x;
    if (depthStep(P, L, centre, vec3(-1.0, 0.0, 0.0), pixelSize) ||
        depthStep(P, U, centre, vec3(0.0, 1.0, 0.0), pixelSize))
        return 1.0;
    return 0.0;
}
#endif

void main()
{
#ifdef LIGHTING_DATA
#if defined(EH_EDGE_AND_FLAT)
    vec4 base = vec4(0.85, 0.83, 0.83, 1.0);
#else
    vec4 base = getIn(texCoord);
#endif
#ifdef EH_BACKGROUND_STEP
    // The first of two draws: the background takes no edge, whatever its
    // neighbours (edgeFactor is 0 there); the surfaces are left to the next.
    if (getReconstructedDepth(texCoord).z != 0.0)
        discard;
    oFinalColor = base;
#else
    oFinalColor = mix(base, vec4(edgeColor, 1.0), edgeFactor(texCoord));
#endif
#else
    oFinalColor = vec4(0.80, 0.36, 0.07, 1.0);
#endif
}
